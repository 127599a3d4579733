#include "synth/engine/dsp/CChorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "tests/synth/engine/dsp/DspSignals.h"

namespace {

using namespace dspsignals;

TEST(CChorus, WithoutALinePassesTheDrySignalToBothSides) {
    // No rate yet, or one too low for a line of one frame: the right side is
    // still written, never left as the host's buffer held it.
    for (float rate : {0.0f, 10.0f}) {
        SCOPED_TRACE(rate);
        CChorus c;
        c.setSampleRate(rate);
        std::vector<float> left = sine(440.0f, 0.5f, 300);
        std::vector<float> right(300, 7.0f);
        const std::vector<float> before = left;
        c.process(left.data(), right.data(), 300);
        EXPECT_EQ(left, before);
        EXPECT_EQ(right, before);
    }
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
    const int length = c.length();  // int(0.006 x 44100 + 0.5) = 265
    const int lead = 176;           // int(0.004 x 44100 + 0.5)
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
    expectSameInEverySplit(total, render);
}

TEST(CChorus, EveryKernelGivesTheReferenceSamples) {
    struct Case {
        const char* name;
        float rate, base, depth, lfo;
        std::vector<int> sizes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"SingleFrames", 44100.0f, 0.015f, 0.0045f, 0.6f, {1}},
        {"OddBlocks", 44100.0f, 0.01f, 0.005f, 3.0f, {7, 333, 1, 517}},
        {"BlocksBeyondARun", 48000.0f, 0.03f, 0.005f, 2.0f, {4096}},
        {"NoBaseDelay", 44100.0f, 0.0f, 0.005f, 3.0f, {64, 300}},  // taps read this block's input
        {"LineShorterThanABlock", 44100.0f, 0.0001f, 0.0001f, 1.0f, {100, 3}},
        {"ZeroDepth", 44100.0f, 0.002f, 0.0f, 1.0f, {256}},
        {"DepthBeyondTheLine", 44100.0f, 0.001f, 0.5f, 2.0f, {50}},
        {"NegativeRate", 44100.0f, 0.001f, 0.004f, -3.0f, {33}},
        {"RateAboveTheSampleRate", 8000.0f, 0.001f, 0.004f, 1e6f, {128}},
        {"NotANumber", 44100.0f, nan, nan, nan, {64}},
        {"HighestRate", 768000.0f, 0.03f, 0.005f, 5.0f, {1000, 3}},
    };
    constexpr int kSegment = 4000;
    auto render = [](const Case& c, CChorus::Kernel kernel, std::vector<float>& l, std::vector<float>& r) {
        CChorus chorus;
        chorus.setSampleRate(c.rate);
        chorus.setBaseDelay(c.base);
        chorus.setDepth(c.depth);
        chorus.setRate(c.lfo);
        chorus.setMix(0.5f);
        // Between segments the settings change as the engine changes them, and the engine's reset
        // after a sample that is no number restarts the line.
        const std::vector<std::function<void()>> changes = {
            [] {},
            [&] {
                chorus.setRate(0.5f * c.lfo);
                chorus.setMix(0.8f);
            },
            [&] { chorus.reset(); },
            [&] { chorus.setDepth(0.5f * c.depth); },
        };
        const int total = static_cast<int>(changes.size()) * kSegment;
        l = sine(310.0f, 0.8f, total, c.rate);
        r.assign(static_cast<std::size_t>(total), 0.0f);
        l[static_cast<std::size_t>(2 * kSegment - 100)] = std::numeric_limits<float>::infinity();
        inSegments(changes, kSegment, c.sizes,
                   [&](int at, int n) { chorus.process(l.data() + at, r.data() + at, n, kernel); });
    };
    using K = CChorus::Kernel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryKernelAsReference(K::Reference, {K::Avx2, K::Avx512},
                                     [&](K kernel, auto& l, auto& r) { render(c, kernel, l, r); });
    }
}

}  // namespace
