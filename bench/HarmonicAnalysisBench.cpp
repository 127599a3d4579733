// The whole harmonic analysis of an import: a 12 s mono 44.1 kHz instrument note into a zone
// record. rtf is audio seconds per CPU second (12 or more meets "at most 1 s"); peak_MB is the
// largest heap in use during one analysis, and peak_ratio that over the 200 MB allowed.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "RealTime.h"
#include "synth/analysis/CSampleAnalyser.h"
#include "synth/engine/sound/DataStream.h"

namespace {

// Heap in use, counted by the replaced global allocation functions below.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void* allocate(std::size_t n) {
    void* p = std::malloc(n + sizeof(std::max_align_t));
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    const long long now = liveBytes += static_cast<long long>(n);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {}
    return static_cast<char*>(p) + sizeof(std::max_align_t);
}

void release(void* q) noexcept {
    if (!q) return;
    void* p = static_cast<char*>(q) - sizeof(std::max_align_t);
    liveBytes -= static_cast<long long>(*static_cast<std::size_t*>(p));
    std::free(p);
}

constexpr double kRate = 44100.0;
constexpr double kSeconds = 12.0;

// A bowed-string-like note: 30 partials with falling levels and their own decays, a slow
// vibrato and a little breath noise.
std::vector<float> instrumentNote(double f0, double rate = kRate) {
    std::vector<float> x(static_cast<size_t>(kSeconds * rate));
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.003);
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        double v = 0.0;
        for (int h = 1; h <= 30 && h * f0 < 20000; ++h)
            v += 0.4 / std::pow(h, 0.9) * std::exp(-0.05 * h * t) * std::cos(h * phase + 0.3 * h);
        x[i] = static_cast<float>(v * std::min(1.0, t / 0.05) + noise(random));
        phase += 2.0 * M_PI * f0 * (1.0 + 0.003 * std::sin(2.0 * M_PI * 5.0 * t)) / rate;
    }
    return x;
}

// Loud white noise: the most tracks the tracker lets start, and the longest resynthesis.
std::vector<float> loudNoise() {
    std::vector<float> x(static_cast<size_t>(kSeconds * kRate));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& v : x)
        v = uniform(random);
    return x;
}

void analyseTwelveSeconds(benchmark::State& state, const std::vector<float>& x, double f0,
                          double rate = kRate) {
    auto memory = std::make_unique<unsigned char[]>(DataStream::kBufferSize);
    long long peak = 0;
    for (auto _ : state) {
        const long long before = liveBytes.load();
        peakBytes.store(before);
        DataStream result;
        CSampleAnalyser analyser;
        benchmark::DoNotOptimize(analyser.analyse(x.data(), static_cast<int>(x.size()),
                                                  static_cast<float>(rate), static_cast<float>(f0), result,
                                                  memory.get(), DataStream::kBufferSize, nullptr));
        result.close();
        peak = std::max(peak, peakBytes.load() - before);
    }
    reportRealTimeFactor(state, static_cast<int>(x.size()), rate);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_ratio"] = static_cast<double>(peak) / (200.0 * 1024.0 * 1024.0);
}

void BM_AnalyseTwelveSeconds(benchmark::State& state) {
    const double f0 = static_cast<double>(state.range(0));
    analyseTwelveSeconds(state, instrumentNote(f0), f0);
}

// A 96 kHz file has more than twice the frames in the same 12 s.
void BM_AnalyseTwelveSecondsAt96k(benchmark::State& state) {
    const double f0 = static_cast<double>(state.range(0));
    analyseTwelveSeconds(state, instrumentNote(f0, 96000.0), f0, 96000.0);
}

void BM_AnalyseTwelveSecondsOfNoise(benchmark::State& state) {
    analyseTwelveSeconds(state, loudNoise(), static_cast<double>(state.range(0)));
}
// N = 512, 1024, 2048 and 4096 at 44.1 kHz.
BENCHMARK(BM_AnalyseTwelveSeconds)->Arg(220)->Arg(110)->Arg(55)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseTwelveSecondsAt96k)->Arg(220)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseTwelveSecondsOfNoise)->Arg(220)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
