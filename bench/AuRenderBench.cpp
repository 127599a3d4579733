// Rendering through the Audio Unit entry against the engine alone: the same sound, chord and block
// size, timed block by block in one loop so both see the same machine load.

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "bench/RealTime.h"
#include "platform/au/AudioUnitCalls.h"
#include "synth/auadapter/CVST2AUPlugin.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/SyntheticSound.h"

namespace {

using E = SynthEngine;
constexpr double kRate = 44100.0;

OSStatus unitEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<CVST2AUPlugin>::Dispatch(params, storage);
}

void prepare(SynthEngine& engine) {
    {
        std::lock_guard<SpinLock> lock(engine.editLock());
        for (int s = 0; s < E::kNumSlots; ++s) {
            SyntheticSound sound;
            sound.partials = 64;
            sound.slope = 0.8f + 0.1f * s;
            sound.noiseLevel = 0.05f;
            sound.sustainTime = 3600.0f;
            sound.fillVoice(*engine.getVoiceSlot(s), 1);
        }
    }
    engine.seedNoise(1);
    engine.setParameter(E::LoopSync1, 1.0f, true);
    engine.setParameter(E::LoopSync2, 1.0f, true);
    engine.setParameter(E::ReverbOn, 1.0f, true);
    engine.setParameter(E::ChorusOn, 1.0f, true);
}

// Both paths render the same twelve-note chord; "au_over_engine" is the time ratio.
void BM_AuEntryAgainstEngine(benchmark::State& state) {
    const auto block = static_cast<uint32_t>(state.range(0));
    SynthEngine engine;
    engine.setSampleRate(static_cast<float>(kRate));
    engine.setTempo(120.0f, 0.0f);
    prepare(engine);
    engine.resume();

    AUHostContext context;
    AudioUnit unit = nullptr;
    OpenComponentInstance(unitEntry, ComponentDescription{kAudioUnitType_MusicDevice, 0, 0, 0, 0}, &context,
                          &unit);
    const uint32_t maxFrames = 4096;
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                         &maxFrames, sizeof maxFrames);
    AudioUnitInitialize(unit);
    auto* plugin =
        static_cast<CVST2AUPlugin*>(static_cast<ComponentBase*>(GetComponentInstanceStorage(unit)));
    prepare(*plugin->engine());

    for (int i = 0; i < 12; ++i) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(40 + 3 * i), 100};
        engine.queueMidiEvent(on, 3, 0);
        MusicDeviceMIDIEvent(unit, on[0], on[1], on[2], 0);
    }
    std::vector<float> left(block), right(block), auLeft(block), auRight(block);
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioBufferList list{};
    list.mNumberBuffers = 2;
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{}, auTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine.process(left.data(), right.data(), static_cast<int32_t>(block));
        const auto t1 = Clock::now();
        list.mBuffers[0] = AudioBuffer{1, block * 4, auLeft.data()};
        list.mBuffers[1] = AudioBuffer{1, block * 4, auRight.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(unit, &flags, &stamp, 0, block, &list);
        const auto t2 = Clock::now();
        stamp.mSampleTime += block;
        engineTime += t1 - t0;
        auTime += t2 - t1;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(auLeft.data());
    }
    state.counters["au_over_engine"] = static_cast<double>(auTime.count()) /
                                       static_cast<double>(std::max<Clock::rep>(engineTime.count(), 1));
    reportRealTimeFactor(state, static_cast<int>(block) * 2, kRate);
    CloseComponent(unit);
}
BENCHMARK(BM_AuEntryAgainstEngine)->Arg(64)->Arg(512)->Arg(4096)->ArgName("block")->MinTime(2.0);

}  // namespace
