#pragma once
// A rotary control: drawn as its background with a line from the centre at the value's angle
// (from 225 degrees at 0 clockwise to -45 at 1), or an optional handle image there.
// Mouse: vertical drag, 200 pixels for the whole range; Shift moves ten times finer and a
// change of Shift continues from the current value; a Command click resets to the default.

#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint());
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    void setColorHandle(const CColor& color) { colorHandle_ = color; }
    void setInsetValue(int inset) { inset_ = inset; }
    void setZoomFactor(float zoom) { zoomFactor_ = zoom; }

protected:
    // Draws background (at backOffset) then handle; subclasses may call it.
    void drawHandle(CDrawContext* context);

    CBitmap* handle_;
    CColor colorHandle_ = kWhiteCColor;
    int inset_ = 3;
    float zoomFactor_ = 10.0f;
    float pixelRange_ = 200.0f;
};
