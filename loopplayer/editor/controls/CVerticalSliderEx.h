#pragma once
// The loop player's vertical slider: a two-frame handle (normal above, pressed below) over its
// part of the background, with an optional level bar, drawn through an offscreen. The value
// 0..1 maps to minValue..maxValue in steps (readValue / writeValue).
// Mouse: the handle's centre follows the mouse; Shift (or the middle button) drags ten times
// finer; Command at the click resets to the default value, held during a drag pins the
// handle to the default position. User-interface thread only.

#include "platform/gui/CControl.h"

class CVerticalSliderEx : public CControl {
public:
    CVerticalSliderEx(const CRect& size, CControlListener* listener, long tag, int minPos, int maxPos,
                      CBitmap* handle, CBitmap* background, CBitmap* bar, const CPoint& backgroundOffset);
    ~CVerticalSliderEx() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    virtual float readValue() const;
    virtual void writeValue(float x);
    virtual void setGranularity(float g) { granularity = g - 0.01f; }
    virtual void setUni(bool uni);
    virtual void setTranslation(float minValue, float maxValue, float defaultValue, float step, float spare);

    bool isDragging() const { return dragging; }
    float getDefaultPosition() const { return defaultPosition; }
    float getSteps() const { return steps; }
    // Handle rectangle for the current value, in the control's coordinates.
    CRect handleRect() const;

private:
    bool transparentHandle = true;
    bool dragging = false;
    bool freeClick = true;
    bool uni = true;
    int minPos, maxPos;
    CPoint backgroundOffset;
    CPoint handleOffset;
    CBitmap* handle;
    CBitmap* bar;
    int handleWidth = 0, handleHeight = 0;
    int width, height;
    int topLimit, bottomLimit;
    float zoom = 10.0f;
    float granularity = 0.0f;
    float minValue = 0.0f, maxValue = 1.0f, steps = 2.0f, step = 1.0f, spare = 1.0f, defaultPosition = 0.0f;
};
