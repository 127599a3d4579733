#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "synth/engine/dsp/CChorus.h"
#include "synth/engine/dsp/CDrive.h"
#include "synth/engine/dsp/CTempoDelay.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 44100.0f;

std::vector<float> sine(float frequency, float amplitude, int n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * kPi * frequency * i / kRate));
    }
    return out;
}

std::vector<float> impulse(int n) {
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

// Renders in blocks of the given sizes, cycling through them.
template <class Render>
void inBlocks(int total, const std::vector<int>& sizes, Render&& render) {
    int pos = 0;
    std::size_t k = 0;
    while (pos < total) {
        const int n = std::min(sizes[k++ % sizes.size()], total - pos);
        render(pos, n);
        pos += n;
    }
}

const std::vector<std::vector<int>> kSplits = {{1}, {64}, {4096}, {3, 250, 17, 1000, 1}};

// ---- CChorus

TEST(CChorus, WithoutRateLeavesAudioUntouched) {
    CChorus c;
    std::vector<float> left = sine(440.0f, 0.5f, 300);
    std::vector<float> right(300, 7.0f);
    const std::vector<float> before = left;
    c.process(left.data(), right.data(), 300);
    EXPECT_EQ(left, before);
    EXPECT_EQ(right, std::vector<float>(300, 7.0f));
}

TEST(CChorus, ZeroDepthIsAFixedDelayOnBothSides) {
    CChorus c;
    c.setSampleRate(kRate);
    c.setBaseDelay(0.0012f);
    c.setDepth(0.0f);
    c.setMix(1.0f);
    ASSERT_EQ(c.length(), 53);
    std::vector<float> left = impulse(200);
    std::vector<float> right(200, 0.0f);
    c.process(left.data(), right.data(), 200);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(left[static_cast<std::size_t>(i)], i == 52 ? 1.0f : 0.0f);
        EXPECT_EQ(right[static_cast<std::size_t>(i)], left[static_cast<std::size_t>(i)]);
    }
}

TEST(CChorus, TapsSitWhereTheModulationPutsThem) {
    // A very slow LFO holds the phase near 0: the left tap reads at depth x 0.5, the right one
    // (a quarter period on, sine 1) at the full depth.
    CChorus c;
    c.setSampleRate(kRate);
    c.setBaseDelay(0.002f);
    c.setDepth(0.004f);
    c.setRate(0.001f);
    c.setMix(1.0f);
    const int length = c.length();   // int(0.006 x 44100 + 0.5) = 265
    const int lead = 176;            // int(0.004 x 44100 + 0.5)
    ASSERT_EQ(length, 265);
    const int n = 600;
    std::vector<float> left = impulse(n);
    std::vector<float> right(static_cast<std::size_t>(n), 0.0f);
    c.process(left.data(), right.data(), n);
    auto centroid = [](const std::vector<float>& y, float& sum) {
        double s = 0.0, m = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i) {
            s += y[i];
            m += y[i] * static_cast<double>(i);
        }
        sum = static_cast<float>(s);
        return static_cast<float>(m / s);
    };
    float sumLeft = 0.0f, sumRight = 0.0f;
    const float atLeft = centroid(left, sumLeft);
    const float atRight = centroid(right, sumRight);
    EXPECT_NEAR(sumLeft, 1.0f, 1e-5f);
    EXPECT_NEAR(sumRight, 1.0f, 1e-5f);
    // Delay = length - lead - 1 + depth x (0.5 + 0.5 sine) x rate.
    EXPECT_NEAR(atLeft, length - lead - 1 + 0.004f * 0.5f * kRate, 0.02f);
    EXPECT_NEAR(atRight, length - lead - 1 + 0.004f * 1.0f * kRate, 0.02f);
}

TEST(CChorus, MixBlendsDryAndWet) {
    CChorus c;
    c.setSampleRate(kRate);
    c.setDepth(0.0f);
    c.setMix(0.25f);
    std::vector<float> left = impulse(100);
    std::vector<float> right(100, 0.0f);
    c.process(left.data(), right.data(), 100);
    EXPECT_FLOAT_EQ(left[0], 0.75f);
    EXPECT_FLOAT_EQ(right[0], 0.75f);
    EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(c.length() - 1)], 0.25f);
}

TEST(CChorus, DelaySettersClearTheLineRateAndMixDoNot) {
    auto tail = [](CChorus& c) {
        std::vector<float> l(100, 0.0f), r(100, 0.0f);
        c.process(l.data(), r.data(), 100);
        return std::accumulate(l.begin(), l.end(), 0.0f, [](float a, float b) { return a + std::fabs(b); });
    };
    // CChorus is not copyable; build each case afresh.
    {
        CChorus c;
        c.setSampleRate(kRate);
        c.setMix(1.0f);
        std::vector<float> l(80, 1.0f), r(80, 0.0f);
        c.process(l.data(), r.data(), 80);
        c.setRate(1.0f);
        c.setMix(0.9f);
        EXPECT_GT(tail(c), 1.0f);
    }
    {
        CChorus c;
        c.setSampleRate(kRate);
        std::vector<float> l(80, 1.0f), r(80, 0.0f);
        c.process(l.data(), r.data(), 80);
        c.setDepth(0.003f);
        EXPECT_EQ(tail(c), 0.0f);
    }
    {
        CChorus c;
        c.setSampleRate(kRate);
        std::vector<float> l(80, 1.0f), r(80, 0.0f);
        c.process(l.data(), r.data(), 80);
        c.setBaseDelay(0.01f);
        EXPECT_EQ(tail(c), 0.0f);
    }
}

TEST(CChorus, OutOfRangeSettingsStayInsideTheLine) {
    struct Case {
        const char* name;
        float base, depth, rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"LargestEngineSettings", 0.030f, 0.005f, 3.0f},
        {"BaseBeyondLine", 1.0f, 0.005f, 2.0f},
        {"DepthBeyondLine", 0.001f, 0.5f, 2.0f},
        {"NegativeDepth", 0.001f, -0.01f, 2.0f},
        {"RateAboveNyquist", 0.001f, 0.004f, 1e6f},
        {"NegativeRate", 0.001f, 0.004f, -3.0f},
        {"NotANumber", nan, nan, nan},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CChorus c;
        c.setSampleRate(kRate);
        c.setBaseDelay(k.base);
        c.setDepth(k.depth);
        c.setRate(k.rate);
        EXPECT_LE(c.length(), c.bufferSize());
        std::vector<float> l = sine(300.0f, 1.0f, 3000), r(3000, 0.0f);
        c.process(l.data(), r.data(), 3000);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::fabs(l[i]) <= 2.0f);
            ASSERT_TRUE(std::isfinite(r[i]) && std::fabs(r[i]) <= 2.0f);
        }
    }
}

TEST(CChorus, BlockSplitDoesNotChangeTheResult) {
    const int total = 10000;
    const std::vector<float> input = sine(220.0f, 0.8f, total);
    auto render = [&](const std::vector<int>& sizes, std::vector<float>& l, std::vector<float>& r) {
        CChorus c;
        c.setSampleRate(kRate);
        c.setBaseDelay(0.01f);
        c.setDepth(0.004f);
        c.setRate(2.5f);
        c.setMix(0.5f);
        l = input;
        r.assign(static_cast<std::size_t>(total), 0.0f);
        inBlocks(total, sizes, [&](int pos, int n) { c.process(l.data() + pos, r.data() + pos, n); });
    };
    std::vector<float> wholeL, wholeR;
    render({total}, wholeL, wholeR);
    for (const auto& sizes : kSplits) {
        std::vector<float> l, r;
        render(sizes, l, r);
        EXPECT_EQ(l, wholeL);
        EXPECT_EQ(r, wholeR);
    }
}

// ---- CTempoDelay

TEST(CTempoDelay, DelayFramesAtTheTempo) {
    struct Case {
        const char* name;
        float rate, tempo, sixteenths;
        int frames;
    };
    const Case cases[] = {
        {"OneBar", 44100, 120, 16, 88200},
        {"HalfBar", 44100, 120, 8, 44100},
        {"EngineLeftDefault", 44100, 120, 1, 5513},
        {"EngineRightDefault", 44100, 120, 11, 60638},
        {"FiveBarsAt50Bpm", 48000, 50, 80, 1152000},  // 24 s exactly: the whole line
        {"BeyondTheLine", 44100, 20, 80, 1058400},
        {"TempoZeroCountsAs120", 44100, 0, 16, 88200},
        {"NegativeTempoCountsAs120", 44100, -60, 8, 44100},
        {"NaNTempoCountsAs120", 44100, std::numeric_limits<float>::quiet_NaN(), 8, 44100},
        {"NaNSixteenthsIsShortest", 44100, 120, std::numeric_limits<float>::quiet_NaN(), 1},
        {"NegativeSixteenthsIsShortest", 44100, 120, -4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempoDelay d;
        d.setSampleRate(c.rate);
        d.setTempo(c.tempo);
        const int expected = std::min(c.frames, d.bufferSize());
        EXPECT_EQ(d.delayFrames(c.sixteenths), expected);
    }
    CTempoDelay d;
    d.setSampleRate(48000.0f);
    EXPECT_EQ(d.bufferSize(), 1152000);
}

TEST(CTempoDelay, ImpulseEchoesWithFeedback) {
    // The engine's defaults: 1 sixteenth left, 11 right, mix 0.5, feedback 0.32.
    CTempoDelay d;
    d.setSampleRate(kRate);
    d.setTempo(120.0f);
    d.setSixteenthsLeft(1.0f);
    d.setSixteenthsRight(11.0f);
    d.setMix(0.5f);
    d.setFeedback(0.32f);
    const int n = 130000;
    std::vector<float> l = impulse(n), r = impulse(n);
    d.process(l.data(), r.data(), n);
    auto expectEchoes = [](const std::vector<float>& y, int delay) {
        for (std::size_t i = 0; i < y.size(); ++i) {
            float expected = 0.0f;
            if (i == 0) {
                expected = 0.5f;
            } else if (i % static_cast<std::size_t>(delay) == 0) {
                expected = 0.5f * std::pow(0.32f, static_cast<float>(i / static_cast<std::size_t>(delay) - 1));
            }
            ASSERT_NEAR(y[i], expected, 1e-6f) << "frame " << i;
        }
    };
    expectEchoes(l, 5513);
    expectEchoes(r, 60638);
}

TEST(CTempoDelay, WithoutRateLeavesAudioUntouched) {
    CTempoDelay d;
    d.setSampleRate(0.0f);
    std::vector<float> l = sine(100.0f, 1.0f, 100), r = l;
    const std::vector<float> before = l;
    d.process(l.data(), r.data(), 100);
    EXPECT_EQ(l, before);
    EXPECT_EQ(r, before);
}

TEST(CTempoDelay, TempoChangeClearsTheEcho) {
    auto echoAfter = [](float newTempo) {
        CTempoDelay d;
        d.setSampleRate(kRate);
        d.setSixteenthsLeft(1.0f);
        d.setSixteenthsRight(1.0f);
        d.setMix(1.0f);
        d.setFeedback(0.0f);
        std::vector<float> l(1000, 1.0f), r(1000, 1.0f);
        d.process(l.data(), r.data(), 1000);
        d.setTempo(newTempo);
        std::vector<float> sl(20000, 0.0f), sr(20000, 0.0f);
        d.process(sl.data(), sr.data(), 20000);
        float energy = 0.0f;
        for (std::size_t i = 0; i < sl.size(); ++i) energy += sl[i] * sl[i] + sr[i] * sr[i];
        return energy;
    };
    EXPECT_GT(echoAfter(120.0f), 100.0f);  // same tempo: the echo stays
    EXPECT_EQ(echoAfter(130.0f), 0.0f);
    EXPECT_EQ(echoAfter(0.0f), echoAfter(120.0f));  // 0 counts as 120: no change
}

TEST(CTempoDelay, ShortenedLengthWrapsAtTheNextStep) {
    // A longer line filled, then the tempo raised without a reset would leave an index beyond the
    // new length; every length change resets, so the line restarts cleanly and stays in bounds.
    CTempoDelay d;
    d.setSampleRate(kRate);
    d.setTempo(10.0f);
    d.setSixteenthsLeft(80.0f);
    d.setSixteenthsRight(80.0f);
    d.setMix(0.5f);
    d.setFeedback(0.9f);
    std::vector<float> l = sine(100.0f, 1.0f, 50000), r = l;
    d.process(l.data(), r.data(), 50000);
    d.setSixteenthsLeft(1.0f);
    std::vector<float> l2(12000, 0.0f), r2(12000, 0.0f);
    d.process(l2.data(), r2.data(), 12000);
    for (float s : l2) ASSERT_EQ(s, 0.0f);
}

TEST(CTempoDelay, BlockSplitDoesNotChangeTheResult) {
    const int total = 30000;
    const std::vector<float> input = sine(330.0f, 0.7f, total);
    auto render = [&](const std::vector<int>& sizes, std::vector<float>& l, std::vector<float>& r) {
        CTempoDelay d;
        d.setSampleRate(kRate);
        d.setTempo(133.0f);
        d.setSixteenthsLeft(1.0f);
        d.setSixteenthsRight(3.0f);
        d.setMix(0.4f);
        d.setFeedback(0.6f);
        l = input;
        r = input;
        inBlocks(total, sizes, [&](int pos, int n) { d.process(l.data() + pos, r.data() + pos, n); });
    };
    std::vector<float> wholeL, wholeR;
    render({total}, wholeL, wholeR);
    for (const auto& sizes : kSplits) {
        std::vector<float> l, r;
        render(sizes, l, r);
        EXPECT_EQ(l, wholeL);
        EXPECT_EQ(r, wholeR);
    }
}

// ---- CDrive

float driveOne(CDrive& d, float x) {
    d.process(&x, 1);
    return x;
}

TEST(CDrive, StagesAtTheirKnees) {
    struct Case {
        const char* name;
        float distortion, tube, compress, input, output;
    };
    const Case cases[] = {
        {"ClipFullScale", 1.0f, 0, 0, 1.0f, 1.0f / 11.0f},
        {"ClipBelowKnee", 1.0f, 0, 0, 0.05f, 0.05f},
        {"ClipNegative", 1.0f, 0, 0, -1.0f, -1.0f / 11.0f},
        {"TubeKneeStart", 0, 1.0f, 0, 0.6f / 5.0f, 0.6f / 5.0f},
        {"TubeTopOfKnee", 0, 1.0f, 0, 1.0f, 1.0f / 5.0f},
        {"TubeNegative", 0, 0.5f, 0, -1.0f, -1.0f / 3.0f},
        // Past the knee's end the stage holds its top instead of folding back.
        {"TubeLoudHeldAtTop", 0, 1.0f, 0, 3.0f, 1.0f / 5.0f},
        {"TubeLoudNegative", 0, 0.5f, 0, -40.0f, -1.0f / 3.0f},
        {"LimiterGainOf100", 0, 0, 0.99f, 0.001f, 0.1f},
        {"LimiterTopOfKnee", 0, 0, 0.99f, 1.0f, 1.0f},
        {"LimiterNegative", 0, 0, 0.5f, -1.0f, -1.0f},
        {"CompressHeldAt099", 0, 0, 5.0f, 0.001f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDrive d;
        d.setSampleRate(kRate);
        d.setDistortion(c.distortion);
        d.setTube(c.tube);
        d.setCompress(c.compress);
        EXPECT_NEAR(driveOne(d, c.input), c.output, 2e-6f);
    }
}

TEST(CDrive, SymmetricAndBounded) {
    // Clip, tube and limiter are odd functions and keep full scale within full scale.
    for (float amount : {0.1f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        for (float x = 0.0f; x <= 1.0f; x += 0.01f) {
            CDrive pos, neg;
            for (CDrive* d : {&pos, &neg}) {
                d->setSampleRate(kRate);
                d->setDistortion(amount);
                d->setTube(amount);
                d->setCompress(amount * 0.99f);
            }
            const float a = driveOne(pos, x);
            const float b = driveOne(neg, -x);
            ASSERT_EQ(a, -b);
            ASSERT_LE(std::fabs(a), 1.0f + 1e-6f);
        }
    }
}

TEST(CDrive, LimiterRecoversOverAQuarterSecond) {
    CDrive d;
    d.setSampleRate(kRate);
    d.setCompress(0.5f);  // input gain 2: a full-scale peak sits at the knee's top, target gain 1/2
    EXPECT_NEAR(driveOne(d, 1.0f), 1.0f, 1e-6f);
    std::vector<float> quiet(11025, 0.01f);
    d.process(quiet.data(), static_cast<int>(quiet.size()));
    const float step = 0.5f / (0.25f * kRate);
    for (int k : {0, 100, 5512, 11000}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(quiet[static_cast<std::size_t>(k)], 0.02f * (0.5f + (k + 1) * step), 2e-6f);
    }
    EXPECT_GE(d.limiterGain(), 1.0f - 1e-4f);
}

TEST(CDrive, LimiterNeverInvertsLoudInput) {
    // Far beyond full scale the knee's parabola would turn the gain negative.
    for (float x : {2.0f, 5.0f, 50.0f}) {
        SCOPED_TRACE(x);
        CDrive d;
        d.setSampleRate(kRate);
        d.setCompress(0.3f);
        const float y = driveOne(d, x);
        EXPECT_GT(y, 0.0f);
        EXPECT_LE(y, 1.0f + 1e-6f);
        EXPECT_GT(d.limiterGain(), 0.0f);
    }
}

TEST(CDrive, BassStageBoostsLowsAndCutsRumble) {
    auto gainAt = [](float frequency) {
        CDrive d;
        d.setSampleRate(kRate);
        d.setBassMix(1.0f);
        std::vector<float> x = sine(frequency, 0.1f, 88200);
        d.process(x.data(), static_cast<int>(x.size()));
        float peak = 0.0f;
        for (std::size_t i = x.size() / 2; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
        return peak / 0.1f;
    };
    EXPECT_GT(gainAt(90.0f), 2.5f);
    EXPECT_NEAR(gainAt(2000.0f), 1.0f, 0.02f);
    EXPECT_LT(gainAt(15.0f), 0.5f);
}

TEST(CDrive, IdleOrRatelessStages) {
    CDrive idle;
    idle.setSampleRate(kRate);
    std::vector<float> x = sine(500.0f, 3.0f, 256);
    const std::vector<float> before = x;
    idle.process(x.data(), 256);
    EXPECT_EQ(x, before);

    // Before a rate the bass sections are silent: only the dry share passes.
    CDrive rateless;
    rateless.setBassMix(0.25f);
    rateless.process(x.data(), 256);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_FLOAT_EQ(x[i], 0.75f * before[i]);
}

TEST(CDrive, BlockSplitDoesNotChangeTheResult) {
    const int total = 20000;
    std::vector<float> input = sine(110.0f, 1.5f, total);
    auto render = [&](const std::vector<int>& sizes) {
        CDrive d;
        d.setSampleRate(kRate);
        d.setDistortion(0.3f);
        d.setTube(0.4f);
        d.setCompress(0.6f);
        d.setBassMix(0.5f);
        std::vector<float> x = input;
        inBlocks(total, sizes, [&](int pos, int n) { d.process(x.data() + pos, n); });
        return x;
    };
    const std::vector<float> whole = render({total});
    for (const auto& sizes : kSplits) EXPECT_EQ(render(sizes), whole);
}

}  // namespace
