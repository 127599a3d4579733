// The engine's block loop at full polyphony, and the cost of starting notes.

#include <benchmark/benchmark.h>

#include "bench/RealTime.h"

#include <memory>
#include <mutex>
#include <vector>

#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/SyntheticSound.h"

namespace {

using E = SynthEngine;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

// Four slots of 64 partials and noise, long enough never to end in a run.
std::unique_ptr<SynthEngine> fullEngine(bool effects) {
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(kRate);
    engine->setTempo(120.0f, 0.0f);
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        for (int s = 0; s < E::kNumSlots; ++s) {
            SyntheticSound sound;
            sound.partials = 64;
            sound.slope = 0.8f + 0.1f * s;
            sound.noiseLevel = 0.05f;
            sound.sustainTime = 3600.0f;
            sound.fillVoice(*engine->getVoiceSlot(s), 1);
        }
    }
    engine->seedNoise(1);
    engine->setParameter(E::LoopSync1, 1.0f, true);  // 12 notes
    engine->setParameter(E::LoopSync2, 1.0f, true);  // 64 partials per note
    engine->setParameter(E::Stretch, 0.5f, true);
    if (effects) {
        engine->setParameter(E::Brightness, 0.3f, true);
        engine->setParameter(E::DistortionOn, 1.0f, true);
        engine->setParameter(E::Distortion, 0.3f, true);
        engine->setParameter(E::MBass, 0.3f, true);
        engine->setParameter(E::ChorusOn, 1.0f, true);
        engine->setParameter(E::DelayOn, 1.0f, true);
        engine->setParameter(E::ReverbOn, 1.0f, true);
        engine->setParameter(E::StereoWidth, 0.7f, true);
        engine->setParameter(E::FilterOn, 1.0f, true);
    }
    engine->resume();
    return engine;
}

void playChord(SynthEngine& engine, int notes, int firstKey) {
    for (int i = 0; i < notes; ++i) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(firstKey + 3 * i), 100};
        engine.queueMidiEvent(on, 3, 0);
    }
}

// Twelve held notes, 256-frame blocks; rtf = audio seconds per CPU second.
void BM_EngineFullPolyphony(benchmark::State& state) {
    auto engine = fullEngine(state.range(0) != 0);
    std::vector<float> left(kBlock), right(kBlock);
    playChord(*engine, 12, 40);
    engine->process(left.data(), right.data(), kBlock);
    for (auto _ : state) {
        engine->process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    int sounding = 0;
    for (int i = 0; i < E::kNumNotes; ++i)
        sounding += engine->playingNote(i).key() >= 0 ? 1 : 0;
    state.counters["notes"] = sounding;
    reportRealTimeFactor(state, kBlock, kRate);
}
BENCHMARK(BM_EngineFullPolyphony)->Arg(1)->Arg(0)->ArgName("effects");

// Starting a chord of n notes (state.range(0)) on four full slots.
// "share" is the chord start's time as a share of one 256-frame block at 44.1 kHz.
void BM_EngineNoteStart(benchmark::State& state) {
    const int notes = static_cast<int>(state.range(0));
    auto engine = fullEngine(false);
    engine->setParameter(E::Release, 0.0f, true);  // 6 ms, so players free up quickly
    std::vector<float> left(2048), right(2048);
    engine->process(left.data(), right.data(), kBlock);
    const uint8_t allOff[3] = {0xB0, 123, 0};
    for (auto _ : state) {
        for (int i = 0; i < notes; ++i) {
            const uint8_t on[3] = {0x90, static_cast<uint8_t>(40 + 3 * i), 100};
            engine->handleMidiMessage(on, 3);
        }
        state.PauseTiming();
        engine->handleMidiMessage(allOff, 3);
        engine->process(left.data(), right.data(), 2048);
        engine->process(left.data(), right.data(), 2048);
        state.ResumeTiming();
    }
    state.counters["share"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    reportRealTimeFactor(state, kBlock, kRate);
}
BENCHMARK(BM_EngineNoteStart)->Arg(1)->Arg(8)->ArgName("notes");

// The notes' filters on the reference kernel (one note after the other, kernel 0) or on the
// widest this CPU runs (3): notes (8 or 12) held on four full slots, each through a four-pole
// low-pass that its envelope moves, no effects. 256-frame blocks; rtf as above.
void BM_EngineNoteFilters(benchmark::State& state) {
    auto engine = fullEngine(false);
    engine->setFilterKernel(static_cast<CEnvelopeFilter::Kernel>(state.range(1)));
    engine->setParameter(E::FilterOn, 1.0f, true);
    engine->setParameter(E::FilterMode, 1.0f, true);
    engine->setParameter(E::FilterCutoff, 0.75f, true);
    engine->setParameter(E::FilterRes, 0.15f, true);
    engine->setParameter(E::FilterEnv, 0.3f, true);
    std::vector<float> left(kBlock), right(kBlock);
    playChord(*engine, static_cast<int>(state.range(0)), 40);
    engine->process(left.data(), right.data(), kBlock);
    for (auto _ : state) {
        engine->process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    reportRealTimeFactor(state, kBlock, kRate);
}
BENCHMARK(BM_EngineNoteFilters)
    ->ArgNames({"notes", "kernel"})
    ->Args({8, 0})
    ->Args({8, 3})
    ->Args({12, 0})
    ->Args({12, 3});

}  // namespace
