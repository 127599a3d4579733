#pragma once
// What the unit needs of the view that shows its plug-in's editor: the host's view listener for edit
// gestures, and the notice that the unit is going away (the view then drops its editor, timer and
// every pointer into the unit).

#include "platform/au/AUTypes.h"

class CVST2AUViewLink {
public:
    virtual ~CVST2AUViewLink() = default;
    virtual void tellEditGesture(const AudioUnitParameter& parameter, uint32_t event) = 0;
    virtual void unitClosing() = 0;
};
