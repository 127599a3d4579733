#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>

#include "loopplayer/engine/content/SampleFit.h"

// A loaded sample slot made by test code: frames from a generator, guard words written, the key
// record asking for its own tempo and no pitch change. Frees its data block when it goes.
struct TestSample {
    RAM_SAMPLE slot;

    TestSample(long frames, int channels, float tempo, int32_t rate,
               const std::function<int16_t(int channel, long frame)>& word) {
        std::memset(&slot, 0, sizeof slot);
        std::strncpy(slot.info.name, "test", sizeof slot.info.name);
        slot.info.tempo = tempo;
        slot.info.sampleRate = rate;
        slot.info.frames = static_cast<int32_t>(frames);
        slot.info.framesAsFloat = static_cast<float>(frames);
        slot.info.flags = channels == 2 ? kSampleStereo : 0;
        slot.data = allocateSampleData(frames, channels);
        for (int c = 0; c < channels; ++c)
            for (long i = 0; i < frames; ++i)
                slot.data[c * (frames + 3) + i] = word(c, i);
        writeGuardWords(slot.data, frames, channels);
        slot.properties.tempo = tempo;
        slot.properties.mode = 1;
        slot.useCount = 1;
    }
    ~TestSample() { freeSampleData(slot.data); }
    TestSample(const TestSample&) = delete;
    TestSample& operator=(const TestSample&) = delete;

    long frames() const { return slot.info.frames; }
    const int16_t* channel(int c) const { return slot.data + c * (frames() + 3); }
};

inline std::function<int16_t(int, long)> sineWords(double hz, double rate, double amplitude = 16000.0) {
    return [=](int, long i) {
        return static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
    };
}

// Clicks at 120 bpm at 44.1 kHz: a 5 ms burst at the start of every beat, silence between.
inline int16_t clickWords(int, long i) {
    const long inBeat = i % 22050;
    return static_cast<int16_t>(inBeat < 220 ? (inBeat % 20 < 10 ? 20000 : -20000) : 0);
}
