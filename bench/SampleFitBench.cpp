// Fitting a 10 s stereo loop from 120 to 140 bpm, in each stretch mode.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "RealTime.h"
#include "loopplayer/engine/content/SampleFit.h"
#include "tests/support/SampleFixtures.h"

namespace {

constexpr long kFrames = 441000;

// A kick-like click on every beat over a bass tone, different in each channel.
int16_t loopWord(int c, long i) {
    const long inBeat = i % 22050;
    const double click = inBeat < 400 ? 14000.0 * std::exp(-inBeat / 80.0) : 0.0;
    return static_cast<int16_t>(click +
                                6000.0 * std::sin(2.0 * 3.14159265 * (55.0 + 20.0 * c) * i / 44100.0));
}

void BM_FitLoop(benchmark::State& state) {
    TestSample source(kFrames, 2, 120.0f, 44100, loopWord);
    const size_t words = static_cast<size_t>(kFrames + 3) * 2;
    for (auto _ : state) {
        state.PauseTiming();
        RAM_SAMPLE slot = source.slot;
        slot.data = allocateSampleData(kFrames, 2);
        std::memcpy(slot.data - 1, source.slot.data - 1, words * sizeof(int16_t));
        slot.properties.tempo = 140.0f;
        slot.properties.mode = static_cast<int32_t>(state.range(0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(applySpeedPitch(slot));
        state.PauseTiming();
        freeSampleData(slot.data);
        state.ResumeTiming();
    }
    reportRealTimeFactor(state, kFrames, 44100.0);
}

}  // namespace

BENCHMARK(BM_FitLoop)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
