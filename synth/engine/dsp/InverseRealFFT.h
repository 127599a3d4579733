#pragma once

#include <cstdint>
#include <memory>

// Unnormalised inverse real discrete Fourier transform of N = 2^m points with packed input:
// x[0] the constant term, x[k] the cosine and x[N/2 + k] the sine amplitude of frequency k
// (k = 1 .. N/2 - 1), x[N/2] the Nyquist term:
//   y[n] = x[0] + (-1)^n x[N/2] + 2 sum_k (x[k] cos(2 pi k n / N) + x[N/2 + k] sin(2 pi k n / N)).
//
// The tables (bit reversal, cosines) are immutable after construction, so one instance may be
// shared by every thread as long as each caller brings its own scratch buffer of N floats. The
// three process-wide instances of 256, 512 and 1024 points are reached through shared().
//
// Threads: transform(input, output, scratch) is const, wait-free and allocates nothing; the
// two-argument form uses the instance's own scratch and so belongs to one thread at a time.
class InverseRealFFT {
public:
    // The portable kernel (the reference) and the vector ones; all do the same operations in the
    // same order, so they agree to the bit. The transform itself runs the AVX2 code under both
    // vector kernels (wider vectors do not pay at these sizes); the noise frames' phase draws use
    // AVX-512 under Avx512.
    enum class Kernel { Reference, Avx2, Avx512 };

    explicit InverseRealFFT(int size);
    ~InverseRealFFT();
    InverseRealFFT(const InverseRealFFT&) = delete;
    InverseRealFFT& operator=(const InverseRealFFT&) = delete;

    int size() const { return size_; }
    int log2Size() const { return log2Size_; }

    // Reads N floats from input (left unchanged), writes N floats to output; scratch holds N
    // floats. The three buffers must not overlap. Runs the widest kernel of this CPU.
    void transform(const float* input, float* output, float* scratch) const;
    // The same with the given kernel (a kernel this CPU lacks falls back to the reference).
    void transform(const float* input, float* output, float* scratch, Kernel kernel) const;
    // The same with the instance's own scratch.
    void transform(const float* input, float* output);

    static bool runs(Kernel kernel);
    static Kernel widest();

    // The process-wide instance of 256, 512 or 1024 points; nullptr for any other size. Built
    // on first use (thread-safe); call it once off the audio thread before rendering.
    static const InverseRealFFT* shared(int size);

private:
    // One split stage of level L (blocks of 2 * 2^L values) from src into dst.
    void splitStage(const float* src, float* dst, int n, int level) const;
    void transformReference(const float* input, float* output, float* scratch) const;
    // The AVX2 code, for N >= 128.
    void transformAvx2(const float* input, float* output, float* scratch) const;
    void splitStageAvx2(const float* src, float* dst, int level) const;
    void lastStagesAvx2(const float* src, float* output) const;

    int size_ = 0;
    int log2Size_ = 0;
    float halfRoot2_ = 0.0f;
    std::unique_ptr<int[]> bitReverse_;
    std::unique_ptr<float[]> cosTables_;
    // cosTables_ mirrored within each level (entry j holds the level's entry h - j, entry 0 is 0),
    // so the vector kernel reads its sines in ascending order.
    std::unique_ptr<float[]> sineTables_;
    std::unique_ptr<float[]> scratch_;
};
