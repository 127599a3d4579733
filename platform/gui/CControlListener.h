#pragma once

class CControl;
class CDrawContext;

// Told of every value a control takes from the user. Either argument may be null (a report
// that is not about one control, or made outside drawing).
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};
