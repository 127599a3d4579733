// The audio side: event ring, process loop, controllers, gate and floating-point mode.

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

#include "LoopTestSupport.h"
#include "loopplayer/engine/EventRing.h"

namespace {

using ProcessLoop = LoopTest;

constexpr int kKey24Start = loopParamIndex(24, kParamStart);
constexpr int kKey24End = loopParamIndex(24, kParamEnd);
constexpr int kKey24Lock = loopParamIndex(24, kParamLock);

void play(OS& os, const std::vector<MidiList::Message>& messages, int frames = 64) {
    MidiList list(messages);
    os.processEvents(list.events);
    LoopOutputs out(frames);
    os.process(nullptr, out.pointers, frames);
}

// Counts the parameters a program change sends through the virtual setParameter.
class CountingOS : public OS {
public:
    using OS::OS;
    void setParameter(VstInt32 index, float value) override {
        ++sent;
        OS::setParameter(index, value);
    }
    int sent = 0;
};

}  // namespace

TEST(EventRing, OverflowReplacesTheOldestAndIsReadNext) {
    NORVIK_VST_EH ring;
    Norvik_InitEvents(ring);
    EXPECT_EQ(Norvik_GetEvent(ring), nullptr);
    for (int i = 0; i < 1025; ++i) {
        Norvik_CreateEvent(ring, 0, i).data = i;
        Norvik_CloseEvent(ring);
    }
    EXPECT_EQ(ring.count, 1024);
    std::vector<int> order;
    while (EH_EVENT* e = Norvik_GetEvent(ring)) {
        order.push_back(e->data);
        EXPECT_EQ(e->note, -1);
        EXPECT_EQ(e->controller, -1);
        Norvik_ForgetEvent(ring);
    }
    ASSERT_EQ(order.size(), 1024u);
    EXPECT_EQ(order[0], 1024);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[1023], 1023);
}

TEST_F(ProcessLoop, ControllersMoveTheLoopPointsOfTheUpperKeys) {
    struct Case {
        const char* name;
        float lock, start, end;
        int controller, data;
        float wantStart, wantEnd;
    } cases[] = {
        {"StartAlone", 0, 0, 1, 16, 64, 0.5f, 1.0f},
        {"LockedStartDragsEnd", 1, 0.5f, 0.75f, 16, 96, 0.75f, 1.0f},
        {"LockedEndWrapsBelowOne", 1, 0.25f, 0.9f, 16, 80, 0.625f, 0.275f},
        {"EndZeroBecomesOne", 0, 0.2f, 0.6f, 17, 0, 0.2f, 1.0f},
        {"EndAtMost127Of128", 0, 0.2f, 0.6f, 17, 127, 0.2f, 127.0f / 128.0f},
    };
    auto os = makePlugin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os->setParameter(kKey24Lock, c.lock);
        os->setParameter(kKey24Start, c.start);
        os->setParameter(kKey24End, c.end);
        play(*os, {{0, 0xB0, c.controller, c.data}});
        // Round toward zero inside process moves these by an ulp or two.
        EXPECT_NEAR(os->getParameter(kKey24Start), c.wantStart, 1e-6f);
        EXPECT_NEAR(os->getParameter(kKey24End), c.wantEnd, 1e-6f);
    }
    // CC 62 and 63 belong to key 47; the browse keys never move.
    play(*os, {{0, 0xB0, 62, 32}, {0, 0xB0, 63, 96}});
    EXPECT_NEAR(os->getParameter(loopParamIndex(47, kParamStart)), 0.25f, 1e-6f);
    EXPECT_NEAR(os->getParameter(loopParamIndex(47, kParamEnd)), 0.75f, 1e-6f);
    EXPECT_EQ(os->getParameter(loopParamIndex(23, kParamStart)), 0.0f);
}

TEST_F(ProcessLoop, EntriesApplyInOrderIncludingThoseDatedPastTheBlock) {
    auto os = makePlugin();
    play(*os, {{10, 0xB0, 16, 64}, {10, 0xB0, 16, 32}, {5000, 0xB0, 17, 96}}, 64);
    EXPECT_NEAR(os->getParameter(kKey24Start), 0.25f, 1e-6f);
    EXPECT_NEAR(os->getParameter(kKey24End), 0.75f, 1e-6f);
    // Negative times count as the block's first frame.
    play(*os, {{-40, 0xB0, 16, 16}}, 64);
    EXPECT_NEAR(os->getParameter(kKey24Start), 0.125f, 1e-6f);
}

TEST_F(ProcessLoop, ImmediateControllersActInProcessEvents) {
    auto os = resumedOnSmallLibrary();
    play(*os, {{0, 0xB0, 74, 0}, {0, 0x90, 36, 100}});
    EXPECT_EQ(os->controller(OS::kCC74, 0), 0.0f);
    EXPECT_EQ(os->voice(0).held, 1);

    // CC 121 resets every controller at once; the CC 7 before it is applied later and stays.
    MidiList list({{0, 0xB0, 7, 64}, {0, 0xB0, 121, 0}, {0, 0x90, 37, 100}, {0, 0xB0, 123, 0}});
    os->processEvents(list.events);
    EXPECT_EQ(os->controller(OS::kCC74, 0), 1.0f);
    EXPECT_EQ(os->controller(OS::kCC7, 0), 1.0f);
    // CC 123 silenced the sounding voice at once; the note before it still starts in process.
    EXPECT_EQ(os->voice(0).state, OS_VOICE::kIdle);
    LoopOutputs out(64);
    os->process(nullptr, out.pointers, 64);
    EXPECT_NEAR(os->controller(OS::kCC7, 0), 64.0f / 127.0f, 1e-6f);
    bool key1Sounds = false;
    for (int v = 0; v < kLoopKeys; ++v)
        key1Sounds |= os->voice(v).held && os->voice(v).key == 1;
    EXPECT_TRUE(key1Sounds);
}

TEST_F(ProcessLoop, AllSoundOffWhileTheGateIsClosedWaitsForTheNextRenderedCall) {
    auto os = resumedOnSmallLibrary();
    play(*os, {{0, 0x90, 36, 100}});
    ASSERT_EQ(os->voice(0).held, 1);
    os->gate().disableProcess();
    MidiList list({{0, 0xB0, 120, 0}, {0, 0x90, 37, 100}});
    os->processEvents(list.events);
    EXPECT_EQ(os->voice(0).held, 1);  // the user-interface side owns the voices now
    os->gate().enableProcess();
    LoopOutputs out(64);
    os->process(nullptr, out.pointers, 64);
    EXPECT_EQ(os->voice(0).key, 1);  // cleared first, then the note queued after the controller
    EXPECT_EQ(os->voice(1).state, OS_VOICE::kIdle);
}

TEST_F(ProcessLoop, NotesReachOnlyLoadedKeysAndVelocityZeroReleases) {
    auto os = resumedOnSmallLibrary();
    play(*os, {{0, 0x90, 35, 100}, {0, 0x90, 84, 100}, {0, 0x90, 45, 100}, {0, 0x90, 36, 100}});
    int held = 0;
    for (int v = 0; v < kLoopKeys; ++v)
        held += os->voice(v).held;
    EXPECT_EQ(held, 1);
    EXPECT_EQ(os->voice(0).key, 0);
    EXPECT_EQ(os->voice(0).state, OS_VOICE::kAttacking);
    play(*os, {{0, 0x90, 36, 0}});
    EXPECT_EQ(os->voice(0).held, 0);
    EXPECT_EQ(os->voice(0).state, OS_VOICE::kReleasing);

    // The editor's audition goes the same way from the other side.
    EXPECT_TRUE(os->keyChanged(37, 1.0f));
    LoopOutputs out(64);
    os->process(nullptr, out.pointers, 64);
    EXPECT_EQ(os->voice(1).held, 1);
    EXPECT_EQ(os->voice(1).key, 1);
}

TEST_F(ProcessLoop, ProgramChangeZeroResendsEverythingOthersAreDropped) {
    CountingOS os(loopHostCallback, zandorEdition());
    os.sent = 0;
    play(os, {{0, 0xC0, 5, 0}});
    EXPECT_EQ(os.sent, 0);
    EXPECT_EQ(gLoopHost.updateDisplays, 0);
    play(os, {{0, 0xC0, 0, 0}});
    EXPECT_EQ(os.sent, 720);
    EXPECT_EQ(gLoopHost.updateDisplays, 1);
    EXPECT_EQ(gLoopHost.roundingInUpdate, FE_TOWARDZERO);
}

TEST_F(ProcessLoop, RoundingModeIsTowardZeroInsideAndRestoredAfter) {
    CountingOS os(loopHostCallback, zandorEdition());
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
        SCOPED_TRACE(mode);
        gLoopHost.roundingInUpdate = -1;
        ASSERT_EQ(std::fesetround(mode), 0);
        play(os, {{0, 0xC0, 0, 0}});
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, mode);
        EXPECT_EQ(gLoopHost.roundingInUpdate, FE_TOWARDZERO);
    }
}

TEST_F(ProcessLoop, ClosedGateLeavesOutputsAndKeepsEntriesForLater) {
    auto os = makePlugin();
    os->gate().disableProcess();
    os->gate().disableProcess();  // nests
    MidiList list({{0, 0xB0, 16, 64}});
    os->processEvents(list.events);
    LoopOutputs out(32, 0.5f);
    std::fesetround(FE_UPWARD);
    os->process(nullptr, out.pointers, 32);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
    for (const auto& channel : out.data)
        for (float v : channel)
            ASSERT_EQ(v, 0.5f);
    EXPECT_TRUE(os->gate().skipped());
    // A replacing host gets silence.
    os->processReplacing(nullptr, out.pointers, 32);
    for (const auto& channel : out.data)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(os->getParameter(kKey24Start), 0.0f);

    os->gate().enableProcess();
    os->process(nullptr, out.pointers, 32);
    EXPECT_EQ(os->getParameter(kKey24Start), 0.0f);
    os->gate().enableProcess();
    os->process(nullptr, out.pointers, 32);
    EXPECT_FALSE(os->gate().skipped());
    EXPECT_NEAR(os->getParameter(kKey24Start), 0.5f, 1e-6f);
}

TEST_F(ProcessLoop, SampleRatesOutsideWhatHostsUseAreRefused) {
    auto os = makePlugin();
    os->setSampleRate(48000.0f);
    EXPECT_EQ(os->hostSampleRate(), 48000.0f);
    EXPECT_NEAR(os->playbackStep(), 44100.0f / 48000.0f, 1e-7f);
    for (float rate : {0.5f, -1.0f, 999.0f, 768001.0f, 1e30f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()})
        os->setSampleRate(rate);
    EXPECT_EQ(os->hostSampleRate(), 48000.0f);
    EXPECT_EQ(os->getSampleRate(), 48000.0f);
}

// The user-interface side swaps samples in and out while the audio side plays: the gate keeps the
// two apart (run under the sanitizers, and under ThreadSanitizer in the thread build).
TEST_F(ProcessLoop, ContentChangesWhileTheAudioSidePlays) {
    auto os = resumedOnSmallLibrary();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int n = 0;
        while (!done.load()) {
            MidiList list({{0, 0x90, 36 + n % 5, 100}, {8, 0x80, 36 + (n + 3) % 5, 0}});
            os->processEvents(list.events);
            LoopOutputs out(64);
            os->process(nullptr, out.pointers, 64);
            ++n;
        }
    });
    for (int i = 0; i < 40; ++i) {
        os->selectContent(i % 2, 0);
        os->keyChanged(static_cast<unsigned char>(36 + i % 3), 0.5f);
    }
    done = true;
    audio.join();
    EXPECT_EQ(os->browseCategory(), 1);
}

// ---- Allocation on the audio side ----

// The replacement pair is malloc and free throughout; the compiler cannot see that across inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<int> gAllocations{0};
}  // namespace

namespace {
void* countedAllocation(std::size_t size) noexcept {
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace

// Every plain form is replaced, so what one form allocates another may free.
void* operator new(std::size_t size) {
    if (void* p = countedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocation(size);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

TEST_F(ProcessLoop, AudioSideNeverAllocates) {
    auto os = resumedOnSmallLibrary();
    std::vector<MidiList::Message> messages;
    for (int i = 0; i < 300; ++i)
        messages.push_back({i % 64, i % 3 == 0 ? 0xB0 : 0x90, 16 + i % 60, i % 128});
    messages.push_back({0, 0xC0, 0, 0});
    messages.push_back({0, 0xB0, 123, 0});
    MidiList list(messages);
    LoopOutputs out(4096);
    os->keyChanged(40, 0.7f);
    gAllocations = 0;
    gCountAllocations = true;
    for (int block : {1, 64, 4096, 17}) {
        os->processEvents(list.events);
        os->process(nullptr, out.pointers, block);
        os->processReplacing(nullptr, out.pointers, block);
    }
    gCountAllocations = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

TEST_F(ProcessLoop, EditorIsToldOfLoopMovesOnItsKeyAndOfNewChunks) {
    auto os = makePlugin();
    play(*os, {{0, 0xB0, 16, 10}});
    EXPECT_EQ(os->loopChangeCounter(), 0);
    os->setEditorOpen(true);
    os->setEditorInfo(EDITOR_INFO{1.0f, 24});
    play(*os, {{0, 0xB0, 16, 20}, {0, 0xB0, 19, 20}});  // key 24's Start, then key 25's End
    EXPECT_EQ(os->loopChangeCounter(), 1);

    void* data = nullptr;
    os->getChunk(&data);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 4064);
    os->setChunk(chunk.data(), 4064);
    EXPECT_EQ(os->chunkCounter(), 1);
    os->setEditorOpen(false);
    os->setChunk(chunk.data(), 4064);
    EXPECT_EQ(os->chunkCounter(), 1);
}

TEST_F(ProcessLoop, WithoutAHostNothingIsDeclared) {
    OS os(nullptr, quellinEdition());
    const AEffect* e = os.getAeffect();
    EXPECT_NE(e->uniqueID, editionFourCC('Q', 'L', 'N', '1'));
    EXPECT_FALSE(e->flags & effFlagsIsSynth);
    EXPECT_FALSE(e->flags & effFlagsProgramChunks);
    EXPECT_NE(e->numOutputs, 8);
    EXPECT_EQ(e->numParams, 720);
    EXPECT_EQ(os.getParameter(loopParamIndex(47, kParamVolume)), 0.8f);
}
