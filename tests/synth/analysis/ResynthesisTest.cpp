#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/analysis/CSampleAnalyser.h"

namespace {

constexpr double kRate = 44100.0;

TEST(NearestPowerOfTwo, SmallerWinsATie) {
    const std::pair<double, int> cases[] = {{0, 1},  {1, 1},     {-5, 1},    {3, 2},     {6, 4},
                                            {12, 8}, {186, 128}, {279, 256}, {557, 512}, {256, 256}};
    for (auto [n, power] : cases)
        EXPECT_EQ(CSampleAnalyser::nearestPowerOfTwo(n), power) << n;
}

TEST(Residual, CutToTheResynthesisAndShortenedByATenthOfASecond) {
    struct Case {
        int input, synthesis, expected;
    };
    // 0.15 s is kept whole; 1 s loses its last 4410 samples; a shorter input is padded.
    for (const Case c : {Case{6615, 6615, 6615}, Case{44100, 44100, 39690}, Case{100, 6000, 6000},
                         Case{50000, 44100, 39690}}) {
        CVector x(c.input), y(c.synthesis);
        for (int i = 1; i <= c.input; ++i)
            x.at(i) = 1.0;
        for (int i = 1; i <= c.synthesis; ++i)
            y.at(i) = 0.25;
        const CVector r = CSampleAnalyser::residual(x, y, kRate);
        ASSERT_EQ(r.length(), c.expected);
        EXPECT_DOUBLE_EQ(r.at(1), 0.75);
        if (c.input < c.synthesis) {
            EXPECT_DOUBLE_EQ(r.at(c.expected), -0.25);
        }
    }
}

TEST(InterpolateFrames, LinearBetweenFramesAndTheLastValueAtTheEnd) {
    const double a[] = {0, 4, 2};
    std::vector<double> out(2 * 4 + 1);
    CSampleAnalyser::interpolateFrames(a, 3, 4, out.data());
    EXPECT_EQ(out, (std::vector<double>{0, 1, 2, 3, 4, 3.5, 3, 2.5, 2}));
}

// Track matrices of one track with the frequency, magnitude and phase of a steady cosine in
// the given padded frames (from 1), zero elsewhere.
struct OneTrack {
    CMatrix f, m, p;
    OneTrack(int frames, int from, int to, double hz, int hop) : f(1, frames), m(1, frames), p(1, frames) {
        for (int j = from; j <= to; ++j) {
            f.at(1, j) = hz;
            m.at(1, j) = 1.0;
            p.at(1, j) = std::remainder(2 * M_PI * hz * (j - 1) * hop / kRate, 2 * M_PI);
        }
    }
};

TEST(ResynthesizeHarmonics, RisesAndFallsOneFrameAroundTheTrack) {
    const int hop = 64;
    OneTrack t(14, 5, 9, 1000.0, hop);
    CSampleAnalyser analyser;
    const CVector y = analyser.resynthesizeHarmonics(t.f, t.m, t.p, kRate, hop);
    ASSERT_EQ(y.length(), 13 * hop);
    // Silent up to frame 4 (sample 3 * hop) and from frame 10 on; a cosine of amplitude 1 at
    // the frame times in between.
    for (int i = 1; i <= 3 * hop + 1; ++i)
        EXPECT_EQ(y.at(i), 0.0) << i;
    for (int i = 9 * hop + 1; i <= y.length(); ++i)
        EXPECT_EQ(y.at(i), 0.0) << i;
    for (int j = 5; j <= 9; ++j) {
        const int s = (j - 1) * hop;
        EXPECT_NEAR(y.at(s + 1), std::cos(2 * M_PI * 1000.0 * s / kRate), 1e-9) << j;
    }
    // The fade-in keeps the frame-5 frequency: between frames 4 and 5 the phase advances steadily.
    const int mid = 3 * hop + hop / 2;
    EXPECT_NEAR(y.at(mid + 1), 0.5 * std::cos(2 * M_PI * 1000.0 * mid / kRate), 1e-9);
}

TEST(ResynthesizeHarmonics, SteadySinusoidLeavesASmallResidual) {
    // A slow partial with phases that jump by whole turns between frames (as the unwrapping
    // along bins leaves them): the cycle count rounds to the nearest, so nothing is added.
    const int hop = 512, frames = 40;
    const double hz = 50.0;
    OneTrack t(frames, 2, frames - 1, hz, hop);
    for (int j = 2; j < frames; ++j)
        t.p.at(1, j) += 2 * M_PI * ((j * 7) % 5 - 2);
    CSampleAnalyser analyser;
    const CVector y = analyser.resynthesizeHarmonics(t.f, t.m, t.p, kRate, hop);
    double error = 0.0;
    for (int i = 2 * hop; i < (frames - 2) * hop; ++i)
        error = std::max(error, std::fabs(y.at(i + 1) - std::cos(2 * M_PI * hz * i / kRate)));
    EXPECT_LT(error, 1e-6);
}

TEST(Spectrogram, BlackmanFramesWithoutScaling) {
    // A cosine on bin 8 of a 64-point frame reads 0.42 * 64 / 2 there.
    const int M = 64;
    CVector x(4 * M);
    for (int i = 0; i < x.length(); ++i)
        x.at(i + 1) = std::cos(2 * M_PI * 8 * i / M);
    CMatrix re, im;
    CSampleAnalyser::spectrogram(x, M, M, M / 2, re, im);
    ASSERT_EQ(re.rows(), M / 2 + 1);
    ASSERT_EQ(re.cols(), 7);
    for (int c = 1; c <= 7; ++c)
        EXPECT_NEAR(std::hypot(re.at(9, c), im.at(9, c)), 0.42 * M / 2, 1e-9);
    // Shorter than one frame: one zero column; no samples: no column.
    CVector shortInput(M - 1);
    shortInput.fill(1.0);
    CSampleAnalyser::spectrogram(shortInput, M, M, M / 2, re, im);
    ASSERT_EQ(re.cols(), 1);
    EXPECT_EQ(re.at(1, 1), 0.0);
    CSampleAnalyser::spectrogram(CVector(), M, M, M / 2, re, im);
    EXPECT_EQ(re.cols(), 0);
}

TEST(NoiseAnalysis, RowsFollowTheRateAndShortResidualsGiveNoFrame) {
    CVector x(8192);
    for (int i = 1; i <= x.length(); ++i)
        x.at(i) = std::sin(i * 1.3) * 0.5;
    const CMatrix at44 = CSampleAnalyser::noiseAnalysis(x, 44100);
    EXPECT_EQ(at44.rows(), 256);
    EXPECT_EQ(at44.cols(), (8192 - 512) / 256 + 1);
    // At 32 kHz the hop is 128: rows above 128 stay empty.
    const CMatrix at32 = CSampleAnalyser::noiseAnalysis(x, 32000);
    EXPECT_EQ(at32.rows(), 256);
    EXPECT_GT(at32.at(100, 1), 0.0);
    EXPECT_EQ(at32.at(200, 1), 0.0);
    const CMatrix none = CSampleAnalyser::noiseAnalysis(CVector(256), 44100);
    EXPECT_EQ(none.rows(), 257);
    EXPECT_EQ(none.cols(), 1);
}

TEST(NoiseAnalysis, AMostlyQuietResidualIsGated) {
    // 101 hops of 256 make 100 frames; the first quietHops hops are silent, the rest loud, so
    // frames 1 .. quietHops - 1 are quiet.
    auto frames = [](int quietHops, CMatrix& raw) {
        CVector x(101 * 256);
        for (int i = quietHops * 256; i < x.length(); ++i)
            x.at(i + 1) = i % 2 ? -0.5 : 0.5;
        CMatrix im;
        CSampleAnalyser::spectrogram(x, 512, 512, 256, raw, im);
        return CSampleAnalyser::noiseAnalysis(x, 44100);
    };
    CMatrix raw;
    // 60 of 100 quiet: the level starts at 0 and rises by 0.03 per loud frame, 1 after 34.
    const CMatrix gated = frames(61, raw);
    ASSERT_EQ(gated.cols(), 100);
    EXPECT_EQ(gated.at(256, 60), 0.0);
    EXPECT_NEAR(gated.at(256, 61) / raw.at(257, 61), 0.03, 1e-12);
    EXPECT_NEAR(gated.at(256, 93) / raw.at(257, 93), 0.99, 1e-12);
    EXPECT_DOUBLE_EQ(gated.at(256, 94), raw.at(257, 94));
    // 50 of 100: untouched.
    const CMatrix open = frames(51, raw);
    EXPECT_DOUBLE_EQ(open.at(256, 51), raw.at(257, 51));
}

}  // namespace
