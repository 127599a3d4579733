#pragma once

#include <vector>

#include "synth/engine/dsp/SineTable.h"

// Mono-to-stereo chorus: one delay line (35 ms at the sample rate) read by two sine-modulated taps,
// the right tap a quarter period after the left. Without a line (rate 0, or one too low for a
// frame) process passes left to both sides.
// setSampleRate allocates (set-up thread, never during process); everything else is audio-thread
// safe and never allocates.
class CChorus {
public:
    CChorus();
    ~CChorus();
    CChorus(const CChorus&) = delete;
    CChorus& operator=(const CChorus&) = delete;

    // Replaces the delay line and resets.
    void setSampleRate(float rate);
    // Clears the line, phase 0, recomputes length and read reference.
    void reset();

    // Shortest delay in seconds; resets.
    void setBaseDelay(float seconds);
    // Modulation range in seconds; resets.
    void setDepth(float seconds);
    // LFO rate in Hz; no reset.
    void setRate(float hz);
    // Wet share; no reset.
    void setMix(float mix);

    // Reads left, writes the chorused left and right. left and right are separate buffers of n frames.
    void process(float* left, float* right, int n);

    float baseDelay() const { return baseDelay_; }
    float depth() const { return depth_; }
    float rate() const { return rate_; }
    float mix() const { return mix_; }
    int length() const { return length_; }
    int bufferSize() const { return static_cast<int>(buffer_.size()); }

private:
    float baseDelay_ = 0.0012f;
    float depth_ = 0.0043f;
    float rate_ = 2.0f;
    float mix_ = 0.5f;
    std::vector<float> buffer_;
    int length_ = 0;
    int writePos_ = 0;
    int readRef_ = 0;
    float sampleRate_ = 0.0f;
    float phase_ = 0.0f;
    SineTable sineTable_;
};
