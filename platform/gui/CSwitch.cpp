#include "platform/gui/CSwitch.h"

#include <algorithm>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FrameIndex.h"

CSwitch::CSwitch(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                 int heightOfOneImage, int maxPositions, CBitmap* background, const CPoint& offset,
                 bool horizontal)
    : CControl(size, listener, tag, background),
      subPixmaps_(std::max(subPixmaps, 1)),
      heightOfOneImage_(heightOfOneImage),
      maxPositions_(std::max(maxPositions, 1)),
      horizontal_(horizontal) {
    backOffset = offset;
}

void CSwitch::draw(CDrawContext* context) {
    drawStackedFrame(context, nearestFrameIndex(value, subPixmaps_), heightOfOneImage_);
    setDirty(false);
}

void CSwitch::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled_ || !(context->getMouseButtons() & kLButton)) return;
    beginEdit();
    CPoint p = where;
    while (context->getMouseButtons() & kLButton) {
        int along = horizontal_ ? p.h - size.left : p.v - size.top;
        int extent = std::max(horizontal_ ? size.width() : size.height(), 1);
        int position = std::clamp(along * maxPositions_ / extent, 0, maxPositions_ - 1);
        value = maxPositions_ > 1 ? static_cast<float>(position) / (maxPositions_ - 1) : 0.0f;
        valueChangedIfDirty(context);
        doIdleStuff();
        context->getMouseLocation(p);
    }
    endEdit();
}
