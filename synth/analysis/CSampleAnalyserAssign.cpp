// Assignment of tracks to the harmonic numbers 1..64 of the fundamental.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "synth/analysis/CSampleAnalyser.h"

namespace {

constexpr int kHarmonics = 64;
constexpr int kMaxCandidates = 64;

const double* rowOf(const CMatrix& m, int r) {
    return m.data() + static_cast<size_t>(r - 1) * m.cols();
}

double rowMax(const CMatrix& m, int r) {
    double best = -1e308;
    const double* v = rowOf(m, r);
    for (int c = 0; c < m.cols(); ++c)
        best = std::max(best, v[c]);
    return best;
}

void copyRow(const CMatrix& from, int r, CMatrix& to, int h) {
    std::copy_n(rowOf(from, r), from.cols(), to.data() + static_cast<size_t>(h - 1) * to.cols());
}

}  // namespace

std::pair<double, double> CSampleAnalyser::positiveMean(const double* v, int n) {
    double sum = 0.0;
    int positive = 0;
    for (int i = 0; i < n; ++i)
        if (v[i] > 0.0) {
            sum += v[i];
            ++positive;
        }
    return {positive > 0 ? sum / positive : 0.0, n > 0 ? static_cast<double>(positive) / n : 0.0};
}

double CSampleAnalyser::onsetFraction(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (v[i] > 0.0) return static_cast<double>(i + 1) / n;
    return 0.0;
}

CSampleAnalyser::Harmonics CSampleAnalyser::matchTracksToHarmonics(const CMatrix& fq, const CMatrix& mg,
                                                                   double f0) {
    const int tracks = fq.rows();
    const int frames = fq.cols();
    Harmonics out{CMatrix(Fill::NaN, kHarmonics, frames), CMatrix(Fill::NaN, kHarmonics, frames)};
    std::vector<double> mean(tracks), peak(tracks);
    for (int t = 1; t <= tracks; ++t) {
        mean[t - 1] = positiveMean(rowOf(fq, t), frames).first;
        peak[t - 1] = rowMax(mg, t);  // once per track, not per frame and candidate
    }
    std::vector<int> candidates;
    for (int h = 1; h <= kHarmonics; ++h) {
        candidates.clear();
        // Noisy material can put far more tracks near one harmonic; the first 64 serve.
        for (int t = 1; t <= tracks && static_cast<int>(candidates.size()) < kMaxCandidates; ++t)
            if (std::fabs(mean[t - 1] - h * f0) < 0.5 * f0) candidates.push_back(t);
        if (candidates.empty()) continue;
        if (candidates.size() == 1) {
            copyRow(fq, candidates[0], out.frequencies, h);
            copyRow(mg, candidates[0], out.magnitudes, h);
            continue;
        }
        double reference = h * f0;
        bool tookPrevious = false;
        for (int j = 1; j <= frames; ++j) {
            int best = 0;
            for (int t : candidates) {
                const double m = mg.at(t, j);
                const double f = fq.at(t, j);
                if (!(m > 0.0)) continue;
                if (tookPrevious && !(f > reference - f0 / 10.0 && f < reference + f0 / 10.0)) continue;
                if (best == 0 || peak[t - 1] > peak[best - 1]) {
                    best = t;
                    reference = f;
                }
            }
            if (best > 0) {
                out.frequencies.at(h, j) = fq.at(best, j);
                out.magnitudes.at(h, j) = mg.at(best, j);
            }
            tookPrevious = best > 0;
        }
    }
    return out;
}

CSampleAnalyser::Harmonics CSampleAnalyser::assignHarmonics(const CMatrix& fq, const CMatrix& mg, double f0) {
    const Harmonics matched = matchTracksToHarmonics(fq, mg, f0);
    const int frames = fq.cols();
    Harmonics out{CMatrix(Fill::NaN, kHarmonics, frames), CMatrix(Fill::NaN, kHarmonics, frames)};

    std::vector<double> mean(kHarmonics), fraction(kHarmonics);
    double most = 0.0;
    for (int r = 1; r <= kHarmonics; ++r) {
        std::tie(mean[r - 1], fraction[r - 1]) = positiveMean(rowOf(matched.frequencies, r), frames);
        most = std::max(most, fraction[r - 1]);
    }
    std::vector<int> order(kHarmonics);
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return mean[a - 1] < mean[b - 1]; });
    size_t first = 0;
    while (first < order.size() &&
           !(fraction[order[first] - 1] > 0.3 * most && mean[order[first] - 1] >= 0.75 * f0))
        ++first;
    const std::vector<int> rows(order.begin() + first, order.end());
    const int count = static_cast<int>(rows.size());

    int w = 0;
    int highestKept = 1;
    for (int k = 1; k <= kHarmonics && w < count; ++k) {
        const double target = k * f0;
        double below = target / 2.0;
        int taken = -1;
        for (int i = w; i < count && mean[rows[i] - 1] <= target + f0 / 2.0; ++i) {
            const double m = mean[rows[i] - 1];
            if (m <= target) {
                taken = i;
                below = m;
            } else {
                if (m - target < target - below) taken = i;
                break;
            }
        }
        if (taken < 0) continue;
        w = taken + 1;
        const int row = rows[taken];
        const double* rowFrequencies = rowOf(matched.frequencies, row);
        if (rowMax(matched.magnitudes, row) < 0.125) continue;
        if (onsetFraction(rowFrequencies, frames) > 0.06 && fraction[row - 1] < 0.2 * most) continue;
        if (k > 10 && k - highestKept > 4) continue;
        highestKept = k;
        copyRow(matched.frequencies, row, out.frequencies, k);
        copyRow(matched.magnitudes, row, out.magnitudes, k);
        // Gaps and strays before the last frame carry the harmonic's mean.
        for (int j = 1; j < frames; ++j) {
            double& f = out.frequencies.at(k, j);
            if (std::isnan(f) || f == 0.0 || f / f0 < k - 1 || f / f0 > k + 1) f = mean[row - 1];
        }
    }
    return out;
}
