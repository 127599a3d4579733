#include "loopplayer/engine/voice/CFilter.h"

#include <algorithm>
#include <cstring>

namespace {

// Out-of-range settings are held at the nearest edge; NaN counts as the lowest.
float held(float v, float lo, float hi) {
    return v > lo ? std::min(v, hi) : lo;
}

}  // namespace

CFilter::CFilter() {
    clear(2);
    setCutOff(22050.0f);
}

void CFilter::setSampleRate(float rate) {
    sampleRate_ = rate;
    setCutOff(cutoff_);
}

void CFilter::setCutOff(float hz) {
    cutoff_ = held(hz, 0.0f, 22050.0f);
    const float f0 = cutoff_ * 4.535147e-05f;
    const float t = 1.7f - f0;
    resonanceScale_ = 0.66f * t * t * t;
    feedback_ = resonanceScale_ * resonance_;
    // A rate that is not positive would make f infinite or NaN; the stages then hold still.
    f_ = sampleRate_ > 0.0f ? held(f0 * (44100.0f / sampleRate_) * 0.907f, 0.0f, 0.907f) : 0.0f;
    k_ = 3.6f * f_ - 1.6f * f_ * f_ - 1.0f;
    p_ = (k_ + 1.0f) * 0.5f;
    updateNoiseAmount();
}

void CFilter::setResonance(float r) {
    resonance_ = held(r, 0.0f, 1.0f);
    feedback_ = resonanceScale_ * resonance_;
    updateNoiseAmount();
}

void CFilter::setAnalogness(float a) {
    analogness_ = held(a, 0.0f, 1.0f);
    updateNoiseAmount();
}

void CFilter::updateNoiseAmount() {
    noiseAmount_ =
        (0.5f * resonance_ + 0.5f) * 0.5f * analogness_ * (0.99f * f_ + 0.01f - 1.1f * f_ * f_ * f_);
}

void CFilter::setType(long type) {
    type_ = std::clamp(type, 0L, 3L);
}

void CFilter::setMode(long mode) {
    mode_ = std::clamp(mode, 0L, 1L);
}

void CFilter::setNumChannels(long n) {
    numChannels_ = std::clamp(n, 1L, 2L);
    clear(numChannels_);
}

void CFilter::retrigger() {
    clear(numChannels_);
}

void CFilter::clear(long channels) {
    std::memset(state_, 0, sizeof(Channel) * static_cast<size_t>(channels));
}
