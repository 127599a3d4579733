// The host services the plug-in part asks for, answered from the unit's own state and the callbacks
// the Audio Unit host installed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/au/AudioUnitCalls.h"
#include "synth/auadapter/CVST2AUPlugin.h"

namespace {

struct Capability {
    const char* text;
    VstInt32 answer;
};
constexpr Capability kCapabilities[] = {
    {"sendVstEvents", 1},
    {"sendVstMidiEvent", 1},
    {"sendVstTimeInfo", 1},
    {"receiveVstEvents", 0},
    {"receiveVstMidiEvent", 0},
    {"receiveVstTimeInfo", 0},
    {"reportConnectionChanges", 0},
    {"acceptIOChanges", 0},
    {"sizeWindow", 0},
    {"asyncProcessing", 0},
    {"offline", 0},
    {"supplyIdle", 1},
    {"supportShell", 0},
    {"<end>", -1},
};

// VST frame-rate codes of the time stamp's SMPTE types 0 to 5.
constexpr VstInt32 kSmpteRates[] = {0, 1, 5, 3, 2, 4};

constexpr int kFieldLength = 8;

// Copies an eight-character field into the host's text, at most maxLen characters.
void putField(const char* field, char* text, VstInt32 maxLen) {
    if (!text) return;
    const int length = std::max(0, std::min<int>(kFieldLength, maxLen));
    std::memcpy(text, field, size_t(length));
    text[length] = 0;
}

}  // namespace

void CVST2AUPlugin::formatFloat(float value, char* text) {
    // A value that is no number would make its integer digits undefined.
    if (!std::isfinite(value)) value = 0.0f;
    const bool negative = value < 0.0f;
    const float a = std::fabs(value);
    int c = negative ? 2 : 1;
    char digits[kFieldLength];
    int n = 0;
    float i = std::floor(a);
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(std::fmod(i, 10.0f)));
        i = i * 0.1f;
        ++c;
    } while (i >= 1.0f && c < kFieldLength);
    int at = 0;
    if (negative) text[at++] = '-';
    while (n > 0)
        text[at++] = digits[--n];
    text[at++] = '.';
    if (c < kFieldLength) {
        const int places = kFieldLength - c;
        float f = std::fmod(a, 1.0f) * std::pow(10.0f, static_cast<float>(places));
        for (int k = places - 1; k >= 0; --k) {
            text[at + k] = f <= 0.0f ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(f, 10.0f)));
            f = f * 0.1f;
        }
        at += places;
    }
    text[at] = 0;
}

void CVST2AUPlugin::float2string(float value, char* text, VstInt32 maxLen) {
    char field[kFieldLength + 1];
    formatFloat(value, field);
    putField(field, text, maxLen);
}

void CVST2AUPlugin::dB2string(float value, char* text, VstInt32 maxLen) {
    if (value <= 0.0f) {
        putField("   -\xB0   ", text, maxLen);  // minus infinity, Mac Roman
        return;
    }
    float2string(20.0f * std::log10(value), text, maxLen);
}

void CVST2AUPlugin::Hz2string(float samples, char* text, VstInt32 maxLen) {
    float2string(samples == 0.0f ? 0.0f : static_cast<float>(GetSampleRate() / samples), text, maxLen);
}

void CVST2AUPlugin::ms2string(float samples, char* text, VstInt32 maxLen) {
    float2string(static_cast<float>(1000.0 * samples / GetSampleRate()), text, maxLen);
}

void CVST2AUPlugin::int2string(VstInt32 value, char* text, VstInt32 maxLen) {
    char field[16];
    if (value >= 100000000)
        std::snprintf(field, sizeof field, " Huge!  ");
    else
        std::snprintf(field, sizeof field, "%7d", static_cast<int>(value));
    // Values of -1000000 and below would need more than the field holds.
    putField(field, text, maxLen);
}

bool CVST2AUPlugin::isInputConnected(VstInt32 input) {
    return input >= 0 && static_cast<size_t>(input) < connectedInputs_.size() && connectedInputs_[input];
}

VstTimeInfo* CVST2AUPlugin::getTimeInfo(VstInt32) {
    const AudioTimeStamp stamp = renderTimeStamp_.load();
    if (!(stamp.mFlags & kAudioTimeStampSampleTimeValid)) return nullptr;
    timeInfo_.sampleRate = GetSampleRate();
    timeInfo_.samplePos = stamp.mSampleTime;
    timeInfo_.nanoSeconds = static_cast<double>(stamp.mHostTime);
    timeInfo_.smpteOffset = static_cast<VstInt32>(stamp.mSMPTETime.mCounter);
    if (stamp.mSMPTETime.mType < std::size(kSmpteRates))
        timeInfo_.smpteFrameRate = kSmpteRates[stamp.mSMPTETime.mType];
    VstInt32 flags = 0;
    if (stamp.mFlags & kAudioTimeStampSMPTETimeValid) flags |= kVstSmpteValid;
    if (stamp.mFlags & kAudioTimeStampHostTimeValid) flags |= kVstNanosValid;
    const HostCallbackInfo callbacks = GetHostCallbacks();
    if (callbacks.beatAndTempoProc) {
        double beat = 0.0;
        double tempo = 0.0;
        if (callbacks.beatAndTempoProc(callbacks.hostUserData, &beat, &tempo) == noErr) {
            timeInfo_.tempo = tempo;
            flags |= kVstTempoValid;
        }
        // No diagnostic on a failed call or a tempo of 0: this runs on the audio thread.
    }
    if (callbacks.musicalTimeLocationProc) {
        uint32_t toNextBeat = 0;
        float numerator = 0.0f;
        uint32_t denominator = 0;
        double downBeat = 0.0;
        if (callbacks.musicalTimeLocationProc(callbacks.hostUserData, &toNextBeat, &numerator, &denominator,
                                              &downBeat) == noErr) {
            timeInfo_.samplesToNextClock = static_cast<VstInt32>(toNextBeat);
            // A numerator no integer holds counts as 0, as one that is no number does.
            timeInfo_.timeSigNumerator = std::fabs(numerator) < 2.0e9f ? static_cast<VstInt32>(numerator) : 0;
            timeInfo_.timeSigDenominator = static_cast<VstInt32>(denominator);
            timeInfo_.barStartPos = downBeat;
            flags |= kVstTimeSigValid | kVstBarsValid;
        }
    }
    timeInfo_.flags = flags;
    return &timeInfo_;
}

bool CVST2AUPlugin::needIdle() {
    idleRequested_ = true;
    return true;
}

double CVST2AUPlugin::updateSampleRate() {
    return static_cast<float>(GetSampleRate());
}

VstInt32 CVST2AUPlugin::updateBlockSize() {
    return static_cast<VstInt32>(GetMaxFramesPerSlice());
}

bool CVST2AUPlugin::getHostVendorString(char* text) {
    if (text) copyString(text, "Emagic", kVstMaxVendorStrLen);
    return true;
}

bool CVST2AUPlugin::getHostProductString(char* text) {
    if (text) copyString(text, "VST2AU", kVstMaxProductStrLen);
    return true;
}

VstInt32 CVST2AUPlugin::canHostDo(char* text) {
    if (!text) return 0;
    for (const Capability& row : kCapabilities) {
        if (row.answer < 0) break;
        if (std::strcmp(row.text, text) == 0) return row.answer;
    }
    return 0;
}

void CVST2AUPlugin::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    const float current = getParameter(index);
    const AudioUnitParameter parameter = globalParameter(index);
    AUParameterSet(nullptr, nullptr, &parameter, current, 0);
}

AudioUnitParameter CVST2AUPlugin::globalParameter(VstInt32 index) const {
    return AudioUnitParameter{componentInstance_, static_cast<AudioUnitParameterID>(index),
                              kAudioUnitScope_Global, 0};
}

void CVST2AUPlugin::tellView(VstInt32 index, uint32_t event) {
    if (!attachedView_) return;
    attachedView_->tellEditGesture(globalParameter(index), event);
}

bool CVST2AUPlugin::beginEdit(VstInt32 index) {
    tellView(index, kAudioUnitCarbonViewEvent_MouseDownInControl);
    return true;
}

bool CVST2AUPlugin::endEdit(VstInt32 index) {
    tellView(index, kAudioUnitCarbonViewEvent_MouseUpInControl);
    return true;
}

void CVST2AUPlugin::IdleTimerProc(EventLoopTimerRef timer, void* data) {
    auto* unit = static_cast<CVST2AUPlugin*>(data);
    if (unit && unit->idleRequested_) unit->fxIdle();
    SetEventLoopTimerNextFireTime(timer, kIdleInterval);
}
