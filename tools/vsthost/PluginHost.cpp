#include "tools/vsthost/PluginHost.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/vst/AudioEffect.h"
#include "tools/vsthost/MidiFile.h"

namespace {

// The host a plug-in calls back before its AEffect is known (inside its entry).
PluginHost* gLoading = nullptr;

constexpr size_t kTextBuffer = 512;

}  // namespace

PluginHost::PluginHost() = default;

PluginHost::~PluginHost() {
    unload();
}

bool PluginHost::load(const std::string& path, std::string* error) {
    unload();
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<EntryProc>(dlsym(library_, "VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<EntryProc>(dlsym(library_, "main_macho"));
    if (entry == nullptr) {
        *error = path + " is not a VST 2 plug-in: it exports neither VSTPluginMain nor main_macho";
        unload();
        return false;
    }
    const size_t slash = path.find_last_of('/');
    directory_ = slash == std::string::npos ? "." : path.substr(0, slash);
    return start(entry, error);
}

bool PluginHost::loadEntry(EntryProc entry, const std::string& directory, std::string* error) {
    unload();
    if (entry == nullptr) {
        *error = "no plug-in entry given";
        return false;
    }
    directory_ = directory.empty() ? "." : directory;
    return start(entry, error);
}

bool PluginHost::start(EntryProc entry, std::string* error) {
    gLoading = this;
    AEffect* effect = entry(&PluginHost::callback);
    gLoading = nullptr;
    if (effect == nullptr) {
        *error = "the plug-in's entry returned no effect (it refused to start in this host)";
        unload();
        return false;
    }
    if (effect->magic != kEffectMagic) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(effect->magic));
        *error = std::string("the plug-in's effect has the wrong magic ") + hex + " (expected 'VstP')";
        unload();  // not ours to close: the record is not a VST 2 effect
        return false;
    }
    if (effect->dispatcher == nullptr) {
        *error = "the plug-in's effect has no dispatcher";
        unload();
        return false;
    }
    effect_ = effect;
    effect_->resvd1 = reinterpret_cast<VstIntPtr>(this);
    dispatch(effOpen);
    opened_ = true;
    return true;
}

void PluginHost::unload() {
    if (effect_ != nullptr) {
        if (resumed_) suspend();
        if (opened_) dispatch(effClose);
        effect_ = nullptr;
        opened_ = false;
    }
    if (library_ != nullptr) {
#if !defined(__SANITIZE_ADDRESS__)
        dlclose(library_);
#endif
        // Under AddressSanitizer the library stays mapped, so leak reports keep the plug-in's symbols.
        library_ = nullptr;
    }
}

VstIntPtr PluginHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (effect_ == nullptr || effect_->dispatcher == nullptr) return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(VstInt32 opcode, VstInt32 index, VstIntPtr value, VstIntPtr* result) {
    char buffer[kTextBuffer] = {};
    const VstIntPtr r = dispatch(opcode, index, value, buffer);
    if (result != nullptr) *result = r;
    buffer[kTextBuffer - 1] = 0;
    return buffer;
}

void PluginHost::setup(double sampleRate, int blockSize) {
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
}

void PluginHost::resume() {
    if (resumed_) return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed_ = true;
}

void PluginHost::suspend() {
    if (!resumed_) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed_ = false;
}

void PluginHost::setTimeSignature(int numerator, int denominator) {
    if (numerator > 0 && denominator > 0) {
        timeSigNumerator_ = numerator;
        timeSigDenominator_ = denominator;
    }
}

void PluginHost::setPlaying(bool playing) {
    if (playing != playing_) transportChanged_ = true;
    playing_ = playing;
}

VstTimeInfo* PluginHost::timeInfo(VstIntPtr filter) {
    time_ = VstTimeInfo{};
    time_.samplePos = samplePos_;
    time_.sampleRate = sampleRate_;
    const double seconds = samplePos_ / sampleRate_;
    const double tempo = tempoMap_ != nullptr ? tempoMap_->tempoAt(seconds) : tempo_;
    const double ppq = tempoMap_ != nullptr ? tempoMap_->beatsAt(seconds) : seconds * tempo_ / 60.0;
    const double quartersPerBar = timeSigNumerator_ * 4.0 / timeSigDenominator_;
    // Always valid: the sample position and rate, the tempo, and the transport state.
    VstInt32 flags = kVstTempoValid;
    time_.tempo = tempo;
    if (playing_) flags |= kVstTransportPlaying;
    if (transportChanged_) {
        flags |= kVstTransportChanged;
        transportChanged_ = false;
    }
    if (filter & kVstNanosValid) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        time_.nanoSeconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
        flags |= kVstNanosValid;
    }
    if (filter & kVstPpqPosValid) {
        time_.ppqPos = ppq;
        flags |= kVstPpqPosValid;
    }
    if (filter & kVstBarsValid) {
        time_.barStartPos = std::floor(ppq / quartersPerBar + 1e-9) * quartersPerBar;
        flags |= kVstBarsValid;
    }
    if (filter & kVstTimeSigValid) {
        time_.timeSigNumerator = timeSigNumerator_;
        time_.timeSigDenominator = timeSigDenominator_;
        flags |= kVstTimeSigValid;
    }
    if (filter & kVstClockValid) {
        // Frames to the next 24-per-quarter MIDI clock.
        const double clocks = ppq * 24.0;
        const double toNext = (std::ceil(clocks) - clocks) / 24.0 * 60.0 / tempo * sampleRate_;
        time_.samplesToNextClock = static_cast<VstInt32>(toNext + 0.5);
        flags |= kVstClockValid;
    }
    time_.flags = flags;
    return &time_;
}

bool PluginHost::hostCanDo(const char* text) {
    static const char* const kYes[] = {"sendVstEvents",
                                       "sendVstMidiEvent",
                                       "sendVstTimeInfo",
                                       "receiveVstEvents",
                                       "receiveVstMidiEvent",
                                       "startStopProcess",
                                       nullptr};
    for (int i = 0; kYes[i] != nullptr; ++i) {
        if (std::strncmp(text, kYes[i], 64) == 0) return true;
    }
    // Everything else, sizeWindow, offline, acceptIOChanges and file selectors included, is no.
    return false;
}

VstIntPtr PluginHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
    PluginHost* host = nullptr;
    if (effect != nullptr && effect->magic == kEffectMagic && effect->resvd1 != 0) {
        host = reinterpret_cast<PluginHost*>(effect->resvd1);
    }
    if (host == nullptr) host = gLoading;
    if (host == nullptr) return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr PluginHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
            ++automateCount_;
            return 0;
        case audioMasterCurrentId:
            return 0;
        case audioMasterIdle:
            return 0;
        case audioMasterPinConnected: {
            // 0 means connected.
            if (effect_ == nullptr) return 1;
            const VstInt32 pins = value != 0 ? effect_->numOutputs : effect_->numInputs;
            return index >= 0 && index < pins ? 0 : 1;
        }
        case audioMasterWantMidi:
            return 1;
        case audioMasterGetTime:
            return reinterpret_cast<VstIntPtr>(timeInfo(value));
        case audioMasterProcessEvents:
            if (ptr != nullptr) {
                const auto* events = static_cast<const VstEvents*>(ptr);
                if (events->numEvents > 0) eventsFromPlugin_ += events->numEvents;
            }
            return 1;
        case audioMasterTempoAt:
            return static_cast<VstIntPtr>(tempo_ * 10000.0);
        case audioMasterIOChanged:
            return 0;
        case audioMasterNeedIdle:
            return 1;
        case audioMasterSizeWindow:
            return 0;
        case audioMasterGetSampleRate:
            return static_cast<VstIntPtr>(sampleRate_);
        case audioMasterGetBlockSize:
            return blockSize_;
        case audioMasterGetInputLatency:
        case audioMasterGetOutputLatency:
            return 0;
        case audioMasterGetCurrentProcessLevel:
            return processing_ ? kVstProcessLevelRealtime : kVstProcessLevelUser;
        case audioMasterGetAutomationState:
            return 1;  // off
        case audioMasterGetVendorString:
            if (ptr != nullptr)
                AudioEffect::copyString(static_cast<char*>(ptr), kVendor, kVstMaxVendorStrLen);
            return ptr != nullptr ? 1 : 0;
        case audioMasterGetProductString:
            if (ptr != nullptr)
                AudioEffect::copyString(static_cast<char*>(ptr), kProduct, kVstMaxProductStrLen);
            return ptr != nullptr ? 1 : 0;
        case audioMasterGetVendorVersion:
            return kVendorVersion;
        case audioMasterCanDo:
            return ptr != nullptr && hostCanDo(static_cast<const char*>(ptr)) ? 1 : 0;
        case audioMasterGetLanguage:
            return kVstLangEnglish;
        case audioMasterGetDirectory:
            return reinterpret_cast<VstIntPtr>(directory_.c_str());
        case audioMasterUpdateDisplay:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            return 1;
        default:
            return 0;
    }
}
