#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/analysis/CSampleAnalyser.h"

namespace {

// Track matrices built row by row: a track of constant frequency and magnitude over a range
// of frames (from 1), NaN elsewhere.
struct TrackSet {
    int frames;
    std::vector<std::vector<double>> f, m;
    explicit TrackSet(int n) : frames(n) {}
    TrackSet& add(double hz, double magnitude, int from = 1, int to = 0) {
        if (to == 0) to = frames;
        f.emplace_back(frames, NAN);
        m.emplace_back(frames, NAN);
        for (int j = from; j <= to; ++j)
            f.back()[j - 1] = hz, m.back()[j - 1] = magnitude;
        return *this;
    }
    CMatrix matrix(const std::vector<std::vector<double>>& rows) const {
        CMatrix out(static_cast<int>(rows.size()), frames);
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < frames; ++c)
                out.at(static_cast<int>(r) + 1, c + 1) = rows[r][c];
        return out;
    }
    CSampleAnalyser::Harmonics assign(double f0) const {
        return CSampleAnalyser::assignHarmonics(matrix(f), matrix(m), f0);
    }
    CSampleAnalyser::Harmonics match(double f0) const {
        return CSampleAnalyser::matchTracksToHarmonics(matrix(f), matrix(m), f0);
    }
};

bool present(const CSampleAnalyser::Harmonics& h, int k) {
    for (int c = 1; c <= h.magnitudes.cols(); ++c)
        if (h.magnitudes.at(k, c) > 0) return true;
    return false;
}

TEST(PositiveMean, IgnoresZerosAndNaN) {
    const double v[] = {0, 2, NAN, 4, -1};
    const auto [mean, fraction] = CSampleAnalyser::positiveMean(v, 5);
    EXPECT_DOUBLE_EQ(mean, 3.0);
    EXPECT_DOUBLE_EQ(fraction, 0.4);
    EXPECT_EQ(CSampleAnalyser::positiveMean(v, 1).first, 0.0);
    EXPECT_DOUBLE_EQ(CSampleAnalyser::onsetFraction(v, 5), 0.4);
    EXPECT_EQ(CSampleAnalyser::onsetFraction(v, 1), 0.0);
}

TEST(AssignHarmonics, RowsAreNumberedByTheNearestHarmonic) {
    const auto a = TrackSet(10).add(98, 1).add(205, 1).add(290, 1).add(410, 1).assign(100);
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(present(a, k)) << k;
    EXPECT_DOUBLE_EQ(a.frequencies.at(2, 3), 205.0);
    EXPECT_DOUBLE_EQ(a.frequencies.at(4, 3), 410.0);
    // 310 Hz lies above 250: harmonic 2 stays empty and 3 takes it.
    const auto b = TrackSet(10).add(98, 1).add(310, 1).assign(100);
    EXPECT_FALSE(present(b, 2));
    EXPECT_DOUBLE_EQ(b.frequencies.at(3, 1), 310.0);
}

TEST(AssignHarmonics, DropsSubharmonicWeakAndIsolatedRows) {
    // A row below 0.75 f0 at the bottom goes, and so does a harmonic that never reaches 0.125.
    // Numbered as it stands, the 60 Hz row would become harmonic 1.
    const auto a = TrackSet(10).add(60, 1).add(200, 0.1).add(300, 1).add(400, 1).assign(100);
    EXPECT_FALSE(present(a, 1));
    EXPECT_FALSE(present(a, 2));
    EXPECT_DOUBLE_EQ(a.frequencies.at(3, 1), 300.0);
    EXPECT_DOUBLE_EQ(a.frequencies.at(4, 1), 400.0);
    // Above 10, a gap of more than 4 below the harmonic drops it and everything after the gap.
    TrackSet gap(10);
    for (int k = 1; k <= 6; ++k)
        gap.add(100.0 * k, 1);
    gap.add(1100, 1).add(1200, 1);
    const auto b = gap.assign(100);
    EXPECT_TRUE(present(b, 6));
    EXPECT_FALSE(present(b, 11));
    EXPECT_FALSE(present(b, 12));
}

TEST(AssignHarmonics, GapsCarryTheMeanExceptInTheLastFrame) {
    TrackSet t(10);
    t.add(100, 1).add(200, 1, 1, 4);
    t.f[1][6] = 201.0, t.m[1][6] = 1;  // frames 1-4 and 7 present
    const auto a = t.assign(100);
    // Harmonic 2 has a single candidate track, copied whole; its gaps take the row's mean.
    const double mean = (4 * 200.0 + 201.0) / 5;
    EXPECT_DOUBLE_EQ(a.frequencies.at(2, 5), mean);
    EXPECT_DOUBLE_EQ(a.frequencies.at(2, 7), 201.0);
    EXPECT_TRUE(std::isnan(a.frequencies.at(2, 10)));
    EXPECT_TRUE(std::isnan(a.magnitudes.at(2, 5)));
}

TEST(MatchTracks, TheCandidateWithTheGreaterLifetimePeakWins) {
    // Two tracks near harmonic 1 in the same frames: the second is louder in frame 2, but the
    // first reaches the greater peak over its life.
    TrackSet t(4);
    t.add(100, 0.5).add(104, 0.6);
    t.m[0][3] = 2.0;
    const auto h = t.match(100);
    EXPECT_DOUBLE_EQ(h.frequencies.at(1, 2), 100.0);
    EXPECT_DOUBLE_EQ(h.magnitudes.at(1, 2), 0.5);
}

TEST(MatchTracks, MoreThanSixtyFourCandidatesKeepTheFirstSixtyFour) {
    // 100 short tracks near harmonic 1; the first 64 in track order take part.
    TrackSet t(100);
    for (int i = 0; i < 100; ++i)
        t.add(100.0 + 0.1 * i, i < 64 ? 1.0 : 5.0, i + 1, i + 1);
    const auto h = t.match(100);
    for (int j = 1; j <= 64; ++j)
        EXPECT_DOUBLE_EQ(h.magnitudes.at(1, j), 1.0) << j;
    for (int j = 65; j <= 100; ++j)
        EXPECT_TRUE(std::isnan(h.magnitudes.at(1, j))) << j;
}

TEST(MatchTracks, AFollowedHarmonicIgnoresTracksThatJumpAway) {
    // Once harmonic 2 has taken a track, a candidate more than f0/10 from its frequency does
    // not qualify even with the greater lifetime peak.
    TrackSet t(3);
    t.add(200, 1.0).add(240, 3.0, 2, 3);
    const auto h = t.match(100);
    EXPECT_DOUBLE_EQ(h.frequencies.at(2, 1), 200.0);
    EXPECT_DOUBLE_EQ(h.frequencies.at(2, 2), 200.0);
}

}  // namespace
