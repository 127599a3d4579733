#pragma once
// The calls a host makes on an Audio Unit (and that units make on each other): each builds the
// component call of its selector and runs the unit's entry.

#include "platform/au/Component.h"

OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* outSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, uint32_t* ioSize);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               uint32_t bufferOffset);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitAddPropertyListener(AudioUnit unit, AudioUnitPropertyID id,
                                      AudioUnitPropertyListenerProc proc, void* userData);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit unit, AudioUnitPropertyID id,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* timeStamp, uint32_t outputBusNumber, uint32_t numberFrames,
                         AudioBufferList* ioData);
OSStatus MusicDeviceMIDIEvent(AudioUnit unit, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetSampleFrame);
OSStatus MusicDeviceSysEx(AudioUnit unit, const uint8_t* data, uint32_t length);

// Sets a parameter through the unit's entry and, when that succeeds, tells the host's parameter
// listeners (AUHostContext::parameterChanged). listener and object name the sender; both may be null.
OSStatus AUParameterSet(void* listener, void* object, const AudioUnitParameter* parameter,
                        AudioUnitParameterValue value, uint32_t bufferOffset);

struct Float32Point;
struct CarbonWindow;
struct CarbonControl;
OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView view, AudioUnit unit, CarbonWindow* window,
                                   CarbonControl* parent, const Float32Point* location,
                                   const Float32Point* size, CarbonControl** outControl);
OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView view,
                                             AudioUnitCarbonViewEventListener listener, void* userData);
