#include "synth/engine/dsp/CCascadeFilter.h"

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

TEST(CCascadeFilter, LowPass4CoefficientsFromTheBilinearTransform) {
    struct Case {
        const char* name;
        double rate, frequency, q, gain;
        double section[2][4];
    };
    const Case cases[] = {
        {"Butterworth1k",
         44100,
         1000,
         1,
         2.1520951105906978e-05,
         {{-1.877702680112359, 0.8969233071564855, 2.0, 1.0},
          {-1.7501415121166797, 0.768056391631484, 2.0, 1.0}}},
        {"Resonant5k",
         48000,
         5000,
         4,
         0.008844572182854556,
         {{-1.4993815894031066, 0.889929131517481, 2.0, 1.0},
          {-1.391109028852839, 0.7534545557496126, 2.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCascadeFilter f;
        f.designLowPass4(c.rate, c.frequency, c.q);
        ASSERT_EQ(f.sectionCount(), 2);
        EXPECT_NEAR(f.gain(), c.gain, 1e-6 * c.gain);
        for (int s = 0; s < 2; ++s) {
            EXPECT_NEAR(f.section(s).a1, c.section[s][0], 1e-6);
            EXPECT_NEAR(f.section(s).a2, c.section[s][1], 1e-6);
            EXPECT_NEAR(f.section(s).b1, c.section[s][2], 1e-6);
            EXPECT_NEAR(f.section(s).b2, c.section[s][3], 1e-6);
        }
    }
}

TEST(CCascadeFilter, ButterworthResponse) {
    CCascadeFilter f;
    f.designLowPass4(kRate, 1000.0, 1.0);
    auto run = [&](float x) { return f.process(x); };
    EXPECT_NEAR(decibels(sineGain(100.0f, run)), 0.0f, 0.05f);
    f.clearState();
    EXPECT_NEAR(decibels(sineGain(1000.0f, run)), -3.01f, 0.1f);
    // About 24 dB per octave above the cutoff, steeper towards Nyquist (the bilinear transform);
    // the values are those of the designed transfer function.
    struct Probe {
        float hz, db;
    };
    for (const Probe p : {Probe{2000.0f, -24.28f}, Probe{4000.0f, -49.06f}, Probe{8000.0f, -76.26f}}) {
        SCOPED_TRACE(p.hz);
        f.clearState();
        EXPECT_NEAR(decibels(sineGain(p.hz, run)), p.db, 0.3f);
    }
}

// A buffer loop through the Runner, saved back between pieces, gives the samples of process.
TEST(CCascadeFilter, RunnerInPiecesMatchesProcess) {
    CCascadeFilter stepped;
    stepped.designLowPass4(kRate, 800.0, 4.0);
    CCascadeFilter buffered;
    buffered.designLowPass4(kRate, 800.0, 4.0);
    int at = 0;
    for (int piece : {1, 63, 200, 7}) {
        CCascadeFilter::Runner runner(buffered);
        for (int i = 0; i < piece; ++i, ++at) {
            const float x = std::sin(0.05f * static_cast<float>(at)) + (at == 0 ? 1.0f : 0.0f);
            ASSERT_EQ(runner.process(x), stepped.process(x)) << at;
        }
        runner.saveTo(buffered);
    }
    EXPECT_EQ(buffered.process(0.25f), stepped.process(0.25f));
}

TEST(CCascadeFilter, FifthSectionIgnoredAndTinyValuesStoredAsZero) {
    CCascadeFilter f;
    for (int i = 0; i < 4; ++i)
        f.addSection(0.1 * (i + 1), 0.2, 0.3, 0.4);
    f.addSection(9.0, 9.0, 9.0, 9.0);
    EXPECT_EQ(f.sectionCount(), 4);
    EXPECT_FLOAT_EQ(f.section(3).a1, 0.4f);

    CCascadeFilter g;
    g.addSection(1e-16, -1e-16, 0.5, 2e-15);
    EXPECT_EQ(g.section(0).a1, 0.0f);
    EXPECT_EQ(g.section(0).a2, 0.0f);
    EXPECT_EQ(g.section(0).b1, 0.5f);
    EXPECT_NE(g.section(0).b2, 0.0f);
    g.setGain(5e-16);
    EXPECT_EQ(g.gain(), 0.0f);
    g.reset();
    EXPECT_EQ(g.sectionCount(), 0);
    EXPECT_EQ(g.gain(), 1.0f);
}

}  // namespace
