#include "synth/engine/dsp/CTempoDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "tests/synth/engine/dsp/DspSignals.h"

namespace {

using namespace dspsignals;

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
                expected =
                    0.5f * std::pow(0.32f, static_cast<float>(i / static_cast<std::size_t>(delay) - 1));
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
        for (std::size_t i = 0; i < sl.size(); ++i)
            energy += sl[i] * sl[i] + sr[i] * sr[i];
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
    for (float s : l2)
        ASSERT_EQ(s, 0.0f);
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
    expectSameInEverySplit(total, render);
}

}  // namespace
