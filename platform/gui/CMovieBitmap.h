#pragma once
// Shows one of subPixmaps frames of heightOfOneImage, stacked in its image, chosen by value.

#include "platform/gui/CControl.h"

class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                 int heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;

private:
    int subPixmaps_;
    int heightOfOneImage_;
};
