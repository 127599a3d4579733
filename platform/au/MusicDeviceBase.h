#pragma once
// Base of a music device: an Audio Unit that takes MIDI (AUMIDIBase) and the instrument and note
// selectors of the music-device protocol.

#include "platform/au/AUBase.h"
#include "platform/au/AUMIDIBase.h"

struct MusicDeviceNoteParams {
    uint32_t argCount;
    float mPitch;
    float mVelocity;
};

class MusicDeviceBase : public AUBase, public AUMIDIBase {
public:
    MusicDeviceBase(ComponentInstance instance, uint32_t numInputs, uint32_t numOutputs,
                    uint32_t numGroups = 1)
        : AUBase(instance, numInputs, numOutputs, numGroups) {}

    OSStatus ComponentEntryDispatch(ComponentParameters* params) override;
    bool CanDo(int16_t selector) const override {
        return (selector >= kMusicDeviceMIDIEventSelect && selector <= kMusicDeviceStopNoteSelect) ||
               AUBase::CanDo(selector);
    }

    virtual OSStatus PrepareInstrument(MusicDeviceInstrumentID instrument) { return noErr; }
    virtual OSStatus ReleaseInstrument(MusicDeviceInstrumentID instrument) { return noErr; }
    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* outNoteInstanceID, uint32_t offsetSampleFrame,
                               const MusicDeviceNoteParams& params) {
        return kAudioUnitErr_InvalidProperty;
    }
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offsetSampleFrame) {
        return kAudioUnitErr_InvalidProperty;
    }
};
