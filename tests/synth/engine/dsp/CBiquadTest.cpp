#include "synth/engine/dsp/CBiquad.h"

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

enum class Design { LowPass, HighPass, BandPass, Peaking };

struct BiquadCase {
    const char* name;
    Design design;
    double rate, frequency, width;
    bool useQ;
    double gainDb;
    double b0, b1, b2, a1, a2;  // cookbook values computed in double
};

// The engine's tone filter, the drive's fixed filters, the envelope filter's sections.
const BiquadCase kBiquadCases[] = {
    {"ToneLowPass", Design::LowPass, 44100, 2000, 2, false, 0, 0.0166058942, 0.0332117885, 0.0166058942,
     -1.58079158, 0.647215161},
    {"ToneHighPass", Design::HighPass, 44100, 900, 2, false, 0, 0.908487384, -1.81697477, 0.908487384,
     -1.80948535, 0.82446418},
    {"DriveLowCut", Design::HighPass, 44100, 40, 0.5, false, 0, 0.999000355, -1.99800071, 0.999000355,
     -1.99798449, 0.998016933},
    {"DriveBassBoost", Design::Peaking, 44100, 90, 1, false, 10, 1.00549851, -1.99475015, 0.989415642,
     -1.99475015, 0.994914151},
    {"BandPass", Design::BandPass, 48000, 1000, 1, false, 0, 0.0442377415, 0.0, -0.0442377415, -1.89517116,
     0.911524517},
    {"LowPassQForm", Design::LowPass, 44100, 1000, 0.7071067811865476, true, 0, 0.00460399848, 0.00920799695,
     0.00460399848, -1.79909641, 0.817512403},
};

void designBiquad(CBiquad& f, const BiquadCase& c) {
    switch (c.design) {
        case Design::LowPass:
            f.setLowPass(c.rate, c.frequency, c.useQ, c.width);
            break;
        case Design::HighPass:
            f.setHighPass(c.rate, c.frequency, c.useQ, c.width);
            break;
        case Design::BandPass:
            f.setBandPass(c.rate, c.frequency, c.width);
            break;
        case Design::Peaking:
            f.setPeaking(c.rate, c.frequency, c.width, c.gainDb);
            break;
    }
}

TEST(CBiquad, CoefficientsFollowTheCookbook) {
    for (const BiquadCase& c : kBiquadCases) {
        SCOPED_TRACE(c.name);
        CBiquad f;
        designBiquad(f, c);
        EXPECT_NEAR(f.b0(), c.b0, 1e-6 * std::fabs(c.b0) + 1e-9);
        EXPECT_NEAR(f.b1(), c.b1, 1e-6 * std::fabs(c.b1) + 1e-9);
        EXPECT_NEAR(f.b2(), c.b2, 1e-6 * std::fabs(c.b2) + 1e-9);
        EXPECT_NEAR(f.a1(), c.a1, 1e-6 * std::fabs(c.a1) + 1e-9);
        EXPECT_NEAR(f.a2(), c.a2, 1e-6 * std::fabs(c.a2) + 1e-9);
    }
}

TEST(CBiquad, UndesignedOrRatelessSectionIsSilent) {
    CBiquad undesigned;
    CBiquad rateless;
    rateless.setLowPass(0.0, 2000.0, false,
                        2.0);  // the engine designs its tone filter before a rate is known
    for (float x : sine(440.0f, 1.0f, 256)) {
        EXPECT_EQ(undesigned.process(x), 0.0f);
        EXPECT_EQ(rateless.process(x), 0.0f);
    }
}

struct ResponseCase {
    const char* name;
    Design design;
    double frequency, width, gainDb;
    float probe;
    float expectDb, toleranceDb;
};

const ResponseCase kResponseCases[] = {
    {"LowPassPassband", Design::LowPass, 2000, 2, 0, 100, 0.0f, 0.2f},
    {"LowPassStopband", Design::LowPass, 2000, 2, 0, 16000, -47.23f, 0.2f},
    {"HighPassPassband", Design::HighPass, 900, 2, 0, 10000, 0.0f, 0.2f},
    {"HighPassStopband", Design::HighPass, 900, 2, 0, 60, -47.07f, 0.2f},
    {"BandPassPeakIsZeroDb", Design::BandPass, 1000, 1, 0, 1000, 0.0f, 0.1f},
    {"PeakingAtCentre", Design::Peaking, 1000, 1, 10, 1000, 10.0f, 0.1f},
    {"PeakingFarAway", Design::Peaking, 1000, 1, 10, 15000, 0.0f, 0.3f},
};

TEST(CBiquad, FrequencyResponse) {
    for (const ResponseCase& c : kResponseCases) {
        SCOPED_TRACE(c.name);
        CBiquad f;
        designBiquad(
            f, BiquadCase{c.name, c.design, kRate, c.frequency, c.width, false, c.gainDb, 0, 0, 0, 0, 0});
        const float db = decibels(sineGain(c.probe, [&](float x) { return f.process(x); }));
        EXPECT_NEAR(db, c.expectDb, c.toleranceDb);
    }
}

TEST(CBiquad, DesignsAtOrAboveNyquistStayStable) {
    // At 32 kHz the envelope filter asks for 16 kHz, which is the Nyquist frequency.
    for (double f : {16000.0, 20000.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(f);
        CBiquad low, band;
        low.setLowPass(32000.0, f, false, 2.0);
        band.setBandPass(32000.0, f, 7.0);
        for (float x : sine(1000.0f, 1.0f, 4096, 32000.0f)) {
            const float a = low.process(x);
            const float b = band.process(x);
            ASSERT_TRUE(std::isfinite(a) && std::fabs(a) < 10.0f);
            ASSERT_TRUE(std::isfinite(b) && std::fabs(b) < 10.0f);
        }
    }
}

TEST(CBiquad, FlushStateDropsOnlyVanishingFeedback) {
    CBiquad f;
    f.setLowPass(kRate, 1000.0, false, 1.0);
    f.process(1.0f);
    for (int i = 0; i < 20000; ++i)
        f.process(0.0f);  // decays far below 1e-15 but stays nonzero
    f.flushState();
    // With the feedback state gone and no input history, the section outputs exactly 0.
    EXPECT_EQ(f.process(0.0f), 0.0f);

    CBiquad g;
    g.setLowPass(kRate, 1000.0, false, 1.0);
    g.process(1.0f);
    g.process(0.0f);
    g.process(0.0f);
    g.flushState();
    EXPECT_NE(g.process(0.0f), 0.0f);
}

}  // namespace
