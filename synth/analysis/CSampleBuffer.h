#pragma once

#include <cstdint>
#include <memory>

// The mono samples of an imported audio file, as floats at full scale +-1.0, with the file's
// sample rate and base note (-1 when it names none).
//
// load accepts WAVE and AIFF files only, mixes several channels to their mean, and refuses
// files whose header values make no sense (no samples, more than 2^31 - 1 values, a rate
// outside 1 .. 384000 Hz). Values that are not finite load as 0. A refused file leaves the
// buffer as it was.
//
// Threads: one thread at a time.
class CSampleBuffer {
public:
    static constexpr int kMaxSampleRate = 384000;

    CSampleBuffer() = default;
    CSampleBuffer(const CSampleBuffer&) = delete;
    CSampleBuffer& operator=(const CSampleBuffer&) = delete;

    bool load(const char* path);
    // Drops the leading run of values equal to the first one and the quiet tail within
    // +-threshold; a buffer may end empty.
    void trimSilence(float threshold);
    // Scales the peak to target; silence stays as it is.
    void normalize(float target);
    float duration() const;
    // Keeps the first seconds x rate samples; never lengthens. The storage stays.
    void truncate(float seconds);

    int32_t baseNote() const { return baseNote_; }
    float* getSamples() { return samples_.get(); }
    const float* getSamples() const { return samples_.get(); }
    int32_t getNumSamples() const { return count_; }
    float getSampleRate() const { return sampleRate_; }

private:
    std::unique_ptr<float[]> samples_;
    int32_t count_ = 0;
    float sampleRate_ = 0.0f;
    int32_t baseNote_ = -1;
};
