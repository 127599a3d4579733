#include "loopplayer/engine/content/SampleFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "support/SampleFixtures.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A stretch layer that plays its input back unchanged after `delay` frames, asking for the source
// in order; it records what the fit hands it. With produceLimit it stops producing after that many
// frames; with a bad answer it returns that value forever.
class SpyLayer : public StretchLayer {
public:
    long delay = 0;
    long produceLimit = -1;
    bool answerBadly = false;
    long badAnswer = 0;
    long badCount = 0;

    int calls = 0;
    int releases = 0;
    unsigned long sourceFrames = 0;
    std::vector<StretchParams> params;
    std::vector<unsigned long> positions;
    std::vector<long> counts;
    bool rightBufferGiven = true;

    long structSize() override { return 64; }
    long outputLatency(const StretchParams&) override { return delay; }
    void setSourceFrames(void*, unsigned long frames) override { sourceFrames = frames; }
    void release(void*) override { ++releases; }
    long process(const StretchParams& p, long channels, unsigned long* position, long* count, float* left,
                 float* right, void*) override {
        ++calls;
        params.push_back(p);
        positions.push_back(*position);
        counts.push_back(*count);
        rightBufferGiven = rightBufferGiven && right != nullptr;
        if (answerBadly) {
            *count = badCount;
            return badAnswer;
        }
        for (long i = 0; i < *count; ++i) {
            pending_[0].push_back(left[i]);
            pending_[1].push_back(right[i]);
        }
        *position += static_cast<unsigned long>(*count);
        *count = 4096;
        long n = std::min<long>(static_cast<long>(pending_[0].size()), 8192);
        if (produceLimit >= 0) n = std::min(n, produceLimit - produced_);
        n = std::max(n, 0L);
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                float v = 0.0f;
                if (delayed_[c] < delay) {
                    ++delayed_[c];
                } else {
                    v = pending_[c].front();
                    pending_[c].pop_front();
                }
                (c == 0 ? left : right)[i] = v;
            }
        }
        produced_ += n;
        return n;
    }

private:
    std::deque<float> pending_[2];
    long delayed_[2] = {0, 0};
    long produced_ = 0;
};

int16_t ramp(int c, long i) {
    return static_cast<int16_t>((c ? -1 : 1) * ((i * 37) % 30000 - 15000));
}

void expectGuardWords(const TestSample& s) {
    const long n = s.frames();
    for (int c = 0; c < sampleChannels(s.slot.info); ++c) {
        SCOPED_TRACE(c);
        const int16_t* ch = s.channel(c);
        EXPECT_EQ(ch[-1], ch[n - 1]);
        EXPECT_EQ(ch[n], ch[0]);
        EXPECT_EQ(ch[n + 1], ch[1]);
    }
}

}  // namespace

TEST(SampleFit, CacheWriteScalesAndSaturates) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {{0.5f, 16384},   {-1.0f, -32768}, {1.0f, 32767},      {3.0f, 32767},
                          {-3.0f, -32768}, {kNaN, 0},       {-0.7f / 32768, 0}, {0.99999f, 32767}};
    for (const Case& c : cases) {
        int16_t w = 123;
        cacheWrite(&w, &c.in, 1, 0, 1);
        EXPECT_EQ(w, c.out) << c.in;
    }
}

TEST(SampleFit, CacheWriteDropsFramesOutsideTheChannel) {
    std::vector<float> in(20);
    for (int i = 0; i < 20; ++i)
        in[i] = i / 32768.0f;
    std::vector<int16_t> words(12, -1);
    cacheWrite(words.data(), in.data(), 12, -10, 20);  // floats 10..19 land on frames 0..9
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(words[i], 10 + i);
    EXPECT_EQ(words[10], -1);
    cacheWrite(words.data(), in.data(), 12, 8, 20);  // clipped at the last frame
    EXPECT_EQ(words[11], 3);
    std::vector<int16_t> before = words;
    cacheWrite(words.data(), in.data(), 12, -20, 20);
    cacheWrite(words.data(), in.data(), 12, 12, 5);
    EXPECT_EQ(words, before);
}

TEST(SampleFit, CacheReadPadsPastTheEnd) {
    const int16_t words[4] = {16384, -32768, 0, 8192};
    std::vector<float> out(6, 9.0f);
    cacheRead(out.data(), words, 4, 2, 6);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 0, 0, 0, 0}));
    cacheRead(out.data(), words, 4, 100, 3);
    EXPECT_EQ(out[0], 0.0f);
    cacheRead(out.data(), words, 4, 0, 2);
    EXPECT_EQ(out[1], -1.0f);
}

// The 120 bpm loop of 88200 frames fitted to 140 bpm: int(88200 x 120 / 140) frames, the input
// handed over in order from frame 0, latency dropped, guard words rewritten in both channels.
TEST(SampleFit, FitsTheLengthAndKeepsGuardWords) {
    for (long delay : {0L, 300L}) {
        SCOPED_TRACE(delay);
        TestSample s(88200, 2, 120.0f, 44100, ramp);
        std::vector<int16_t> right(s.channel(1), s.channel(1) + 75600);
        s.slot.properties.tempo = 140.0f;
        SpyLayer spy;
        spy.delay = delay;
        ASSERT_TRUE(applySpeedPitch(s.slot, spy));
        EXPECT_EQ(s.slot.info.frames, 75600);
        EXPECT_EQ(s.slot.info.framesAsFloat, 75600.0f);
        EXPECT_EQ(spy.sourceFrames, 88200u);
        EXPECT_EQ(spy.positions.front(), 0u);
        EXPECT_EQ(spy.counts.front(), 4096);
        EXPECT_EQ(spy.releases, 1);
        expectGuardWords(s);
        EXPECT_EQ(std::vector<int16_t>(s.channel(1), s.channel(1) + 75600), right);
        EXPECT_EQ(s.channel(0)[1234], ramp(0, 1234));
    }
}

// The length comes from the tempi, also where the single-precision ratio (110 / 140) lies just
// below the true one.
TEST(SampleFit, LengthIsTheWholePartOfFramesTimesTempi) {
    struct Case {
        long frames;
        float own, target;
        int32_t fitted;
    };
    for (const Case& c : {Case{14000, 110, 140, 11000}, Case{1000, 140, 120, 1166}, Case{7, 60, 200, 2}}) {
        TestSample s(c.frames, 1, c.own, 44100, ramp);
        s.slot.properties.tempo = c.target;
        SpyLayer spy;
        ASSERT_TRUE(applySpeedPitch(s.slot, spy)) << c.frames;
        EXPECT_EQ(s.slot.info.frames, c.fitted) << c.frames;
        expectGuardWords(s);
    }
}

TEST(SampleFit, HandsTheFactorsToEveryCall) {
    struct Case {
        const char* name;
        int32_t semitones, cents, mode;
        uint8_t flag;
        double pitch, third;
    };
    const Case cases[] = {
        {"HalfSemitone", 0, 50, 1, 0, 1.0293022, 1.0},
        {"OctaveKeepingFormants", 12, 0, 3, 1, 2.0, 0.5},
        {"DownWithCents", -3, -25, 1, 1, std::pow(2.0, -3.25 / 12), std::pow(2.0, 3.25 / 12)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample s(1000, 1, 100.0f, 22050, ramp);
        s.slot.properties.semitones = c.semitones;
        s.slot.properties.cents = c.cents;
        s.slot.properties.mode = c.mode;
        s.slot.properties.flag = c.flag;
        SpyLayer spy;
        ASSERT_TRUE(applySpeedPitch(s.slot, spy));
        ASSERT_GT(spy.calls, 0);
        for (const StretchParams& p : spy.params) {
            EXPECT_EQ(p.timeRatio, 1.0);
            EXPECT_NEAR(p.pitchFactor, c.pitch, 1e-6);
            EXPECT_NEAR(p.thirdFactor, c.third, 1e-6);
            EXPECT_EQ(p.mode, c.mode);
            EXPECT_EQ(p.sampleRate, 22050.0f);
        }
        EXPECT_EQ(spy.counts.front(), 1000);
        EXPECT_TRUE(spy.rightBufferGiven);  // mono still gets both buffers
        EXPECT_EQ(s.frames(), 1000);
    }
}

// Nothing to change, or nothing sound to change it by: no stretch call, data and length as read.
TEST(SampleFit, KeepsTheDataAsRead) {
    struct Case {
        const char* name;
        long frames;
        float ownTempo, targetTempo;
        int32_t semitones;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{"EqualTempi", 5000, 120, 120, 0},
                          {"TargetZero", 5000, 120, 0, 0},
                          {"TargetNegative", 5000, 120, -90, 0},
                          {"TargetNaN", 5000, 120, kNaN, 0},
                          {"TargetInfinite", 5000, 120, inf, 0},
                          {"OwnTempoZero", 5000, 0, 120, 0},
                          {"PitchOverflows", 5000, 120, 120, 1 << 30},
                          {"ShorterThanTwo", 3, 120, 240, 0},
                          {"TooLong", 5000, 1e9f, 1, 0},
                          {"OneFrame", 1, 120, 60, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample s(c.frames, 2, c.ownTempo, 44100, ramp);
        s.slot.properties.tempo = c.targetTempo;
        s.slot.properties.semitones = c.semitones;
        const std::vector<int16_t> before(s.slot.data - 1, s.slot.data - 1 + (c.frames + 3) * 2);
        int16_t* data = s.slot.data;
        SpyLayer spy;
        EXPECT_FALSE(applySpeedPitch(s.slot, spy));
        EXPECT_EQ(spy.calls, 0);
        EXPECT_EQ(s.slot.data, data);
        EXPECT_EQ(s.frames(), c.frames);
        EXPECT_EQ(std::vector<int16_t>(s.slot.data - 1, s.slot.data - 1 + (c.frames + 3) * 2), before);
    }
}

// A layer that stops producing, answers nonsense or asks for too much ends the fit; what it never
// produced stays silent (-1: not checked), and nothing is read or written outside the buffers.
TEST(SampleFit, EndsWhenTheLayerMisbehaves) {
    struct Case {
        const char* name;
        long produceLimit;
        bool answerBadly;
        long answer, count;
        long expectSoundUpTo;
    };
    const Case cases[] = {
        {"NeverProduces", 0, false, 0, 0, 0},         {"StopsHalfway", 20000, false, 0, 0, 20000},
        {"AnswersNegative", -1, true, -5, 4096, 0},   {"AsksForNothing", -1, true, 0, 0, 0},
        {"AsksForTooMuch", -1, true, 0, 1L << 40, 0}, {"AnswersTooMuch", -1, true, 1L << 40, 4096, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample s(44100, 2, 120.0f, 44100, [](int, long) { return int16_t{1000}; });
        s.slot.properties.tempo = 100.0f;
        SpyLayer spy;
        spy.produceLimit = c.produceLimit;
        spy.answerBadly = c.answerBadly;
        spy.badAnswer = c.answer;
        spy.badCount = c.count;
        ASSERT_TRUE(applySpeedPitch(s.slot, spy));
        EXPECT_EQ(s.frames(), 52920);
        EXPECT_LT(spy.calls, 2000);
        for (int ch = 0; ch < 2 && c.expectSoundUpTo >= 0; ++ch) {
            const int16_t* w = s.channel(ch);
            const long sound = std::count_if(w, w + 52920, [](int16_t v) { return v != 0; });
            EXPECT_EQ(sound, std::min(c.expectSoundUpTo, 52920L)) << ch;
        }
        expectGuardWords(s);
    }
}

// The library itself, through the fit.
namespace {

double zeroCrossingHz(const int16_t* w, long from, long to, double rate) {
    int crossings = 0;
    for (long i = from + 1; i < to; ++i)
        if ((w[i - 1] < 0) != (w[i] < 0)) ++crossings;
    return crossings / 2.0 / ((to - from) / rate);
}

}  // namespace

TEST(SampleFitWithLibrary, ShiftsASineAndKeepsItsLength) {
    struct Case {
        const char* name;
        int32_t semitones;
        uint8_t flag;
        int32_t mode;
    };
    const Case cases[] = {
        {"FifthUp", 7, 0, 1}, {"OctaveDownKeepingFormants", -12, 1, 1}, {"FifthUpCrisp", 7, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample s(44100, 1, 120.0f, 44100, sineWords(440.0, 44100.0));
        s.slot.properties.semitones = c.semitones;
        s.slot.properties.flag = c.flag;
        s.slot.properties.mode = c.mode;
        ASSERT_TRUE(applySpeedPitch(s.slot));
        ASSERT_EQ(s.frames(), 44100);
        const double expected = 440.0 * std::pow(2.0, c.semitones / 12.0);
        EXPECT_NEAR(zeroCrossingHz(s.channel(0), 8000, 36000, 44100.0), expected, expected * 0.01);
        // The library filled the whole length: its last frames still carry the tone.
        const int16_t* w = s.channel(0);
        EXPECT_GT(*std::max_element(w + 44000, w + 44099), 3000);
        expectGuardWords(s);
    }
}

TEST(SampleFitWithLibrary, PutsClickOnsetsOnTheTargetGrid) {
    for (int32_t mode : {1, 3}) {
        SCOPED_TRACE(mode);
        TestSample s(88200, 2, 120.0f, 44100, clickWords);
        s.slot.properties.tempo = 140.0f;
        s.slot.properties.mode = mode;
        ASSERT_TRUE(applySpeedPitch(s.slot));
        ASSERT_EQ(s.frames(), 75600);
        const int16_t* w = s.channel(0);
        for (int beat = 0; beat < 4; ++beat) {
            const long grid = beat * 18900;
            const long from = std::max(0L, grid - 2000);
            long onset = from;
            while (onset < grid + 2000 && std::abs(w[onset]) < 4000)
                ++onset;
            EXPECT_NEAR(onset, grid, 0.005 * 44100) << "beat " << beat;
        }
    }
}
