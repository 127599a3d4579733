#pragma once
// Pressed (1) while the mouse holds it down inside, back to 0 when released; the listener hears
// both changes. Frames of heightOfOneImage stacked: released above, pressed below.

#include "platform/gui/CControl.h"

class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, int heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint());
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

private:
    int heightOfOneImage_;
};
