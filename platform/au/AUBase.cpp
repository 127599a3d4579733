#include "platform/au/AUBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

AudioStreamBasicDescription canonicalFormat(double rate, uint32_t channels) {
    return AudioStreamBasicDescription{rate,
                                       kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian |
                                           kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
                                       4,
                                       1,
                                       4,
                                       channels,
                                       32,
                                       0};
}

template <typename T>
OSStatus answer(void* out, uint32_t* ioSize, const T& value) {
    if (*ioSize < sizeof(T)) return kAudio_ParamError;
    std::memcpy(out, &value, sizeof(T));
    *ioSize = sizeof(T);
    return noErr;
}

template <typename T>
bool read(const void* data, uint32_t size, T& value) {
    if (!data || size < sizeof(T)) return false;
    std::memcpy(&value, data, sizeof(T));
    return true;
}

void putNumber(CFMutableDictionaryRef dictionary, CFStringRef key, int32_t value) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dictionary, key, number);
    CFRelease(number);
}

}  // namespace

AUBase::AUBase(ComponentInstance instance, uint32_t numInputs, uint32_t numOutputs, uint32_t numGroups)
    : ComponentBase(instance), numInputs_(numInputs), numOutputs_(numOutputs), numGroups_(numGroups) {
    presentPreset_ = AUPreset{-1, CFSTR("Untitled")};
}

AUBase::~AUBase() {
    CFRelease(presentPreset_.presetName);
}

void AUBase::PostConstructor() {
    const auto make = [this](AudioUnitScope scope, uint32_t count, auto& elements) {
        for (uint32_t i = 0; i < count; ++i) {
            elements.push_back(std::make_unique<AUIOElement>(0, canonicalFormat(kDefaultSampleRate, 2)));
            const AudioStreamBasicDescription format = GetStreamFormat(scope, i);
            elements.back()->SetStreamFormat(format);
            elements.back()->Allocate(maxFrames_);
        }
    };
    make(kAudioUnitScope_Input, numInputs_, inputs_);
    make(kAudioUnitScope_Output, numOutputs_, outputs_);
}

void AUBase::PreDestructor() {
    DoCleanup();
}

// ---------------------------------------------------------------- elements

AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element) const {
    switch (scope) {
        case kAudioUnitScope_Global:
            if (element != 0) return nullptr;
            return outputs_.empty() ? GetInput(0) : GetOutput(0);
        case kAudioUnitScope_Input:
            return GetInput(element);
        case kAudioUnitScope_Output:
            return GetOutput(element);
        default:
            return nullptr;
    }
}

bool AUBase::HasElement(AudioUnitScope scope, AudioUnitElement element) const {
    switch (scope) {
        case kAudioUnitScope_Global:
            return element == 0;
        case kAudioUnitScope_Input:
            return element < inputs_.size();
        case kAudioUnitScope_Output:
            return element < outputs_.size();
        case kAudioUnitScope_Group:
            return element < numGroups_;
        default:
            return false;
    }
}

const AudioStreamBasicDescription* AUBase::StoredFormat(AudioUnitScope scope,
                                                        AudioUnitElement element) const {
    const AUIOElement* io = GetIOElement(scope, element);
    return io ? &io->GetStreamFormat() : nullptr;
}

double AUBase::GetSampleRate() const {
    const AudioStreamBasicDescription* format = StoredFormat(kAudioUnitScope_Global, 0);
    return format ? format->mSampleRate : kDefaultSampleRate;
}

AudioStreamBasicDescription AUBase::GetStreamFormat(AudioUnitScope scope, AudioUnitElement element) {
    const AudioStreamBasicDescription* stored = StoredFormat(scope, element);
    return stored ? *stored : canonicalFormat(kDefaultSampleRate, 2);
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const AudioStreamBasicDescription& format) {
    const auto canonical = canonicalFormat(format.mSampleRate, format.mChannelsPerFrame);
    return format == canonical && format.mChannelsPerFrame > 0 && std::isfinite(format.mSampleRate) &&
           format.mSampleRate > 0;
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& newFormat) {
    AUIOElement* io = GetIOElement(scope, element);
    if (!io) return kAudioUnitErr_InvalidElement;
    io->SetStreamFormat(newFormat);
    return noErr;
}

OSStatus AUBase::SetFormat(AudioUnitScope scope, AudioUnitElement element,
                           const AudioStreamBasicDescription& format) {
    if (!GetIOElement(scope, element)) return kAudioUnitErr_InvalidElement;
    if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
    if (!ValidFormat(scope, element, format)) return kAudioUnitErr_FormatNotSupported;
    const AudioStreamBasicDescription old = GetStreamFormat(scope, element);
    // Retuning reallocates, so it only happens for a real change.
    if (old == format && *StoredFormat(scope, element) == format) return noErr;
    OSStatus status;
    {
        std::lock_guard<SpinLock> lock(renderLock_);
        status = ChangeStreamFormat(scope, element, old, format);
        haveRendered_ = false;
    }
    if (status == noErr) {
        PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
        PropertyChanged(kAudioUnitProperty_SampleRate, scope, element);
    }
    return status;
}

OSStatus AUBase::SetMaxFrames(uint32_t frames) {
    if (frames == 0) return kAudio_ParamError;
    if (frames == maxFrames_) return noErr;
    if (initialized_) return kAudioUnitErr_Initialized;
    {
        std::lock_guard<SpinLock> lock(renderLock_);
        maxFrames_ = frames;
        for (auto& e : inputs_)
            e->Allocate(frames);
        for (auto& e : outputs_)
            e->Allocate(frames);
    }
    PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
    return noErr;
}

OSStatus AUBase::SetConnection(const AudioUnitConnection& connection) {
    AUIOElement* input = GetInput(connection.destInputNumber);
    if (!input) return kAudioUnitErr_InvalidElement;
    input->connection = connection;
    return noErr;
}

// ---------------------------------------------------------------- lifecycle

OSStatus AUBase::DoInitialize() {
    if (initialized_) return noErr;
    OSStatus status;
    {
        std::lock_guard<SpinLock> lock(renderLock_);
        for (auto& e : inputs_)
            e->Allocate(maxFrames_);
        for (auto& e : outputs_)
            e->Allocate(maxFrames_);
        haveRendered_ = false;
    }
    status = Initialize();
    if (status == noErr) initialized_ = true;
    return status;
}

void AUBase::DoCleanup() {
    if (!initialized_) return;
    {
        std::lock_guard<SpinLock> lock(renderLock_);
        initialized_ = false;
    }
    Cleanup();
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    haveRendered_ = false;
    return noErr;
}

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) {
    std::lock_guard<SpinLock> lock(renderLock_);
    return Reset(scope, element);
}

// ---------------------------------------------------------------- parameters

OSStatus AUBase::GetParameter(AudioUnitParameterID, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue&) {
    return HasElement(scope, element) ? kAudioUnitErr_InvalidParameter : kAudioUnitErr_InvalidElement;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue, uint32_t) {
    return HasElement(scope, element) ? kAudioUnitErr_InvalidParameter : kAudioUnitErr_InvalidElement;
}

OSStatus AUBase::GetParameterList(AudioUnitScope, AudioUnitParameterID*, uint32_t& outCount) {
    outCount = 0;
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

// ---------------------------------------------------------------- state and presets

CFMutableDictionaryRef AUBase::NewClassInfo(int32_t version, CFStringRef name) const {
    ComponentDescription description{};
    GetComponentInfo(GetComponentInstance(), &description);
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    putNumber(dictionary, CFSTR("type"), static_cast<int32_t>(description.componentType));
    putNumber(dictionary, CFSTR("subtype"), static_cast<int32_t>(description.componentSubType));
    putNumber(dictionary, CFSTR("manufacturer"), static_cast<int32_t>(description.componentManufacturer));
    putNumber(dictionary, CFSTR("version"), version);
    CFDictionarySetValue(dictionary, CFSTR("name"), name ? name : CFSTR(""));
    return dictionary;
}

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    if (!outData) return kAudioUnitErr_InvalidParameter;
    *outData = NewClassInfo(0, presentPreset_.presetName);
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef data) {
    return CFGetTypeID(data) == CFDictionaryGetTypeID() ? noErr : kAudioUnitErr_InvalidPropertyValue;
}

OSStatus AUBase::GetPresets(CFArrayRef* outData) const {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetPreset(const AUPreset& preset) {
    if (preset.presetNumber >= 0) {
        const OSStatus status = NewFactoryPresetSet(preset);
        if (status != noErr) return status;
    }
    CFStringRef name = preset.presetName ? preset.presetName : CFSTR("Untitled");
    CFRetain(name);
    CFRelease(presentPreset_.presetName);
    presentPreset_ = AUPreset{preset.presetNumber, name};
    return noErr;
}

// ---------------------------------------------------------------- properties

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, uint32_t&, Boolean&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, uint32_t) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, uint32_t* outSize, Boolean* outWritable) {
    uint32_t size = 0;
    Boolean writable = false;
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
        case kAudioUnitProperty_ClassInfo:
            size = sizeof(CFPropertyListRef), writable = true;
            break;
        case kAudioUnitProperty_MakeConnection:
            if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
            size = sizeof(AudioUnitConnection), writable = true;
            break;
        case kAudioUnitProperty_SampleRate:
            if (!GetIOElement(scope, element)) return kAudioUnitErr_InvalidElement;
            size = sizeof(double), writable = true;
            break;
        case kAudioUnitProperty_ParameterList: {
            uint32_t count = 0;
            const OSStatus status = GetParameterList(scope, nullptr, count);
            if (status != noErr) return status;
            size = count * sizeof(AudioUnitParameterID);
            break;
        }
        case kAudioUnitProperty_ParameterInfo:
            size = sizeof(AudioUnitParameterInfo);
            break;
        case kAudioUnitProperty_StreamFormat:
            if (!GetIOElement(scope, element)) return kAudioUnitErr_InvalidElement;
            size = sizeof(AudioStreamBasicDescription), writable = StreamFormatWritable(scope, element);
            break;
        case kAudioUnitProperty_ElementCount:
            size = sizeof(uint32_t), writable = BusCountWritable(scope);
            break;
        case kAudioUnitProperty_Latency:
        case kAudioUnitProperty_TailTime:
            if (!global) return kAudioUnitErr_InvalidScope;
            size = sizeof(double);
            break;
        case kAudioUnitProperty_MaximumFramesPerSlice:
            if (!global) return kAudioUnitErr_InvalidScope;
            size = sizeof(uint32_t), writable = true;
            break;
        case kAudioUnitProperty_GetUIComponentList: {
            const int count = GetNumCustomUIComponents();
            if (!global) return kAudioUnitErr_InvalidScope;
            if (count <= 0) return kAudioUnitErr_InvalidProperty;
            size = count * sizeof(ComponentDescription);
            break;
        }
        case kAudioUnitProperty_FactoryPresets: {
            if (!global) return kAudioUnitErr_InvalidScope;
            CFArrayRef presets = nullptr;
            const OSStatus status = GetPresets(&presets);
            CFRelease(presets);
            if (status != noErr || !presets) return kAudioUnitErr_InvalidProperty;
            size = sizeof(CFArrayRef);
            break;
        }
        case kAudioUnitProperty_HostCallbacks:
            if (!global) return kAudioUnitErr_InvalidScope;
            size = sizeof(HostCallbackInfo), writable = true;
            break;
        case kAudioUnitProperty_CurrentPreset:
        case kAudioUnitProperty_PresentPreset:
            if (!global) return kAudioUnitErr_InvalidScope;
            size = sizeof(AUPreset), writable = true;
            break;
        default: {
            const OSStatus status = GetPropertyInfo(id, scope, element, size, writable);
            if (status != noErr) return status;
        }
    }
    if (outSize) *outSize = size;
    if (outWritable) *outWritable = writable;
    return noErr;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData, uint32_t* ioSize) {
    if (!outData || !ioSize) return kAudio_ParamError;
    uint32_t size = 0;
    OSStatus status = DispatchGetPropertyInfo(id, scope, element, &size, nullptr);
    if (status != noErr) return status;
    switch (id) {
        case kAudioUnitProperty_ClassInfo: {
            if (*ioSize < sizeof(CFPropertyListRef)) return kAudio_ParamError;
            CFPropertyListRef state = nullptr;
            status = SaveState(&state);
            std::memcpy(outData, &state, sizeof state);
            *ioSize = sizeof state;
            return status;
        }
        case kAudioUnitProperty_MakeConnection: {
            AUIOElement* input = GetInput(element);
            if (!input) return kAudioUnitErr_InvalidElement;
            return answer(outData, ioSize, input->connection);
        }
        case kAudioUnitProperty_SampleRate:
            return answer(outData, ioSize, GetStreamFormat(scope, element).mSampleRate);
        case kAudioUnitProperty_ParameterList: {
            if (*ioSize < size) return kAudio_ParamError;
            uint32_t count = size / sizeof(AudioUnitParameterID);
            status = GetParameterList(scope, static_cast<AudioUnitParameterID*>(outData), count);
            *ioSize = count * sizeof(AudioUnitParameterID);
            return status;
        }
        case kAudioUnitProperty_ParameterInfo: {
            if (*ioSize < sizeof(AudioUnitParameterInfo)) return kAudio_ParamError;
            AudioUnitParameterInfo info{};
            status = GetParameterInfo(scope, element, info);
            if (status != noErr) return status;
            return answer(outData, ioSize, info);
        }
        case kAudioUnitProperty_StreamFormat:
            return answer(outData, ioSize, GetStreamFormat(scope, element));
        case kAudioUnitProperty_ElementCount: {
            const uint32_t count = scope == kAudioUnitScope_Global   ? 1
                                   : scope == kAudioUnitScope_Input  ? uint32_t(inputs_.size())
                                   : scope == kAudioUnitScope_Output ? uint32_t(outputs_.size())
                                   : scope == kAudioUnitScope_Group  ? numGroups_
                                                                     : 0;
            if (scope > kAudioUnitScope_Group) return kAudioUnitErr_InvalidScope;
            return answer(outData, ioSize, count);
        }
        case kAudioUnitProperty_Latency:
            return answer(outData, ioSize, GetLatency());
        case kAudioUnitProperty_TailTime:
            return answer(outData, ioSize, GetTailTime());
        case kAudioUnitProperty_MaximumFramesPerSlice:
            return answer(outData, ioSize, maxFrames_);
        case kAudioUnitProperty_GetUIComponentList: {
            if (*ioSize < size) return kAudio_ParamError;
            std::vector<ComponentDescription> list(size / sizeof(ComponentDescription));
            GetUIComponentDescs(list.data());
            std::memcpy(outData, list.data(), size);
            *ioSize = size;
            return noErr;
        }
        case kAudioUnitProperty_FactoryPresets: {
            if (*ioSize < sizeof(CFArrayRef)) return kAudio_ParamError;
            CFArrayRef presets = nullptr;
            status = GetPresets(&presets);
            if (status == noErr && !presets) status = kAudioUnitErr_InvalidProperty;
            std::memcpy(outData, &presets, sizeof presets);
            *ioSize = sizeof presets;
            return status;
        }
        case kAudioUnitProperty_HostCallbacks:
            return answer(outData, ioSize, hostCallbacks_);
        case kAudioUnitProperty_CurrentPreset:
        case kAudioUnitProperty_PresentPreset: {
            // The present preset's name comes with a reference for the caller.
            if (id == kAudioUnitProperty_PresentPreset && *ioSize >= sizeof(AUPreset))
                CFRetain(presentPreset_.presetName);
            return answer(outData, ioSize, presentPreset_);
        }
        default: {
            if (*ioSize < size) return kAudio_ParamError;
            status = GetProperty(id, scope, element, outData);
            if (status == noErr) *ioSize = size;
            return status;
        }
    }
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, uint32_t size) {
    OSStatus status = noErr;
    switch (id) {
        case kAudioUnitProperty_ClassInfo: {
            CFPropertyListRef state = nullptr;
            if (!read(data, size, state) || !state) return kAudioUnitErr_InvalidParameter;
            status = RestoreState(state);
            break;
        }
        case kAudioUnitProperty_MakeConnection: {
            AudioUnitConnection connection{};
            if (scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
            if (!read(data, size, connection)) return kAudio_ParamError;
            connection.destInputNumber = element;
            status = SetConnection(connection);
            break;
        }
        case kAudioUnitProperty_SampleRate: {
            double rate = 0;
            if (!read(data, size, rate)) return kAudio_ParamError;
            if (!GetIOElement(scope, element)) return kAudioUnitErr_InvalidElement;
            // The element's own format with the new rate: the channels the host chose stay.
            AudioStreamBasicDescription format = *StoredFormat(scope, element);
            format.mSampleRate = rate;
            return SetFormat(scope, element, format);
        }
        case kAudioUnitProperty_StreamFormat: {
            AudioStreamBasicDescription format{};
            if (!read(data, size, format)) return kAudio_ParamError;
            return SetFormat(scope, element, format);
        }
        case kAudioUnitProperty_ElementCount:
            return kAudioUnitErr_PropertyNotWritable;
        case kAudioUnitProperty_MaximumFramesPerSlice: {
            uint32_t frames = 0;
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
            if (!read(data, size, frames)) return kAudio_ParamError;
            return SetMaxFrames(frames);
        }
        case kAudioUnitProperty_HostCallbacks: {
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
            HostCallbackInfo info{};
            // Older hosts hand a shorter record; what is missing stays absent.
            if (!data) return kAudio_ParamError;
            std::memcpy(&info, data, std::min<size_t>(size, sizeof info));
            hostCallbacks_ = info;
            break;
        }
        case kAudioUnitProperty_CurrentPreset:
        case kAudioUnitProperty_PresentPreset: {
            AUPreset preset{};
            if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
            if (!read(data, size, preset)) return kAudio_ParamError;
            status = SetPreset(preset);
            break;
        }
        case kAudioUnitProperty_ParameterList:
        case kAudioUnitProperty_ParameterInfo:
        case kAudioUnitProperty_Latency:
        case kAudioUnitProperty_TailTime:
        case kAudioUnitProperty_GetUIComponentList:
        case kAudioUnitProperty_FactoryPresets:
            return kAudioUnitErr_PropertyNotWritable;
        default: {
            uint32_t ignored = 0;
            Boolean writable = false;
            status = GetPropertyInfo(id, scope, element, ignored, writable);
            if (status != noErr) return status;
            if (!writable) return kAudioUnitErr_PropertyNotWritable;
            status = SetProperty(id, scope, element, data, size);
        }
    }
    if (status == noErr) PropertyChanged(id, scope, element);
    return status;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // A listener may add or remove listeners.
    const std::vector<Listener> listeners = listeners_;
    for (const Listener& l : listeners)
        if (l.id == id) l.proc(l.userData, GetComponentInstance(), id, scope, element);
}

// ---------------------------------------------------------------- render

OSStatus AUBase::CopyToHost(AUIOElement& element, uint32_t frames, AudioBufferList& ioData) {
    const AudioBufferList& own = element.GetBufferList();
    for (uint32_t i = 0; i < ioData.mNumberBuffers; ++i) {
        AudioBuffer& host = ioData.mBuffers[i];
        if (!host.mData) {
            host.mData = own.mBuffers[i].mData;
        } else if (host.mData != own.mBuffers[i].mData) {
            std::memcpy(host.mData, own.mBuffers[i].mData, frames * sizeof(float));
        }
        host.mDataByteSize = frames * sizeof(float);
        host.mNumberChannels = 1;
    }
    return noErr;
}

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                          uint32_t frames, AudioBufferList* ioData) {
    if (!flags || !timeStamp || !ioData || ioData->mNumberBuffers > AudioBufferList::kMax)
        return kAudio_ParamError;
    std::unique_lock<SpinLock> lock(renderLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A format change is under way: this slice is silent, in the host's own buffers only.
        for (uint32_t i = 0; i < ioData->mNumberBuffers; ++i) {
            AudioBuffer& b = ioData->mBuffers[i];
            if (!b.mData) return kAudioUnitErr_CannotDoInCurrentContext;
            std::memset(b.mData, 0, std::min<size_t>(b.mDataByteSize, size_t(frames) * sizeof(float)));
        }
        return noErr;
    }
    if (!initialized_) return kAudioUnitErr_Uninitialized;
    AUIOElement* output = GetOutput(bus);
    if (!output) return kAudioUnitErr_InvalidElement;
    if (frames > maxFrames_ || frames > output->MaxFrames()) return kAudioUnitErr_TooManyFramesToProcess;
    if (ioData->mNumberBuffers != output->GetStreamFormat().mChannelsPerFrame) return kAudio_ParamError;
    for (uint32_t i = 0; i < ioData->mNumberBuffers; ++i) {
        const AudioBuffer& b = ioData->mBuffers[i];
        if (b.mData && b.mDataByteSize < frames * sizeof(float)) return kAudio_ParamError;
    }
    const bool sameSlice = haveRendered_ && (timeStamp->mFlags & kAudioTimeStampSampleTimeValid) &&
                           timeStamp->mSampleTime == lastSampleTime_ && frames == lastFrames_;
    if (!sameSlice) {
        for (auto& e : outputs_)
            e->PrepareBuffer(frames);
        const OSStatus status = Render(*flags, *timeStamp, frames);
        if (status != noErr) {
            haveRendered_ = false;
            output->Zero(frames);
            CopyToHost(*output, frames, *ioData);
            return status;
        }
        haveRendered_ = (timeStamp->mFlags & kAudioTimeStampSampleTimeValid) != 0;
        lastSampleTime_ = timeStamp->mSampleTime;
        lastFrames_ = frames;
    }
    return CopyToHost(*output, frames, *ioData);
}

// ---------------------------------------------------------------- entry

bool AUBase::CanDo(int16_t selector) const {
    switch (selector) {
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitAddPropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        case kAudioUnitRenderSelect:
            return true;
        default:
            return ComponentBase::CanDo(selector);
    }
}

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* p) {
    const auto u32 = [p](int i) { return componentArgument<uint32_t>(*p, i); };
    switch (p->what) {
        case kAudioUnitInitializeSelect:
            return DoInitialize();
        case kAudioUnitUninitializeSelect:
            DoCleanup();
            return noErr;
        case kAudioUnitGetPropertyInfoSelect:
            return DispatchGetPropertyInfo(u32(0), u32(1), u32(2), componentArgument<uint32_t*>(*p, 3),
                                           componentArgument<Boolean*>(*p, 4));
        case kAudioUnitGetPropertySelect:
            return DispatchGetProperty(u32(0), u32(1), u32(2), componentArgument<void*>(*p, 3),
                                       componentArgument<uint32_t*>(*p, 4));
        case kAudioUnitSetPropertySelect:
            return DispatchSetProperty(u32(0), u32(1), u32(2), componentArgument<const void*>(*p, 3), u32(4));
        case kAudioUnitGetParameterSelect: {
            auto* out = componentArgument<AudioUnitParameterValue*>(*p, 3);
            if (!out) return kAudio_ParamError;
            return GetParameter(u32(0), u32(1), u32(2), *out);
        }
        case kAudioUnitSetParameterSelect:
            return SetParameter(u32(0), u32(1), u32(2), componentArgument<float>(*p, 3), u32(4));
        case kAudioUnitResetSelect:
            return DoReset(u32(0), u32(1));
        case kAudioUnitAddPropertyListenerSelect: {
            auto proc = componentArgument<AudioUnitPropertyListenerProc>(*p, 1);
            if (!proc) return kAudio_ParamError;
            listeners_.push_back(Listener{u32(0), proc, componentArgument<void*>(*p, 2)});
            return noErr;
        }
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect: {
            const bool byData = p->what == kAudioUnitRemovePropertyListenerWithUserDataSelect;
            auto proc = componentArgument<AudioUnitPropertyListenerProc>(*p, 1);
            void* userData = componentArgument<void*>(*p, 2);
            std::erase_if(listeners_, [&](const Listener& l) {
                return l.id == u32(0) && l.proc == proc && (!byData || l.userData == userData);
            });
            return noErr;
        }
        case kAudioUnitRenderSelect:
            return DoRender(componentArgument<AudioUnitRenderActionFlags*>(*p, 0),
                            componentArgument<const AudioTimeStamp*>(*p, 1), u32(2), u32(3),
                            componentArgument<AudioBufferList*>(*p, 4));
        default:
            return ComponentBase::ComponentEntryDispatch(p);
    }
}
