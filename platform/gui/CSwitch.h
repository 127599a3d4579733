#pragma once
// A switch of maxPositions positions chosen by where the mouse is along it (horizontal: left to
// right; vertical: top to bottom); frames of heightOfOneImage stacked in its image.

#include "platform/gui/CControl.h"

class CSwitch : public CControl {
public:
    CSwitch(const CRect& size, CControlListener* listener, long tag, int subPixmaps, int heightOfOneImage,
            int maxPositions, CBitmap* background, const CPoint& offset, bool horizontal);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

private:
    int subPixmaps_;
    int heightOfOneImage_;
    int maxPositions_;
    bool horizontal_;
};

class CHorizontalSwitch : public CSwitch {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                      int heightOfOneImage, int maxPositions, CBitmap* background,
                      const CPoint& offset = CPoint())
        : CSwitch(size, listener, tag, subPixmaps, heightOfOneImage, maxPositions, background, offset, true) {
    }
};

class CVerticalSwitch : public CSwitch {
public:
    CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, int subPixmaps,
                    int heightOfOneImage, int maxPositions, CBitmap* background,
                    const CPoint& offset = CPoint())
        : CSwitch(size, listener, tag, subPixmaps, heightOfOneImage, maxPositions, background, offset,
                  false) {}
};
