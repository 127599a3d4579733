#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/CSampleBuffer.h"

namespace {

int32_t nearest(double x) {
    return static_cast<int32_t>(x + 0.5);
}

}  // namespace

double CSampleAnalyser::detectPitch(const CSampleBuffer& buffer) {
    const CVector x(buffer.getSamples(), 0, buffer.getNumSamples());
    return estimateFundamental(x, buffer.getSampleRate());
}

double CSampleAnalyser::estimateFundamental(const CVector& x, double r) {
    const int32_t length = x.length();
    if (!(r >= 1.0) || length < 1) return 0.0;

    // Past the attack when there is enough sound; at least sample 1 at very low rates.
    int32_t start = 1;
    if (length / r > 0.54) start = std::max<int32_t>(1, static_cast<int32_t>(0.18 * r));
    int32_t end = length;
    for (int32_t i = length; i >= r; i -= 20)
        if (x.at(i) > 0.05) {
            end = i;
            break;
        }

    // Truncating division: a range of one or two samples ends the halving at 0, not below.
    int32_t b = 32768;
    while (b > (end - start) / 2)
        b /= 2;
    if (b < 2) return 0.0;
    const int32_t bins = b / 2;

    CVector spectrum(bins);  // S(i): bin i of the transform, DC left out
    CVector re, im;
    for (int32_t a = start; a <= end - b; a += b) {
        fft(CVector(x, a, a + b - 1), re, im);
        for (int32_t i = 1; i <= bins; ++i) {
            const double u = re.at(i + 1), v = im.at(i + 1);
            spectrum.at(i) += std::sqrt(u * u + v * v);
        }
    }
    const double* S = spectrum.data();  // S[i - 1] is S(i)
    auto frequency = [&](int32_t i) { return 0.5 * r * i / bins; };
    auto inBand = [&](int32_t i) { return frequency(i) > 25.0 && frequency(i) < 9000.0; };

    double strongest = 0.0, strongestFrequency = 0.0;
    for (int32_t i = 1; i <= bins; ++i)
        if (inBand(i) && S[i - 1] > strongest) {
            strongest = S[i - 1];
            strongestFrequency = frequency(i);
        }
    const double u = strongestFrequency;

    const double level = std::min(strongest / 3.0, 200.0);
    std::vector<int32_t> peakBins;
    for (int32_t i = 1; i <= bins; ++i) {
        if (!inBand(i) || !(S[i - 1] > level)) continue;
        if (i > 1 && !(S[i - 1] > S[i - 2])) continue;
        if (i < bins && !(S[i - 1] > S[i])) continue;
        peakBins.push_back(i);
    }
    if (peakBins.empty()) return u;

    // Pruning tests run against the unpruned list.
    const size_t count = peakBins.size();
    const double lowest = frequency(peakBins[0]);
    auto valleyFloor = [&](int32_t fromBin, int32_t toBin) {
        double m = 1e308;
        for (int32_t i = fromBin; i <= toBin; ++i) {
            const double s = (i >= 1 && i <= bins && inBand(i)) ? S[i - 1] : 0.0;
            m = std::min(m, s);
        }
        return m;
    };
    std::vector<int32_t> survivors;
    for (size_t l = 0; l < count; ++l) {
        const double fl = frequency(peakBins[l]), al = S[peakBins[l] - 1];
        bool removed = false;
        for (size_t j = 0; j < count && !removed; ++j) {
            if (j == l) continue;
            const double fj = frequency(peakBins[j]), aj = S[peakBins[j] - 1];
            const double distance = std::fabs(fj - fl);
            if (distance < 12.0 && aj > al) {
                removed = true;
            } else if (distance < 0.75 * lowest && std::atan((aj - al) / distance) > 1.4) {
                const double low = std::min(fj, fl), high = std::max(fj, fl);
                removed = valleyFloor(nearest(low * b / r), nearest(high * b / r)) > 100.0;
            }
        }
        if (!removed) survivors.push_back(peakBins[l]);
    }

    // The nine strongest, strongest first (the earlier on ties), then by frequency.
    std::vector<int32_t> chosen;
    std::vector<bool> taken(survivors.size(), false);
    for (size_t pick = 0; pick < 9 && pick < survivors.size(); ++pick) {
        size_t best = survivors.size();
        for (size_t k = 0; k < survivors.size(); ++k)
            if (!taken[k] && (best == survivors.size() || S[survivors[k] - 1] > S[survivors[best] - 1]))
                best = k;
        taken[best] = true;
        chosen.push_back(survivors[best]);
    }
    std::sort(chosen.begin(), chosen.end());
    CVector frequencies(Fill::Unset, static_cast<int32_t>(chosen.size()));
    CVector magnitudes(Fill::Unset, static_cast<int32_t>(chosen.size()));
    for (size_t k = 0; k < chosen.size(); ++k) {
        frequencies.data()[k] = frequency(chosen[k]);
        magnitudes.data()[k] = S[chosen[k] - 1];
    }

    double first = 1e16;
    for (int32_t k = 2; k <= frequencies.length(); ++k)
        first = std::min(first, frequencies.at(k) - frequencies.at(k - 1));
    if (first < 24.0) first = 24.0;
    if (first > u) first = frequencies.at(1);
    // Still above u only when the strongest bin is no peak: it is the best answer left.
    if (first > u) return u;

    double bestError = 1e11, bestFrequency = u;
    for (double f = first; f <= u; f += 1.0) {
        const double error = twoWayMismatchError(f, frequencies, magnitudes);
        if (error < bestError) {
            bestError = error;
            bestFrequency = f;
        }
    }
    return bestFrequency;
}

double CSampleAnalyser::twoWayMismatchError(double f, const CVector& fk, const CVector& ak) {
    const int32_t peaks = fk.length();
    if (peaks < 1 || !(f > 0.0)) return 1e11;
    const double fMax = max(fk), aMax = max(ak);
    const double harmonicCount = std::ceil(fMax / f);
    if (!(harmonicCount >= 1.0 && harmonicCount <= 1e6)) return 1e11;
    const int32_t harmonics = static_cast<int32_t>(harmonicCount);

    double predictedToMeasured = 0.0;
    for (int32_t h = 1; h <= harmonics; ++h) {
        const double predicted = h * f;
        double distance = 1e9, magnitude = 0.0;
        for (int32_t k = 1; k <= peaks; ++k) {
            const double d = std::fabs(predicted - fk.at(k));
            if (d < distance) {
                distance = d;
                magnitude = ak.at(k);
            }
        }
        const double weighted = distance / std::sqrt(predicted);
        predictedToMeasured += weighted + (magnitude / aMax) * (1.4 * weighted - 0.5);
    }

    double measuredToPredicted = 0.0;
    for (int32_t k = 1; k <= peaks; ++k) {
        double distance = 1e9;
        for (int32_t h = 1; h <= harmonics; ++h)
            distance = std::min(distance, std::fabs(h * f - fk.at(k)));
        const double weighted = distance / std::sqrt(fk.at(k));
        measuredToPredicted += weighted + (ak.at(k) / aMax) * (1.4 * weighted - 0.5);
    }
    return predictedToMeasured / harmonics + 3.0 * measuredToPredicted / peaks;
}
