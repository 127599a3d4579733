#include "platform/gui/CMovieBitmap.h"

#include "platform/gui/FrameIndex.h"

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                           int heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps_(subPixmaps),
      heightOfOneImage_(heightOfOneImage) {
    backOffset = offset;
}

void CMovieBitmap::draw(CDrawContext* context) {
    drawStackedFrame(context, nearestFrameIndex(value, subPixmaps_), heightOfOneImage_);
    setDirty(false);
}
