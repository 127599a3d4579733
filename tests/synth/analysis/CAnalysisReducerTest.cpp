#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ZoneRecord.h"
#include "synth/analysis/CAnalysisReducer.h"
#include "synth/engine/sound/DataStream.h"

namespace {

constexpr double kHop = 512.0 / 44100.0;
constexpr double kNoiseHop = 256.0 / 44100.0;

// 64 x frames harmonic matrices: harmonic h at h * f0 with magnitude level(h, frame).
template <class Level>
void harmonics(int frames, double f0, Level level, CMatrix& f, CMatrix& m) {
    f = CMatrix(64, frames);
    m = CMatrix(64, frames);
    for (int h = 1; h <= 64; ++h)
        for (int c = 1; c <= frames; ++c) {
            f.at(h, c) = h * f0;
            m.at(h, c) = level(h, c);
        }
}

std::vector<unsigned char> written(const CMatrix& f, const CMatrix& m, const CMatrix& noise, double f0) {
    std::vector<unsigned char> memory(DataStream::kBufferSize);
    DataStream s;
    s.openMemoryWrite(memory.data(), DataStream::kBufferSize);
    EXPECT_TRUE(CAnalysisReducer::writeResult(f, m, noise, s, f0));
    EXPECT_FALSE(s.isOpen());
    return memory;
}

ZoneRecord reducedRecord(const CMatrix& f, const CMatrix& m, const CMatrix& noise, double hop, double f0) {
    CMatrix rf, rm, rn;
    CAnalysisReducer().reduce(f, m, noise, rf, rm, rn, hop, f0);
    return ZoneRecord(written(rf, rm, rn, f0));
}

CMatrix noiseOf(int frames, double (*level)(int band, int frame)) {
    CMatrix n(256, frames);
    for (int b = 1; b <= 256; ++b)
        for (int c = 1; c <= frames; ++c)
            n.at(b, c) = level(b, c);
    return n;
}

TEST(ReduceHarmonicFrames, SixtySoundingFramesKeepEveryThirdAndTheLastTwo) {
    CMatrix f, m, of, om;
    harmonics(
        60, 220, [](int h, int) { return h == 1 ? 0.5 : 0.0; }, f, m);
    CAnalysisReducer().reduceHarmonicFrames(f, m, of, om, kHop, 3.0, 80, 220);
    ASSERT_EQ(of.rows(), 65);
    ASSERT_EQ(om.cols(), 22);
    for (int i = 1; i <= 20; ++i)
        EXPECT_NEAR(om.at(1, i), 3 * (i - 1) * kHop, 1e-12) << i;
    EXPECT_NEAR(om.at(1, 20), 0.6618, 1e-4);
    EXPECT_NEAR(om.at(1, 21), 0.6734, 1e-4);
    EXPECT_NEAR(om.at(1, 22), 0.6850, 1e-4);
    EXPECT_EQ(om.at(2, 22), 0.0);  // the last frame is silent
    EXPECT_EQ(of.at(2, 22), 220.0);
}

TEST(ReduceHarmonicFrames, ManyFramesFitAndTheLastFollowsWithinAQuarterSecond) {
    // A decaying partial with a vibrato over 1000 frames, silent for the last 300.
    CMatrix f, m, of, om;
    harmonics(
        1000, 200, [](int h, int c) { return c <= 700 ? std::exp(-0.003 * c) / h : 0.0; }, f, m);
    for (int c = 1; c <= 1000; ++c)
        f.at(1, c) = 200 * (1 + 0.01 * std::sin(c * 0.05));
    CAnalysisReducer().reduceHarmonicFrames(f, m, of, om, kHop, 3.0, 80, 200);
    const int C = om.cols();
    EXPECT_LE(C, 80);
    EXPECT_GT(C, 10);
    EXPECT_LE(om.at(1, C) - om.at(1, C - 1), 0.25 + 1e-12);
    for (int r = 2; r <= 65; ++r)
        EXPECT_EQ(om.at(r, C), 0.0);
    for (int c = 2; c <= C; ++c)
        EXPECT_GE(om.at(1, c) - om.at(1, c - 1), 0.0);
    EXPECT_EQ(om.at(1, 1), 0.0);
}

TEST(ReduceHarmonicFrames, MismatchedShapesPrintAndWriteEmptyPartials) {
    CMatrix f(64, 10), m(64, 11), of, om, noise(257, 1);
    testing::internal::CaptureStdout();
    CAnalysisReducer().reduce(f, m, noise, of, om, noise, kHop, 220);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: frequency and magnitude sizes do not agree.\n");
    const ZoneRecord r(written(of, om, noise, 220));
    ASSERT_TRUE(r.ok);
    for (int h = 0; h < 64; ++h)
        EXPECT_TRUE(r.amps[h].empty() && r.ratios[h].empty()) << h;
}

TEST(WriteResult, PartialsWrittenWhenTheySoundBeforeTheLastFrame) {
    CMatrix f, m;
    // Harmonic 1 silent throughout, 2 sounding, 3 only in the last frame.
    harmonics(
        5, 100, [](int h, int c) { return h == 2 || (h == 3 && c == 5) ? 0.3 : 0.0; }, f, m);
    f.at(4, 2) = NAN;
    const ZoneRecord r = reducedRecord(f, m, CMatrix(257, 1), kHop, 100);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.f0, 100.0f);
    EXPECT_EQ(r.amps[0].size(), r.ampTimes[0].size());
    EXPECT_GT(r.amps[0].size(), 0u);  // harmonic 1 carries the time axis
    EXPECT_EQ(r.amps[1].size(), r.amps[0].size());
    EXPECT_FLOAT_EQ(r.ratios[1][0], 2.0f);
    EXPECT_TRUE(r.amps[2].empty());
    EXPECT_TRUE(r.noiseTimes.empty());
}

TEST(WriteResult, WithoutAFundamentalEveryRatioIsZero) {
    CMatrix f, m;
    harmonics(
        5, 100, [](int h, int) { return h == 1 ? 0.3 : 0.0; }, f, m);
    const ZoneRecord r = reducedRecord(f, m, CMatrix(257, 1), kHop, 0.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.f0, 0.0f);
    for (float v : r.ratios[0])
        EXPECT_EQ(v, 0.0f);
}

TEST(ReduceNoiseFrames, FramesAndBandsFitWithTheFixedBandsKept) {
    // Two seconds of a noise whose spectrum and level wander, then silence.
    const CMatrix noise = noiseOf(500, [](int b, int c) {
        return c < 400 ? (1.0 + 0.5 * std::sin(b * 0.07 + c * 0.03)) * std::exp(-0.004 * c) : 0.0;
    });
    const ZoneRecord r = reducedRecord(CMatrix(64, 1), CMatrix(64, 1), noise, kHop, 220);
    ASSERT_TRUE(r.ok);
    ASSERT_GT(r.noiseTimes.size(), 4u);
    EXPECT_LE(r.noiseTimes.size(), 48u);
    for (size_t i = 0; i < r.noiseTimes.size(); ++i) {
        SCOPED_TRACE(i);
        const double steps = r.noiseTimes[i] / kNoiseHop;
        EXPECT_NEAR(steps, std::round(steps), 1e-3);
        const auto& p = r.bandPositions[i];
        EXPECT_LE(p.size(), 48u);
        for (int band : {1, 31, 63, 96, 127, 191, 255, 256})
            EXPECT_NE(std::find(p.begin(), p.end(), band / 256.0f), p.end()) << band;
    }
    EXPECT_EQ(r.noiseTimes[0], 0.0f);
    for (float v : r.levels.back())
        EXPECT_EQ(v, 0.0f);
}

TEST(ReduceNoiseFrames, OneFrameGivesNoFrames) {
    const CMatrix noise = noiseOf(1, [](int, int) { return 1.0; });
    const ZoneRecord r = reducedRecord(CMatrix(64, 1), CMatrix(64, 1), noise, kHop, 220);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.noiseTimes.empty());
}

TEST(ReduceNoiseFrames, NonFiniteLevelsEndTheThinning) {
    // Levels that are not numbers give errors that fall below no threshold.
    CMatrix noise = noiseOf(400, [](int b, int c) { return 1.0 + 0.1 * ((b * c) % 7); });
    for (int c = 1; c <= 400; ++c)
        noise.at(100, c) = NAN;
    const ZoneRecord r = reducedRecord(CMatrix(64, 1), CMatrix(64, 1), noise, kHop, 220);
    EXPECT_TRUE(r.ok);
}

TEST(ReduceHarmonicFrames, InfiniteMagnitudesEndTheThinning) {
    CMatrix f, m, of, om;
    harmonics(
        300, 220, [](int h, int c) { return h == 1 && c % 2 ? INFINITY : 0.5; }, f, m);
    CAnalysisReducer().reduceHarmonicFrames(f, m, of, om, kHop, 3.0, 80, 220);
    EXPECT_GT(om.cols(), 0);
}

}  // namespace
