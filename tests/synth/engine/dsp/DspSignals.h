#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

// Test signals and measurements shared by the filter and effect suites.
namespace dspsignals {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 44100.0f;

inline std::vector<float> sine(float frequency, float amplitude, int n, float rate = kRate) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * kPi * frequency * i / rate));
    return out;
}

inline std::vector<float> impulse(int n) {
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

// Peak magnitude over the second half of a signal (the first half lets the filter settle).
inline float settledPeak(const std::vector<float>& x) {
    float peak = 0.0f;
    for (std::size_t i = x.size() / 2; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

template <class Process>
float sineGain(float frequency, Process&& process, float amplitude = 0.5f, int n = 16384) {
    std::vector<float> x = sine(frequency, amplitude, n);
    for (float& s : x)
        s = process(s);
    return settledPeak(x) / amplitude;
}

// Sample bits, so that signals holding NaN compare too.
inline std::vector<uint32_t> bitsOf(const std::vector<float>& x) {
    std::vector<uint32_t> bits(x.size());
    std::memcpy(bits.data(), x.data(), sizeof(float) * x.size());
    return bits;
}

inline float decibels(float gain) {
    return 20.0f * std::log10(gain);
}

// Renders in blocks of the given sizes, cycling through them.
template <class Render>
void inBlocks(int total, const std::vector<int>& sizes, Render&& render) {
    int pos = 0;
    std::size_t k = 0;
    while (pos < total) {
        const int n = std::min(sizes[k++ % sizes.size()], total - pos);
        render(pos, n);
        pos += n;
    }
}

// Host block patterns: single frames, typical blocks, one large block, uneven splits.
inline const std::vector<std::vector<int>> kSplits = {{1}, {64}, {4096}, {3, 250, 17, 1000, 1}};

// A stereo renderer gives the same samples whatever the host's block sizes: render(sizes, left, right)
// renders one fresh unit in blocks of those sizes.
template <class Render>
void expectSameInEverySplit(int total, Render&& render,
                            const std::vector<std::vector<int>>& splits = kSplits) {
    std::vector<float> wholeL, wholeR;
    render(std::vector<int>{total}, wholeL, wholeR);
    for (const auto& sizes : splits) {
        std::vector<float> l, r;
        render(sizes, l, r);
        EXPECT_EQ(l, wholeL);
        EXPECT_EQ(r, wholeR);
    }
}

// Before each segment of frames its change runs (settings as the engine changes them between
// blocks); then the segment is rendered in blocks of the given sizes: process(position, n).
template <class Process>
void inSegments(const std::vector<std::function<void()>>& changes, int frames, const std::vector<int>& sizes,
                Process&& process) {
    for (std::size_t s = 0; s < changes.size(); ++s) {
        changes[s]();
        const int start = static_cast<int>(s) * frames;
        inBlocks(frames, sizes, [&](int pos, int n) { process(start + pos, n); });
    }
}

// Every kernel renders the reference's samples bit for bit: render(kernel, left, right) renders a
// fresh unit with that kernel.
template <class Kernel, class Render>
void expectEveryKernelAsReference(Kernel reference, std::initializer_list<Kernel> kernels, Render&& render) {
    std::vector<float> refL, refR;
    render(reference, refL, refR);
    for (Kernel kernel : kernels) {
        SCOPED_TRACE(static_cast<int>(kernel));
        std::vector<float> l, r;
        render(kernel, l, r);
        EXPECT_EQ(bitsOf(l), bitsOf(refL));
        EXPECT_EQ(bitsOf(r), bitsOf(refR));
    }
}

}  // namespace dspsignals
