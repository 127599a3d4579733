#include "platform/gui/CView.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView() {
    if (frame_ != nullptr) frame_->viewDeleted(this);
    if (background_ != nullptr) background_->forget();
}

void CView::draw(CDrawContext* context) {
    drawImage(context, background_, size);
    setDirty(false);
}

void CView::drawImage(CDrawContext* context, CBitmap* image, const CRect& rect, const CPoint& offset) {
    if (image == nullptr) return;
    if (transparencyEnabled_)
        image->drawTransparent(context, rect, offset);
    else
        image->draw(context, rect, offset);
}

void CView::update(CDrawContext* context) {
    if (isDirty()) {
        draw(context);
        setDirty(false);
    }
}

void CView::redraw() {
    if (frame_ != nullptr && parent_ != nullptr)
        frame_->drawView(this);
    else
        setDirty(true);
}

void CView::setViewSize(const CRect& rect, bool invalid) {
    if (mouseableArea == size) mouseableArea = rect;
    if (frame_ != nullptr && invalid) frame_->invalidRectOf(parent_, size);
    size = rect;
    if (invalid) setDirty(true);
}

void CView::setBackground(CBitmap* background) {
    if (background == background_) return;
    if (background != nullptr) background->remember();
    if (background_ != nullptr) background_->forget();
    background_ = background;
    setDirty(true);
}

bool CView::attached(CViewContainer* parent) {
    parent_ = parent;
    frame_ = parent ? parent->getFrame() : nullptr;
    setDirty(true);
    return true;
}

bool CView::removed(CViewContainer* parent) {
    if (frame_ != nullptr) frame_->viewDeleted(this);
    parent_ = nullptr;
    frame_ = nullptr;
    return true;
}

void CView::doIdleStuff() {
    if (frame_ != nullptr) frame_->doIdleStuff();
}
