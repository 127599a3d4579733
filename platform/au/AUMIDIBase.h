#pragma once
// MIDI parsing for units that take MIDI: every message but system exclusive reaches HandleMidiEvent
// with its status split into the upper four bits and the channel; data bytes are cut to 7 bits.
// A status byte below 0x80 is refused (-50). System exclusive goes to HandleSysEx.
//
// Threads: whatever thread the host sends MIDI on.

#include "platform/au/AUTypes.h"

class AUMIDIBase {
public:
    virtual ~AUMIDIBase() = default;

    OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame);
    OSStatus SysEx(const uint8_t* data, uint32_t length);

protected:
    virtual OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                     uint32_t startFrame) {
        return noErr;
    }
    virtual OSStatus HandleSysEx(const uint8_t* data, uint32_t length) { return noErr; }
};
