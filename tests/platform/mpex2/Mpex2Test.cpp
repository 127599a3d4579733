#include "platform/mpex2/Mpex2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

struct StretchRun {
    long produced = 0;
    long calls = 0;
    long largestAnswer = 0;
    long largestCount = 0;
    bool finished = false;
    std::vector<float> left;  // the first channel's output
};

// Drives the layer as the sample fit does: the buffers refilled from the source at the position it
// asks for (zeros past the end), until it has answered 0 and asked for nothing.
StretchRun drive(const std::vector<float>& source, long channels, double ratio, double pitch, long mode,
                 bool tellLength = true, long callLimit = 100000, long wanted = -1) {
    std::vector<unsigned char> state(static_cast<size_t>(getMpex2StructSize()), 0);
    if (tellLength) mpex2SetSourceFrames(state.data(), source.size());
    std::vector<float> left(kMpex2MaxFrames), right(kMpex2MaxFrames);
    unsigned long position = 0;
    long count = std::min<long>(static_cast<long>(source.size()), 4096);
    StretchRun run;
    while (run.calls < callLimit) {
        for (long i = 0; i < count; ++i) {
            const float v = position + i < source.size() ? source[position + i] : 0.0f;
            left[i] = v;
            right[i] = -v;
        }
        const long answer =
            mpex2(ratio, pitch, 1.0, mode, 44100.0f, channels, 1, &position, &count, left.data(),
                  right.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, state.data());
        ++run.calls;
        run.produced += answer;
        run.left.insert(run.left.end(), left.begin(), left.begin() + std::clamp(answer, 0L, kMpex2MaxFrames));
        run.largestAnswer = std::max(run.largestAnswer, answer);
        run.largestCount = std::max(run.largestCount, count);
        if ((answer == 0 && count == 0) || (wanted >= 0 && run.produced >= wanted)) {
            run.finished = true;
            break;
        }
    }
    mpex2Release(state.data());
    return run;
}

std::vector<float> sine(long frames) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)
        v[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 220.0 * i / 44100));
    return v;
}

}  // namespace

// Output about source x ratio long, never more than a buffer per call, in both modes, for the
// editor's range of ratios and for sources shorter than one chunk or just past it.
TEST(Mpex2, ProducesTheStretchedLengthInBufferSizedCalls) {
    struct Case {
        const char* name;
        long frames, channels;
        double ratio, pitch;
        long mode;
    };
    const Case cases[] = {
        {"QuarterStereo", 44100, 2, 0.25, 1.0, 1},   {"FourTimesMono", 22050, 1, 4.0, 1.0, 1},
        {"FourTimesCrisp", 22050, 2, 4.0, 1.0, 3},   {"PitchedUp", 30000, 2, 1.0, 1.5, 1},
        {"JustPastAChunk", 4097, 1, 1.3, 0.8, 3},    {"OneFrame", 1, 2, 2.0, 1.0, 1},
        {"UnknownModeIsMode1", 8000, 1, 0.7, 1.0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StretchRun run = drive(sine(c.frames), c.channels, c.ratio, c.pitch, c.mode);
        EXPECT_TRUE(run.finished);
        EXPECT_LE(run.largestAnswer, kMpex2MaxFrames);
        EXPECT_LE(run.largestCount, kMpex2MaxFrames);
        EXPECT_NEAR(run.produced, c.frames * c.ratio, 2.0);
    }
}

TEST(Mpex2, RefusesWhatItCannotStretch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double ratio, pitch;
        long channels;
        bool tellLength;
    };
    const Case cases[] = {{"RatioNaN", nan, 1.0, 1, true},
                          {"RatioZero", 0.0, 1.0, 1, true},
                          {"PitchNegative", 1.0, -2.0, 1, true},
                          {"NoChannels", 1.0, 1.0, 0, true},
                          {"TooManyChannels", 1.0, 1.0, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StretchRun run = drive(sine(5000), c.channels, c.ratio, c.pitch, 1, c.tellLength, 10);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.produced, 0);
        EXPECT_EQ(run.calls, 1);
    }
    std::vector<unsigned char> zeroed(static_cast<size_t>(getMpex2StructSize()), 0);
    mpex2Release(zeroed.data());
    EXPECT_EQ(getMpex2OutputLatencyFrames(1.2, 1.0, 1.0, 1, 44100.0f), 0);
}

// Without the source's length the layer streams: it keeps producing while fed, in buffer-sized
// calls, with its own delay cut so that a click stays at its stretched time.
TEST(Mpex2, StreamsWhenTheLengthIsNotGiven) {
    for (long mode : {1L, 3L}) {
        SCOPED_TRACE(mode);
        std::vector<float> source(30000, 0.0f);
        for (long i = 10000; i < 10100; ++i)
            source[i] = (i % 10 < 5) ? 0.8f : -0.8f;
        const StretchRun run = drive(source, 2, 1.5, 1.0, mode, false, 1000, 45000);
        ASSERT_TRUE(run.finished);
        EXPECT_LE(run.largestAnswer, kMpex2MaxFrames);
        EXPECT_LE(run.largestCount, kMpex2MaxFrames);
        long onset = 0;
        while (onset < static_cast<long>(run.left.size()) && std::fabs(run.left[onset]) < 0.2f)
            ++onset;
        EXPECT_NEAR(onset, 15000, 0.005 * 44100);
    }
}
