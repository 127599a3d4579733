#include "synth/auadapter/CVST2AUPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/au/AudioUnitCalls.h"
#include "synth/auadapter/CVST2AUPluginInfo.h"
#include "synth/auadapter/NullAudioMaster.h"

namespace {

constexpr uint32_t kFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian |
                                  kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;  // 43

uint32_t elementCount(int32_t channels) {
    return channels > 0 ? 1 : 0;
}

uint32_t channelsOf(AudioUnitScope scope) {
    const CVST2AUPluginInfo& info = gPluginInfo();
    return static_cast<uint32_t>(scope == kAudioUnitScope_Input ? info.numInputs() : info.numOutputs());
}

float bigEndianFloat(const uint8_t* bytes) {
    const uint32_t word = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                          (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void putBigEndianFloat(float value, uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    bytes[0] = uint8_t(word >> 24);
    bytes[1] = uint8_t(word >> 16);
    bytes[2] = uint8_t(word >> 8);
    bytes[3] = uint8_t(word);
}

}  // namespace

CVST2AUPlugin::CVST2AUPlugin(ComponentInstance instance)
    : MusicDeviceBase(instance, elementCount(gBusCountInfo().numInputs()),
                      elementCount(gBusCountInfo().numOutputs()), 1),
      SynthPlugin(NullAudioMaster),
      componentInstance_(instance) {
    const uint32_t maxFrames = 1024;
    DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &maxFrames,
                        sizeof maxFrames);
    setSampleRate(44100.0f);
    const CVST2AUPluginInfo& info = gPluginInfo();
    inputPointers_.assign(std::max(info.numInputs(), 0), nullptr);
    connectedInputs_.assign(std::max(info.numInputs(), 0), 0);
    outputPointers_.assign(std::max(info.numOutputs(), 0), nullptr);
}

CVST2AUPlugin::~CVST2AUPlugin() {
    // The view owns the editor; the plug-in part lets go of it without deleting it, and the editor
    // no longer points back at the plug-in.
    setEditor(nullptr);
    // A host may close the unit before its view: the view lets go of everything of ours first.
    if (CVST2AUViewLink* view = attachedView_) {
        attachedView_ = nullptr;
        view->unitClosing();
    }
}

// ---------------------------------------------------------------- lifecycle

OSStatus CVST2AUPlugin::Initialize() {
    try {
        open();
        for (size_t i = 0; i < connectedInputs_.size(); ++i) {
            inputConnected(static_cast<VstInt32>(i), true);
            connectedInputs_[i] = 1;
        }
        for (size_t i = 0; i < outputPointers_.size(); ++i)
            outputConnected(static_cast<VstInt32>(i), true);
        double rate = GetStreamFormat(kAudioUnitScope_Global, 0).mSampleRate;
        setSampleRate(static_cast<float>(rate));
        rate = getSampleRate();
        // Missing elements (the synth has no input) answer a status; the rate goes where it can.
        for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output})
            DispatchSetProperty(kAudioUnitProperty_SampleRate, scope, 0, &rate, sizeof rate);
        latencySeconds_ = getOutputLatency() / rate;
        tailSeconds_ = getGetTailSize() / rate;
        if (!idleTimer_) {
            idleTimerUPP_ = NewEventLoopTimerUPP(IdleTimerProc);
            InstallEventLoopTimer(MainEventLoop(), 0.0, kIdleInterval, idleTimerUPP_, this, &idleTimer_);
        }
        resume();
    } catch (...) {}
    return noErr;
}

void CVST2AUPlugin::Cleanup() {
    try {
        if (idleTimer_) RemoveEventLoopTimer(idleTimer_);
        idleTimer_ = nullptr;
        DisposeEventLoopTimerUPP(idleTimerUPP_);
        idleTimerUPP_ = nullptr;
        close();
    } catch (...) {}
}

OSStatus CVST2AUPlugin::Reset(AudioUnitScope scope, AudioUnitElement element) {
    dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    return MusicDeviceBase::Reset(scope, element);
}

// ---------------------------------------------------------------- properties

OSStatus CVST2AUPlugin::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, uint32_t& outSize, Boolean& outWritable) {
    if (id == kVST2AUProperty_Effect) {
        outSize = sizeof(AudioEffectX*);
        outWritable = false;
        return noErr;
    }
    return MusicDeviceBase::GetPropertyInfo(id, scope, element, outSize, outWritable);
}

OSStatus CVST2AUPlugin::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    void* outData) {
    if (id == kVST2AUProperty_Effect) {
        AudioEffectX* effect = this;
        std::memcpy(outData, &effect, sizeof effect);
        return noErr;
    }
    return MusicDeviceBase::GetProperty(id, scope, element, outData);
}

OSStatus CVST2AUPlugin::SetConnection(const AudioUnitConnection& connection) {
    if (connection.destInputNumber < connectedInputs_.size()) {
        const bool connected = connection.sourceAudioUnit != nullptr;
        connectedInputs_[connection.destInputNumber] = connected;
        inputConnected(static_cast<VstInt32>(connection.destInputNumber), connected);
    }
    return MusicDeviceBase::SetConnection(connection);
}

// ---------------------------------------------------------------- parameters

OSStatus CVST2AUPlugin::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                     AudioUnitParameterValue& outValue) {
    if (scope != kAudioUnitScope_Global || element != 0)
        return MusicDeviceBase::GetParameter(id, scope, element, outValue);
    if (id >= static_cast<uint32_t>(gPluginInfo().numParameters())) return kAudioUnitErr_InvalidPropertyValue;
    outValue = getParameter(static_cast<VstInt32>(id));
    return noErr;
}

OSStatus CVST2AUPlugin::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                     AudioUnitParameterValue value, uint32_t bufferOffset) {
    if (scope != kAudioUnitScope_Global || element != 0)
        return MusicDeviceBase::SetParameter(id, scope, element, value, bufferOffset);
    if (id >= static_cast<uint32_t>(gPluginInfo().numParameters())) return kAudioUnitErr_InvalidPropertyValue;
    setParameter(static_cast<VstInt32>(id), value);
    return noErr;
}

OSStatus CVST2AUPlugin::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list,
                                         uint32_t& outCount) {
    if (scope != kAudioUnitScope_Global) return MusicDeviceBase::GetParameterList(scope, list, outCount);
    const uint32_t count = static_cast<uint32_t>(std::max(gPluginInfo().numParameters(), 0));
    if (list)
        for (uint32_t i = 0; i < std::min(count, outCount); ++i)
            list[i] = i;
    outCount = count;
    return noErr;
}

OSStatus CVST2AUPlugin::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                         AudioUnitParameterInfo& info) {
    if (scope != kAudioUnitScope_Global) return MusicDeviceBase::GetParameterInfo(scope, id, info);
    if (id >= static_cast<uint32_t>(gPluginInfo().numParameters())) return kAudioUnitErr_InvalidPropertyValue;
    const auto index = static_cast<VstInt32>(id);
    VstParameterProperties properties{};
    if (getParameterProperties(index, &properties)) {
        copyString(info.name, properties.label, sizeof info.name);
        info.unit = (properties.flags & kVstParameterIsSwitch) ? kAudioUnitParameterUnit_Boolean
                                                               : kAudioUnitParameterUnit_Generic;
        const bool integerRange = properties.flags & kVstParameterUsesIntegerMinMax;
        info.minValue = integerRange ? float(properties.minInteger) : 0.0f;
        info.maxValue = integerRange ? float(properties.maxInteger) : 1.0f;
        info.defaultValue = 0.0f;
        info.flags = 0xC0800000;
        return noErr;
    }
    char name[kScratchSize] = {};
    getParameterName(index, name);
    name[kScratchSize - 1] = 0;
    copyString(info.name, name, sizeof info.name);
    // The string is not retained: the host does not release it.
    info.cfNameString = gPluginInfo().parameterName(index);
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                 (info.cfNameString ? uint32_t(kAudioUnitParameterFlag_HasCFNameString) : 0u);
    return noErr;
}

// ---------------------------------------------------------------- state and presets

OSStatus CVST2AUPlugin::SaveState(CFPropertyListRef* outData) {
    if (!outData) return kAudioUnitErr_InvalidParameter;
    const CVST2AUPluginInfo& info = gPluginInfo();
    CFDataRef data = nullptr;
    if (info.programsAreChunks()) {
        void* chunk = nullptr;
        const VstInt32 size = getChunk(&chunk, false);
        if (size > 0 && chunk) data = CFDataCreate(nullptr, static_cast<const uint8_t*>(chunk), size);
    } else if (info.numParameters() > 0) {
        std::vector<uint8_t> bytes(size_t(info.numParameters()) * 4);
        for (int32_t i = 0; i < info.numParameters(); ++i)
            putBigEndianFloat(getParameter(i), &bytes[size_t(i) * 4]);
        data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    }
    if (!data) {
        *outData = nullptr;
        return -1;
    }
    const AUPreset* preset = info.preset(getProgram());
    CFMutableDictionaryRef dictionary = NewClassInfo(1, preset ? preset->presetName : nullptr);
    CFDictionarySetValue(dictionary, CFSTR("data"), data);
    CFRelease(data);
    *outData = dictionary;
    return noErr;
}

OSStatus CVST2AUPlugin::RestoreState(CFPropertyListRef state) {
    if (!state) return kAudioUnitErr_InvalidParameter;
    if (CFGetTypeID(state) != CFDictionaryGetTypeID()) return -1;
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data"));
    if (!value) return noErr;
    if (CFGetTypeID(value) != CFDataGetTypeID()) return -1;
    const auto data = static_cast<CFDataRef>(value);
    const CFIndex length = CFDataGetLength(data);
    const uint8_t* bytes = CFDataGetBytePtr(data);
    if (length <= 0 || !bytes) return noErr;
    const CVST2AUPluginInfo& info = gPluginInfo();
    if (info.programsAreChunks()) {
        setChunk(const_cast<uint8_t*>(bytes), static_cast<VstInt32>(std::min<CFIndex>(length, INT32_MAX)),
                 false);
        return noErr;
    }
    const CFIndex count = std::min<CFIndex>(length / 4, info.numParameters());
    for (CFIndex i = 0; i < count; ++i) {
        const float v = bigEndianFloat(bytes + i * 4);
        // A damaged float keeps the current value; no range clamp, as some parameters hold entry numbers.
        if (std::isfinite(v)) setParameter(static_cast<VstInt32>(i), v);
    }
    return noErr;
}

OSStatus CVST2AUPlugin::GetPresets(CFArrayRef* outData) const {
    if (outData) {
        CFArrayRef presets = gPluginInfo().presets();
        *outData = presets ? static_cast<CFArrayRef>(CFRetain(presets)) : nullptr;
    }
    return noErr;
}

OSStatus CVST2AUPlugin::NewFactoryPresetSet(const AUPreset& preset) {
    if (!gPluginInfo().preset(preset.presetNumber)) return kAudioUnitErr_InvalidPropertyValue;
    setProgram(preset.presetNumber);
    return noErr;
}

void CVST2AUPlugin::GetUIComponentDescs(ComponentDescription* descriptions) {
    if (!descriptions) return;
    descriptions[0] = ComponentDescription{kAudioUnitCarbonViewComponentType, kSubType, kManufacturer, 0, 0};
}

// ---------------------------------------------------------------- formats

bool CVST2AUPlugin::ValidFormat(AudioUnitScope scope, AudioUnitElement,
                                const AudioStreamBasicDescription& format) {
    return format.mFormatID == kAudioFormatLinearPCM && format.mFormatFlags == kFormatFlags &&
           format.mBytesPerPacket == 4 && format.mFramesPerPacket == 1 && format.mBytesPerFrame == 4 &&
           format.mBitsPerChannel == 32 && format.mChannelsPerFrame <= channelsOf(scope);
}

AudioStreamBasicDescription CVST2AUPlugin::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element) {
    const AudioStreamBasicDescription* stored = StoredFormat(scope, element);
    return AudioStreamBasicDescription{stored ? stored->mSampleRate : kDefaultSampleRate,
                                       kAudioFormatLinearPCM,
                                       kFormatFlags,
                                       4,
                                       1,
                                       4,
                                       channelsOf(scope),
                                       32,
                                       0};
}

OSStatus CVST2AUPlugin::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                           const AudioStreamBasicDescription& oldFormat,
                                           const AudioStreamBasicDescription& newFormat) {
    setSampleRate(static_cast<float>(newFormat.mSampleRate));
    const double rate = getSampleRate();
    if (newFormat.mSampleRate != rate) return kAudioUnitErr_CannotDoInCurrentContext;
    latencySeconds_ = getOutputLatency() / rate;
    tailSeconds_ = getGetTailSize() / rate;
    return MusicDeviceBase::ChangeStreamFormat(scope, element, oldFormat, newFormat);
}

// ---------------------------------------------------------------- audio

OSStatus CVST2AUPlugin::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                               uint32_t frames) {
    renderTimeStamp_.store(timeStamp);
    deliverMidi();
    if (!inputPointers_.empty()) {
        AUIOElement* input = GetInput(0);
        AudioBufferList& list = input->PrepareBuffer(frames);
        input->Zero(frames);
        if (input->connection.sourceAudioUnit)
            AudioUnitRender(input->connection.sourceAudioUnit, &flags, &timeStamp,
                            input->connection.sourceOutputNumber, frames, &list);
        for (size_t i = 0; i < inputPointers_.size(); ++i)
            inputPointers_[i] = i < list.mNumberBuffers && list.mBuffers[i].mData
                                    ? static_cast<float*>(list.mBuffers[i].mData)
                                    : input->ChannelData(uint32_t(i));
    }
    if (!outputPointers_.empty()) {
        AUIOElement* output = GetOutput(0);
        const AudioBufferList& list = output->GetBufferList();
        // Channels the host's format leaves out render into scratch.
        for (size_t i = 0; i < outputPointers_.size(); ++i)
            outputPointers_[i] = i < list.mNumberBuffers ? static_cast<float*>(list.mBuffers[i].mData)
                                                         : output->ChannelData(uint32_t(i));
    }
    float** inputs = inputPointers_.empty() ? nullptr : inputPointers_.data();
    float** outputs = outputPointers_.empty() ? nullptr : outputPointers_.data();
    const auto count = static_cast<VstInt32>(frames);
    if (gPluginInfo().canProcessReplacing()) {
        processReplacing(inputs, outputs, count);
    } else {
        for (float* channel : outputPointers_)
            std::fill_n(channel, frames, 0.0f);
        process(inputs, outputs, count);
    }
    return noErr;
}

OSStatus CVST2AUPlugin::HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                        uint32_t startFrame) {
    // A full queue drops the message: the sender never waits.
    midi_.push(MidiMessage{{static_cast<uint8_t>(status | channel), data1, data2}, startFrame});
    return noErr;
}

void CVST2AUPlugin::deliverMidi() {
    MidiMessage message;
    while (midi_.pop(message)) {
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = 24;  // as the unit has always sent it; the synth reads the type only
        midi.deltaFrames = static_cast<VstInt32>(std::min<uint32_t>(message.startFrame, INT32_MAX));
        for (int i = 0; i < 3; ++i)
            midi.midiData[i] = static_cast<char>(message.bytes[i]);
        midi.noteOffVelocity = 64;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        processEvents(&events);
    }
}
