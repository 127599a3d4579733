// The parameter space: current, base and host-visible values, setParameter and
// the units each parameter drives, changed flags and step conversions.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "synth/engine/SynthEngine.h"

namespace {

bool inSpace(int index) {
    return index >= 0 && index < SynthEngine::kNumParameters;
}

}  // namespace

void SynthEngine::applyDefaults() {
    for (int i = 0; i < kNumParameters; ++i) {
        current_[i] = 0.0f;
        base_[i] = 0.0f;
        changed_[i] = 0;
        hostCurrent_[i].store(0.0f, std::memory_order_relaxed);
        hostBase_[i].store(0.0f, std::memory_order_relaxed);
        postedValue_[i].store(0.0f, std::memory_order_relaxed);
        postRefused_[i].store(false, std::memory_order_relaxed);
        postSerial_[i].store(0, std::memory_order_relaxed);
    }
    for (int i = 0; i < kNumHostParameters; ++i)
        current_[i] = defaultValue(i);
    for (int i = 0; i < kNumHostParameters; ++i)
        setParameter(i, current_[i], true);
    clearChangedFlags();
}

float SynthEngine::getParameter(int index, bool fromBase) const {
    if (!inSpace(index)) return 0.0f;
    return (fromBase ? hostBase_ : hostCurrent_)[index].load(std::memory_order_relaxed);
}

const std::atomic<float>* SynthEngine::baseValuePtr(int index) const {
    return inSpace(index) ? &hostBase_[index] : nullptr;
}

void SynthEngine::publishSlotBrightness() {
    for (int s = 0; s < kNumSlots; ++s) {
        const float b = slots_[s].brightness();
        // Unchanged slots keep what was posted for them meanwhile.
        if (!(b == publishedBrightness_[s])) {
            publishedBrightness_[s] = b;
            hostCurrent_[Unused1 + s].store(b, std::memory_order_relaxed);
            hostBase_[Unused1 + s].store(b, std::memory_order_relaxed);
        }
    }
}

bool SynthEngine::isParameterChanged(int index) const {
    return inSpace(index) && changed_[index] != 0;
}

void SynthEngine::markParameterChanged(int index) {
    if (inSpace(index)) changed_[index] = 1;
}

void SynthEngine::clearChangedFlags() {
    std::memset(changed_, 0, sizeof(changed_));
}

int SynthEngine::clampToInt(double value, int lo, int hi) {
    if (std::isnan(value) || value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<int>(value);
}

int SynthEngine::valueToStep(float value, int n) {
    if (n <= 1) return 0;
    return clampToInt(static_cast<double>(value) * n + 0.001, 0, n - 1);
}

float SynthEngine::stepToValue(int step, int n) {
    if (n <= 0) return 0.0f;
    return static_cast<float>(step) / static_cast<float>(n);
}

void SynthEngine::setParameter(int index, float value, bool store) {
    if (index < 0 || index >= kNumParameters) return;
    // Every unit below sees only values of the parameter's range.
    value = SynthParameters::holdToRange(index, value);
    hostCurrent_[index].store(value, std::memory_order_relaxed);
    // The slot's own value stands behind both.
    if (store || (index >= Unused1 && index <= Unused4))
        hostBase_[index].store(value, std::memory_order_relaxed);
    applyParameter(index, value, store);
}

void SynthEngine::applyParameter(int index, float value, bool store) {
    current_[index] = value;
    if (store) base_[index] = value;

    switch (index) {
        case MasterDetune:
            for (int s = 0; s < kNumSlots; ++s)
                updateDetune(s);
            break;
        case VoiceDetuneA:
        case VoiceDetuneB:
        case VoiceDetuneC:
        case VoiceDetuneD:
            updateDetune(index - VoiceDetuneA);
            break;
        case ChorusMix:
            chorus_.setMix(0.5f * value);
            break;
        case Unused1:
        case Unused2:
        case Unused3:
        case Unused4:
            slots_[index - Unused1].setBrightness(value);
            publishedBrightness_[index - Unused1] = value;
            break;
        case Brightness:
            // Designed at exactly 0.5 too, although the block loop then bypasses it.
            if (value < 0.5f)
                masterFilter_.setLowPass(sampleRate_, 2000.0, false, 2.0);
            else
                masterFilter_.setHighPass(sampleRate_, 900.0, false, 2.0);
            break;
        case HarmAmount:
        case NoiseAmount:
        case VoiceHarmonicVolumeA:
        case VoiceHarmonicVolumeB:
        case VoiceHarmonicVolumeC:
        case VoiceHarmonicVolumeD:
        case VoiceNoiseVolumeA:
        case VoiceNoiseVolumeB:
        case VoiceNoiseVolumeC:
        case VoiceNoiseVolumeD:
            updateSlotLevels();
            break;
        case LfoRate:
        case LfoVibrato:
        case LfoTremolo:
        case LfoOn:
        case LfoShape:
            updateLfoRates();
            break;
        case PortamentoRate:
            for (int s = 0; s < kNumSlots; ++s)
                slots_[s].setGlide(value != 0.0f, value);
            break;
        case Distortion:
            drive_.setDistortion(value);
            break;
        case Tube:
            drive_.setTube(value);
            break;
        case Compress:
            drive_.setCompress(value > 0.99f ? 0.99f : value);
            break;
        case MBass:
            drive_.setBassMix(value);
            break;
        case ChorusOn:
            chorus_.reset();
            break;
        case ChorusDelay:
            chorus_.setBaseDelay(0.030f * value);
            break;
        case ChorusDepth:
            chorus_.setDepth(0.005f * value);
            break;
        case ChorusRate:
            chorus_.setRate(3.0f * value);
            break;
        case DelayOn:
            tempoDelay_.reset();
            break;
        case DelayMix:
            tempoDelay_.setMix(0.5f * value);
            break;
        case DelayFeedback:
            tempoDelay_.setFeedback(0.8f * value);
            break;
        case DelaySyncL:
            tempoDelay_.setSixteenthsLeft(static_cast<float>(syncedSteps(value)));
            break;
        case DelaySyncR:
            tempoDelay_.setSixteenthsRight(static_cast<float>(syncedSteps(value)));
            break;
        case ReverbOn:
            reverb_.mute();
            break;
        case ReverbMix:
            // The mix sets the wet and dry controls (the reverb scales both).
            reverb_.setWet(0.25f * value);
            reverb_.setDry(0.5f - 0.25f * value);
            break;
        case ReverbSize:
            reverb_.setRoomSize(value);
            break;
        case ReverbDecay:
            reverb_.setDamp(1.0f - value);
            break;
        case NumMultisamplesA:
        case NumMultisamplesB:
        case NumMultisamplesC:
        case NumMultisamplesD:
            slots_[index - NumMultisamplesA].setMultisampleCount(valueToStep(value, 8) + 1);
            break;
        case SustainOn:
            if (value < 0.5f) releaseUnheldNotes();
            break;
        default:
            break;
    }
}

void SynthEngine::updateDetune(int slot) {
    const float cents =
        400.0f * (current_[MasterDetune] - 0.5f) + 400.0f * (current_[VoiceDetuneA + slot] - 0.5f);
    slots_[slot].setDetune(cents);
}

void SynthEngine::updateSlotLevels() {
    for (int s = 0; s < kNumSlots; ++s) {
        slots_[s].setHarmonicVolume(2.0f * current_[HarmAmount] * current_[VoiceHarmonicVolumeA + s]);
        slots_[s].setNoiseVolume(2.0f * current_[NoiseAmount] * current_[VoiceNoiseVolumeA + s]);
    }
}
