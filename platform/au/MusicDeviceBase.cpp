#include "platform/au/MusicDeviceBase.h"

OSStatus MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* p) {
    const auto u32 = [p](int i) { return componentArgument<uint32_t>(*p, i); };
    switch (p->what) {
        case kMusicDeviceMIDIEventSelect:
            return MIDIEvent(u32(0), u32(1), u32(2), u32(3));
        case kMusicDeviceSysExSelect:
            return SysEx(componentArgument<const uint8_t*>(*p, 0), u32(1));
        case kMusicDevicePrepareInstrumentSelect:
            return PrepareInstrument(u32(0));
        case kMusicDeviceReleaseInstrumentSelect:
            return ReleaseInstrument(u32(0));
        case kMusicDeviceStartNoteSelect: {
            const auto* params = componentArgument<const MusicDeviceNoteParams*>(*p, 4);
            if (!params) return kAudio_ParamError;
            // A start at velocity 0 is a stop.
            auto* note = componentArgument<NoteInstanceID*>(*p, 2);
            if (params->mVelocity == 0.0f && note) return StopNote(u32(1), *note, u32(3));
            return StartNote(u32(0), u32(1), note, u32(3), *params);
        }
        case kMusicDeviceStopNoteSelect:
            return StopNote(u32(0), u32(1), u32(2));
        default:
            return AUBase::ComponentEntryDispatch(p);
    }
}
