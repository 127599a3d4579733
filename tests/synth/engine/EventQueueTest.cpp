#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "synth/engine/EventQueue.h"
#include "synth/engine/SynthEngine.h"

namespace {

struct Popped {
    bool isMidi;
    int32_t parameter;
    float value;
    bool store;
    uint8_t status;
};

std::vector<Popped> popAllOther(EventQueue& q) {
    std::vector<Popped> out;
    bool isMidi = false;
    bool store = false;
    int32_t parameter = 0;
    float value = 0;
    uint8_t bytes[3];
    while (q.popOther(isMidi, parameter, value, store, bytes))
        out.push_back({isMidi, parameter, value, store, bytes[0]});
    return out;
}

std::vector<Popped> popAllGlobal(EventQueue& q) {
    std::vector<Popped> out;
    bool store = false;
    int32_t parameter = 0;
    float value = 0;
    while (q.popGlobal(parameter, value, store))
        out.push_back({false, parameter, value, store, 0});
    return out;
}

const uint8_t kNoteOn[3] = {0x90, 60, 100};

class EventQueueTest : public ::testing::Test {
protected:
    // The queue is large (about 170 KB); keep it off the stack.
    std::unique_ptr<EventQueue> queue_ = std::make_unique<EventQueue>();
    EventQueue& q() { return *queue_; }
};

}  // namespace

TEST_F(EventQueueTest, KeepsTimeOrderAndInsertionOrderAmongEqualTimes) {
    // Parameter events on non-global indices, told apart by their values.
    q().addParameter(3, 1, 0.3f, true);
    q().addParameter(5, 1, 0.51f, true);
    q().addParameter(9, 1, 0.9f, true);
    q().addParameter(5, 1, 0.52f, true);
    q().addParameter(0, 1, 0.0f, true);
    ASSERT_EQ(q().count(), 5);
    const std::vector<float> expected = {0.0f, 0.3f, 0.51f, 0.52f, 0.9f};
    const std::vector<int32_t> times = {0, 3, 5, 5, 9};
    q().rewind();
    auto popped = popAllOther(q());
    ASSERT_EQ(popped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(popped[i].value, expected[i]) << i;
        EXPECT_EQ(q().timeAt(static_cast<int32_t>(i)), times[i]) << i;
    }
}

TEST_F(EventQueueTest, RefusesAtCapacityAndOutsideHostParameters) {
    for (int32_t i = 0; i < EventQueue::kMaxEvents - 1; ++i)
        ASSERT_TRUE(q().addMidi(i % 7, kNoteOn));
    EXPECT_TRUE(q().addParameter(3, 47, 0.5f, true)) << "the 9999th insert succeeds";
    EXPECT_EQ(q().count(), 9999);
    EXPECT_FALSE(q().addMidi(0, kNoteOn)) << "the 10000th is refused";
    EXPECT_FALSE(q().addParameter(0, 1, 0.5f, true));
    EXPECT_EQ(q().count(), 9999);
    // Still sorted after thousands of inserts.
    for (int32_t i = 1; i < q().count(); ++i)
        ASSERT_LE(q().timeAt(i - 1), q().timeAt(i));

    q().clear();
    struct Case {
        int32_t parameter;
        bool accepted;
    } cases[] = {{-1, false}, {0, true}, {172, true}, {173, false}, {236, false}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        const int32_t before = q().count();
        EXPECT_EQ(q().addParameter(0, c.parameter, 0.5f, true), c.accepted);
        EXPECT_EQ(q().count(), before + (c.accepted ? 1 : 0));
    }
}

TEST_F(EventQueueTest, NegativeTimesCountAsBlockStart) {
    q().addMidi(4, kNoteOn);
    q().addMidi(-1, kNoteOn);
    q().addParameter(-2147483647 - 1, 1, 0.5f, false);
    ASSERT_EQ(q().count(), 3);
    EXPECT_EQ(q().timeAt(0), 0);
    EXPECT_EQ(q().timeAt(1), 0);
    EXPECT_EQ(q().timeAt(2), 4);
    // A time of -1 must not read as "nothing queued".
    EXPECT_EQ(q().nextOtherTime(), 0);
    // Very late events keep their time for the block loop's late pass.
    q().addMidi(2147483647, kNoteOn);
    EXPECT_EQ(q().timeAt(3), 2147483647);
}

TEST_F(EventQueueTest, MidiOnlyQueueHasNoGlobalEvents) {
    q().addMidi(1, kNoteOn);
    q().addMidi(2, kNoteOn);
    q().rewind();
    EXPECT_EQ(q().nextGlobalTime(), -1);
    int32_t parameter = -5;
    float value = -5;
    bool store = true;
    EXPECT_FALSE(q().popGlobal(parameter, value, store));
    EXPECT_EQ(q().cursor(), q().count());
    EXPECT_FALSE(q().isGlobalEvent(0));
    EXPECT_FALSE(q().isGlobalEvent(-1));
    EXPECT_FALSE(q().isGlobalEvent(99));
}

TEST_F(EventQueueTest, TwoPassesSeparateGlobalAndOtherEvents) {
    // Volume, MBass and Lfo2Rate are global; FilterCutoff and MorphHarmX are not.
    q().addParameter(10, SynthEngine::Volume, 0.7f, true);
    q().addMidi(10, kNoteOn);
    q().addParameter(20, SynthEngine::FilterCutoff, 0.2f, false);
    q().addParameter(5, SynthEngine::MBass, 0.4f, true);
    q().addParameter(30, SynthEngine::MorphHarmX, 0.1f, true);
    q().addParameter(40, SynthEngine::Lfo2Rate, 0.9f, false);

    q().rewind();
    EXPECT_EQ(q().nextOtherTime(), 10);
    EXPECT_EQ(q().nextGlobalTime(), 5);
    EXPECT_EQ(q().cursor(), 0) << "peeking does not move the cursor";

    auto others = popAllOther(q());
    ASSERT_EQ(others.size(), 3u);
    EXPECT_TRUE(others[0].isMidi);
    EXPECT_EQ(others[0].status, 0x90);
    EXPECT_EQ(others[0].parameter, 0);
    EXPECT_EQ(others[1].parameter, SynthEngine::FilterCutoff);
    EXPECT_FALSE(others[1].store);
    EXPECT_EQ(others[2].parameter, SynthEngine::MorphHarmX);
    EXPECT_EQ(q().cursor(), q().count());

    q().rewind();
    auto globals = popAllGlobal(q());
    ASSERT_EQ(globals.size(), 3u);
    EXPECT_EQ(globals[0].parameter, SynthEngine::MBass);
    EXPECT_EQ(globals[0].value, 0.4f);
    EXPECT_TRUE(globals[0].store);
    EXPECT_EQ(globals[1].parameter, SynthEngine::Volume);
    EXPECT_EQ(globals[2].parameter, SynthEngine::Lfo2Rate);
    EXPECT_FALSE(globals[2].store);

    q().clear();
    EXPECT_EQ(q().count(), 0);
    EXPECT_EQ(q().nextOtherTime(), -1);
}

TEST_F(EventQueueTest, GlobalTableIsTheEffectChainSet) {
    int32_t globals = 0;
    for (int32_t p = 0; p < SynthEngine::kNumHostParameters; ++p)
        globals += EventQueue::isGlobalParameter(p) ? 1 : 0;
    EXPECT_EQ(globals, 31);
    for (int32_t p : {34, 47, 140, 157, 160, 18, 72})
        EXPECT_TRUE(EventQueue::isGlobalParameter(p)) << p;
    for (int32_t p : {0, 30, 57, 58, 126, 161, 59, 63, 68})
        EXPECT_FALSE(EventQueue::isGlobalParameter(p)) << p;
}
