#include "platform/gui/CKickButton.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FrameIndex.h"

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, int heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), heightOfOneImage_(heightOfOneImage) {
    backOffset = offset;
}

void CKickButton::draw(CDrawContext* context) {
    drawStackedFrame(context, nearestFrameIndex(value, 2), heightOfOneImage_);
    setDirty(false);
}

void CKickButton::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || !(context->getMouseButtons() & kLButton)) return;
    beginEdit();
    value = 1.0f;
    valueChangedIfDirty(context);
    CPoint p = where;
    while (context->getMouseButtons() & kLButton) {
        value = size.pointInside(p) ? 1.0f : 0.0f;
        valueChangedIfDirty(context);
        doIdleStuff();
        context->getMouseLocation(p);
    }
    value = 0.0f;
    valueChangedIfDirty(context);
    endEdit();
}
