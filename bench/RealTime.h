// The figure every benchmark reports: audio seconds rendered per CPU second.
#pragma once

#include <benchmark/benchmark.h>

inline void reportRealTimeFactor(benchmark::State& state, int framesPerIteration, double sampleRate) {
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(framesPerIteration) / sampleRate,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
