#include "synth/engine/dsp/CTempoDelay.h"

#include <algorithm>
#include <cmath>

namespace {

// Lines are sized from the rate; a rate beyond any real interface would only exhaust memory.
constexpr float kMaxSampleRate = 768000.0f;

float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

}  // namespace

CTempoDelay::CTempoDelay() = default;
CTempoDelay::~CTempoDelay() = default;

void CTempoDelay::setSampleRate(float rate) {
    if (!(rate > 0.0f)) {
        return;
    }
    sampleRate_ = std::min(rate, kMaxSampleRate);
    const auto size = static_cast<std::size_t>(kMaxDelaySeconds * sampleRate_);
    bufferLeft_.assign(size, 0.0f);
    bufferRight_.assign(size, 0.0f);
    dirtyLeft_ = dirtyRight_ = 0;
    reset();
}

void CTempoDelay::reset() {
    indexLeft_ = indexRight_ = 0;
    // Only slots below the longest length used since the last clear can hold anything.
    std::fill(bufferLeft_.begin(), bufferLeft_.begin() + dirtyLeft_, 0.0f);
    std::fill(bufferRight_.begin(), bufferRight_.begin() + dirtyRight_, 0.0f);
    dirtyLeft_ = dirtyRight_ = 0;
}

void CTempoDelay::setTempo(float bpm) {
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) {
        bpm = 120.0f;
    }
    if (bpm != tempo_) {
        tempo_ = bpm;
        reset();
    }
}

void CTempoDelay::setMix(float mix) {
    mix_ = finiteOr(mix, 0.0f);
}

void CTempoDelay::setFeedback(float feedback) {
    feedback_ = finiteOr(feedback, 0.0f);
}

void CTempoDelay::setSixteenthsLeft(float sixteenths) {
    sixteenthsLeft_ = sixteenths;
    reset();
}

void CTempoDelay::setSixteenthsRight(float sixteenths) {
    sixteenthsRight_ = sixteenths;
    reset();
}

int CTempoDelay::delayFrames(float sixteenths) const {
    const int size = bufferSize();
    if (size <= 0) {
        return 0;
    }
    const float samplesPerBar = 60.0f / tempo_ * sampleRate_ * 4.0f;
    const float frames = sixteenths * samplesPerBar / 16.0f + 0.5f;
    // Held within the line; NaN counts as the shortest.
    if (!(frames >= 1.0f)) {
        return 1;
    }
    if (frames >= static_cast<float>(size)) {
        return size;
    }
    return static_cast<int>(frames);
}

void CTempoDelay::run(float* io, int n, float* buffer, int length, int& index, int& dirty, float mix,
                      float feedback) {
    int idx = index;
    int high = dirty;
    for (int i = 0; i < n; ++i) {
        const float x = io[i];
        const float e = buffer[idx];
        io[i] = (1.0f - mix) * x + mix * e;
        buffer[idx] = feedback * e + x;
        // An index beyond a shortened length wraps here, at its next step.
        if (++idx >= length) {
            high = std::max(high, idx);
            idx = 0;
        }
    }
    index = idx;
    dirty = std::max(high, idx);
}

void CTempoDelay::process(float* left, float* right, int n) {
    if (sampleRate_ == 0.0f || bufferLeft_.empty() || n <= 0) {
        return;
    }
    const int lengthLeft = delayFrames(sixteenthsLeft_);
    const int lengthRight = delayFrames(sixteenthsRight_);
    if (left != nullptr) {
        run(left, n, bufferLeft_.data(), lengthLeft, indexLeft_, dirtyLeft_, mix_, feedback_);
    }
    if (right != nullptr) {
        run(right, n, bufferRight_.data(), lengthRight, indexRight_, dirtyRight_, mix_, feedback_);
    }
}
