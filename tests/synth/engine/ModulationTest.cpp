#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/synth/EngineFixtures.h"

namespace {

using E = SynthEngine;

class ModulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        renderBlock(*engine, 256);
    }
    void row(int r, float source, float target, float lo, float hi) {
        engine->setParameter(E::ModSource1 + r - 1, source, true);
        engine->setParameter(E::ModTarget1 + r - 1, target, true);
        engine->setParameter(E::ModMin1 + r - 1, lo, true);
        engine->setParameter(E::ModMax1 + r - 1, hi, true);
    }
    void send(uint8_t a, uint8_t b, uint8_t c, int32_t time = 0) {
        const uint8_t bytes[3] = {a, b, c};
        engine->queueMidiEvent(bytes, 3, time);
    }
    float volumeAfter(uint8_t a, uint8_t b, uint8_t c) {
        engine->setParameter(E::Volume, 0.5f, true);
        send(a, b, c);
        renderBlock(*engine, 256);
        return engine->getParameter(E::Volume, false);
    }
    std::unique_ptr<SynthEngine> engine;
};

constexpr float kSourceVelocity = 1, kSourceAftertouch = 2, kSourceKey = 3, kSourceLfo1 = 4, kSourceLfo2 = 5,
                kSourceEnvelope = 6;
constexpr float kTargetVolume = 17, kTargetCutoff = 24, kTargetHarmX = 1, kTargetAttack = 14;

TEST_F(ModulationTest, KeyPositionSpansKeys36To84) {
    row(1, kSourceKey, kTargetVolume, 0.2f, 0.6f);
    struct Case {
        uint8_t key;
        float volume;
    };
    for (const Case c :
         {Case{30, 0.2f}, Case{36, 0.2f}, Case{48, 0.3f}, Case{60, 0.4f}, Case{84, 0.6f}, Case{100, 0.6f}}) {
        SCOPED_TRACE(int(c.key));
        EXPECT_NEAR(volumeAfter(0x90, c.key, 100), c.volume, 1e-6);
        // A velocity or key row changes the current value only.
        EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, true), 0.5f);
        EXPECT_FALSE(engine->isParameterChanged(E::Volume));
        send(0x80, c.key, 0);
    }
}

TEST_F(ModulationTest, VelocityRowUsesTheUnshapedVelocity) {
    row(1, kSourceVelocity, kTargetVolume, 0.2f, 0.6f);
    for (float sens : {0.0f, 1.0f}) {
        SCOPED_TRACE(sens);
        engine->setParameter(E::VelocitySens, sens, true);
        EXPECT_NEAR(volumeAfter(0x90, 60, 127), 0.6f, 1e-6);
        EXPECT_NEAR(volumeAfter(0x90, 60, 64), 0.2f + 0.4f * 64.0f / 127.0f, 1e-6);
    }
    // A note-on with velocity 0 is a note off and modulates nothing.
    EXPECT_FLOAT_EQ(volumeAfter(0x90, 60, 0), 0.5f);
}

TEST_F(ModulationTest, AftertouchAndControllersMoveBaseValues) {
    row(1, kSourceAftertouch, kTargetVolume, 0.2f, 0.6f);
    EXPECT_NEAR(volumeAfter(0xD0, 0x40, 0), 0.4f, 1e-6);
    EXPECT_NEAR(volumeAfter(0xA0, 60, 0x40), 0.4f, 1e-6);
    EXPECT_NEAR(engine->getParameter(E::Volume, true), 0.4f, 1e-6);
    EXPECT_TRUE(engine->isParameterChanged(E::Volume));

    row(1, 8 + 1, kTargetVolume, 0.2f, 0.6f);  // modulation wheel
    EXPECT_NEAR(volumeAfter(0xB0, 1, 0x40), 0.4f, 1e-6);
    EXPECT_NEAR(engine->getParameter(E::Volume, true), 0.4f, 1e-6);
    EXPECT_NEAR(volumeAfter(0xB0, 1, 127), 0.2f + 0.4f * 127.0f / 128.0f, 1e-6);
    EXPECT_FLOAT_EQ(volumeAfter(0xB0, 2, 127), 0.5f);  // another controller
}

TEST_F(ModulationTest, ControllerRowsAnswerTheirSourceMinusEight) {
    // int(source) - 8, also past the menu's last entry (controllers 119 to 122).
    struct Case {
        float source;
        uint8_t controller;
    };
    for (const Case c :
         {Case{8, 0}, Case{9.7f, 1}, Case{8 + 118, 118}, Case{8 + 119, 119}, Case{8 + 122, 122}}) {
        SCOPED_TRACE(c.source);
        row(1, c.source, kTargetVolume, 0.0f, 1.0f);
        EXPECT_NEAR(volumeAfter(0xB0, c.controller, 32), 0.25f, 1e-6);
        EXPECT_FLOAT_EQ(volumeAfter(0xB0, c.controller + 1, 32), 0.5f);
    }
}

TEST_F(ModulationTest, OnlyRowsOneToEightAct) {
    for (int r = 9; r <= 10; ++r) {
        engine->setParameter(E::ModSource1 + r - 1, 9.0f, true);
        engine->setParameter(E::ModTarget1 + r - 1, kTargetVolume, true);
    }
    EXPECT_FLOAT_EQ(volumeAfter(0xB0, 1, 100), 0.5f);
    row(8, 9.0f, kTargetVolume, 0.0f, 1.0f);
    EXPECT_NEAR(volumeAfter(0xB0, 1, 64), 0.5f, 1e-6);
    EXPECT_NEAR(volumeAfter(0xB0, 1, 32), 0.25f, 1e-6);
}

TEST_F(ModulationTest, CollectSplitsPerNoteAndGlobalTargets) {
    row(1, kSourceVelocity, kTargetVolume, 0.0f, 1.0f);
    row(2, kSourceKey, kTargetCutoff, 0.0f, 1.0f);
    row(3, kSourceVelocity, kTargetAttack, 0.0f, 0.5f);
    row(4, kSourceEnvelope, kTargetCutoff, 0.1f, 0.9f);
    int32_t p[E::kMaxModulations];
    float v[E::kMaxModulations];
    ASSERT_EQ(engine->collectModulations(60, 0.5f, true, p, v), 1);
    EXPECT_EQ(p[0], E::Volume);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    ASSERT_EQ(engine->collectModulations(60, 0.5f, false, p, v), 2);
    EXPECT_EQ(p[0], E::FilterCutoff);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_EQ(p[1], E::Attack);
    EXPECT_FLOAT_EQ(v[1], 0.25f);
    EXPECT_TRUE(engine->envelopeDrives(0));
    EXPECT_FALSE(engine->envelopeDrives(1));
    // An envelope row aimed elsewhere does nothing.
    row(4, kSourceEnvelope, kTargetVolume, 0.1f, 0.9f);
    engine->collectModulations(60, 0.5f, false, p, v);
    EXPECT_FALSE(engine->envelopeDrives(0));
}

TEST_F(ModulationTest, PerNoteValuesAreHandedToTheStartingNote) {
    row(1, kSourceKey, kTargetCutoff, 0.0f, 1.0f);
    row(2, kSourceVelocity, kTargetHarmX, 0.0f, 1.0f);
    send(0x90, 84, 127);
    renderBlock(*engine, 256);
    const PlayingNote& note = engine->playingNote(0);
    ASSERT_EQ(note.key(), 84);
    EXPECT_FLOAT_EQ(note.cutoff(), 1.0f);
    EXPECT_FLOAT_EQ(note.harmX(), 1.0f);
    // Fixed for the note's life: the engine's values do not pull them back.
    renderBlock(*engine, 4096);
    EXPECT_FLOAT_EQ(note.cutoff(), 1.0f);
    EXPECT_FLOAT_EQ(note.harmX(), 1.0f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::FilterCutoff, false), 0.8f);
}

TEST_F(ModulationTest, MidiLearnBindsOneControllerToOneParameter) {
    engine->setMidiLearn(true);
    engine->setLearnTarget(57);
    send(0xB0, 1, 64);
    EXPECT_FALSE(engine->midiLearn());
    EXPECT_EQ(engine->learnedController(57), 1);
    EXPECT_TRUE(engine->isParameterChanged(E::kMidiLearnSwitch));
    EXPECT_EQ(engine->getParameter(E::kMidiLearnSwitch, false), 0.0f);
    renderBlock(*engine, 256);
    EXPECT_FLOAT_EQ(engine->getParameter(57, false), 0.5f);
    EXPECT_FLOAT_EQ(engine->getParameter(57, true), 0.5f);
    send(0xB0, 1, 127);
    renderBlock(*engine, 256);
    EXPECT_FLOAT_EQ(engine->getParameter(57, false), 127.0f / 128.0f);

    // Learning the same controller for Volume takes it away from 57.
    engine->setMidiLearn(true);
    engine->setLearnTarget(E::Volume);
    send(0xB0, 1, 32);
    renderBlock(*engine, 256);
    EXPECT_EQ(engine->learnedController(57), -1);
    EXPECT_EQ(engine->learnedController(E::Volume), 1);
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, false), 0.25f);
    EXPECT_FLOAT_EQ(engine->getParameter(57, false), 127.0f / 128.0f);
}

TEST_F(ModulationTest, LearningNeedsATargetInTheSpace) {
    for (int32_t target : {-1, 255, 100000}) {
        SCOPED_TRACE(target);
        engine->setMidiLearn(true);
        engine->setLearnTarget(target);
        EXPECT_EQ(engine->learnTarget(), -1);
        send(0xB0, 5, 64);
        EXPECT_TRUE(engine->midiLearn());  // still armed, nothing bound
    }
    engine->setMidiLearn(false);
    for (int i = 0; i < E::kNumParameters; ++i)
        EXPECT_EQ(engine->learnedController(i), -1);
}

TEST_F(ModulationTest, LfoTablesHoldFourPeriodsOfEachShape) {
    for (int shape = 0; shape < 3; ++shape)
        EXPECT_EQ(engine->lfoTableCount(shape), 1024);
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(0, 64), 0.25f);
    EXPECT_FLOAT_EQ(engine->lfoTableValue(0, 64),
                    static_cast<float>(0.5 + 0.5 * std::sin(2 * 3.141592 * 0.25)));
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(0, 256 + 64), 1.25f);
    EXPECT_FLOAT_EQ(engine->lfoTableValue(0, 256 + 64), engine->lfoTableValue(0, 64));
    // Ramp: rises to 0.96 over 0.8, then falls.
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(1, 127), 0.8f * 127 / 128);
    EXPECT_FLOAT_EQ(engine->lfoTableValue(1, 127), 1.2f * 0.8f * 127 / 128);
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(1, 128), 0.8f);
    EXPECT_FLOAT_EQ(engine->lfoTableValue(1, 128), 1.0f);
    // Trapezoid: rises over 0.2, holds, falls from 0.5.
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(2, 128), 0.5f);
    EXPECT_FLOAT_EQ(engine->lfoTableValue(2, 128), 1.0f);
    EXPECT_FLOAT_EQ(engine->lfoTablePosition(2, 3 * 256 + 255), 3.0f + 0.5f + 0.2f * 127 / 128);
}

TEST_F(ModulationTest, SyncedRateCountsSixteenthsOfABeat) {
    EXPECT_FLOAT_EQ(engine->syncedRate(1.0f), 32.0f);
    EXPECT_FLOAT_EQ(engine->syncedRate(0.25f), 2.0f);
    EXPECT_FLOAT_EQ(engine->syncedRate(0.0f), 0.4f);
    for (float tempo : {0.0f, -10.0f}) {
        engine->setTempo(tempo, 0.0f);
        EXPECT_FLOAT_EQ(engine->syncedRate(1.0f), 32.0f);
    }
    engine->setTempo(90.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine->syncedRate(1.0f), 24.0f);
}

TEST_F(ModulationTest, TempoLfoEventsFallOnTheSixteenFrameGrid) {
    row(1, kSourceLfo1, kTargetVolume, 0.0f, 1.0f);
    engine->setParameter(E::Lfo1Rate, 1.0f, true);  // 32 Hz
    engine->setParameter(E::Lfo1Shape, 0.0f, true);
    renderBlock(*engine, 256);
    engine->resume();  // song time back to 0
    ASSERT_EQ(engine->songTime(), 0.0f);

    engine->eventQueue().clear();
    engine->applyTempoLfos(512);
    const EventQueue& q = engine->eventQueue();
    ASSERT_EQ(q.count(), 32);
    for (int32_t i = 0; i < q.count(); ++i)
        EXPECT_EQ(q.timeAt(i), 16 * i);

    engine->eventQueue().clear();
    renderBlock(*engine, 512);
    EXPECT_NEAR(engine->getParameter(E::Volume, false),
                static_cast<float>(0.5 + 0.5 * std::sin(2 * 3.141592 * 93.0 / 256.0)), 1e-6);
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, true), 0.5f);
}

TEST_F(ModulationTest, TwoRowsOnOneLfoEachGetOneEventPerGridCell) {
    row(1, kSourceLfo2, kTargetVolume, 0.0f, 1.0f);
    row(2, kSourceLfo2, kTargetCutoff, 0.0f, 1.0f);
    engine->setParameter(E::Lfo2Rate, 1.0f, true);
    engine->resume();
    renderBlock(*engine, 256);
    engine->resume();
    engine->eventQueue().clear();
    engine->applyTempoLfos(256);
    const EventQueue& q = engine->eventQueue();
    ASSERT_EQ(q.count(), 2 * 16);
    for (int32_t i = 0; i < q.count(); ++i)
        EXPECT_EQ(q.timeAt(i), 16 * (i / 2));
    // Not in use without a row: nothing.
    row(1, 0, kTargetVolume, 0.0f, 1.0f);
    row(2, 0, kTargetCutoff, 0.0f, 1.0f);
    engine->eventQueue().clear();
    engine->applyTempoLfos(256);
    EXPECT_EQ(q.count(), 0);
}

TEST_F(ModulationTest, TempoLfoFollowsSongTimeAcrossBlocks) {
    row(1, kSourceLfo1, kTargetVolume, 0.0f, 1.0f);
    engine->setParameter(E::Lfo1Rate, 0.25f, true);  // 2 Hz: one period per 22050 frames
    engine->setTempo(120.0f, 0.0f);
    engine->setBarStartPosition(2.0f);  // one second into the song
    engine->resume();
    EXPECT_FLOAT_EQ(engine->songTime(), 1.0f);
    // Half a period from phase 0: the last event comes from table point 127.
    renderBlock(*engine, 11025);
    EXPECT_FLOAT_EQ(engine->songTime(), 1.25f);
    EXPECT_NEAR(engine->getParameter(E::Volume, false),
                static_cast<float>(0.5 + 0.5 * std::sin(2 * 3.141592 * 127.0 / 256.0)), 1e-6);
}

TEST_F(ModulationTest, EnvelopeSourceDrivesTheNotesCutoff) {
    engine->envelopeCurve().clear();
    engine->envelopeCurve().addPoint(0.0f, 1.0f);
    engine->envelopeCurve().addPoint(100.0f, 1.0f);
    row(1, kSourceEnvelope, kTargetCutoff, 0.1f, 0.3f);
    engine->setParameter(E::Stretch, 0.5f, true);
    send(0x90, 60, 100);
    for (int i = 0; i < 150; ++i)
        renderBlock(*engine, 256);
    // The note slews from FilterCutoff (0.8) toward min + 1 x range.
    const PlayingNote& note = engine->playingNote(0);
    ASSERT_EQ(note.key(), 60);
    EXPECT_LT(note.cutoff(), 0.45f);
    EXPECT_GT(note.cutoff(), 0.3f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::FilterCutoff, false), 0.8f);
}

TEST_F(ModulationTest, MorphTargetRowsFollowCurrentValuesOnlyAfterAReload) {
    // A controller row moves the base value: notes follow at once.
    row(1, 8 + 1, kTargetHarmX, 0.0f, 1.0f);
    send(0x90, 60, 100);
    renderBlock(*engine, 256);
    send(0xB0, 1, 0);
    for (int i = 0; i < 20; ++i)
        renderBlock(*engine, 256);
    const PlayingNote& note = engine->playingNote(0);
    ASSERT_EQ(note.key(), 60);
    EXPECT_LT(note.harmX(), 0.45f);

    // An LFO row changes the current value only: ignored until the reload sets the flag.
    row(1, kSourceLfo1, kTargetHarmX, 1.0f, 1.0f);
    engine->setParameter(E::MorphHarmX, 0.0f, true);
    const float before = note.harmX();
    for (int i = 0; i < 20; ++i)
        renderBlock(*engine, 256);
    EXPECT_EQ(engine->getParameter(E::MorphHarmX, false), 1.0f);
    EXPECT_LE(note.harmX(), before);
    engine->requestReapply();
    for (int i = 0; i < 20; ++i)
        renderBlock(*engine, 256);
    EXPECT_GT(note.harmX(), before);
}

}  // namespace
