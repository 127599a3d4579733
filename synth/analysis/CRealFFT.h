#pragma once

#include <cstdint>
#include <memory>

#include "synth/analysis/CRealFFTPass.h"

// Forward real FFT of N = 2^m points in double precision, unnormalised, with the half-complex
// result f[k] = Re X(k) for k = 0 .. N/2 and f[N/2 + k] = -Im X(k) for k = 1 .. N/2 - 1, where
// X(k) = sum_n x(n) e^(-2 pi i k n / N).
//
// The tables are immutable after construction: one instance serves every thread as long as
// each caller brings its own scratch. shared() hands out one instance per size, built once.
class CRealFFT {
public:
    static constexpr int kMaxBits = 30;

    // The pass kernels: the fastest the processor runs, or a plainer one. All give the same
    // result to the last bit.
    enum class Kernels { Fastest, Sse2, Scalar };

    // length must be a power of two (1 .. 2^30).
    explicit CRealFFT(int32_t length, Kernels kernels = Kernels::Fastest);
    ~CRealFFT();
    CRealFFT(const CRealFFT&) = delete;
    CRealFFT& operator=(const CRealFFT&) = delete;

    int32_t length() const { return length_; }
    int32_t bits() const { return bits_; }

    // f and x hold N doubles and must not overlap; scratch holds N doubles (unused below 8).
    void transform(double* f, const double* x, double* scratch) const;
    // The same with the instance's own scratch: one thread at a time.
    void transform(double* f, const double* x);

    // The process-wide instance of that power-of-two length; thread-safe, built on first use.
    static const CRealFFT& shared(int32_t length);
    static bool isPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

private:
    std::unique_ptr<int32_t[]> bitReversal_;
    std::unique_ptr<double[]> cosTable_;
    std::unique_ptr<double[]> sinTable_;
    double halfSqrt2_ = 0.0;
    int32_t length_ = 0;
    int32_t bits_ = 0;
    std::unique_ptr<double[]> scratch_;
    RealFftPass pass_ = nullptr;
    RealFftPassPair passPair_ = nullptr;
};
