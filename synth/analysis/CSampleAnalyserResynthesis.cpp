// Additive resynthesis of the tracks, the residual and its noise frames.

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/analysis/CImportProgressWindow.h"
#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/FrameSpectrum.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kNoiseBands = 256;
constexpr double kQuietSum = 3.0;
constexpr double kGateStep = 0.03;

// cos(x) for the phases of one hop (|x| up to about 1e5), within 1e-10: the argument reduced to
// -pi..pi and a Taylor series to the 22nd power. Branch-free, so a hop's loop vectorises; it
// is most of the resynthesis.
inline double hopCos(double x) {
    const double r = x - kTwoPi * std::nearbyint(x * (1.0 / kTwoPi));
    const double z = r * r;
    double c = -1.0 / 1124000727777607680000.0;  // -1/22!
    c = c * z + 1.0 / 2432902008176640000.0;
    c = c * z - 1.0 / 6402373705728000.0;
    c = c * z + 1.0 / 20922789888000.0;
    c = c * z - 1.0 / 87178291200.0;
    c = c * z + 1.0 / 479001600.0;
    c = c * z - 1.0 / 3628800.0;
    c = c * z + 1.0 / 40320.0;
    c = c * z - 1.0 / 720.0;
    c = c * z + 1.0 / 24.0;
    c = c * z - 0.5;
    return c * z + 1.0;
}

double zeroIfNaN(double v) {
    return std::isnan(v) ? 0.0 : v;
}

}  // namespace

void CSampleAnalyser::interpolateFrames(const double* a, int n, int hop, double* out) {
    for (int j = 0; j + 1 < n; ++j)
        for (int k = 0; k < hop; ++k) {
            const double s = static_cast<double>(k) / hop;
            out[j * hop + k] = (1.0 - s) * a[j] + s * a[j + 1];
        }
    if (n > 0) out[(n - 1) * hop] = a[n - 1];
}

CVector CSampleAnalyser::resynthesizeHarmonics(const CMatrix& fq, const CMatrix& mg, const CMatrix& ph,
                                               double rate, int hop) {
    const int tracks = fq.rows();
    const int frames = fq.cols();
    CVector y(frames > 1 ? (frames - 1) * hop : 0);
    const double T = hop / rate;
    std::vector<double> f, m, p, raw, amplitude;
    for (int t = 1; t <= tracks; ++t) {
        int first = 0, last = -1;  // 0-based frames of the first and last nonzero frequency
        for (int j = 0; j < frames; ++j)
            if (zeroIfNaN(fq.at(t, j + 1)) != 0.0) {
                if (last < 0) first = j;
                last = j;
            }
        if (last >= 0) {
            const int from = std::max(first - 1, 0);
            const int to = std::min(last + 1, frames - 1);
            const int n = to - from + 1;
            f.resize(n);
            m.resize(n);
            p.resize(n);
            for (int j = 0; j < n; ++j) {
                f[j] = zeroIfNaN(fq.at(t, from + j + 1));
                m[j] = zeroIfNaN(mg.at(t, from + j + 1));
                p[j] = zeroIfNaN(ph.at(t, from + j + 1));
            }
            raw = f;
            // Onsets take the next frame's frequency, releases the previous one's (the release
            // wins in a one-frame gap), both with the phase carried over one hop.
            for (int j = 0; j < n; ++j)
                if (raw[j] == 0.0 && j + 1 < n && raw[j + 1] != 0.0) {
                    f[j] = raw[j + 1];
                    p[j] = p[j + 1] - kTwoPi * f[j] * T;
                }
            for (int j = 0; j < n; ++j)
                if (raw[j] == 0.0 && j > 0 && raw[j - 1] != 0.0) {
                    f[j] = raw[j - 1];
                    p[j] = p[j - 1] + kTwoPi * f[j] * T;
                }

            amplitude.resize(static_cast<size_t>(n - 1) * hop + 1);
            interpolateFrames(m.data(), n, hop, amplitude.data());
            double* out = y.data() + static_cast<size_t>(from) * hop;
            for (int j = 0; j + 1 < n; ++j) {
                const double w0 = kTwoPi * f[j], w1 = kTwoPi * f[j + 1];
                const double dTheta = p[j + 1] - p[j];
                // Rounded to nearest: a truncation would add a cycle per hop when the argument
                // is below -0.5.
                const double M = std::floor(0.5 + (T * (w0 + w1) / 2.0 - dTheta) / kTwoPi);
                const double alpha = 3.0 / (T * T) * ((dTheta + kTwoPi * M) - (T / 3.0) * (2.0 * w0 + w1));
                const double beta = ((w1 - w0) - 2.0 * alpha * T) / (3.0 * T * T);
                const double* a = amplitude.data() + static_cast<size_t>(j) * hop;
                double* o = out + static_cast<size_t>(j) * hop;
                for (int k = 0; k < hop; ++k) {
                    const double s = k * T / hop;
                    o[k] += a[k] * hopCos(p[j] + s * (w0 + s * (alpha + s * beta)));
                }
            }
        }
        if (progress_) progress_->setProgress(100.0f * static_cast<float>(t) / static_cast<float>(tracks));
        progressHook();
    }
    return y;
}

void CSampleAnalyser::spectrogram(const CVector& x, int M, int W, int O, CMatrix& re, CMatrix& im) {
    std::vector<double> window(M, 0.0);
    for (int k = 0; k < std::min(M / 2, W / 2); ++k) {
        const double h =
            0.42 + 0.5 * std::cos(M_PI * k / (W / 2.0)) + 0.08 * std::cos(kTwoPi * k / (W / 2.0));
        window[M / 2 + k] = window[M / 2 - k] = h;
    }
    const int L = x.length();
    const int hop = W - O;
    const int frames = std::max(0, (L - M) / hop + 1);
    re = CMatrix(M / 2 + 1, frames);
    im = CMatrix(M / 2 + 1, frames);
    std::vector<double> frame(M);
    FrameSpectrum X(M);
    for (int u = 0; u < frames; ++u) {
        const int offset = u * hop;
        if (offset > L - M) break;  // a short input leaves its one column zero
        const double* in = x.data() + offset;
        for (int i = 0; i < M; ++i)
            frame[i] = in[i] * window[i];
        X.transform(frame.data());
        for (int k = 1; k <= M / 2 + 1; ++k) {
            re.at(k, u + 1) = X.re(k - 1);
            im.at(k, u + 1) = X.im(k - 1);
        }
    }
}

int CSampleAnalyser::nearestPowerOfTwo(double n) {
    double best = 1.0;
    double distance = std::fabs(1.0 - n);
    for (int e = 1; e <= 31; ++e) {
        const double power = std::ldexp(1.0, e);
        const double d = std::fabs(power - n);
        if (!(d < distance)) break;
        best = power;
        distance = d;
    }
    return static_cast<int>(std::min(best, 1073741824.0));
}

CVector CSampleAnalyser::residual(const CVector& x, const CVector& y, double rate) {
    CVector r(y.length());
    const int common = std::min(x.length(), y.length());
    for (int i = 1; i <= y.length(); ++i)
        r.at(i) = (i <= common ? x.at(i) : 0.0) - y.at(i);
    if (r.length() > 0.2 * rate) r.setLength(static_cast<int>(r.length() - 0.1 * rate));
    return r;
}

CMatrix CSampleAnalyser::noiseAnalysis(const CVector& x, double rate) {
    const int w = nearestPowerOfTwo(std::trunc(0.5 + 256.0 * rate / 44100.0));
    CMatrix re, im;
    spectrogram(x, 2 * w, 2 * w, w, re, im);
    const int frames = re.cols();
    if (frames == 0) return CMatrix(w + 1, 1);

    CMatrix noise(kNoiseBands, frames);
    const int rows = std::min(w, kNoiseBands);
    for (int k = 1; k <= rows; ++k)
        for (int c = 1; c <= frames; ++c)
            noise.at(k, c) = std::hypot(re.at(k + 1, c), im.at(k + 1, c));

    std::vector<char> quiet(frames);
    int quietCount = 0;
    for (int c = 1; c <= frames; ++c) {
        double sum = 0.0;
        for (int k = 1; k <= kNoiseBands; ++k)
            sum += noise.at(k, c);
        quiet[c - 1] = sum < kQuietSum;
        quietCount += quiet[c - 1];
    }
    if (2 * quietCount > frames) {
        double level = quiet[0] ? 0.0 : 1.0;
        for (int c = 1; c <= frames; ++c) {
            level = quiet[c - 1] ? std::max(0.0, level - kGateStep) : std::min(1.0, level + kGateStep);
            for (int k = 1; k <= kNoiseBands; ++k)
                noise.at(k, c) *= level;
        }
    }
    return noise;
}
