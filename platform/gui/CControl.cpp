#include "platform/gui/CControl.h"

#include <cmath>

#include "platform/gui/CFrame.h"

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    if (background != nullptr) setBackground(background);
}

void CControl::bounceValue() {
    if (std::isnan(value) || value < vmin) value = vmin;
    if (value > vmax) value = vmax;
}

void CControl::setDirty(bool dirty) {
    CView::setDirty(dirty);
    if (!dirty) oldValue = value;
}

bool CControl::isDirty() const {
    return dirty_ || value != oldValue;
}

bool CControl::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    if (!mouseEnabled_) return false;
    value += distance * wheelInc;
    bounceValue();
    valueChangedIfDirty(context);
    return true;
}

void CControl::valueChangedIfDirty(CDrawContext* context) {
    if (!isDirty()) return;
    redraw();
    if (listener != nullptr) listener->valueChanged(context, this);
}

bool CControl::isDoubleClick() const {
    return frame_ != nullptr && frame_->isDoubleClick();
}

void CControl::beginEdit() {
    if (frame_ != nullptr) frame_->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame_ != nullptr) frame_->endEdit(tag);
}

bool CControl::resetOnCommandClick(CDrawContext* context, int buttons) {
    if (!(buttons & kCommand)) return false;
    value = defaultValue;
    valueChangedIfDirty(context);
    return true;
}

void CControl::drawStackedFrame(CDrawContext* context, int index, int frameHeight) {
    drawImage(context, background_, size, CPoint(backOffset.h, backOffset.v + index * frameHeight));
}

int CControl::followMouse(CDrawContext* context, CPoint& where) {
    bounceValue();
    valueChangedIfDirty(context);
    doIdleStuff();
    context->getMouseLocation(where);
    return context->getMouseButtons();
}
