#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/analysis/CSampleAnalyser.h"

namespace {

// A spectrogram of bins x frames at a low floor, with peaks placed by hand: each peak is a
// symmetric three-bin bump, so its parabola vertex lies exactly on the bin.
struct Spectrogram {
    CMatrix m;
    Spectrogram(int bins, int frames) : m(bins, frames) { m.fill(1e-6); }
    // A peak at bin (from 0) in frame (from 1).
    Spectrogram& peak(int bin, int frame, double level) {
        m.at(bin + 1, frame) = level;
        m.at(bin, frame) = std::max(m.at(bin, frame), level / 4);
        m.at(bin + 2, frame) = std::max(m.at(bin + 2, frame), level / 4);
        return *this;
    }
    Spectrogram& line(int bin, int from, int to, double level) {
        for (int f = from; f <= to; ++f)
            peak(bin, f, level);
        return *this;
    }
};

int cellsOf(const CMatrix& m, int row) {
    int n = 0;
    for (int c = 1; c <= m.cols(); ++c)
        n += !std::isnan(m.at(row, c));
    return n;
}

TEST(PickPeaks, VertexOfTheParabolaAndTheEdges) {
    // Peaks at index 3 (symmetric) and 6 (leaning right); the first and last never count.
    const double p[] = {9, 1, 5, 1, 0, 2, 3, 2.5, 9};
    CSampleAnalyser::Peaks peaks;
    CSampleAnalyser::pickPeaks(p, 9, 0.0, peaks);
    ASSERT_EQ(peaks.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(peaks.positions[0], 3.0);
    EXPECT_DOUBLE_EQ(peaks.values[0], 5.0);
    const double a2 = (2.5 + 2) / 2 - 3, x = 0.5 * (1 - (3 - 2) / a2);
    EXPECT_DOUBLE_EQ(peaks.positions[1], 6 + x);
    EXPECT_DOUBLE_EQ(peaks.values[1], 2 - a2 * x * x);
    // The threshold is strict.
    CSampleAnalyser::pickPeaks(p, 9, 3.0, peaks);
    ASSERT_EQ(peaks.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks.positions[0], 3.0);
}

TEST(PickPeaks, ZeroMagnitudeNeighboursStillGiveAFinitePeak) {
    const double p[] = {-INFINITY, -INFINITY, 0.5, -INFINITY, -INFINITY};
    CSampleAnalyser::Peaks peaks;
    CSampleAnalyser::pickPeaks(p, 5, -10.0, peaks);
    ASSERT_EQ(peaks.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks.positions[0], 3.0);
    EXPECT_DOUBLE_EQ(peaks.values[0], 0.5);
}

TEST(TrackPeaks, SteadyLineIsOneTrackWithPositionsFromZero) {
    Spectrogram s(32, 30);
    s.line(10, 1, 30, 1.0);
    const auto t = CSampleAnalyser::trackPeaks(s.m, 100);
    ASSERT_EQ(t.positions.rows(), 1);
    EXPECT_FALSE(t.overflow);
    for (int c = 1; c <= 30; ++c) {
        EXPECT_DOUBLE_EQ(t.positions.at(1, c), 10.0);
        EXPECT_NEAR(t.magnitudes.at(1, c), 1.0, 1e-12);
    }
}

TEST(TrackPeaks, MinimumLengthIsAThirdOfTheFramesAtMost22) {
    struct Case {
        int frames, length;
        bool kept;
    };
    for (const Case c : {Case{30, 10, true}, Case{30, 9, false}, Case{300, 22, true}, Case{300, 21, false}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.length << " long");
        Spectrogram s(32, c.frames);
        s.line(8, 1, c.length, 1.0);
        EXPECT_EQ(CSampleAnalyser::trackPeaks(s.m, 100).positions.rows(), c.kept ? 1 : 0);
    }
}

TEST(TrackPeaks, ARiseAboveTheToleranceEndsTheTrackAndStartsANewOne) {
    Spectrogram s(32, 40);
    s.line(8, 1, 20, 0.01).line(8, 21, 40, 1.0);  // +40 dB
    const auto t = CSampleAnalyser::trackPeaks(s.m, 100);
    ASSERT_EQ(t.positions.rows(), 2);
    EXPECT_EQ(cellsOf(t.positions, 1), 20);
    EXPECT_TRUE(std::isnan(t.positions.at(1, 21)));
    EXPECT_DOUBLE_EQ(t.positions.at(2, 21), 8.0);
    // A fall is never a jump.
    Spectrogram f(32, 40);
    f.line(8, 1, 20, 1.0).line(8, 21, 40, 0.01);
    EXPECT_EQ(CSampleAnalyser::trackPeaks(f.m, 100).positions.rows(), 1);
}

TEST(TrackPeaks, AGapOfThreeFramesIsBridgedAndFourEndIt) {
    for (int gap : {3, 4}) {
        SCOPED_TRACE(gap);
        Spectrogram s(32, 60);
        s.line(8, 1, 25, 1.0).line(8, 26 + gap, 60, 1.0);
        // Under the gap a rising slope without peaks keeps 30 % of the track at its bin, so
        // only the gap's length decides.
        for (int f = 26; f < 26 + gap; ++f)
            for (int r = 1; r <= 32; ++r)
                s.m.at(r, f) = 0.3 + 0.01 * (r - 9);
        const auto t = CSampleAnalyser::trackPeaks(s.m, 100);
        EXPECT_EQ(t.positions.rows(), gap == 3 ? 1 : 2);
    }
    // Under 20 % the track ends at once.
    Spectrogram s(32, 60);
    s.line(8, 1, 25, 1.0).line(8, 27, 60, 1.0);
    EXPECT_EQ(CSampleAnalyser::trackPeaks(s.m, 100).positions.rows(), 2);
}

TEST(TrackPeaks, APeakServesTheOldestTrackOnly) {
    // Two lines whose vertices lie 1.26 bins apart (rows 11 and 13 with row 12 at half) merge
    // into one peak at row 12, less than a bin from both: the older track takes it and the
    // younger one finds nothing left.
    Spectrogram s(32, 60);
    s.line(10, 1, 4, 1.0);
    auto set = [&](int f, std::initializer_list<std::pair<int, double>> rows) {
        for (auto [r, v] : rows)
            s.m.at(r, f) = v;
    };
    for (int f = 5; f <= 30; ++f)
        set(f, {{10, 0.01}, {11, 1.0}, {12, 0.5}, {13, 1.0}, {14, 0.01}});
    for (int f = 31; f <= 40; ++f)
        set(f, {{11, 0.25}, {12, 1.0}, {13, 0.25}});
    const auto t = CSampleAnalyser::trackPeaks(s.m, 100);
    ASSERT_EQ(t.positions.rows(), 2);
    EXPECT_EQ(cellsOf(t.positions, 1), 40);
    EXPECT_DOUBLE_EQ(t.positions.at(1, 35), 11.0);
    EXPECT_EQ(cellsOf(t.positions, 2), 26);
    EXPECT_TRUE(std::isnan(t.positions.at(2, 31)));
}

TEST(TrackPeaks, NewTracksStartOnlyBelowTheBandLimitAndAboveTheFloor) {
    Spectrogram s(64, 30);
    s.line(10, 1, 30, 1.0).line(40, 1, 30, 1.0).line(20, 1, 30, 1e-5);  // below 1e-4 of the largest
    const auto t = CSampleAnalyser::trackPeaks(s.m, 30.0);  // from 1 at DC: bin 10 is 11, bin 40 is 41
    ASSERT_EQ(t.positions.rows(), 1);
    EXPECT_DOUBLE_EQ(t.positions.at(1, 1), 10.0);
    EXPECT_EQ(CSampleAnalyser::trackPeaks(s.m, 0.5).positions.rows(), 0);
}

TEST(TrackPeaks, OverflowStopsButKeepsTheTracksSoFar) {
    // Each frame brings about 165 new one-frame tracks (three bins off the last frame's, so
    // none continues): 2,000,000 track-frames of 200 frames pass at the 10,001st track.
    const int frames = 200, bins = 1024;
    CMatrix m(bins, frames);
    m.fill(1e-6);
    for (int f = 1; f <= frames; ++f) {
        for (int bin = 4 + 3 * (f % 2); bin < 1000; bin += 6)
            m.at(bin + 1, f) = 1.0;
        m.at(1011, f) = 1.0;  // one steady line
    }
    const auto t = CSampleAnalyser::trackPeaks(m, bins);
    EXPECT_TRUE(t.overflow);
    ASSERT_EQ(t.positions.rows(), 1);
    EXPECT_DOUBLE_EQ(t.positions.at(1, 1), 1010.0);
    const int reached = cellsOf(t.positions, 1);
    EXPECT_GT(reached, 22);
    EXPECT_LT(reached, frames);
}

}  // namespace
