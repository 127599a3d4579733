#pragma once
// Two states, 0 and 1, shown as the upper and lower half of its image; a click toggles it.

#include "platform/gui/CControl.h"

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 long style = 0);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

private:
    long style_;
};
