#pragma once

#include "synth/engine/dsp/CBiquad.h"

// Mono distortion in four stages, each skipped while its amount is 0: clip, tube saturation,
// limiter, bass enhancer (peaking 90 Hz then high-pass 40 Hz, mixed with the dry signal).
// Audio thread only; never allocates.
class CDrive {
public:
    CDrive() = default;
    ~CDrive() = default;

    // Stores the rate and designs the two bass filters.
    void setSampleRate(float rate);

    void setDistortion(float amount);
    void setTube(float amount);
    // Held to at most 0.99 (input gain 1 / (1 - amount) up to 100).
    void setCompress(float amount);
    void setBassMix(float mix);

    // Mono, in place.
    void process(float* buffer, int n);
    // Clears the limiter and the bass filters' state; the settings stay.
    void reset();

    float distortion() const { return distortion_; }
    float tube() const { return tube_; }
    float compress() const { return compress_; }
    float bassMix() const { return bassMix_; }
    float limiterGain() const { return limiterGain_; }
    const CBiquad& lowCut() const { return lowCut_; }
    const CBiquad& bassBoost() const { return bassBoost_; }

private:
    float distortion_ = 0.0f;
    float tube_ = 0.0f;
    float compress_ = 0.0f;
    float bassMix_ = 0.0f;
    float limiterGain_ = 1.0f;
    float limiterStep_ = 0.0f;
    CBiquad lowCut_;
    CBiquad bassBoost_;
    float sampleRate_ = 0.0f;
};
