#include "platform/au/AudioUnitCalls.h"

OSStatus AudioUnitInitialize(AudioUnit unit) {
    return CallComponent(unit, ComponentCall(kAudioUnitInitializeSelect));
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    return CallComponent(unit, ComponentCall(kAudioUnitUninitializeSelect));
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* outSize, Boolean* outWritable) {
    return CallComponent(
        unit, ComponentCall(kAudioUnitGetPropertyInfoSelect, id, scope, element, outSize, outWritable));
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, uint32_t* ioSize) {
    return CallComponent(unit,
                         ComponentCall(kAudioUnitGetPropertySelect, id, scope, element, outData, ioSize));
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size) {
    return CallComponent(unit, ComponentCall(kAudioUnitSetPropertySelect, id, scope, element, data, size));
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
    return CallComponent(unit, ComponentCall(kAudioUnitGetParameterSelect, id, scope, element, outValue));
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               uint32_t bufferOffset) {
    return CallComponent(
        unit, ComponentCall(kAudioUnitSetParameterSelect, id, scope, element, value, bufferOffset));
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    return CallComponent(unit, ComponentCall(kAudioUnitResetSelect, scope, element));
}

OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData) {
    return CallComponent(unit, ComponentCall(kAudioUnitAddPropertyListenerSelect, id, proc, userData));
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData) {
    return CallComponent(
        unit, ComponentCall(kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, userData));
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* timeStamp, uint32_t outputBusNumber, uint32_t numberFrames,
                         AudioBufferList* ioData) {
    return CallComponent(unit, ComponentCall(kAudioUnitRenderSelect, ioActionFlags, timeStamp,
                                             outputBusNumber, numberFrames, ioData));
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetSampleFrame) {
    return CallComponent(unit,
                         ComponentCall(kMusicDeviceMIDIEventSelect, status, data1, data2, offsetSampleFrame));
}

OSStatus MusicDeviceSysEx(AudioUnit unit, const uint8_t* data, uint32_t length) {
    return CallComponent(unit, ComponentCall(kMusicDeviceSysExSelect, data, length));
}

OSStatus AUParameterSet(void*, void*, const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        uint32_t bufferOffset) {
    if (!parameter || !parameter->mAudioUnit) return kAudio_ParamError;
    const AudioUnit unit = parameter->mAudioUnit;
    const OSStatus status = AudioUnitSetParameter(unit, parameter->mParameterID, parameter->mScope,
                                                  parameter->mElement, value, bufferOffset);
    if (status == noErr && unit->host && unit->host->parameterChanged)
        unit->host->parameterChanged(unit->host->userData, parameter, value);
    return status;
}

OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView view, AudioUnit unit, CarbonWindow* window,
                                   CarbonControl* parent, const Float32Point* location,
                                   const Float32Point* size, CarbonControl** outControl) {
    return CallComponent(view, ComponentCall(kAudioUnitCarbonViewCreateSelect, unit, window, parent, location,
                                             size, outControl));
}

OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView view,
                                             AudioUnitCarbonViewEventListener listener, void* userData) {
    return CallComponent(view, ComponentCall(kAudioUnitCarbonViewSetEventListenerSelect, listener, userData));
}
