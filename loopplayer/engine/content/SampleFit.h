#pragma once

#include <cstdint>

#include "loopplayer/engine/content/RamSample.h"

// Fitting a loaded sample to its key record's tempo and pitch, once, on the user-interface thread
// with the process gate closed. The stretch itself goes through StretchLayer, so tests can watch it.

// The factors of one fit, as every stretch call of that fit receives them.
struct StretchParams {
    double timeRatio;    // output length / input length
    double pitchFactor;  // frequency multiplier
    double thirdFactor;  // 1 / pitchFactor keeps the formants
    long mode;
    float sampleRate;
};

// The stretch calls the fit makes; see platform/mpex2/Mpex2.h for the contract.
class StretchLayer {
public:
    virtual ~StretchLayer() = default;
    virtual long structSize() = 0;
    virtual long outputLatency(const StretchParams& p) = 0;
    virtual void setSourceFrames(void* state, unsigned long frames) = 0;
    virtual long process(const StretchParams& p, long channels, unsigned long* position, long* count,
                         float* left, float* right, void* state) = 0;
    virtual void release(void* state) = 0;
};

// The layer over platform/mpex2.
StretchLayer& mpex2StretchLayer();

// Fitted samples stay below this many frames per channel (about 100 minutes at 44.1 kHz).
constexpr long kMaxFittedFrames = 1L << 28;

// A sample data block of (frames + 3) x channels words (new[], zeroed), answered as its data pointer
// (one word in); null when it cannot be had. freeSampleData deletes the block a data pointer is in.
int16_t* allocateSampleData(long frames, int channels);
void freeSampleData(int16_t* data);
// Per channel: before frame 0 the last frame, after the last frame frames 0 and 1.
void writeGuardWords(int16_t* data, long frames, int channels);

inline int sampleChannels(const RAM_SAMPLE_INFO& info) {
    return (info.flags & kSampleStereo) ? 2 : 1;
}

// count words of one channel from position on, as word / 32768; frames past the end read as 0.
void cacheRead(float* floats, const int16_t* words, long frames, long position, long count);
// count floats into one channel from position on, times 32768, saturated to 16 bits; floats that
// fall before frame 0 or past the last frame are dropped.
void cacheWrite(int16_t* words, const float* floats, long frames, long position, long count);

// Fits slot.data to slot.properties. Answers true when the data was replaced by a fitted block;
// false leaves data and frames as they were (no change asked, factors or length unusable, no memory).
bool applySpeedPitch(RAM_SAMPLE& slot, StretchLayer& layer = mpex2StretchLayer());
