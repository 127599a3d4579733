#include "platform/gui/CFrame.h"

#include <cstring>

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/cairo/CairoCanvas.h"

namespace {
FrameWindowFactory gWindowFactory = nullptr;
}

void setFrameWindowFactory(FrameWindowFactory factory) {
    gWindowFactory = factory;
}
FrameWindowFactory getFrameWindowFactory() {
    return gWindowFactory;
}

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor)
    : CViewContainer(CRect(0, 0, size.width(), size.height()), nullptr),
      editor_(editor),
      systemWindow_(systemWindow),
      pixels_(new CairoCanvas(size.width(), size.height())),
      context_(new CDrawContext(this, pixels_.get())) {
    frame_ = this;
    if (systemWindow != nullptr && gWindowFactory != nullptr)
        window_.reset(gWindowFactory(this, systemWindow, size.width(), size.height()));
    invalid_ = CRect(0, 0, size.width(), size.height());
}

CFrame::~CFrame() {
    modalView_ = nullptr;
    focusView_ = nullptr;
    removeAll(true);
    window_.reset();
    frame_ = nullptr;
}

void CFrame::setDirty(bool dirty) {
    CView::setDirty(dirty);
    if (dirty) invalid_ = CRect(0, 0, size.width(), size.height());
}

void CFrame::invalidRectOf(const CViewContainer* container, const CRect& rect) {
    CRect r = rect;
    if (container != nullptr) {
        CPoint o = container->frameOrigin();
        r.offset(o.h, o.v);
    }
    invalid_.unite(r);
}

void CFrame::viewDeleted(CView* view) {
    if (modalView_ == view) modalView_ = nullptr;
    if (focusView_ == view) focusView_ = nullptr;
    setTimer(view, 0);
}

unsigned long CFrame::getTicks() const {
    return window_ ? AEffGUIEditor::getTicks() : scriptedClock_;
}

void CFrame::setTimer(CView* view, unsigned long intervalMs) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->view == view) {
            timers_.erase(it);
            break;
        }
    if (view != nullptr && intervalMs > 0) timers_.push_back({view, intervalMs, getTicks() + intervalMs});
}

void CFrame::runTimers() {
    unsigned long now = getTicks();
    // A notified view may change the timers: walk a copy, then check each is still set.
    std::vector<Timer> due;
    for (Timer& t : timers_)
        if (now >= t.due) {
            due.push_back(t);
            t.due = now + t.interval;
        }
    for (const Timer& t : due) {
        bool stillSet = false;
        for (const Timer& u : timers_)
            stillSet = stillSet || u.view == t.view;
        if (stillSet) t.view->notify(this, kMsgTimer);
    }
}

void CFrame::drawPending() {
    CRect area = invalid_;
    if (!invalid_.isEmpty()) {
        invalid_ = CRect();
        drawRect(context_.get(), area);
        dirty_ = false;
    }
    // What views mark dirty while drawing waits for the next turn.
    bool any = CViewContainer::isDirty();
    if (any) {
        drawDirty(context_.get());
        area = CRect(0, 0, size.width(), size.height());
    }
    // A modal view stays on top of whatever was drawn.
    if (!area.isEmpty() && modalView_ != nullptr) {
        CPoint o = modalView_->getParentView() ? modalView_->getParentView()->frameOrigin() : CPoint();
        CPoint saved = context_->getOffset();
        context_->setOffset(o);
        modalView_->draw(context_.get());
        context_->setOffset(saved);
    }
    if (unshown_) area = CRect(0, 0, size.width(), size.height());
    unshown_ = false;
    if (!area.isEmpty()) present(area);
}

void CFrame::present(const CRect& area) {
    if (window_) window_->present(*pixels_, area);
}

void CFrame::idle() {
    if (inIdle_) return;
    inIdle_ = true;
    if (window_) window_->pumpEvents();
    runTimers();
    drawPending();
    inIdle_ = false;
}

void CFrame::doIdleStuff() {
    if (window_) {
        window_->pumpEvents();
        window_->pause();
    } else if (!script_.empty()) {
        if (scriptPos_ + 1 < script_.size()) {
            mouseState_ = script_[++scriptPos_];
        } else {
            mouseState_.buttons = 0;
            script_.clear();
        }
    }
    drawPending();
    if (editor_ != nullptr) editor_->doIdleStuff();
}

void CFrame::drawView(CView* view) {
    if (view == this) {
        redraw();
        return;
    }
    CViewContainer* parent = view->getParentView();
    if (parent == nullptr) return;
    // The context may be the one a view's mouse loop is using: keep its offset.
    CPoint saved = context_->getOffset();
    context_->setOffset(CPoint());
    parent->drawChild(context_.get(), view);
    context_->setOffset(saved);
    unshown_ = true;
}

void CFrame::redraw() {
    setDirty(true);
    drawPending();
}

bool CFrame::setSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    if (width == size.width() && height == size.height()) return true;
    auto pixels = std::make_unique<CairoCanvas>(width, height);
    pixels->blit(*pixels_, CRect(0, 0, width, height), CPoint());
    context_->setCanvas(pixels.get());
    pixels_ = std::move(pixels);
    size = CRect(0, 0, width, height);
    mouseableArea = size;
    if (window_) window_->resize(width, height);
    if (editor_ != nullptr) editor_->sizeWindow(width, height);
    setDirty(true);
    return true;
}

void CFrame::beginEdit(long tag) {
    if (editor_ != nullptr) editor_->beginEdit(tag);
}

void CFrame::endEdit(long tag) {
    if (editor_ != nullptr) editor_->endEdit(tag);
}

bool CFrame::setModalView(CView* view) {
    if (view != nullptr && modalView_ != nullptr) return false;
    modalView_ = view;
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView_) return;
    CView* old = focusView_;
    focusView_ = view;
    if (old != nullptr) old->looseFocus(context_.get());
    if (view != nullptr) view->takeFocus(context_.get());
}

void CFrame::setCursor(int type) {
    cursor_ = type;
    if (window_) window_->setCursor(type);
}

void CFrame::mouseDown(const CPoint& where, bool doubleClick) {
    if (inMouse_) return;
    inMouse_ = true;
    doubleClick_ = doubleClick;
    CPoint p = where;
    context_->setOffset(CPoint());
    // A click elsewhere ends text editing first.
    if (focusView_ != nullptr && !focusView_->hitTest(where)) setFocusView(nullptr);
    if (modalView_ != nullptr) {
        if (modalView_->getMouseEnabled()) modalView_->mouse(context_.get(), p);
    } else {
        CView* v = getViewAt(p);
        if (v != nullptr) v->mouse(context_.get(), p);
    }
    inMouse_ = false;
    doubleClick_ = false;
    drawPending();
}

bool CFrame::onWheel(const CPoint& where, float distance) {
    context_->setOffset(CPoint());
    bool used = modalView_ ? modalView_->onWheel(context_.get(), where, distance)
                           : CViewContainer::onWheel(context_.get(), where, distance);
    drawPending();
    return used;
}

long CFrame::onKeyDown(VstKeyCode& keyCode) {
    CView* target = focusView_ ? focusView_ : modalView_;
    long used = target != nullptr ? target->onKeyDown(keyCode) : -1;
    drawPending();
    return used;
}

long CFrame::onKeyUp(VstKeyCode& keyCode) {
    CView* target = focusView_ ? focusView_ : modalView_;
    return target != nullptr ? target->onKeyUp(keyCode) : -1;
}

int CFrame::getMouseButtons() {
    return window_ ? window_->mouseButtons() : mouseState_.buttons;
}

CPoint CFrame::getMouseLocation() {
    return window_ ? window_->mouseLocation() : mouseState_.where;
}

bool CFrame::popupMenu(COptionMenu* menu, const CPoint& where, MenuChoice& choice) {
    if (menu == nullptr) return false;
    if (window_) return window_->popupMenu(menu, where, choice);
    if (menuChoices_.empty()) return false;
    std::vector<int> path = menuChoices_.front();
    menuChoices_.pop_front();
    COptionMenu* current = menu;
    for (size_t level = 0; level < path.size(); ++level) {
        int index = path[level];
        if (index < 0 || index >= current->getNbEntries() || current->isSeparator(index)) return false;
        COptionMenu* sub = current->getSubMenu(index);
        if (sub == nullptr) {
            if (level + 1 != path.size()) return false;
            choice.menu = current;
            choice.index = index;
            return true;
        }
        current = sub;
    }
    return false;  // ended on a submenu title
}

void CFrame::playMouse(const std::vector<MouseStep>& steps) {
    if (steps.empty()) return;
    script_ = steps;
    script_.push_back(steps.back());
    scriptPos_ = 0;
    mouseState_ = script_[0];
    bool twice = nextIsDouble_;
    nextIsDouble_ = false;
    mouseDown(mouseState_.where, twice);
    script_.clear();
    mouseState_.buttons = 0;
}

void CFrame::click(const CPoint& where, int buttons) {
    playMouse({{where, buttons}});
}

void CFrame::doubleClick(const CPoint& where, int buttons) {
    click(where, buttons);
    nextIsDouble_ = true;
    click(where, buttons);
}

void CFrame::drag(const CPoint& from, const CPoint& to, int count, int buttons) {
    std::vector<MouseStep> steps{{from, buttons}};
    count = count < 1 ? 1 : count;
    for (int i = 1; i <= count; ++i)
        steps.push_back(
            {CPoint(from.h + (to.h - from.h) * i / count, from.v + (to.v - from.v) * i / count), buttons});
    playMouse(steps);
}

void CFrame::setMouseState(const CPoint& where, int buttons) {
    mouseState_ = {where, buttons};
}

void CFrame::queueMenuChoice(const std::vector<int>& path) {
    menuChoices_.push_back(path);
}

void CFrame::typeText(const char* text) {
    for (const char* c = text; c != nullptr && *c != 0; ++c) {
        VstKeyCode key{0, 0, 0};
        switch (*c) {
            case '\n':
                key.virt = VKEY_RETURN;
                break;
            case '\x1b':
                key.virt = VKEY_ESCAPE;
                break;
            case '\b':
                key.virt = VKEY_BACK;
                break;
            default:
                key.character = static_cast<unsigned char>(*c);
        }
        onKeyDown(key);
    }
}

CColor CFrame::getPixel(int x, int y) {
    drawPending();
    return pixels_->pixel(x, y);
}

bool CFrame::writePng(const char* path) {
    drawPending();
    return pixels_->writePng(path);
}
