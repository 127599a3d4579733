#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "synth/engine/dsp/CBiquad.h"
#include "synth/engine/dsp/CCascadeFilter.h"
#include "synth/engine/dsp/CEnvelopeFilter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 44100.0f;

std::vector<float> sine(float frequency, float amplitude, int n, float rate = kRate) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * kPi * frequency * i / rate));
    }
    return out;
}

// Peak magnitude over the second half of a signal (the first half lets the filter settle).
float settledPeak(const std::vector<float>& x) {
    float peak = 0.0f;
    for (std::size_t i = x.size() / 2; i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

template <class Process>
float sineGain(float frequency, Process&& process, float amplitude = 0.5f, int n = 16384) {
    std::vector<float> x = sine(frequency, amplitude, n);
    for (float& s : x) {
        s = process(s);
    }
    return settledPeak(x) / amplitude;
}

float decibels(float gain) {
    return 20.0f * std::log10(gain);
}

// ---- CBiquad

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
    {"ToneLowPass", Design::LowPass, 44100, 2000, 2, false, 0, 0.0166058942, 0.0332117885, 0.0166058942, -1.58079158, 0.647215161},
    {"ToneHighPass", Design::HighPass, 44100, 900, 2, false, 0, 0.908487384, -1.81697477, 0.908487384, -1.80948535, 0.82446418},
    {"DriveLowCut", Design::HighPass, 44100, 40, 0.5, false, 0, 0.999000355, -1.99800071, 0.999000355, -1.99798449, 0.998016933},
    {"DriveBassBoost", Design::Peaking, 44100, 90, 1, false, 10, 1.00549851, -1.99475015, 0.989415642, -1.99475015, 0.994914151},
    {"BandPass", Design::BandPass, 48000, 1000, 1, false, 0, 0.0442377415, 0.0, -0.0442377415, -1.89517116, 0.911524517},
    {"LowPassQForm", Design::LowPass, 44100, 1000, 0.7071067811865476, true, 0, 0.00460399848, 0.00920799695, 0.00460399848, -1.79909641, 0.817512403},
};

void designBiquad(CBiquad& f, const BiquadCase& c) {
    switch (c.design) {
        case Design::LowPass: f.setLowPass(c.rate, c.frequency, c.useQ, c.width); break;
        case Design::HighPass: f.setHighPass(c.rate, c.frequency, c.useQ, c.width); break;
        case Design::BandPass: f.setBandPass(c.rate, c.frequency, c.width); break;
        case Design::Peaking: f.setPeaking(c.rate, c.frequency, c.width, c.gainDb); break;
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
    rateless.setLowPass(0.0, 2000.0, false, 2.0);  // the engine designs its tone filter before a rate is known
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
        designBiquad(f, BiquadCase{c.name, c.design, kRate, c.frequency, c.width, false, c.gainDb, 0, 0, 0, 0, 0});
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
    for (int i = 0; i < 20000; ++i) f.process(0.0f);  // decays far below 1e-15 but stays nonzero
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

// ---- CCascadeFilter

TEST(CCascadeFilter, LowPass4CoefficientsFromTheBilinearTransform) {
    struct Case {
        const char* name;
        double rate, frequency, q, gain;
        double section[2][4];
    };
    const Case cases[] = {
        {"Butterworth1k", 44100, 1000, 1, 2.1520951105906978e-05,
         {{-1.877702680112359, 0.8969233071564855, 2.0, 1.0}, {-1.7501415121166797, 0.768056391631484, 2.0, 1.0}}},
        {"Resonant5k", 48000, 5000, 4, 0.008844572182854556,
         {{-1.4993815894031066, 0.889929131517481, 2.0, 1.0}, {-1.391109028852839, 0.7534545557496126, 2.0, 1.0}}},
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
    for (int i = 0; i < 4; ++i) f.addSection(0.1 * (i + 1), 0.2, 0.3, 0.4);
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

// ---- CEnvelopeFilter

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
        {"NearOne", 0.9999999f, 0.0f, 0.0f, 16000.0f},                               // k > 1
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
    const Case cases[] = {{0.5f, 2}, {0.2f, 1}, {0.1f, 0}, {0.0f, 0}, {1.0f, 2}, {7.0f, 2}, {-1.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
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
        {"KneeStart", 1.4f, 0.0f, true, 1.4f},                   // r = 0.7 stays 0.7
        {"InsideKnee", 1.6f, 0.0f, true, 2.0f * 0.8666667f},     // r = 0.8
        {"TopOfKnee", 2.0f, 0.0f, true, 2.0f},                   // r = Q = 1 maps to 1
        {"TopOfKneeResonant", 6.0f, 1.0f / 3.0f, true, 2.0f},    // Q = 3
        {"NegativeMirrors", -1.6f, 0.0f, true, -2.0f * 0.8666667f},
        {"PastKneeHeldAtTop", 8.0f, 0.0f, true, 2.0f},           // r = 4 would fold back to -5.3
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
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_FLOAT_EQ(x[i], dry[i]);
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
        for (float s : x) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 100.0f);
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
            EXPECT_EQ(changedAt, envAmount != 0.0f ? std::vector<int>({33, 66, 99, 132}) : std::vector<int>());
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
    for (std::size_t i = 0; i < input.size(); ++i) input[i] *= static_cast<float>(i % 1000) / 1000.0f;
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
