#include "platform/au/AUMIDIBase.h"

OSStatus AUMIDIBase::MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame) {
    if (status < 0x80 || status > 0xFF) return kAudio_ParamError;
    if (status == 0xF0) return noErr;  // a system exclusive start without its bytes
    return HandleMidiEvent(static_cast<uint8_t>(status & 0xF0), static_cast<uint8_t>(status & 0x0F),
                           static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F),
                           offsetSampleFrame);
}

OSStatus AUMIDIBase::SysEx(const uint8_t* data, uint32_t length) {
    if (!data && length > 0) return kAudio_ParamError;
    return HandleSysEx(data, length);
}
