#include "platform/gui/COnOffButton.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FrameIndex.h"

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                           long style)
    : CControl(size, listener, tag, background), style_(style) {}

void COnOffButton::draw(CDrawContext* context) {
    drawStackedFrame(context, nearestFrameIndex(value, 2), size.height());
    setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || !(context->getMouseButtons() & kLButton)) return;
    value = value > 0.5f ? 0.0f : 1.0f;
    beginEdit();
    valueChangedIfDirty(context);
    endEdit();
}
