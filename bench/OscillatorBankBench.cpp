// One note's oscillator bank: four slot spectra of 64 sounding partials each, rendered block by
// block at 44.1 kHz. rtf = seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include "bench/RealTime.h"

#include <memory>
#include <random>
#include <vector>

#include "synth/engine/dsp/OscillatorBank.h"
#include "synth/engine/sound/HarmonicSpectrum.h"

using Bank = OscillatorBank;  // the fixture below takes the name

namespace {

constexpr float kRate = 44100.0f;
constexpr int kPartials = HarmonicSpectrum::kPartials;

class OscillatorBank : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto& slot : slots_) {
            slot = std::make_unique<HarmonicSpectrum>();
            for (int k = 0; k < 20; ++k) {
                const float time = 0.1f * static_cast<float>(k);
                slot->amplitudeCurve(1)->addPoint(time, 0.5f);
                slot->frequencyCurve(1)->addPoint(time, 1.0f);
                for (int h = 2; h <= kPartials; ++h) {
                    slot->amplitudeCurve(h)->addPoint(time,
                                                      0.01f + 0.3f * unit(random) / static_cast<float>(h));
                    slot->frequencyCurve(h)->addPoint(time,
                                                      static_cast<float>(h) * (1.0f + 0.002f * unit(random)));
                }
            }
            slot->setBasePitch(110.0f);
            slot->setSampleRate(kRate);
        }
        slots_[0]->setPartialCount(kPartials);
        pitch_.addPoint(0.0f, 110.0f);
        pitch_.addPoint(2.0f, 112.0f);
        envelope_.addPoint(0.0f, 0.8f);
        envelope_.addPoint(2.0f, 0.9f);
    }
    void TearDown(const benchmark::State&) override {
        for (auto& slot : slots_)
            slot.reset();
    }

    std::unique_ptr<HarmonicSpectrum> slots_[4];
    BreakpointCurve pitch_, envelope_;
    float phases_[kPartials] = {};
};

BENCHMARK_DEFINE_F(OscillatorBank, SixtyFourPartials)(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> out(n, 0.0f);
    const float levels[4] = {1.0f, 0.7f, 0.5f, 0.3f};
    const float dt = static_cast<float>(n) / kRate;
    float t = 0.05f;
    for (auto _ : state) {
        const float sp[4] = {t, t, t, t};
        const float ep[4] = {t + dt, t + dt, t + dt, t + dt};
        slots_[0]->render(out.data(), n, t, t + dt, 0.3f, 0.6f, levels, sp, ep, pitch_, envelope_, phases_,
                          *slots_[1], *slots_[2], *slots_[3], nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        t += dt;
        if (t > 1.8f) t = 0.05f;
    }
    reportRealTimeFactor(state, n, kRate);
}
BENCHMARK_REGISTER_F(OscillatorBank, SixtyFourPartials)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

namespace {

// The bank alone: partials at 256 frames through a kernel; "ns" is the time per partial-sample.
void renderBank(benchmark::State& state, Bank::Kernel kernel, int partials) {
    if (!Bank::runs(kernel)) {
        state.SkipWithError("this CPU does not run the kernel");
        return;
    }
    constexpr int kFrames = 256;
    SineTable sine;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float phases[kPartials], incs[kPartials], amps[kPartials];
    for (int j = 0; j < kPartials; ++j) {
        phases[j] = 199.0f * unit(random);
        incs[j] = 0.5f * static_cast<float>(j + 1) * (1.0f + 0.01f * unit(random));
        amps[j] = 0.3f / static_cast<float>(j + 1);
    }
    std::vector<float> out(kFrames, 0.0f);
    for (auto _ : state) {
        Bank bank;
        for (int j = 0; j < partials; ++j)
            bank.add(j, phases[j], incs[j], 1e-6f, amps[j], 1e-7f);
        bank.render(out.data(), kFrames, sine, phases, kernel);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns"] =
        benchmark::Counter(1e-9 * partials * kFrames,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    reportRealTimeFactor(state, kFrames, kRate);
}

// 64 partials through each kernel in one run, so kernels compare as ratios of "ns".
void BM_OscillatorBankKernel(benchmark::State& state) {
    renderBank(state, static_cast<Bank::Kernel>(state.range(0)), kPartials);
}
BENCHMARK(BM_OscillatorBankKernel)->Arg(0)->Arg(1)->Arg(2)->ArgName("kernel");

// The widest kernel at partial counts just below, at and beyond a multiple of its sixteen lanes:
// one partial past the last full vector should cost far less than a vector of its own.
void BM_OscillatorBankPartials(benchmark::State& state) {
    renderBank(state, Bank::Kernel::Avx512, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_OscillatorBankPartials)->Arg(48)->Arg(49)->Arg(64)->ArgName("partials");

}  // namespace
