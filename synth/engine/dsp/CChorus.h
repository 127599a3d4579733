#pragma once

#include <vector>

#include "synth/engine/dsp/SineTable.h"

// Mono-to-stereo chorus: one delay line (35 ms at the sample rate) read by two sine-modulated taps,
// the right tap a quarter period after the left. Without a line (rate 0, or one too low for a
// frame) process passes left to both sides.
// setSampleRate allocates (set-up thread, never during process); everything else is audio-thread
// safe and never allocates.
//
// Kernels (CChorusVectors.h, compiled in CChorusAvx2.cpp and CChorusAvx512.cpp): the reference runs one
// sample at a time. The vector kernels take a run of samples at once: the LFO phases first, one after the
// other exactly as the reference steps them, then the taps of the whole run side by side, reading a copy of
// the line in age order followed by the run's input, so a tap finds every sample, however recent, where the
// reference would. Every operation and its order are those of the reference: the same samples bit
// for bit.
class CChorus {
public:
    enum class Kernel {
        Reference,  // one sample at a time, plain code
        Avx2,       // eight samples per vector
        Avx512,     // sixteen samples per vector
    };
    // Whether this CPU runs the kernel.
    static bool runs(Kernel kernel);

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
    // Runs the widest kernel this CPU runs.
    void process(float* left, float* right, int n);
    // The same with the given kernel (one this CPU does not run falls back to the widest one it does).
    void process(float* left, float* right, int n, Kernel kernel);

    float baseDelay() const { return baseDelay_; }
    float depth() const { return depth_; }
    float rate() const { return rate_; }
    float mix() const { return mix_; }
    int length() const { return length_; }
    int bufferSize() const { return static_cast<int>(buffer_.size()); }

private:
    // Samples per run of the vector kernels at most.
    static constexpr int kRun = 256;
    // Room in the history for a vector's reads beyond the run.
    static constexpr int kHistoryPadding = 64;

    void processReference(float* left, float* right, int n);
    void processAvx2(float* left, float* right, int n);
    void processAvx512(float* left, float* right, int n);
    // Both vector kernels, over the operations V of their instruction set (CChorusVectors.h).
    template <class V>
    void processVectors(float* left, float* right, int n);
    // Samples per vector of the widest kernel; kRun is a multiple of it.
    static constexpr int kVector = 16;
    // The LFO phases of the next n samples, stepped as the reference steps them, then the last
    // one again up to a multiple of kVector.
    void nextPhases(float* phases, int n);
    // Copies the line's content, oldest first, and then input[0..n-1] (n <= kRun) into history_;
    // returns the distance of the read reference ahead of the write position.
    int beginRun(const float* input, int n);
    // Stores input[0..n-1] into the line and moves both positions on.
    void endRun(const float* input, int n);

    float baseDelay_ = 0.0012f;
    float depth_ = 0.0043f;
    float rate_ = 2.0f;
    float mix_ = 0.5f;
    std::vector<float> buffer_;
    std::vector<float> history_;  // a run's view of the line, kRun beyond it
    int length_ = 0;
    int writePos_ = 0;
    int readRef_ = 0;
    float sampleRate_ = 0.0f;
    float phase_ = 0.0f;
    SineTable sineTable_;
};
