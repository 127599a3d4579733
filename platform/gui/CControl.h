#pragma once
// A view with a value (0..1 unless a control says otherwise), a tag and a listener.
// Dirty means: the value differs from the value last drawn, or setDirty(true) was called.
// Drags report beginEdit/endEdit(tag) to the frame, which reaches the host.

#include "platform/gui/CControlListener.h"
#include "platform/gui/CView.h"
#include "platform/gui/GuiConstants.h"

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);

    virtual void setValue(float value) { this->value = value; }
    virtual float getValue() const { return value; }
    void setMin(float v) { vmin = v; }
    float getMin() const { return vmin; }
    void setMax(float v) { vmax = v; }
    float getMax() const { return vmax; }
    void setOldValue(float v) { oldValue = v; }
    float getOldValue() const { return oldValue; }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    void setWheelInc(float v) { wheelInc = v; }
    float getWheelInc() const { return wheelInc; }
    // Keeps the value within min..max; NaN becomes min.
    virtual void bounceValue();

    void setTag(long t) { tag = t; }
    long getTag() const { return tag; }
    void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }

    void setDirty(bool dirty = true) override;
    bool isDirty() const override;

    void setBackOffset(const CPoint& offset) { backOffset = offset; }
    CPoint getBackOffset() const { return backOffset; }

    // Wheel: value moves by wheelInc per step (bounced), listener told.
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

    // Tells the listener when the value changed since the last draw; redraws.
    void valueChangedIfDirty(CDrawContext* context);
    // End of one turn of a drag: keeps the value in range, reports a change, runs the idle
    // step, then reads the pointer into where; answers the buttons now down.
    int followMouse(CDrawContext* context, CPoint& where);
    // Inside mouse: the press is the second of a double click.
    bool isDoubleClick() const;
    // A Command click sets the default value (and reports it); true when it was one.
    bool resetOnCommandClick(CDrawContext* context, int buttons);
    void beginEdit();
    void endEdit();

protected:
    // Draws frame index of the background's frames stacked downwards, frameHeight apart.
    void drawStackedFrame(CDrawContext* context, int index, int frameHeight);

    CControlListener* listener;
    long tag;
    float value = 0.0f;
    float oldValue = 1.0f;
    float defaultValue = 0.5f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float wheelInc = 0.1f;
    CPoint backOffset;
};
