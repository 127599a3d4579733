#include "synth/analysis/CSampleAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "synth/analysis/CAnalysisReducer.h"
#include "synth/analysis/CSampleBuffer.h"
#include "synth/analysis/FrameSpectrum.h"
#include "synth/engine/sound/DataStream.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kHarmonics = 64;

// One frame of the input times a window, rotated by half the window's length so that the
// frame's centre sample comes first; the rest of out (up to the transform size) stays zero.
void rotatedFrame(const CVector& x, int offset, const std::vector<double>& window, std::vector<double>& out) {
    const int n = static_cast<int>(window.size());
    const double* in = x.data() + offset;
    for (int i = 0; i < n; ++i) {
        const int source = (i + n / 2) % n;
        out[i] = in[source] * window[source];
    }
}

// The track matrices with one zero frame before the first and one after the last.
CMatrix padded(const CMatrix& m) {
    CMatrix out(m.rows(), m.cols() + 2);
    for (int r = 1; r <= m.rows(); ++r)
        for (int c = 1; c <= m.cols(); ++c)
            out.at(r, c + 1) = m.at(r, c);
    return out;
}

}  // namespace

int CSampleAnalyser::frameSize(double rate, double f0) {
    int n = rate < 16000 ? 128 : rate < 32000 ? 256 : rate < 50000 ? 512 : 1024;
    if (f0 < 160) n *= 2;
    if (f0 < 80) n *= 2;
    if (f0 < 40) n *= 2;
    return n;
}

CSampleAnalyser::Reassigned CSampleAnalyser::reassignedSpectrogram(const CVector& x, int M, int n, int a,
                                                                   double rate) {
    std::vector<double> w(n), d(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        w[i] = 0.5 * (1.0 - std::cos(kTwoPi * i / n));
        d[i] = -(M_PI * rate / n) * std::sin(kTwoPi * i / n);
        sum += w[i];
    }
    const double s = 2.0 / sum;
    const int L = x.length();
    const int frames = std::max(0, (L - n) / a + 1);
    const int bins = M / 2 + 1;
    Reassigned out{CMatrix(bins, frames), CMatrix(bins, frames), CMatrix(bins, frames)};
    std::vector<double> hann(M, 0.0), derivative(M, 0.0);
    FrameSpectrum X(M), Y(M);
    for (int j = 0; j < frames; ++j) {
        const int offset = j * a;
        if (offset + n > L) {
            // A window past the end of a short input: the column stays silent.
            for (int k = 1; k <= bins; ++k)
                out.frequency.at(k, j + 1) = kNotANumber;
            continue;
        }
        rotatedFrame(x, offset, w, hann);
        rotatedFrame(x, offset, d, derivative);
        X.transform(hann.data());
        Y.transform(derivative.data());
        for (int k = 1; k <= bins; ++k) {
            const double omega = kTwoPi * (k - 1) * rate / M;
            const double A = X.re(k - 1), S = X.im(k - 1), V = Y.re(k - 1), W = Y.im(k - 1);
            out.re.at(k, j + 1) = s * A;
            out.im.at(k, j + 1) = s * S;
            out.frequency.at(k, j + 1) = (omega + (A * W - S * V) / (A * A + S * S)) / kTwoPi;
        }
    }
    return out;
}

CMatrix CSampleAnalyser::sampleAtBins(const CMatrix& P, const CMatrix& V) {
    const int tracks = P.rows();
    const int frames = P.cols();
    const int bins = V.rows();
    CMatrix out(Fill::NaN, tracks, frames);
    for (int i = 1; i <= frames; ++i)
        for (int t = 1; t <= tracks; ++t) {
            const double q = P.at(t, i) + 1.0;
            if (std::isnan(q) || bins == 0) continue;
            const int o = std::clamp(static_cast<int>(std::floor(q)), 1, bins);
            // Past the last bin the last value repeats.
            const double lo = V.at(o, i);
            const double hi = o < bins ? V.at(o + 1, i) : lo;
            out.at(t, i) = lo + (q - o) * (hi - lo);
        }
    return out;
}

CSampleAnalyser::Result CSampleAnalyser::analyseHarmonicsAndNoise(const CVector& x, double rate, double f0) {
    Result result;
    const int N = frameSize(rate, f0);
    result.hop = N / rate;

    const Reassigned spectra = reassignedSpectrogram(x, 2 * N, 2 * N, N, rate);
    const CMatrix magnitudes = magnitude(spectra.re, spectra.im);
    double bandLimit = std::min(65.0 * f0, 16000.0) * 2.0 * N / rate;
    if (!(bandLimit > 0.0)) bandLimit = 0.0;
    Tracks tracks = trackPeaks(magnitudes, bandLimit);
    while (tracks.overflow) {
        bandLimit /= 2.0;
        tracks = trackPeaks(magnitudes, bandLimit);
    }

    CVector residualSignal;
    if (tracks.positions.rows() == 0 || tracks.positions.cols() == 0) {
        result.frequencies = CMatrix(Fill::NaN, kHarmonics, 1);
        result.magnitudes = CMatrix(Fill::NaN, kHarmonics, 1);
        residualSignal = x;
    } else {
        const CMatrix frequencies = sampleAtBins(tracks.positions, spectra.frequency);
        // The phase of each partial at its frame's centre.
        const CMatrix phases = -sampleAtBins(tracks.positions, unwrap(angle(spectra.re, spectra.im)));
        const CVector y =
            resynthesizeHarmonics(padded(frequencies), padded(tracks.magnitudes), padded(phases), rate, N);
        residualSignal = residual(x, y, rate);

        CMatrix re, im;
        spectrogram(x, 2 * N, 2 * N, N, re, im);
        const Tracks second = trackPeaks(magnitude(re, im), bandLimit);
        Harmonics harmonics = assignHarmonics(second.positions * (rate / (2.0 * N)), second.magnitudes, f0);
        harmonics.magnitudes /= N / 2.0;
        result.frequencies = std::move(harmonics.frequencies);
        result.magnitudes = std::move(harmonics.magnitudes);
    }
    result.noise = noiseAnalysis(residualSignal, rate);
    return result;
}

bool CSampleAnalyser::analyse(const float* samples, int count, float sampleRate, float f0, DataStream& result,
                              void* memory, int32_t capacity, CImportProgressWindow* progress) {
    progress_ = progress;
    // Without a rate there is nothing to analyse; without a fundamental no track starts, so
    // the zone keeps only the noise.
    const bool usable = samples && count > 0 && sampleRate >= 1.0f;
    CVector x(usable ? count : 0);
    for (int i = 0; i < x.length(); ++i)
        x.at(i + 1) = std::isfinite(samples[i]) ? samples[i] : 0.0;
    const double rate = usable ? sampleRate : 44100.0;
    const double fundamental = std::isfinite(f0) && f0 > 0.0f ? f0 : 0.0;

    CMatrix reducedFrequencies, reducedMagnitudes, reducedNoise;
    {
        Result analysed = analyseHarmonicsAndNoise(x, rate, fundamental);
        CAnalysisReducer reducer;
        reducer.reduce(analysed.frequencies, analysed.magnitudes, analysed.noise, reducedFrequencies,
                       reducedMagnitudes, reducedNoise, analysed.hop, fundamental);
    }
    DataStream writer;
    writer.openMemoryWrite(memory, capacity);
    const bool written = CAnalysisReducer::writeResult(reducedFrequencies, reducedMagnitudes, reducedNoise,
                                                       writer, fundamental);
    result.openMemoryRead(memory, capacity);
    progress_ = nullptr;
    return written;
}

bool CSampleAnalyser::analyse(const CSampleBuffer& buffer, float f0, DataStream& result, void* memory,
                              CImportProgressWindow* progress) {
    return analyse(buffer.getSamples(), buffer.getNumSamples(), buffer.getSampleRate(), f0, result, memory,
                   DataStream::kBufferSize, progress);
}
