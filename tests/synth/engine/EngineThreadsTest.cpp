#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "platform/rt/SpinLock.h"
#include "support/synth/EngineFixtures.h"
#include "synth/engine/UiEventFifo.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/SyntheticSound.h"

// Test-only global allocation hook for this test program: it counts the
// allocations made on a thread while that thread has asked for counting, so
// the audio thread can prove that process() never allocates.
namespace {
std::atomic<long> gCountedAllocations{0};
thread_local bool tCountAllocations = false;

void* allocate(std::size_t size) {
    if (tCountAllocations) gCountedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using E = SynthEngine;

struct CountAllocations {
    CountAllocations() { tCountAllocations = true; }
    ~CountAllocations() { tCountAllocations = false; }
};

TEST(EngineThreads, AllocationHookSeesAllocationsOfTheCountingThreadOnly) {
    const long before = gCountedAllocations.load();
    {
        CountAllocations counting;
        auto* p = new int(3);
        delete p;
    }
    std::thread other([] { delete new int(4); });
    other.join();
    EXPECT_EQ(gCountedAllocations.load() - before, 1);
}

TEST(EngineThreads, BlockIsSilentWhileTheEditLockIsHeldAndEventsWait) {
    auto engine = makeEngine();
    renderBlock(*engine, 256);
    const uint8_t on[3] = {0x90, 60, 127};
    engine->queueMidiEvent(on, 3, 0);
    StereoBuffer locked;
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        locked = renderBlock(*engine, 2048);
    }
    EXPECT_EQ(peakOf(locked.left), 0.0f);
    EXPECT_EQ(peakOf(locked.right), 0.0f);
    EXPECT_EQ(engine->playingNote(0).key(), -1);
    const StereoBuffer after = renderBlock(*engine, 2048);
    EXPECT_EQ(engine->playingNote(0).key(), 60);
    EXPECT_GT(peakOf(after.left), 0.001f);
}

// Events that waited through locked blocks are older than anything the host
// stamps for the block that finally plays: a short note whose off comes one
// block after its on, earlier in that block than the on was in its own, must
// still end.
TEST(EngineThreads, EventsThatWaitedComeBeforeTheNextBlocksEvents) {
    auto engine = makeEngine();
    engine->setParameter(E::LoopSync1, 1.0f, true);
    renderBlock(*engine, 256);
    const uint8_t on60[3] = {0x90, 60, 127};
    const uint8_t on64[3] = {0x90, 64, 127};
    const uint8_t off60[3] = {0x80, 60, 0};
    const uint8_t off64[3] = {0x80, 64, 0};
    engine->queueMidiEvent(on60, 3, 200);
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        renderBlock(*engine, 256);
        engine->queueMidiEvent(on64, 3, 100);
        renderBlock(*engine, 256);
    }
    engine->queueMidiEvent(off60, 3, 50);
    engine->queueMidiEvent(off64, 3, 10);
    renderBlock(*engine, 256);
    int sounding = 0;
    for (int i = 0; i < E::kNumNotes; ++i) {
        const PlayingNote& note = engine->playingNote(i);
        if (note.key() == 60 || note.key() == 64) {
            ++sounding;
            EXPECT_FALSE(note.isHeld()) << note.key();
        }
    }
    // Both played (in release now), neither left hanging.
    EXPECT_EQ(sounding, 2);
    EXPECT_EQ(engine->eventQueue().count(), 0);
}

// What the host sends while the interface holds the lock is only stored; the
// first call or block that gets the lock routes it, before anything newer.
TEST(EngineThreads, HostInputWaitsWhileTheEditLockIsHeld) {
    auto engine = makeEngine();
    renderBlock(*engine, 256);
    const uint8_t on[3] = {0x90, 60, 127};
    const uint8_t off[3] = {0x80, 60, 0};
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        EXPECT_TRUE(engine->receiveMidi(on, 3, 200));
        engine->receiveTempo(90.0f, 4.0f);
        EXPECT_EQ(engine->eventQueue().count(), 0);
        EXPECT_EQ(peakOf(renderBlock(*engine, 256).left), 0.0f);
    }
    EXPECT_EQ(engine->tempo(), 120.0f);
    // The off comes earlier in its block than the on did in its own.
    EXPECT_TRUE(engine->receiveMidi(off, 3, 10));
    EXPECT_EQ(engine->eventQueue().count(), 2);
    EXPECT_EQ(engine->eventQueue().timeAt(0), 0);
    EXPECT_EQ(engine->tempo(), 90.0f);
    renderBlock(*engine, 256);
    EXPECT_EQ(engine->playingNote(0).key(), 60);
    EXPECT_FALSE(engine->playingNote(0).isHeld());

    // Received while locked and routed by the block itself.
    const uint8_t on64[3] = {0x90, 64, 127};
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        engine->receiveMidi(on64, 3, 30);
    }
    renderBlock(*engine, 256);
    bool started = false;
    for (int i = 0; i < E::kNumNotes; ++i)
        started = started || (engine->playingNote(i).key() == 64 && engine->playingNote(i).isHeld());
    EXPECT_TRUE(started);
}

TEST(EngineThreads, PostedChangesReachTheUnitsAtTheNextBlock) {
    auto engine = makeEngine();
    renderBlock(*engine, 256);
    engine->postParameter(E::ChorusRate, 0.5f);
    engine->postParameter(E::MasterDetune, 0.75f);
    // The value answers at once; the unit follows at the next block.
    EXPECT_FLOAT_EQ(engine->getParameter(E::ChorusRate, false), 0.5f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::ChorusRate, true), 0.5f);
    EXPECT_FLOAT_EQ(engine->chorus().rate(), 0.6f);
    const uint8_t on[3] = {0x90, 64, 100};
    EXPECT_TRUE(engine->postMidiEvent(on, 10));
    renderBlock(*engine, 256);
    EXPECT_FLOAT_EQ(engine->chorus().rate(), 1.5f);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(1)->detune(), 100.0f);
    EXPECT_EQ(engine->playingNote(0).key(), 64);

    // More changes than the queue holds: the next block applies the refused ones.
    for (uint32_t i = 0; i <= UiEventFifo::kCapacity; ++i)
        engine->postParameter(E::ModMin5, 0.0f);
    engine->postParameter(E::ChorusRate, 1.0f);
    renderBlock(*engine, 256);
    EXPECT_FLOAT_EQ(engine->chorus().rate(), 3.0f);
}

// A host that sends 2000 changes between two blocks, most of them values the
// engine already holds, overflows the queue. Nothing is lost, and the chorus,
// delay and reverb that none of them changed ring on exactly as in an engine
// that got none.
TEST(EngineThreads, ManyChangesBetweenTwoBlocksLoseNothingAndKeepTheTail) {
    auto play = [](bool disturbed) {
        auto engine = makeEngine({.partials = 8, .noiseLevel = 0.02f});
        for (int p : {E::ChorusOn, E::DelayOn, E::ReverbOn})
            engine->setParameter(p, 1.0f, true);
        renderInBlocks(*engine, 8192, {256}, {noteOnAt(0, 60), noteOffAt(4096, 60)});
        std::vector<float> last(E::kNumHostParameters);
        if (disturbed) {
            // Parameters that store only, changed, between rounds of every
            // parameter sent again as it stands.
            const int storedOnly[] = {E::LowHighButtonA, E::LowHighButtonD, E::Unused27, E::LfoCutoff,
                                      E::LoopSync3,      E::Spare163,       E::Spare172};
            int posts = 0;
            for (int round = 0; posts < 2000; ++round) {
                for (int i = 0; i < E::kNumHostParameters && posts < 2000; ++i, ++posts)
                    engine->postParameter(i, engine->getParameter(i, true));
                for (int p : storedOnly) {
                    last[p] = 0.001f * static_cast<float>(round + 1);
                    engine->postParameter(p, last[p]);
                    ++posts;
                }
            }
        }
        StereoBuffer tail = renderInBlocks(*engine, 44100, {256});
        if (disturbed) {
            for (int i = 0; i < E::kNumHostParameters; ++i) {
                if (last[i] != 0.0f) {
                    EXPECT_EQ(engine->getParameter(i, true), last[i]) << i;
                }
            }
        }
        return tail;
    };
    const StereoBuffer quiet = play(false);
    const StereoBuffer busy = play(true);
    ASSERT_GT(peakOf(quiet.left, 22050), 1e-4f) << "the tail must still ring at its end";
    double quietEnergy = 0.0, busyEnergy = 0.0;
    for (size_t i = 0; i < quiet.left.size(); ++i) {
        quietEnergy += quiet.left[i] * quiet.left[i] + quiet.right[i] * quiet.right[i];
        busyEnergy += busy.left[i] * busy.left[i] + busy.right[i] * busy.right[i];
    }
    EXPECT_DOUBLE_EQ(busyEnergy, quietEnergy);
    EXPECT_EQ(busy.left, quiet.left);
    EXPECT_EQ(busy.right, quiet.right);
}

// One thread plays notes while another loads instruments, rebuilds slots and
// moves parameters; the audio side never allocates (and the sanitizer build
// checks the rest).
TEST(EngineThreads, PlayingWhileTheInterfaceEditsTheSound) {
    auto engine = makeEngine({.partials = 16, .noiseLevel = 0.05f});
    engine->setParameter(E::LoopSync1, 1.0f, true);
    for (int p : {E::ChorusOn, E::DelayOn, E::ReverbOn, E::DistortionOn})
        engine->setParameter(p, 1.0f, true);
    engine->setParameter(E::ModSource1, 8.0f + 1.0f, true);  // mod wheel on FilterCutoff
    engine->setParameter(E::ModTarget1, 24.0f, true);
    engine->setParameter(E::ModSource2, 4.0f, true);  // LFO 1 on HarmAmount
    engine->setParameter(E::ModTarget2, 8.0f, true);
    renderBlock(*engine, 256);

    // An instrument to load, written by another engine.
    std::vector<uint8_t> instrument(DataStream::kBufferSize);
    int32_t instrumentSize = 0;
    {
        auto source = makeEngine({.partials = 8, .noiseLevel = 0.1f});
        source->setParameter(E::LoopSync1, 1.0f, true);
        source->setParameter(E::ChorusOn, 1.0f, true);
        DataStream out;
        ASSERT_TRUE(out.openMemoryWrite(instrument.data(), static_cast<int32_t>(instrument.size())));
        ASSERT_TRUE(source->writeInstrument(out));
        instrumentSize = out.position();
        out.close();
    }

    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::atomic<int> rebuilds{0};
    std::thread ui([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int round = 0;
        while (!done.load()) {
            switch (round++ % 4) {
                case 0: {
                    DataStream in;
                    if (in.openMemoryRead(instrument.data(), instrumentSize) && engine->readInstrument(in))
                        ++loads;
                    in.close();
                    break;
                }
                case 1: {
                    std::lock_guard<SpinLock> lock(engine->editLock());
                    SyntheticSound sound;
                    sound.partials = 4 + round % 60;
                    sound.noiseLevel = 0.02f * (round % 3);
                    sound.fillVoice(*engine->getVoiceSlot(round % 4), 1 + round % 3);
                    ++rebuilds;
                    break;
                }
                case 2:
                    for (int i = 0; i < 8; ++i) {
                        // Any host parameter but the matrix menus and the polyphony.
                        int index = static_cast<int>(unit(random) * 173) % 173;
                        if ((index >= E::ModSource1 && index <= E::ModTarget10) || index == E::LoopSync1)
                            index = E::Volume;
                        engine->postParameter(index, unit(random));
                    }
                    break;
                default: {
                    const uint8_t key = static_cast<uint8_t>(48 + round % 24);
                    const uint8_t on[3] = {0x90, key, 90};
                    const uint8_t off[3] = {0x80, key, 0};
                    engine->postMidiEvent((round / 4) % 2 ? off : on, round % 200);
                    break;
                }
            }
            std::this_thread::yield();
        }
    });

    std::vector<float> left(256), right(256);
    long allocations = 0;
    bool finite = true;
    int audible = 0;
    // Play on until the interface has done several of each edit.
    int block = 0;
    for (; block < 1500 || ((loads < 6 || rebuilds < 6) && block < 40000); ++block) {
        const uint8_t key = static_cast<uint8_t>(36 + (block * 7) % 48);
        const uint8_t on[3] = {0x90, key, static_cast<uint8_t>(20 + block % 100)};
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(36 + ((block - 3) * 7) % 48), 0};
        const uint8_t wheel[3] = {0xB0, 1, static_cast<uint8_t>(block % 128)};
        const uint8_t bend[3] = {0xE0, 0, static_cast<uint8_t>(block % 128)};
        engine->receiveMidi(on, 3, block % 256);
        engine->receiveMidi(off, 3, (block * 13) % 256);
        engine->receiveMidi(wheel, 3, 100);
        engine->receiveMidi(bend, 3, 200);
        const long before = gCountedAllocations.load();
        {
            CountAllocations counting;
            engine->process(left.data(), right.data(), 256);
        }
        allocations += gCountedAllocations.load() - before;
        float peak = 0.0f;
        for (int i = 0; i < 256; ++i) {
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            peak = std::max(peak, std::fabs(left[i]));
        }
        audible += peak > 0.0f ? 1 : 0;
    }
    done = true;
    ui.join();

    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(finite);
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(rebuilds.load(), 0);
    // The audio side did play between the edits.
    EXPECT_GT(audible, 100);
    std::printf("blocks audible %d of %d, loads %d, rebuilds %d\n", audible, block, loads.load(),
                rebuilds.load());
}

}  // namespace
