// Peak picking and frame-to-frame tracking of a magnitude spectrogram.

#include <algorithm>
#include <cmath>
#include <limits>

#include "synth/analysis/CSampleAnalyser.h"

namespace {

constexpr double kStartTolerance = 20.0;  // dB a new track may jump
constexpr int kMaxGap = 3;                // frames a track may go unmatched
constexpr double kFadeRatio = 0.2;
constexpr double kMaxTrackFrames = 2000000.0;

// A track being followed; its cells are gathered sparsely and laid out at the end, so the
// working memory grows with the cells found rather than with 3000-row blocks.
struct ActiveTrack {
    double position;  // from 1 at DC
    double magnitude;
    int last;  // frame last continued
    int row;   // index into the started tracks
    double tolerance;
};

struct Cell {
    int frame;
    double position;
    double magnitude;
};

}  // namespace

void CSampleAnalyser::pickPeaks(const double* p, int c, double t, Peaks& out) {
    out.positions.clear();
    out.values.clear();
    for (int k = 1; k + 1 < c; ++k) {  // 0-based; the first and last bins never qualify
        if (!(p[k] > p[k - 1] && p[k] >= p[k + 1] && p[k] > t)) continue;
        const double a2 = (p[k + 1] + p[k - 1]) / 2.0 - p[k];
        const double x = 0.5 * (1.0 - (p[k] - p[k - 1]) / a2);
        double position = (k - 1) + x + 1.0;  // counted from 1 at DC
        double value = p[k - 1] - a2 * x * x;
        // A neighbour of exactly zero magnitude (log -inf) leaves no parabola: take the bin.
        if (!std::isfinite(position) || !std::isfinite(value)) {
            position = k + 1.0;
            value = p[k];
        }
        out.positions.push_back(position);
        out.values.push_back(value);
    }
}

CSampleAnalyser::Tracks CSampleAnalyser::trackPeaks(const CMatrix& mag, double bandLimit) {
    Tracks result;
    const int bins = mag.rows();
    const int frames = mag.cols();
    double largest = -1e308;
    for (int r = 1; r <= bins; ++r)
        for (int c = 1; c <= frames; ++c)
            largest = std::max(largest, mag.at(r, c));
    const double floor = 1e-4 * largest;
    const double minLength = std::min(frames / 3.0, 22.0);
    const double logThreshold = std::log(floor / 5.0);

    std::vector<std::vector<Cell>> started;
    std::vector<ActiveTrack> active, next;
    std::vector<double> column(bins);
    std::vector<char> used;
    Peaks peaks;
    for (int i = 1; i <= frames && !result.overflow; ++i) {
        for (int r = 1; r <= bins; ++r)
            column[r - 1] = std::log(mag.at(r, i));
        pickPeaks(column.data(), bins, logThreshold, peaks);
        const int count = static_cast<int>(peaks.positions.size());
        for (double& v : peaks.values)
            v = std::exp(v);
        used.assign(count, 0);

        next.clear();
        for (ActiveTrack& track : active) {
            // Nearest unused peak, the lower one on a tie (peaks are in ascending order).
            const auto at = std::lower_bound(peaks.positions.begin(), peaks.positions.end(), track.position);
            int above = static_cast<int>(at - peaks.positions.begin());
            int below = above - 1;
            while (above < count && used[above])
                ++above;
            while (below >= 0 && used[below])
                --below;
            int best = -1;
            if (below >= 0) best = below;
            if (above < count && (best < 0 || peaks.positions[above] - track.position <
                                                  track.position - peaks.positions[below]))
                best = above;
            bool ended = false;
            bool continued = false;
            if (best >= 0 && std::fabs(peaks.positions[best] - track.position) < 1.0) {
                const double rise = 20.0 * std::log10(peaks.values[best] / track.magnitude);
                if (rise > track.tolerance) {
                    ended = true;
                } else {
                    track.position = peaks.positions[best];
                    track.magnitude = peaks.values[best];
                    track.last = i;
                    used[best] = 1;
                    started[track.row].push_back({i, track.position, track.magnitude});
                    track.tolerance = std::max(1.5 * rise, 10.0 + (track.tolerance - 10.0) * std::exp(-0.05));
                    continued = true;
                }
            }
            if (!continued) {
                const int bin = std::clamp(static_cast<int>(track.position + 0.5), 1, bins);
                if (i - track.last > kMaxGap || mag.at(bin, i) < kFadeRatio * track.magnitude) ended = true;
            }
            if (!ended) next.push_back(track);
        }
        active.swap(next);

        for (int k = 0; k < count; ++k) {
            if (used[k] || !(peaks.values[k] > floor) || !(peaks.positions[k] < bandLimit)) continue;
            active.push_back(
                {peaks.positions[k], peaks.values[k], i, static_cast<int>(started.size()), kStartTolerance});
            started.push_back({{i, peaks.positions[k], peaks.values[k]}});
        }
        if (static_cast<double>(started.size()) * frames > kMaxTrackFrames) result.overflow = true;
    }

    int kept = 0;
    for (const auto& cells : started)
        if (static_cast<double>(cells.size()) >= minLength) ++kept;
    result.positions = CMatrix(Fill::NaN, kept, frames);
    result.magnitudes = CMatrix(Fill::NaN, kept, frames);
    int row = 0;
    for (const auto& cells : started) {
        if (static_cast<double>(cells.size()) < minLength) continue;
        ++row;
        for (const Cell& cell : cells) {
            result.positions.at(row, cell.frame) = cell.position - 1.0;
            result.magnitudes.at(row, cell.frame) = cell.magnitude;
        }
    }
    return result;
}
