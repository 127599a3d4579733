#include "synth/engine/dsp/CEnvelopeFilter.h"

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

TEST(CEnvelopeFilter, CutoffMapping) {
    struct Case {
        const char* name;
        float cutoff, envAmount, level, hz;
    };
    const Case cases[] = {
        {"One", 1.0f, 0.0f, 0.0f, 16000.0f},
        {"AboveOne", 3.0f, 0.0f, 0.0f, 16000.0f},
        {"Zero", 0.0f, 0.0f, 0.0f, 80.0f},
        {"Half", 0.5f, 0.0f, 0.0f, 1278.0994f},
        {"EnvelopeClosed", 1.0f, 1.0f, 0.0f, 80.0f},
        {"EnvelopeHalfOpen", 1.0f, 1.0f, 0.5f, 1278.0994f},
        {"EnvelopeMixed", 0.5f, 0.5f, 0.0f, 80.0f + 15920.0f * 0.25f * 0.12493874f},  // c' = 0.25
        {"NearOne", 0.9999999f, 0.0f, 0.0f, 16000.0f},                                // k > 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelopeFilter f;
        f.setCutoff(c.cutoff);
        f.setEnvAmount(c.envAmount);
        EXPECT_NEAR(f.cutoffFrequency(c.level), c.hz, 0.01f);
    }
}

TEST(CEnvelopeFilter, ModeSteps) {
    struct Case {
        float x;
        int mode;
    };
    const Case cases[] = {{0.5f, 2}, {0.2f, 1}, {0.1f, 0},  {0.0f, 0},
                          {1.0f, 2}, {7.0f, 2}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CEnvelopeFilter f;
        f.setMode(c.x);
        EXPECT_EQ(f.mode(), c.mode);
    }
}

TEST(CEnvelopeFilter, WithoutRateLeavesBufferUntouched) {
    CEnvelopeFilter f;
    std::vector<float> x = sine(300.0f, 0.8f, 500);
    const std::vector<float> before = x;
    f.process(x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, before);
}

TEST(CEnvelopeFilter, ModeResponses) {
    struct Case {
        const char* name;
        float mode, cutoff, probe, expectDb, toleranceDb;
    };
    // Cutoff 0.5 maps to 1278 Hz; resonance 0 (Q = 1).
    const Case cases[] = {
        {"LowPassPassband", 1.0f, 0.5f, 100.0f, 0.0f, 0.1f},
        {"LowPassAtCutoff", 1.0f, 0.5f, 1278.1f, -3.0f, 0.15f},
        {"LowPassStopband", 1.0f, 0.5f, 5112.4f, -49.65f, 0.3f},
        {"HighPassPassband", 0.0f, 0.5f, 12000.0f, 0.0f, 0.3f},
        {"HighPassStopband", 0.0f, 0.5f, 100.0f, -44.28f, 0.2f},
        {"BandPassPeak", 0.34f, 0.5f, 1278.1f, 4.0f, 0.1f},  // 0 dB band-pass, then +4 Q dB peak, /Q
        {"BandPassSkirt", 0.34f, 0.5f, 40.0f, -33.07f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelopeFilter f;
        f.setSampleRate(kRate);
        f.setMode(c.mode);
        f.setCutoff(c.cutoff);
        std::vector<float> x = sine(c.probe, 0.25f, 16384);
        f.process(x.data(), static_cast<int>(x.size()));
        EXPECT_NEAR(decibels(settledPeak(x) / 0.25f), c.expectDb, c.toleranceDb);
    }
}

TEST(CEnvelopeFilter, FollowerRisesAndFallsAtItsRates) {
    CEnvelopeFilter f;
    f.setSampleRate(kRate);
    std::vector<float> loud(4410, 2.0f);  // v = 1
    f.process(loud.data(), static_cast<int>(loud.size()));
    // Net rise per sample: 1/0.505 s minus the constant fall of 1/1.6 s.
    EXPECT_NEAR(f.level(), 0.1f / 0.505f - 0.1f / 1.6f, 1e-4f);
    std::vector<float> quiet(2205, 0.0f);
    const float top = f.level();
    f.process(quiet.data(), static_cast<int>(quiet.size()));
    EXPECT_NEAR(top - f.level(), 0.05f / 1.6f, 1e-5f);
    // A negative input drives the follower as its magnitude does.
    CEnvelopeFilter g;
    g.setSampleRate(kRate);
    std::vector<float> negative(4410, -2.0f);
    g.process(negative.data(), static_cast<int>(negative.size()));
    EXPECT_NEAR(g.level(), top, 1e-6f);
}

TEST(CEnvelopeFilter, EnvelopeOpensTheCutoff) {
    // With cutoff 1 and envelope 1 the cutoff follows the level: quiet notes stay dark.
    auto gainAt = [](float amplitude) {
        CEnvelopeFilter f;
        f.setSampleRate(kRate);
        f.setCutoff(1.0f);
        f.setEnvAmount(1.0f);
        std::vector<float> x = sine(3000.0f, amplitude, 44100);
        f.process(x.data(), static_cast<int>(x.size()));
        return settledPeak(x) / amplitude;
    };
    const float quiet = gainAt(0.01f);
    const float loud = gainAt(1.0f);
    EXPECT_LT(quiet, 0.001f);
    EXPECT_GT(loud, 30.0f * quiet);
}

TEST(CEnvelopeFilter, SaturationKnee) {
    // Mode 2 at 16 kHz passes DC unchanged, so a constant input x gives r = 0.5 x after settling.
    struct Case {
        const char* name;
        float input, resonance;
        bool saturate;
        float output;
    };
    const Case cases[] = {
        {"KneeStart", 1.4f, 0.0f, true, 1.4f},                 // r = 0.7 stays 0.7
        {"InsideKnee", 1.6f, 0.0f, true, 2.0f * 0.8666667f},   // r = 0.8
        {"TopOfKnee", 2.0f, 0.0f, true, 2.0f},                 // r = Q = 1 maps to 1
        {"TopOfKneeResonant", 6.0f, 1.0f / 3.0f, true, 2.0f},  // Q = 3
        {"NegativeMirrors", -1.6f, 0.0f, true, -2.0f * 0.8666667f},
        {"PastKneeHeldAtTop", 8.0f, 0.0f, true, 2.0f},  // r = 4 would fold back to -5.3
        {"PastKneeNegative", -8.0f, 0.0f, true, -2.0f},
        {"PlainDividesByQ", 1.0f, 1.0f / 3.0f, false, 1.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnvelopeFilter f;
        f.setSampleRate(kRate);
        f.setResonance(c.resonance);
        f.setSaturate(c.saturate ? 1.0f : 0.0f);
        // Resonant cases ring at 16 kHz before settling: give them time.
        std::vector<float> x(8000, c.input);
        f.process(x.data(), static_cast<int>(x.size()));
        EXPECT_NEAR(x.back(), c.output, 2e-4f);
    }
}

TEST(CEnvelopeFilter, MixZeroGivesTheDryInput) {
    CEnvelopeFilter f;
    f.setSampleRate(kRate);
    f.setCutoff(0.2f);
    f.setMix(0.0f);
    std::vector<float> x = sine(5000.0f, 0.5f, 1000);
    const std::vector<float> dry = x;
    f.process(x.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ(x[i], dry[i]);
}

TEST(CEnvelopeFilter, LowRateStaysStable) {
    // 16 kHz at a 32 kHz host rate is Nyquist; the design is held below it.
    for (float mode : {0.0f, 0.34f, 1.0f}) {
        SCOPED_TRACE(mode);
        CEnvelopeFilter f;
        f.setSampleRate(32000.0f);
        f.setMode(mode);
        f.setResonance(1.0f);
        f.setEnvAmount(1.0f);
        std::vector<float> x = sine(2000.0f, 1.0f, 32000, 32000.0f);
        f.process(x.data(), static_cast<int>(x.size()));
        for (float s : x)
            ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 100.0f);
    }
}

TEST(CEnvelopeFilter, EnvelopeRedesignsEvery33rdSample) {
    // A rising follower moves the cutoff on every sample; the design follows only on samples
    // 33, 66, 99, ... (and never without an envelope amount).
    for (float envAmount : {1.0f, 0.0f}) {
        SCOPED_TRACE(envAmount);
        for (float mode : {0.0f, 0.34f, 1.0f}) {
            SCOPED_TRACE(mode);
            CEnvelopeFilter f;
            f.setSampleRate(kRate);
            f.setMode(mode);
            f.setCutoff(1.0f);
            f.setEnvAmount(envAmount);
            auto coefficient = [&] { return mode == 1.0f ? f.cascade().section(0).a1 : f.section1().a1(); };
            std::vector<int> changedAt;
            float last = coefficient();
            for (int i = 1; i <= 140; ++i) {
                float x = 2.0f;
                f.process(&x, 1);
                if (coefficient() != last) changedAt.push_back(i);
                last = coefficient();
            }
            EXPECT_EQ(changedAt,
                      envAmount != 0.0f ? std::vector<int>({33, 66, 99, 132}) : std::vector<int>());
        }
    }
}

TEST(CEnvelopeFilter, ResetStartsEveryModeFromSilence) {
    // Also section 2 (the band-pass mode's peak), so a reused note player carries no old tail.
    for (float mode : {0.0f, 0.34f, 1.0f}) {
        SCOPED_TRACE(mode);
        CEnvelopeFilter f;
        f.setSampleRate(kRate);
        f.setMode(mode);
        f.setCutoff(0.5f);
        f.setResonance(0.5f);
        std::vector<float> loud = sine(1278.0f, 0.9f, 777);
        f.process(loud.data(), static_cast<int>(loud.size()));
        f.reset();
        EXPECT_EQ(f.level(), 0.0f);
        std::vector<float> silence(256, 0.0f);
        f.process(silence.data(), static_cast<int>(silence.size()));
        EXPECT_EQ(silence, std::vector<float>(256, 0.0f));
    }
}

TEST(CEnvelopeFilter, BlockSplitDoesNotChangeTheResult) {
    auto makeFilter = [](float mode) {
        CEnvelopeFilter f;
        f.setSampleRate(kRate);
        f.setMode(mode);
        f.setCutoff(0.7f);
        f.setResonance(0.4f);
        f.setEnvAmount(0.8f);
        f.setSaturate(1.0f);
        return f;
    };
    std::vector<float> input = sine(700.0f, 0.9f, 5000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] *= static_cast<float>(i % 1000) / 1000.0f;
    for (float mode : {0.0f, 0.34f, 1.0f}) {
        SCOPED_TRACE(mode);
        CEnvelopeFilter whole = makeFilter(mode);
        std::vector<float> a = input;
        whole.process(a.data(), static_cast<int>(a.size()));
        CEnvelopeFilter split = makeFilter(mode);
        std::vector<float> b = input;
        const int blocks[] = {1, 31, 33, 64, 7, 256, 100};
        int pos = 0, k = 0;
        while (pos < static_cast<int>(b.size())) {
            const int n = std::min(blocks[k++ % 7], static_cast<int>(b.size()) - pos);
            split.process(b.data() + pos, n);
            pos += n;
        }
        EXPECT_EQ(a, b);
    }
}

}  // namespace
