#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "support/synth/EngineFixtures.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/plugin/SynthPlugin.h"

namespace {

using E = SynthEngine;

// A host that answers only what a plug-in may ask from its audio thread:
// constant time information, read-only, so any thread may ask.
VstTimeInfo makeTimeInfo() {
    VstTimeInfo info{};
    info.tempo = 120.0;
    info.sampleRate = 44100.0;
    info.flags = kVstTempoValid | kVstPpqPosValid;
    return info;
}
const VstTimeInfo kTimeInfo = makeTimeInfo();

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetTime:
            return reinterpret_cast<VstIntPtr>(&kTimeInfo);
        case audioMasterWantMidi:
            return 1;
        default:
            return 0;
    }
}

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Host parameters an automation thread may move: not the matrix menus (which
// would route the test's own controllers elsewhere) and not the polyphony.
bool automatable(int index) {
    return !(index >= E::ModSource1 && index <= E::ModTarget10) && index != E::LoopSync1 &&
           index != E::SustainOn;
}

// Several host threads automate parameters and read them back for display while
// the host's audio workers, taking turns as a host serialises its calls into one
// plug-in, send events and render. Every value a thread set last is what the
// host, the engine and the unit see once the audio side has caught up.
TEST(SynthPluginThreads, HostAutomatesFromSeveralThreadsWhileAnotherRenders) {
    auto plugin = std::make_unique<SynthPlugin>(hostCallback);
    AEffect* effect = plugin->getAeffect();
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    fillSlots(*plugin->engine(), 8, 0.02f);
    dispatch(effect, effMainsChanged, 0, 1);
    // The first block re-applies the state after resume.
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, nullptr, outputs, 256);

    constexpr int kAutomators = 3;
    constexpr int kWorkers = 2;
    constexpr int kBlocks = 300;
    std::atomic<bool> done{false};
    // Each automator owns the indices i with i % kAutomators == its number.
    std::vector<float> last(E::kNumHostParameters, -1.0f);
    std::vector<std::thread> automators;
    for (int a = 0; a < kAutomators; ++a) {
        automators.emplace_back([&, a] {
            std::mt19937 random(11 + a);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            char text[kVstMaxParamStrLen + 64];
            int rounds = 0;
            while (!done.load(std::memory_order_acquire) || rounds < 200) {
                int index = static_cast<int>(unit(random) * E::kNumHostParameters) % E::kNumHostParameters;
                index -= index % kAutomators - a;
                if (index < 0 || index >= E::kNumHostParameters || !automatable(index)) continue;
                const float value = unit(random);
                effect->setParameter(effect, index, value);
                last[index] = value;
                effect->getParameter(effect, index);
                dispatch(effect, effGetParamDisplay, index, 0, text);
                ++rounds;
                std::this_thread::yield();
            }
        });
    }

    std::mutex hostOrder;
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            std::vector<float> left(256), right(256);
            float* outputs[2] = {left.data(), right.data()};
            VstMidiEvent midi[2]{};
            VstEvents events{};
            events.numEvents = 2;
            for (VstMidiEvent& m : midi) {
                m.type = kVstMidiType;
                m.byteSize = sizeof(VstMidiEvent);
            }
            events.events[0] = reinterpret_cast<VstEvent*>(&midi[0]);
            events.events[1] = reinterpret_cast<VstEvent*>(&midi[1]);
            for (;;) {
                std::lock_guard<std::mutex> turn(hostOrder);
                const int block = blocks.load(std::memory_order_relaxed);
                if (block >= kBlocks) return;
                const char key = static_cast<char>(40 + (block * 5) % 40);
                const char released = static_cast<char>(40 + ((block - 2) * 5) % 40);
                midi[0].deltaFrames = block % 256;
                midi[0].midiData[0] = static_cast<char>(0x90);
                midi[0].midiData[1] = key;
                midi[0].midiData[2] = 100;
                midi[1].deltaFrames = (block * 7) % 256;
                midi[1].midiData[0] = static_cast<char>(0x80);
                midi[1].midiData[1] = released;
                dispatch(effect, effProcessEvents, 0, 0, &events);
                effect->processReplacing(effect, nullptr, outputs, 256);
                for (int i = 0; i < 256; ++i) {
                    if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                        finite.store(false, std::memory_order_relaxed);
                }
                blocks.store(block + 1, std::memory_order_relaxed);
            }
        });
    }
    for (std::thread& t : workers)
        t.join();
    done.store(true, std::memory_order_release);
    for (std::thread& t : automators)
        t.join();

    // One more block applies whatever was still queued.
    effect->processReplacing(effect, nullptr, outputs, 256);
    EXPECT_TRUE(finite.load());
    SynthEngine& engine = *plugin->engine();
    int moved = 0;
    for (int i = 0; i < E::kNumHostParameters; ++i) {
        if (last[i] < 0.0f) continue;
        SCOPED_TRACE(i);
        ++moved;
        EXPECT_EQ(effect->getParameter(effect, i), last[i]);
        EXPECT_EQ(engine.getParameter(i, true), last[i]);
    }
    EXPECT_GT(moved, 100);
    if (last[E::ChorusRate] >= 0.0f) {
        EXPECT_FLOAT_EQ(engine.chorus().rate(), 3.0f * last[E::ChorusRate]);
    }
    if (last[E::Unused3] >= 0.0f) {
        EXPECT_EQ(engine.getVoiceSlot(2)->brightness(), last[E::Unused3]);
    }
    dispatch(effect, effMainsChanged, 0, 0);
}

}  // namespace
