// Modulation matrix, tempo LFOs, slot LFO rates and MIDI learn.

#include <cmath>
#include <cstdint>

#include "synth/engine/SynthEngine.h"

namespace {

constexpr int kSourceVelocity = 1;
constexpr int kSourceAftertouch = 2;
constexpr int kSourceKeyPosition = 3;
constexpr int kSourceLfo1 = 4;
constexpr int kSourceLfo2 = 5;
constexpr int kSourceEnvelope = 6;

// The envelope source drives these three (flag index 0, 1, 2).
constexpr int kEnvelopeTargets[3] = {SynthEngine::FilterCutoff, SynthEngine::FilterRes,
                                     SynthEngine::FormantFreq};

constexpr int kPerNoteTargets[] = {
    SynthEngine::MorphHarmX, SynthEngine::MorphHarmY,  SynthEngine::MorphNoiseX, SynthEngine::MorphNoiseY,
    SynthEngine::Attack,     SynthEngine::Stretch,     SynthEngine::Release,     SynthEngine::FilterCutoff,
    SynthEngine::FilterRes,  SynthEngine::FormantFreq, SynthEngine::MorphAmpX,   SynthEngine::MorphAmpY};

// The table's pi, kept as the sound was designed with it.
constexpr double kLfoPi = 3.141592;

}  // namespace

bool SynthEngine::isPerNoteTarget(int parameter) {
    for (int p : kPerNoteTargets) {
        if (p == parameter) return true;
    }
    return false;
}

void SynthEngine::buildLfoTables() {
    for (int shape = 0; shape < kLfoShapes; ++shape) {
        float* pos = lfoPositions_[shape];
        float* val = lfoValues_[shape];
        int n = 0;
        if (shape == 0) {
            for (int i = 0; i < 256; ++i, ++n) {
                const double p = i / 256.0;
                pos[n] = static_cast<float>(p);
                val[n] = static_cast<float>(0.5 + 0.5 * std::sin(2.0 * kLfoPi * p));
            }
        } else if (shape == 1) {
            for (int i = 0; i < 128; ++i, ++n) {
                const double p = 0.8 * i / 128.0;
                pos[n] = static_cast<float>(p);
                val[n] = static_cast<float>(1.2 * p);
            }
            for (int i = 0; i < 128; ++i, ++n) {
                pos[n] = static_cast<float>(0.8 + 0.2 * i / 128.0);
                val[n] = static_cast<float>(1.0 - i / 128.0);
            }
        } else {
            for (int i = 0; i < 128; ++i, ++n) {
                pos[n] = static_cast<float>(0.2 * i / 128.0);
                val[n] = static_cast<float>(i / 128.0);
            }
            for (int i = 0; i < 128; ++i, ++n) {
                pos[n] = static_cast<float>(0.5 + 0.2 * i / 128.0);
                val[n] = static_cast<float>(1.0 - i / 128.0);
            }
        }
        // Four periods, so that one block's phase range never runs off the end.
        const int period = n;
        for (int copy = 1; copy < 4; ++copy) {
            for (int i = 0; i < period; ++i, ++n) {
                pos[n] = pos[i] + static_cast<float>(copy);
                val[n] = val[i];
            }
        }
        lfoCount_[shape] = n;
    }
}

int SynthEngine::lfoTableCount(int shape) const {
    return (shape >= 0 && shape < kLfoShapes) ? lfoCount_[shape] : 0;
}

float SynthEngine::lfoTablePosition(int shape, int i) const {
    return (i >= 0 && i < lfoTableCount(shape)) ? lfoPositions_[shape][i] : 0.0f;
}

float SynthEngine::lfoTableValue(int shape, int i) const {
    return (i >= 0 && i < lfoTableCount(shape)) ? lfoValues_[shape][i] : 0.0f;
}

// The menu parameters hold whole entry numbers, read as int(value). A source
// past the menu still answers controller (source - 8), so 127 to 130 follow
// controllers 119 to 122; negative values and NaN select nothing.
int SynthEngine::matrixSource(int row) const {
    return clampToInt(current_[ModSource1 + row], -1, INT32_MAX);
}

int SynthEngine::matrixTarget(int row) const {
    return modTargetParameter(clampToInt(current_[ModTarget1 + row], -1, kNumModTargets));
}

float SynthEngine::matrixValue(int row, float s) const {
    const float lo = current_[ModMin1 + row];
    const float hi = current_[ModMax1 + row];
    return lo + s * (hi - lo);
}

bool SynthEngine::envelopeDrives(int which) const {
    return which >= 0 && which < 3 && envelopeFlags_[which];
}

int SynthEngine::collectModulations(int key, float velocity, bool global, int* parameters, float* values) {
    for (bool& flag : envelopeFlags_)
        flag = false;
    int count = 0;
    for (int row = 0; row < kMatrixRows; ++row) {
        const int source = matrixSource(row);
        const int target = matrixTarget(row);
        if (source == kSourceVelocity || source == kSourceKeyPosition) {
            float s = velocity;
            if (source == kSourceKeyPosition) {
                int k = key - 36;
                k = k < 0 ? 0 : (k > 48 ? 48 : k);
                s = static_cast<float>(k) / 48.0f;
            }
            // A row without a target would only be refused by the queue.
            if (target >= 0 && isPerNoteTarget(target) != global && count < kMaxModulations) {
                parameters[count] = target;
                values[count] = matrixValue(row, s);
                ++count;
            }
        } else if (source == kSourceEnvelope) {
            for (int i = 0; i < 3; ++i) {
                if (target == kEnvelopeTargets[i]) {
                    envelopeFlags_[i] = true;
                    envelopeMin_[i] = current_[ModMin1 + row];
                    envelopeRange_[i] = current_[ModMax1 + row] - current_[ModMin1 + row];
                }
            }
        }
    }
    return count;
}

int SynthEngine::collectControllerModulations(int kind, int a, int b, int* parameters, float* values) {
    int count = 0;
    auto append = [&](int parameter, float value) {
        if (parameter >= 0 && count < kMaxModulations) {
            parameters[count] = parameter;
            values[count] = value;
            ++count;
        }
    };
    if (kind == 0xA0 || kind == 0xD0) {
        const float s = static_cast<float>(kind == 0xA0 ? b : a) / 128.0f;
        for (int row = 0; row < kMatrixRows; ++row) {
            if (matrixSource(row) == kSourceAftertouch) append(matrixTarget(row), matrixValue(row, s));
        }
        return count;
    }
    if (kind != 0xB0) return 0;

    // Learning step: the armed target takes this controller from any older binding.
    if (learnMode_.load(std::memory_order_acquire)) {
        const int target = learnTarget_.load(std::memory_order_acquire);
        if (target >= 0 && target < kNumParameters) {
            for (int& entry : learnTable_) {
                if (entry == a) entry = -1;
            }
            learnTable_[target] = a;
            learnMode_.store(false, std::memory_order_release);
            // Releases the editor's learn button after the block.
            current_[kMidiLearnSwitch] = 0.0f;
            markParameterChanged(kMidiLearnSwitch);
        }
    }

    const float s = static_cast<float>(b) / 128.0f;
    for (int i = 0; i < kNumParameters; ++i) {
        if (learnTable_[i] == a) {
            append(i, s);
            break;
        }
    }
    for (int row = 0; row < kMatrixRows; ++row) {
        if (matrixSource(row) == a + kFirstControllerSource) append(matrixTarget(row), matrixValue(row, s));
    }
    return count;
}

void SynthEngine::applyTempoLfos(int frames) {
    if (frames <= 0) return;
    for (int lfo = 0; lfo < 2; ++lfo) {
        const int source = lfo == 0 ? kSourceLfo1 : kSourceLfo2;
        bool inUse = false;
        for (int row = 0; row < kMatrixRows; ++row)
            inUse = inUse || matrixSource(row) == source;
        if (!inUse) continue;

        const float rate = syncedRate(current_[lfo == 0 ? Lfo1Rate : Lfo2Rate]);
        const int shape = valueToStep(current_[lfo == 0 ? Lfo1Shape : Lfo2Shape], kLfoShapes);
        const float* pos = lfoPositions_[shape];
        const float* val = lfoValues_[shape];
        const int n = lfoCount_[shape];

        const double t0 = songTime_;
        const double t1 = t0 + static_cast<double>(frames) / sampleRate_;
        const double period = 1.0 / rate;
        const double p0 = rate * std::fmod(t0, period);
        double p1 = rate * std::fmod(t1, period);
        if (p1 < p0) p1 += 1.0;
        if (!(p1 > p0)) continue;

        int k = 0;
        while (k < n - 1 && pos[k] < p0)
            ++k;
        int previousFrame = -1;
        for (; k < n && pos[k] < p1; ++k) {
            // Events fall on a grid of 16 frames; the first point of each cell wins.
            int frame = static_cast<int>(frames * (pos[k] - p0) / (p1 - p0));
            frame &= ~15;
            if (frame == previousFrame) continue;
            previousFrame = frame;
            for (int row = 0; row < kMatrixRows; ++row) {
                if (matrixSource(row) == source)
                    eventQueue_.addParameter(frame, matrixTarget(row), matrixValue(row, val[k]), false);
            }
        }
    }
}

int SynthEngine::syncedSteps(float value) {
    // Values above 1 (and NaN) land on the shortest setting instead of 0 or
    // negative steps (a zero-length delay, an infinite LFO rate).
    const int n = clampToInt(20.0 * (1.0 - static_cast<double>(value)), 0, 19) + 1;
    return n <= 16 ? n : (n - 15) * 16;
}

float SynthEngine::effectiveTempo() const {
    return tempo_ > 0.0f ? tempo_ : 120.0f;
}

float SynthEngine::syncedRate(float value) const {
    const double steps = syncedSteps(value);
    return static_cast<float>(1.0 / (steps * (60.0 / effectiveTempo()) * 0.0625));
}

void SynthEngine::updateLfoRates() {
    if (!slots_) return;
    const float rate = syncedRate(current_[LfoRate]);
    const int shape = valueToStep(current_[LfoShape], kLfoShapes);
    const bool on = current_[LfoOn] > 0.5f;
    for (int s = 0; s < kNumSlots; ++s) {
        Voice& slot = slots_[s];
        slot.setLfoOn(on);
        slot.setLfo1(rate, current_[LfoVibrato], shape);
        slot.setLfo2(rate, current_[LfoTremolo], shape);
    }
}

void SynthEngine::setLearnTarget(int index) {
    learnTarget_.store(index >= 0 && index < kNumParameters ? index : -1, std::memory_order_release);
}

void SynthEngine::setMidiLearn(bool on) {
    learnMode_.store(on, std::memory_order_release);
}

int SynthEngine::learnedController(int index) const {
    return (index >= 0 && index < kNumParameters) ? learnTable_[index] : -1;
}
