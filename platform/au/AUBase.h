#pragma once
// Base of an Audio Unit: elements and their stream formats, property dispatch and listeners, the
// parameter calls, the class-info state, factory presets and the render dispatch. A unit overrides
// the virtual hooks (the SDK's names); the dispatch checks every host argument before a hook sees it.
//
// Render dispatch: refused while uninitialised (-10867), for a missing element (-10877), above the
// maximum frames per slice (-10874) and for a buffer list that does not match the element's format
// (-50). The unit renders into its own buffers once per time stamp; a second pull of the same sample
// time only copies. Host buffers with null data are pointed at the unit's buffers.
//
// Threads: Render (and MIDI, in music devices) on the host's render thread; everything else on other
// threads. Changes that reallocate or retune (stream formats, sample rate, maximum frames,
// initialise, uninitialise, reset) hold the render lock; a render that finds it taken outputs silence
// and never waits.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/au/AUIOElement.h"
#include "platform/au/Component.h"
#include "platform/rt/SpinLock.h"

class AUBase : public ComponentBase {
public:
    static constexpr uint32_t kDefaultMaxFramesPerSlice = 1156;
    static constexpr double kDefaultSampleRate = 44100.0;

    AUBase(ComponentInstance instance, uint32_t numInputs, uint32_t numOutputs, uint32_t numGroups = 0);
    ~AUBase() override;

    // Creates the elements with the format GetStreamFormat answers, and their buffers.
    void PostConstructor() override;
    // Runs Cleanup when the unit is still initialised.
    void PreDestructor() override;
    OSStatus ComponentEntryDispatch(ComponentParameters* params) override;
    bool CanDo(int16_t selector) const override;

    // ---- Entry operations, checked (host side of every hook) ----
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t* outSize, Boolean* outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData, uint32_t* ioSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size);
    OSStatus DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                      uint32_t frames, AudioBufferList* ioData);

    // ---- Hooks ----
    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    // Properties the base does not handle; the base answers -10879.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t& outSize, Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size);
    // The base holds no parameters: a missing element -10877, otherwise -10878.
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, uint32_t bufferOffset);
    // Renders frames into output element 0's buffer list (prepared by the dispatch).
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                            uint32_t frames) = 0;
    virtual bool BusCountWritable(AudioUnitScope scope) { return false; }
    virtual OSStatus SetConnection(const AudioUnitConnection& connection);
    // list null: count only.
    virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& outCount);
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                      AudioUnitParameterInfo& info);
    // The base state: type, subtype, manufacturer, version and name of the present preset.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef data);
    // outData receives an array with one reference for the caller; the base has none (-10879).
    virtual OSStatus GetPresets(CFArrayRef* outData) const;
    virtual OSStatus NewFactoryPresetSet(const AUPreset& preset) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    virtual int GetNumCustomUIComponents() { return 0; }
    virtual void GetUIComponentDescs(ComponentDescription* descriptions) {}
    virtual double GetLatency() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) {
        return !initialized_;
    }
    // Linear PCM, 32-bit float, packed, non-interleaved.
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                             const AudioStreamBasicDescription& format);
    virtual AudioStreamBasicDescription GetStreamFormat(AudioUnitScope scope, AudioUnitElement element);
    // Stores the new format in the element. Called only for a real change, with the render lock held.
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& oldFormat,
                                        const AudioStreamBasicDescription& newFormat);

    // ---- For units ----
    bool IsInitialized() const { return initialized_; }
    uint32_t GetMaxFramesPerSlice() const { return maxFrames_; }
    // The global scope's rate: output element 0's, else input element 0's, else 44100.
    double GetSampleRate() const;
    AUIOElement* GetInput(uint32_t index) const {
        return index < inputs_.size() ? inputs_[index].get() : nullptr;
    }
    AUIOElement* GetOutput(uint32_t index) const {
        return index < outputs_.size() ? outputs_[index].get() : nullptr;
    }
    // The element behind a scope and number; global maps to output element 0 (else input 0).
    AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element) const;
    // The format the element stores (what the host last set), before GetStreamFormat's view of it.
    const AudioStreamBasicDescription* StoredFormat(AudioUnitScope scope, AudioUnitElement element) const;
    const HostCallbackInfo& GetHostCallbacks() const { return hostCallbacks_; }
    // Tells the listeners of the property.
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    const AUPreset& PresentPreset() const { return presentPreset_; }
    // A class-info dictionary with type, subtype and manufacturer of the unit's component, the
    // version and the name (null: ""); one reference for the caller.
    CFMutableDictionaryRef NewClassInfo(int32_t version, CFStringRef name) const;

private:
    struct Listener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };

    OSStatus SetFormat(AudioUnitScope scope, AudioUnitElement element,
                       const AudioStreamBasicDescription& format);
    OSStatus SetMaxFrames(uint32_t frames);
    OSStatus SetPreset(const AUPreset& preset);
    bool HasElement(AudioUnitScope scope, AudioUnitElement element) const;
    OSStatus CopyToHost(AUIOElement& element, uint32_t frames, AudioBufferList& ioData);

    const uint32_t numInputs_;
    const uint32_t numOutputs_;
    const uint32_t numGroups_;
    std::vector<std::unique_ptr<AUIOElement>> inputs_;
    std::vector<std::unique_ptr<AUIOElement>> outputs_;
    std::atomic<bool> initialized_{false};
    uint32_t maxFrames_ = kDefaultMaxFramesPerSlice;
    HostCallbackInfo hostCallbacks_{};
    AUPreset presentPreset_{-1, nullptr};
    std::vector<Listener> listeners_;
    SpinLock renderLock_;
    bool haveRendered_ = false;
    double lastSampleTime_ = 0.0;
    uint32_t lastFrames_ = 0;
};
