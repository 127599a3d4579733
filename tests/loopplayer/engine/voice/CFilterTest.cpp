#include "loopplayer/engine/voice/CFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Gain of a steady sine through the filter, in dB, after the filter has settled.
double gainDb(CFilter f, double hz, double rate = 44100.0) {
    uint32_t seed = CFilter::kNoiseSeedStart;
    f.retrigger();
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 20000; ++i) {
        float s = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * hz * i / rate));
        const float x = s;
        f.processMono(&s, seed);
        if (i >= 10000) {
            in += x * x;
            out += s * s;
        }
    }
    return 10.0 * std::log10(out / in);
}

CFilter design(long type, long mode, float cutoff, float resonance) {
    CFilter f;
    f.setSampleRate(44100.0f);
    f.setNumChannels(1);
    f.setType(type);
    f.setMode(mode);
    f.setCutOff(cutoff);
    f.setResonance(resonance);
    return f;
}

}  // namespace

TEST(CFilter, CoefficientsFollowTheCutoff) {
    struct Case {
        float hz, rate, cutoff, f, k, p, resonanceScale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{11025, 44100, 11025, 0.4535f, 0.30354f, 0.65177f, 1.14048f},
                          {-5, 44100, 0, 0, -1, 0, 3.24258f},
                          {30000, 44100, 22050, 0.907f, 0.94899f, 0.97449f, 0.22638f},
                          {nan, 44100, 0, 0, -1, 0, 3.24258f},
                          {11025, 88200, 11025, 0.22675f, -0.26603f, 0.36698f, 1.14048f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        CFilter f;
        f.setSampleRate(c.rate);
        f.setCutOff(c.hz);
        EXPECT_EQ(f.cutoff(), c.cutoff);
        EXPECT_NEAR(f.f(), c.f, 1e-5);
        EXPECT_NEAR(f.k(), c.k, 1e-4);
        EXPECT_NEAR(f.p(), c.p, 1e-4);
        EXPECT_NEAR(f.resonanceScale(), c.resonanceScale, 1e-4);
    }
}

TEST(CFilter, SettingsAreHeldInRange) {
    CFilter f;
    EXPECT_EQ(f.type(), 0);
    EXPECT_EQ(f.mode(), 1);
    EXPECT_EQ(f.cutoff(), 22050.0f);
    f.setResonance(2.0f);
    EXPECT_EQ(f.resonance(), 1.0f);
    f.setAnalogness(-1.0f);
    EXPECT_EQ(f.analogness(), 0.0f);
    EXPECT_EQ(f.noiseAmount(), 0.0f);
    f.setType(7);
    EXPECT_EQ(f.type(), 3);
    f.setMode(-2);
    EXPECT_EQ(f.mode(), 0);
    f.setSampleRate(0.0f);  // no rate: the stages hold still instead of turning NaN
    EXPECT_EQ(f.f(), 0.0f);
}

TEST(CFilter, DrawsOneNoiseValuePerChannelAndSample) {
    CFilter f;
    f.setSampleRate(44100.0f);
    uint32_t seed = CFilter::kNoiseSeedStart;
    float l = 0.1f, r = 0.2f;
    f.processMono(&l, seed);
    EXPECT_EQ(seed, 4009202705u);
    f.processStereo(&l, &r, seed);
    EXPECT_EQ(seed, 4225104667u);
}

TEST(CFilter, ClosedFilterHoldsItsState) {
    CFilter f = design(0, 1, 2000.0f, 0.0f);
    uint32_t seed = CFilter::kNoiseSeedStart;
    float s = 1.0f;
    for (int i = 0; i < 50; ++i) {
        s = i == 0 ? 1.0f : 0.0f;
        f.processMono(&s, seed);
    }
    f.setCutOff(-5.0f);
    float held = 0.0f;
    f.processMono(&held, seed);
    for (int i = 0; i < 10; ++i) {
        float z = 0.0f;
        f.processMono(&z, seed);
        EXPECT_EQ(z, held);
    }
}

// The first output of an impulse picks the stage mix of each type and slope: x = 1 and the stages
// hold p, p^2, p^3, p^4.
TEST(CFilter, TypeAndSlopePickTheirTap) {
    const CFilter probe = design(0, 0, 5000.0f, 0.0f);
    const float p = probe.p();
    const float expected[8] = {p * p,
                               p * p * p * p,
                               1 - p * p,
                               1 - p * p * p * p,
                               2 * p * p * p * p - 2 * p * p,
                               p * p * p + 1 - p * p - p,
                               1 + p * p * p,
                               1 + p};
    for (int tap = 0; tap < 8; ++tap) {
        SCOPED_TRACE(tap);
        CFilter f = design(tap / 2, tap % 2, 5000.0f, 0.0f);
        uint32_t seed = CFilter::kNoiseSeedStart;
        float s = 1.0f;
        f.processMono(&s, seed);
        EXPECT_NEAR(s, expected[tap], 1e-6);
    }
}

// Passband near 0 dB, the stop band falling twice as fast at 24 dB as at 12 dB, for a high and a
// low cutoff; resonance lifts the cutoff and thins the bass, as a ladder does.
TEST(CFilter, RespondsAsItsTypeAndSlope) {
    struct Case {
        const char* name;
        long type, mode;
        float cutoff, resonance;
        double hz, lowDb, highDb;
    };
    const Case cases[] = {
        {"LowPass24Passband", 0, 1, 2000, 0, 40, -0.5, 0.5},
        {"LowPass24ThreeOctavesUp", 0, 1, 2000, 0, 16000, -200, -80},
        {"LowPass12ThreeOctavesUp", 0, 0, 2000, 0, 16000, -50, -40},
        {"LowPass24LowCutoff", 0, 1, 200, 0, 1600, -200, -70},
        {"LowPass24LowCutoffPassband", 0, 1, 200, 0, 20, -0.5, 0.5},
        {"HighPass12Stopband", 1, 0, 2000, 0, 40, -200, -25},
        {"HighPass12Passband", 1, 0, 2000, 0, 16000, -0.5, 0.5},
        {"Band12AtCutoffRegion", 2, 0, 2000, 0, 1000, 0, 3},
        {"Band12FarAbove", 2, 0, 2000, 0, 16000, -200, -35},
        {"ResonantPeak", 0, 1, 2000, 1.0f, 2000, 8, 30},
        {"ResonantBass", 0, 1, 2000, 1.0f, 40, -200, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double g = gainDb(design(c.type, c.mode, c.cutoff, c.resonance), c.hz);
        EXPECT_GE(g, c.lowDb);
        EXPECT_LE(g, c.highDb);
    }
}
