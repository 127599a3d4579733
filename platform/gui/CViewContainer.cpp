#include "platform/gui/CViewContainer.h"

#include <algorithm>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

// The frame is known once the container is attached to it: views of a container that is not
// shown hold no frame, so deleting the frame first leaves nothing dangling.
CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size) {
    if (background != nullptr) setBackground(background);
}

CViewContainer::~CViewContainer() {
    removeAll(true);
}

void CViewContainer::addView(CView* view) {
    if (view == nullptr || isChild(view)) return;
    views_.push_back(view);
    view->attached(this);
}

void CViewContainer::addView(CView* view, const CRect& area, bool mouseEnabled) {
    if (view == nullptr) return;
    view->setMouseableArea(area);
    view->setMouseEnabled(mouseEnabled);
    addView(view);
}

void CViewContainer::removeView(CView* view, bool withForget) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    CRect area;
    view->getViewSize(area);
    if (frame_ != nullptr) frame_->invalidRectOf(this, area);
    view->removed(this);
    if (withForget) view->forget();
}

void CViewContainer::removeAll(bool withForget) {
    while (!views_.empty())
        removeView(views_.back(), withForget);
}

bool CViewContainer::isChild(const CView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

CView* CViewContainer::getView(int index) const {
    return index >= 0 && index < getNbViews() ? views_[index] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->hitTest(where)) return *it;
    return nullptr;
}

bool CViewContainer::attached(CViewContainer* parent) {
    CView::attached(parent);
    for (CView* v : views_)
        v->attached(this);
    return true;
}

bool CViewContainer::removed(CViewContainer* parent) {
    for (CView* v : views_)
        v->removed(this);
    CView::removed(parent);
    return true;
}

CPoint CViewContainer::frameOrigin() const {
    CPoint origin(size.left, size.top);
    if (parent_ == nullptr) return origin;
    CPoint o = parent_->frameOrigin();
    return origin.offset(o.h, o.v);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    CPoint saved = context->getOffset();
    CPoint o = frameOrigin();
    context->setOffset(o);
    if (background_ != nullptr) {
        CPoint from(rect.left + backgroundOffset_.h, rect.top + backgroundOffset_.v);
        background_->draw(context, rect, from);
    } else if (!transparencyEnabled_) {
        context->setFillColor(backgroundColor_);
        context->fillRect(rect);
    }
    context->setOffset(saved);
}

void CViewContainer::draw(CDrawContext* context) {
    drawRect(context, CRect(0, 0, size.width(), size.height()));
    setDirty(false);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& rect) {
    CRect savedClip;
    context->getClipRect(savedClip);
    CPoint savedOffset = context->getOffset();
    CPoint o = frameOrigin();
    context->setOffset(CPoint());
    CRect clip = rect;
    clip.offset(o.h, o.v);
    clip.bound(CRect(o.h, o.v, o.h + size.width(), o.v + size.height()));
    context->setClipRect(clip);
    drawBackgroundRect(context, rect);
    context->setOffset(o);
    for (CView* v : views_) {
        CRect vs;
        v->getViewSize(vs);
        if (!vs.rectOverlap(rect)) continue;
        v->draw(context);
        v->setDirty(false);
    }
    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
}

bool CViewContainer::isDirty() const {
    if (dirty_) return true;
    for (CView* v : views_)
        if (v->isDirty()) return true;
    return false;
}

void CViewContainer::drawDirty(CDrawContext* context) {
    if (dirty_) {
        draw(context);
        return;
    }
    for (CView* v : views_) {
        if (!v->isDirty()) continue;
        if (v->isContainer())
            static_cast<CViewContainer*>(v)->drawDirty(context);
        else
            drawChild(context, v);
    }
}

void CViewContainer::drawChild(CDrawContext* context, CView* v) {
    CPoint o = frameOrigin();
    CRect vs;
    v->getViewSize(vs);
    CPoint savedOffset = context->getOffset();
    CRect savedClip;
    context->getClipRect(savedClip);
    context->setOffset(CPoint());
    CRect clip = vs;
    clip.offset(o.h, o.v);
    clip.bound(CRect(o.h, o.v, o.h + size.width(), o.v + size.height()));
    context->setClipRect(clip);
    if (v->getTransparency()) drawBackgroundRect(context, vs);
    context->setOffset(o);
    v->draw(context);
    v->setDirty(false);
    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where) {
    CPoint local = where;
    local.offset(-size.left, -size.top);
    CView* v = getViewAt(local);
    if (v == nullptr) return;
    CPoint savedOffset = context->getOffset();
    CPoint o = frameOrigin();
    context->setOffset(o);
    v->mouse(context, local);
    context->setOffset(savedOffset);
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    CPoint local = where;
    local.offset(-size.left, -size.top);
    CView* v = getViewAt(local);
    if (v == nullptr) return false;
    CPoint savedOffset = context->getOffset();
    context->setOffset(frameOrigin());
    bool used = v->onWheel(context, local, distance);
    context->setOffset(savedOffset);
    return used;
}
