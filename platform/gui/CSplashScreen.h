#pragma once
// A click area that shows an image over the display rectangle (value 1, the frame's modal view)
// until the next click anywhere, which hides it (unSplash, value 0) and redraws what it covered.

#include "platform/gui/CControl.h"

class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                  const CRect& toDisplay, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    virtual void unSplash();
    bool hitTest(const CPoint& where) const override;

protected:
    CRect toDisplay_;
    CRect keepSize_;
    CPoint offset_;
};
