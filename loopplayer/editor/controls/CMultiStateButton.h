#pragma once
// A button that steps through n states, each a frame of one image; a click goes to the next
// state and the last wraps to the first. Values from outside (program data) may be anything:
// the frame shown and the step taken always stay within the n states.

#include "platform/gui/CControl.h"

class CMultiStateButton : public CControl {
public:
    CMultiStateButton(const CRect& size, CControlListener* listener, long tag, CBitmap* image, int states,
                      bool forceVertical = false, bool forceHorizontal = false);
    ~CMultiStateButton() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void setBackground(CBitmap* image) override;
    virtual void setBackOffset(const CPoint& point) { backOffset = point; }
    virtual void setDrawAllowed(bool allowed);
    virtual void setMouseOverReport(bool report) { mouseOverReport = report; }
    virtual void setAlphaBitmap(CBitmap* image, float alpha);

    bool isVertical() const { return vertical; }
    int getFrameSize() const { return frameSize; }
    int currentState() const;

private:
    CBitmap* alphaBitmap = nullptr;
    bool vertical = true;
    bool drawAllowed = true;
    bool mouseOverReport = false;
    int frameSize = 0;
    int states;
    float statesScale;
    float stateMax;
    float alpha = 0.0f;
};
