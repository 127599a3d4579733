// One note's oscillator bank: four slot spectra of 64 sounding partials each, rendered block by
// block at 44.1 kHz. rtf = seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include "bench/RealTime.h"

#include <memory>
#include <random>
#include <vector>

#include "synth/engine/sound/HarmonicSpectrum.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kPartials = HarmonicSpectrum::kPartials;

class OscillatorBank : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto& slot : slots_) {
            slot = std::make_unique<HarmonicSpectrum>();
            for (int k = 0; k < 20; ++k) {
                const float time = 0.1f * static_cast<float>(k);
                slot->amplitudeCurve(1)->addPoint(time, 0.5f);
                slot->frequencyCurve(1)->addPoint(time, 1.0f);
                for (int h = 2; h <= kPartials; ++h) {
                    slot->amplitudeCurve(h)->addPoint(time, 0.01f + 0.3f * unit(random) / static_cast<float>(h));
                    slot->frequencyCurve(h)->addPoint(time, static_cast<float>(h) * (1.0f + 0.002f * unit(random)));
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
    void TearDown(const benchmark::State&) override
    {
        for (auto& slot : slots_) slot.reset();
    }

    std::unique_ptr<HarmonicSpectrum> slots_[4];
    BreakpointCurve pitch_, envelope_;
    float phases_[kPartials] = {};
};

BENCHMARK_DEFINE_F(OscillatorBank, SixtyFourPartials)(benchmark::State& state)
{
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
