// The parameter space: current and base values, changed flags and step conversions.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "synth/engine/SynthEngine.h"

namespace {

bool inSpace(int32_t index) { return index >= 0 && index < SynthEngine::kNumParameters; }

} // namespace

void SynthEngine::applyDefaults() {
    for (int32_t i = 0; i < kNumParameters; ++i) {
        current_[i] = 0.0f;
        base_[i] = 0.0f;
        changed_[i] = 0;
        hostCurrent_[i].store(0.0f, std::memory_order_relaxed);
        hostBase_[i].store(0.0f, std::memory_order_relaxed);
        postedValue_[i].store(0.0f, std::memory_order_relaxed);
        postRefused_[i].store(false, std::memory_order_relaxed);
        postSerial_[i].store(0, std::memory_order_relaxed);
    }
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        current_[i] = defaultValue(i);
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        setParameter(i, current_[i], true);
    clearChangedFlags();
}

float SynthEngine::getParameter(int32_t index, bool fromBase) const {
    if (!inSpace(index))
        return 0.0f;
    return (fromBase ? hostBase_ : hostCurrent_)[index].load(std::memory_order_relaxed);
}

const std::atomic<float>* SynthEngine::baseValuePtr(int32_t index) const {
    return inSpace(index) ? &hostBase_[index] : nullptr;
}

void SynthEngine::publishSlotBrightness() {
    for (int32_t s = 0; s < kNumSlots; ++s) {
        const float b = slots_[s].brightness();
        // Unchanged slots keep what was posted for them meanwhile.
        if (!(b == publishedBrightness_[s])) {
            publishedBrightness_[s] = b;
            hostCurrent_[Unused1 + s].store(b, std::memory_order_relaxed);
            hostBase_[Unused1 + s].store(b, std::memory_order_relaxed);
        }
    }
}

bool SynthEngine::isParameterChanged(int32_t index) const {
    return inSpace(index) && changed_[index] != 0;
}

void SynthEngine::markParameterChanged(int32_t index) {
    if (inSpace(index))
        changed_[index] = 1;
}

void SynthEngine::clearChangedFlags() { std::memset(changed_, 0, sizeof(changed_)); }

int32_t SynthEngine::clampToInt(double value, int32_t lo, int32_t hi) {
    if (std::isnan(value) || value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    return static_cast<int32_t>(value);
}

int32_t SynthEngine::valueToStep(float value, int32_t n) {
    if (n <= 1)
        return 0;
    return clampToInt(static_cast<double>(value) * n + 0.001, 0, n - 1);
}

float SynthEngine::stepToValue(int32_t step, int32_t n) {
    if (n <= 0)
        return 0.0f;
    return static_cast<float>(step) / static_cast<float>(n);
}
