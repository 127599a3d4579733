// Cost of each unit of the master chain and of the per-note filter, alone, as a real-time factor
// at 44.1 kHz over 256-frame blocks.
#include <benchmark/benchmark.h>

#include "bench/RealTime.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "synth/engine/dsp/CCascadeFilter.h"
#include "synth/engine/dsp/CChorus.h"
#include "synth/engine/dsp/CDrive.h"
#include "synth/engine/dsp/CEnvelopeFilter.h"
#include "synth/engine/dsp/CReverbModel.h"
#include "synth/engine/dsp/CTempoDelay.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kSourceBlocks = 64;

// A chord-like test signal, long enough that blocks differ.
std::vector<float> makeSource() {
    std::vector<float> s(static_cast<std::size_t>(kBlock * kSourceBlocks));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277 * t) +
                                  0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t));
    }
    return s;
}

class Effects : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        source = makeSource();
        left.assign(kBlock, 0.0f);
        right.assign(kBlock, 0.0f);
    }

    // Loads the next source block into left and right.
    void load() {
        const float* src = source.data() + static_cast<std::size_t>(next * kBlock);
        std::memcpy(left.data(), src, sizeof(float) * kBlock);
        std::memcpy(right.data(), src, sizeof(float) * kBlock);
        next = (next + 1) % kSourceBlocks;
    }

    static void report(benchmark::State& state) { reportRealTimeFactor(state, kBlock, kRate); }

    std::vector<float> source, left, right;
    int next = 0;
};

// Argument: the kernel (0 the reference, 1 AVX2, 2 AVX-512), side by side in one run.
BENCHMARK_DEFINE_F(Effects, Chorus)(benchmark::State& state) {
    const auto kernel = static_cast<CChorus::Kernel>(state.range(0));
    if (!CChorus::runs(kernel)) {
        state.SkipWithError("kernel not run by this CPU");
        return;
    }
    CChorus chorus;
    chorus.setSampleRate(kRate);
    chorus.setBaseDelay(0.015f);
    chorus.setDepth(0.0045f);
    chorus.setRate(0.6f);
    chorus.setMix(0.25f);
    for (auto _ : state) {
        load();
        chorus.process(left.data(), right.data(), kBlock, kernel);
        benchmark::DoNotOptimize(right.data());
    }
    report(state);
}
BENCHMARK_REGISTER_F(Effects, Chorus)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_F(Effects, TempoDelay)(benchmark::State& state) {
    CTempoDelay delay;
    delay.setSampleRate(kRate);
    delay.setTempo(120.0f);
    delay.setSixteenthsLeft(1.0f);
    delay.setSixteenthsRight(11.0f);
    delay.setMix(0.5f);
    delay.setFeedback(0.32f);
    for (auto _ : state) {
        load();
        delay.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(right.data());
    }
    report(state);
}

BENCHMARK_F(Effects, Drive)(benchmark::State& state) {
    CDrive drive;
    drive.setSampleRate(kRate);
    drive.setDistortion(0.5f);
    drive.setTube(0.5f);
    drive.setCompress(0.3f);
    drive.setBassMix(0.5f);
    for (auto _ : state) {
        load();
        drive.process(left.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    report(state);
}

// Argument: the kernel (0 the reference, 1 SSE2, 2 AVX2), side by side in one run.
BENCHMARK_DEFINE_F(Effects, Reverb)(benchmark::State& state) {
    const auto kernel = static_cast<CReverbModel::Kernel>(state.range(0));
    if (!CReverbModel::runs(kernel)) {
        state.SkipWithError("kernel not run by this CPU");
        return;
    }
    CReverbModel reverb;
    reverb.setSampleRate(kRate);
    reverb.setWet(0.25f);
    reverb.setDry(0.25f);
    reverb.setRoomSize(0.5f);
    reverb.setDamp(0.5f);
    for (auto _ : state) {
        load();
        reverb.process(left.data(), right.data(), kBlock, kernel);
        benchmark::DoNotOptimize(right.data());
    }
    report(state);
}
BENCHMARK_REGISTER_F(Effects, Reverb)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_F(Effects, CascadeFilter)(benchmark::State& state) {
    CCascadeFilter filter;
    filter.designLowPass4(kRate, 1500.0, 2.0);
    for (auto _ : state) {
        load();
        for (float& x : left)
            x = filter.process(x);
        filter.flushState();
        benchmark::DoNotOptimize(left.data());
    }
    report(state);
}

// Argument: 0 holds the cutoff (states flushed every 33 samples), 1 lets the envelope move it
// (a redesign every 33 samples).
BENCHMARK_DEFINE_F(Effects, EnvelopeFilter)(benchmark::State& state) {
    CEnvelopeFilter filter;
    filter.setSampleRate(kRate);
    filter.setMode(1.0f);
    filter.setCutoff(0.6f);
    filter.setResonance(0.3f);
    filter.setEnvAmount(state.range(0) != 0 ? 0.7f : 0.0f);
    for (auto _ : state) {
        load();
        filter.process(left.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    report(state);
}
BENCHMARK_REGISTER_F(Effects, EnvelopeFilter)->Arg(0)->Arg(1);

}  // namespace

namespace {

// A chord's envelope filters in one sub-block: notes (first argument) four-pole low-passes with
// their own cutoffs, the envelope moving them when the second argument is 1; the third is the
// kernel (0 one note after the other, as the reference; 3 the widest this CPU runs).
// rtf counts the chord's audio, all notes together.
BENCHMARK_DEFINE_F(Effects, EnvelopeFilterNotes)(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    const auto kernel = static_cast<CEnvelopeFilter::Kernel>(state.range(2));
    std::vector<CEnvelopeFilter> filters(static_cast<std::size_t>(notes));
    std::vector<std::vector<float>> blocks(static_cast<std::size_t>(notes), std::vector<float>(kBlock));
    std::vector<CEnvelopeFilter*> filterPointers;
    std::vector<float*> blockPointers;
    for (int i = 0; i < notes; ++i) {
        CEnvelopeFilter& f = filters[static_cast<std::size_t>(i)];
        f.setSampleRate(kRate);
        f.setMode(1.0f);
        f.setCutoff(0.5f + 0.03f * static_cast<float>(i));
        f.setResonance(0.15f);
        f.setEnvAmount(state.range(1) != 0 ? 0.3f : 0.0f);
        filterPointers.push_back(&f);
        blockPointers.push_back(blocks[static_cast<std::size_t>(i)].data());
    }
    for (auto _ : state) {
        load();
        for (int i = 0; i < notes; ++i)
            std::memcpy(blockPointers[static_cast<std::size_t>(i)], left.data(), sizeof(float) * kBlock);
        CEnvelopeFilter::processMany(filterPointers.data(), blockPointers.data(), notes, kBlock, kernel);
        benchmark::DoNotOptimize(blockPointers.data());
    }
    report(state);
}
BENCHMARK_REGISTER_F(Effects, EnvelopeFilterNotes)
    ->ArgNames({"notes", "envelope", "kernel"})
    ->Args({8, 1, 0})
    ->Args({8, 1, 3})
    ->Args({12, 1, 0})
    ->Args({12, 1, 3})
    ->Args({8, 0, 0})
    ->Args({8, 0, 3});

}  // namespace
