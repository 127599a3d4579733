// Sample analysis: the real FFT against FFTW's real transform (a reference figure, same run),
// and the fundamental estimate of a 12 s mono 44.1 kHz note. FFT figures are transforms per
// second; the estimate reports rtf (seconds of sound per CPU second).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/RealTime.h"
#include "synth/analysis/CRealFFT.h"
#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/CVector.h"

namespace {

std::vector<double> noise(int n) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = unit(random);
    return x;
}

void OurFFT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = noise(n);
    std::vector<double> f(n), scratch(n);
    const CRealFFT& fft = CRealFFT::shared(n);
    for (auto _ : state) {
        fft.transform(f.data(), x.data(), scratch.data());
        benchmark::DoNotOptimize(f.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void FftwReference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> x = noise(n);
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// The vector operation the analysis calls: allocation of its results included.
void VectorFFT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = noise(n);
    const CVector v(x.data(), 0, n);
    CVector re, im;
    for (auto _ : state) {
        fft(v, re, im);
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(OurFFT)->Arg(1024)->Arg(32768);
BENCHMARK(FftwReference)->Arg(1024)->Arg(32768);
BENCHMARK(VectorFFT)->Arg(1024)->Arg(32768);

constexpr double kRate = 44100.0;
constexpr int kLength = 12 * 44100;

void normalise(CVector& x) {
    double peak = 0.0;
    for (int i = 0; i < x.length(); ++i)
        peak = std::max(peak, std::fabs(x.data()[i]));
    x /= peak;
}

void runEstimate(benchmark::State& state, const CVector& x) {
    CSampleAnalyser analyser;
    double f0 = 0.0;
    for (auto _ : state) {
        f0 = analyser.estimateFundamental(x, kRate);
        benchmark::DoNotOptimize(f0);
    }
    state.counters["f0"] = f0;
    reportRealTimeFactor(state, kLength, kRate);
}

// A plucked-string-like note: 30 decaying harmonics with slight inharmonicity and some hiss.
void FundamentalOfPluckedNote(benchmark::State& state) {
    const double pi = std::acos(-1.0);
    CVector x(kLength);
    std::mt19937 random(9);
    std::normal_distribution<double> hiss(0.0, 0.003);
    for (int h = 1; h <= 30; ++h) {
        const double f = 146.83 * h * std::sqrt(1.0 + 1e-4 * h * h);
        for (int i = 0; i < kLength; ++i)
            x.data()[i] +=
                std::exp(-i / (kRate * (3.0 / h + 0.3))) * std::sin(2 * pi * f * i / kRate + h) / h;
    }
    for (int i = 0; i < kLength; ++i)
        x.data()[i] += hiss(random);
    normalise(x);
    runEstimate(state, x);
}
BENCHMARK(FundamentalOfPluckedNote)->Unit(benchmark::kMillisecond);

// Loud noise throughout: every frame analysed and thousands of peaks to prune, the costly case.
void FundamentalOfNoise(benchmark::State& state) {
    CVector x(kLength);
    std::mt19937 random(4);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < kLength; ++i)
        x.data()[i] = unit(random);
    normalise(x);
    runEstimate(state, x);
}
BENCHMARK(FundamentalOfNoise)->Unit(benchmark::kMillisecond);

}  // namespace
