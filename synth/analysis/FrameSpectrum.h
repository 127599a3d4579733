#pragma once

#include <vector>

#include "synth/analysis/CRealFFT.h"

// The spectrum of one frame through the shared transform of its size, with its buffers kept
// across frames: the same values as the library's fft, without its per-call allocations.
class FrameSpectrum {
public:
    explicit FrameSpectrum(int size)
        : fft_(CRealFFT::shared(size)), half_(size / 2), f_(size), scratch_(size) {}

    void transform(const double* frame) { fft_.transform(f_.data(), frame, scratch_.data()); }
    // Bins 0 .. size/2 of X(k) = sum x(n) e^(-2 pi i k n / size).
    double re(int k) const { return f_[k]; }
    double im(int k) const { return k == 0 || k == half_ ? 0.0 : -f_[half_ + k]; }

private:
    const CRealFFT& fft_;
    int half_;
    std::vector<double> f_, scratch_;
};
