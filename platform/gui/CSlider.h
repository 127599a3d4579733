#pragma once
// A handle moving over a background, horizontally (kHorizontal, 0 at kLeft or kRight) or
// vertically (kVertical, 0 at kBottom or kTop). minPos and maxPos bound the travel of the
// handle's left (top) edge, in the parent's coordinates. The handle follows the mouse; Shift moves it ten
// times finer (a change of Shift continues without a jump); a Command click resets to the default.

#include "platform/gui/CControl.h"

class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, long tag, int minPos, int maxPos, CBitmap* handle,
            CBitmap* background, const CPoint& offset = CPoint(), long style = kHorizontal | kLeft);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    void setOffsetHandle(const CPoint& offset) { offsetHandle_ = offset; }
    void setDrawTransparentHandle(bool t) { drawTransparentHandle_ = t; }
    void setZoomFactor(float zoom) { zoomFactor_ = zoom; }
    // Handle's top left (horizontal: left) in the control's coordinates for the current value.
    int handlePosition() const;

protected:
    bool horizontal() const { return (style_ & kVertical) == 0; }
    bool reversed() const { return horizontal() ? (style_ & kRight) != 0 : (style_ & kTop) != 0; }
    float valueAt(int position) const;

    CBitmap* handle_;
    long style_;
    int minPos_;  // handle travel relative to the control
    int rangeHandle_;
    int widthHandle_ = 0;
    int heightHandle_ = 0;
    CPoint offsetHandle_;
    float zoomFactor_ = 10.0f;
    bool drawTransparentHandle_ = true;
};
