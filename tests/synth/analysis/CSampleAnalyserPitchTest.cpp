#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/AudioFileFixtures.h"
#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/CSampleBuffer.h"

namespace {

const double kPi = std::acos(-1.0);

struct Partial {
    double ratio, amplitude;
};

// A steady tone of the given partials (frequency f x ratio), peak-normalised to 1 as the
// import leaves it.
CVector tone(double f, const std::vector<Partial>& partials, double seconds, double rate = 44100.0) {
    const int32_t n = static_cast<int32_t>(seconds * rate);
    CVector x(n);
    for (const Partial& p : partials) {
        const double w = 2.0 * kPi * f * p.ratio / rate;
        if (f * p.ratio >= rate / 2) continue;
        for (int32_t i = 0; i < n; ++i)
            x.data()[i] += p.amplitude * std::sin(w * i + p.ratio);
    }
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(x.data()[i]));
    if (peak > 0) x /= peak;
    return x;
}

std::vector<Partial> sawtooth(int count) {
    std::vector<Partial> p;
    for (int h = 1; h <= count; ++h)
        p.push_back({static_cast<double>(h), 1.0 / h});
    return p;
}

double cents(double got, double want) {
    return 1200.0 * std::log2(got / want);
}

}  // namespace

TEST(CSampleAnalyserPitch, FindsTheFundamentalOfSyntheticTones) {
    struct Case {
        const char* name;
        double f0;
        std::vector<Partial> partials;
        double expected;  // ratio of f0 the estimate should give
    };
    const std::vector<Partial> missingFundamental = {{2, 1},   {3, 0.8}, {4, 0.6},
                                                     {5, 0.5}, {6, 0.4}, {7, 0.3}};
    // Partials of a church bell: hum, prime, tierce, quint, nominal, above the hum.
    const std::vector<Partial> bell = {{1, 0.6}, {2, 1},      {2.4, 0.5}, {3, 0.4},
                                       {4, 0.7}, {5.03, 0.2}, {6, 0.15}};
    const std::vector<Case> cases = {
        {"Sine110", 110, {{1, 1}}, 1},
        {"Sine220", 220, {{1, 1}}, 1},
        {"Sine440", 440, {{1, 1}}, 1},
        {"Sine1000", 1000, {{1, 1}}, 1},
        {"Sine3000", 3000, {{1, 1}}, 1},
        {"Saw55", 55, sawtooth(40), 1},
        {"Saw98", 98, sawtooth(40), 1},
        {"Saw261", 261.63, sawtooth(30), 1},
        {"Saw523", 523.25, sawtooth(15), 1},
        {"Saw1046", 1046.5, sawtooth(8), 1},
        {"MissingFundamental200", 200, missingFundamental, 1},
        {"MissingFundamental330", 330, missingFundamental, 1},
        {"Bell150", 150, bell, 1},
        {"Bell300", 300, bell, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleAnalyser analyser;
        const double got = analyser.estimateFundamental(tone(c.f0, c.partials, 2.0), 44100.0);
        const double want = c.f0 * c.expected;
        // The estimate resolves one bin of its 32768-point frames: 1.35 Hz at 44.1 kHz.
        const double binCents = std::fabs(cents(want + 0.7, want));
        EXPECT_LT(std::fabs(cents(got, want)), std::max(5.0, binCents)) << got << " Hz";
    }
}

TEST(CSampleAnalyserPitch, AcrossSampleRates) {
    for (double rate : {22050.0, 32000.0, 48000.0, 96000.0}) {
        for (double f0 : {82.41, 196.0, 659.26}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, f0 " + std::to_string(f0));
            CSampleAnalyser analyser;
            const double got = analyser.estimateFundamental(tone(f0, sawtooth(20), 1.5, rate), rate);
            // 1.5 s leaves room for frames of 16384 points at every rate but 96 kHz.
            const double bin = rate / 16384.0;
            EXPECT_LT(std::fabs(cents(got, f0)), std::max(5.0, std::fabs(cents(f0 + bin / 2 + 0.05, f0))))
                << got;
        }
    }
}

TEST(CSampleAnalyserPitch, PureSineGivesItsStrongestBin) {
    // One candidate peak: the search runs from it to the strongest bin, the same bin. Two
    // seconds allow frames of 32768 points.
    CSampleAnalyser analyser;
    const double got = analyser.estimateFundamental(tone(1000.0, {{1, 1}}, 2.0), 44100.0);
    EXPECT_DOUBLE_EQ(got, 0.5 * 44100.0 * 743 / 16384);
}

TEST(CSampleAnalyserPitch, NothingToGoByGivesZero) {
    struct Case {
        const char* name;
        CVector x;
        double rate;
    };
    CVector noisy = tone(440, {{1, 1}}, 1.0);
    noisy.at(20000) = kNotANumber;
    const std::vector<Case> cases = {
        {"Empty", CVector(), 44100},
        {"OneSample", CVector(Fill::Ones, 1), 44100},
        {"TwoSamples", CVector(Fill::Ones, 2), 44100},
        {"ThreeSamples", tone(440, {{1, 1}}, 3.0 / 44100), 44100},
        {"Silence", CVector(44100), 44100},
        {"DirectCurrent", CVector(Fill::Ones, 44100), 44100},
        {"RateOfTwoHertz", tone(0.5, {{1, 1}}, 5.0, 2.0), 2.0},
        {"RateZero", tone(440, {{1, 1}}, 0.1), 0.0},
        {"NaNSample", noisy, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleAnalyser analyser;
        EXPECT_EQ(analyser.estimateFundamental(c.x, c.rate), 0.0);
    }
}

TEST(CSampleAnalyserPitch, TwoWayMismatchPrefersTheTrueFundamental) {
    const CVector frequencies(std::vector<double>{200, 400, 600, 800}.data(), 0, 4);
    const CVector magnitudes(std::vector<double>{1, 0.8, 0.6, 0.4}.data(), 0, 4);
    CSampleAnalyser analyser;
    const double at200 = analyser.twoWayMismatchError(200, frequencies, magnitudes);
    EXPECT_LT(at200, analyser.twoWayMismatchError(100, frequencies, magnitudes)) << "the octave below";
    EXPECT_LT(at200, analyser.twoWayMismatchError(400, frequencies, magnitudes)) << "the octave above";
    EXPECT_LT(at200, analyser.twoWayMismatchError(203, frequencies, magnitudes));
    // Exact matches leave only the magnitude terms: (sum of -0.5 a/Amax) / H + 3 (the same) / P.
    EXPECT_NEAR(at200, -0.5 * 2.8 / 4 + 3 * -0.5 * 2.8 / 4, 1e-12);
}
