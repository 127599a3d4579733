#pragma once
// The synth as an Audio Unit music device: one object that is at once the unit and the synth's VST
// plug-in, built on a host callback that answers 0 to everything. The unit side turns the host's
// Audio Unit calls into the plug-in's AudioEffectX operations (CVST2AUPlugin.cpp); the host
// services the plug-in asks for are answered here too (CVST2AUPluginHost.cpp).
//
// One output element of numOutputs channels, one input element when the plug-in has inputs.
//
// Threads: Render and HandleMidiEvent on the host's render and MIDI threads; everything else on
// the host's other threads and the main loop (the idle timer). MIDI may come on any thread: each
// message waits in a lock-free queue and reaches the plug-in's processEvents, one event per call, at
// the start of the next render, on the render thread, where the synth queues it at its frame offset
// for that block. getTimeInfo reads the latest render's time stamp through a sequence lock.

#include <vector>

#include "platform/au/EventLoop.h"
#include "platform/au/MusicDeviceBase.h"
#include "platform/rt/EventFifo.h"
#include "synth/auadapter/CVST2AUViewLink.h"
#include "synth/auadapter/RenderTimeStamp.h"
#include "synth/engine/plugin/SynthPlugin.h"

class CVST2AUPlugin : public MusicDeviceBase, public SynthPlugin {
public:
    // The private property that hands the view the plug-in part: read-only, pointer-sized.
    static constexpr AudioUnitPropertyID kVST2AUProperty_Effect = 2519348;
    static constexpr OSType kSubType = fourCC('F', 'r', 'F', 'n');
    static constexpr OSType kManufacturer = fourCC('T', 'a', 'r', 'A');
    static constexpr double kIdleInterval = 0.25;

    explicit CVST2AUPlugin(ComponentInstance instance);
    ~CVST2AUPlugin() override;

    // The unit that contains a plug-in part handed out by kVST2AUProperty_Effect.
    static CVST2AUPlugin* fromEffect(AudioEffectX* effect) {
        return effect ? static_cast<CVST2AUPlugin*>(static_cast<SynthPlugin*>(effect)) : nullptr;
    }
    // Set and cleared by the view.
    void setAttachedView(CVST2AUViewLink* view) { attachedView_ = view; }
    CVST2AUViewLink* attachedView() const { return attachedView_; }

    // ---- Audio Unit side (CVST2AUPlugin.cpp) ----
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             uint32_t& outSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, uint32_t bufferOffset) override;
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    uint32_t frames) override;
    bool BusCountWritable(AudioUnitScope scope) override { return false; }
    OSStatus SetConnection(const AudioUnitConnection& connection) override;
    OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& outCount) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& info) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef data) override;
    OSStatus GetPresets(CFArrayRef* outData) const override;
    OSStatus NewFactoryPresetSet(const AUPreset& preset) override;
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descriptions) override;
    double GetLatency() override { return latencySeconds_; }
    double GetTailTime() override { return tailSeconds_; }
    bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override { return true; }
    bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                     const AudioStreamBasicDescription& format) override;
    AudioStreamBasicDescription GetStreamFormat(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const AudioStreamBasicDescription& oldFormat,
                                const AudioStreamBasicDescription& newFormat) override;
    OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                             uint32_t startFrame) override;
    OSStatus PrepareInstrument(MusicDeviceInstrumentID) override { return noErr; }
    OSStatus ReleaseInstrument(MusicDeviceInstrumentID) override { return noErr; }
    OSStatus StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, uint32_t,
                       const MusicDeviceNoteParams&) override {
        return -1;
    }
    OSStatus StopNote(MusicDeviceGroupID, NoteInstanceID, uint32_t) override { return -1; }

    // ---- Host services for the plug-in (CVST2AUPluginHost.cpp) ----
    void setParameterAutomated(VstInt32 index, float value) override;
    VstInt32 getMasterVersion() override { return 10; }
    bool isInputConnected(VstInt32 input) override;
    bool isOutputConnected(VstInt32 output) override { return true; }
    void dB2string(float value, char* text, VstInt32 maxLen = kVstMaxParamStrLen) override;
    void Hz2string(float samples, char* text, VstInt32 maxLen = kVstMaxParamStrLen) override;
    void ms2string(float samples, char* text, VstInt32 maxLen = kVstMaxParamStrLen) override;
    void float2string(float value, char* text, VstInt32 maxLen = kVstMaxParamStrLen) override;
    // long2string's layout: " Huge!  " from 100000000 on, else "%7d".
    void int2string(VstInt32 value, char* text, VstInt32 maxLen = kVstMaxParamStrLen) override;
    void wantEvents(VstInt32 filter = 1) override {}
    VstTimeInfo* getTimeInfo(VstInt32 filter) override;
    VstInt32 tempoAt(VstInt32 pos) override { return 0; }
    VstInt32 getNumAutomatableParameters() override { return 2147483647; }
    VstInt32 getParameterQuantization() override { return 127; }
    bool ioChanged() override { return false; }
    bool needIdle() override;
    bool sizeWindow(VstInt32 width, VstInt32 height) override { return false; }
    double updateSampleRate() override;
    VstInt32 updateBlockSize() override;
    bool getHostVendorString(char* text) override;
    bool getHostProductString(char* text) override;
    VstInt32 getHostVendorVersion() override { return 0; }
    VstInt32 canHostDo(char* text) override;
    VstInt32 getHostLanguage() override { return 1; }
    void* getDirectory() override { return nullptr; }
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;

    // The eight-character number layout of float2string (text: at least 9 bytes).
    static void formatFloat(float value, char* text);

private:
    struct MidiMessage {
        uint8_t bytes[3];
        uint32_t startFrame;
    };
    static constexpr uint32_t kMidiQueueSize = 1024;

    static void IdleTimerProc(EventLoopTimerRef timer, void* unit);
    void deliverMidi();
    void tellView(VstInt32 index, uint32_t event);
    AudioUnitParameter globalParameter(VstInt32 index) const;

    ComponentInstance componentInstance_;
    CVST2AUViewLink* attachedView_ = nullptr;
    RenderTimeStamp renderTimeStamp_;
    VstTimeInfo timeInfo_{};
    EventLoopTimerRef idleTimer_ = nullptr;
    EventLoopTimerUPP idleTimerUPP_ = nullptr;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
    std::vector<uint8_t> connectedInputs_;
    double latencySeconds_ = 0.0;
    double tailSeconds_ = 0.0;
    std::atomic<bool> idleRequested_{false};
    EventFifo<MidiMessage, kMidiQueueSize> midi_;
};
