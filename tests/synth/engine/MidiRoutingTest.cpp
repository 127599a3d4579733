#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/synth/EngineFixtures.h"
#include "synth/engine/dsp/CBiquad.h"

namespace {

using E = SynthEngine;

class MidiRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        renderBlock(*engine, 256);  // the reload after resume
    }
    void send(uint8_t a, uint8_t b, uint8_t c, int32_t time = 0) {
        const uint8_t bytes[3] = {a, b, c};
        engine->queueMidiEvent(bytes, 3, time);
    }
    // Applies whatever is queued.
    void block(int32_t frames = 256) { renderBlock(*engine, frames); }
    int activeNotes() {
        int n = 0;
        for (int i = 0; i < E::kNumNotes; ++i)
            n += engine->playingNote(i).key() >= 0 ? 1 : 0;
        return n;
    }
    const PlayingNote* noteOfKey(int key) {
        for (int i = 0; i < E::kNumNotes; ++i) {
            if (engine->playingNote(i).key() == key) return &engine->playingNote(i);
        }
        return nullptr;
    }
    std::unique_ptr<SynthEngine> engine;
};

// ----- parameter application ------------------------------------------------

TEST_F(MidiRoutingTest, IndicesOutsideTheSpaceAreIgnoredAndActionIndicesOnlyStored) {
    engine->setParameter(300, 0.7f, true);
    engine->setParameter(-1, 0.7f, true);
    EXPECT_EQ(engine->getParameter(300, false), 0.0f);
    engine->setParameter(200, 0.7f, true);
    EXPECT_EQ(engine->getParameter(200, false), 0.7f);
    EXPECT_EQ(engine->getParameter(200, true), 0.7f);
    engine->setParameter(201, 0.3f, false);
    EXPECT_EQ(engine->getParameter(201, false), 0.3f);
    EXPECT_EQ(engine->getParameter(201, true), 0.0f);
}

TEST_F(MidiRoutingTest, DetuneAddsMasterAndSlotCents) {
    engine->setParameter(E::MasterDetune, 0.75f, true);
    for (int s = 0; s < 4; ++s)
        EXPECT_FLOAT_EQ(engine->getVoiceSlot(s)->detune(), 100.0f);
    engine->setParameter(E::VoiceDetuneC, 0.25f, true);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(2)->detune(), 0.0f);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(0)->detune(), 100.0f);
}

TEST_F(MidiRoutingTest, SlotLevelsGlideAndMultisampleCounts) {
    engine->setParameter(E::HarmAmount, 0.25f, true);
    engine->setParameter(E::VoiceHarmonicVolumeB, 0.8f, true);
    engine->setParameter(E::NoiseAmount, 1.0f, true);
    engine->setParameter(E::VoiceNoiseVolumeD, 0.1f, true);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(1)->harmonicVolume(), 2.0f * 0.25f * 0.8f);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(0)->harmonicVolume(), 2.0f * 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(3)->noiseVolume(), 2.0f * 1.0f * 0.1f);

    engine->setParameter(E::PortamentoRate, 0.3f, true);
    EXPECT_TRUE(engine->getVoiceSlot(2)->glideOn());
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(2)->glideRate(), 0.3f);
    engine->setParameter(E::PortamentoRate, 0.0f, true);
    EXPECT_FALSE(engine->getVoiceSlot(2)->glideOn());

    engine->setParameter(E::NumMultisamplesA, 1.0f, true);
    EXPECT_EQ(engine->getVoiceSlot(0)->multisampleCount(), 8);
    engine->setParameter(E::NumMultisamplesA, 0.0f, true);
    EXPECT_EQ(engine->getVoiceSlot(0)->multisampleCount(), 1);
    engine->setParameter(E::NumMultisamplesD, -5.0f, true);
    EXPECT_EQ(engine->getVoiceSlot(3)->multisampleCount(), 1);
}

TEST_F(MidiRoutingTest, SlotOwnValueIsKeptInTheSlot) {
    engine->setParameter(E::Unused2, 0.3f, true);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(1)->brightness(), 0.3f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::Unused2, true), 0.3f);
    // A change inside the slot (a load, a rebuild) is answered from the next block on.
    engine->getVoiceSlot(1)->setBrightness(0.6f);
    block();
    EXPECT_FLOAT_EQ(engine->getParameter(E::Unused2, false), 0.6f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::Unused2, true), 0.6f);
}

TEST_F(MidiRoutingTest, SlotLfosFollowRateShapeDepthsAndSwitch) {
    engine->setParameter(E::LfoRate, 1.0f, true);  // 1 step: 32 Hz at 120 BPM
    engine->setParameter(E::LfoShape, 0.5f, true);
    engine->setParameter(E::LfoVibrato, 0.2f, true);
    engine->setParameter(E::LfoTremolo, 0.7f, true);
    engine->setParameter(E::LfoOn, 1.0f, true);
    for (int s = 0; s < 4; ++s) {
        const Voice& v = *engine->getVoiceSlot(s);
        EXPECT_FLOAT_EQ(v.lfo1Rate(), 32.0f);
        EXPECT_FLOAT_EQ(v.lfo2Rate(), 32.0f);
        EXPECT_EQ(v.lfo1Shape(), 1);
        EXPECT_FLOAT_EQ(v.lfo1Depth(), 0.2f);
        EXPECT_FLOAT_EQ(v.lfo2Depth(), 0.7f);
        EXPECT_TRUE(v.lfo1On() && v.lfo2On());
    }
    engine->setTempo(60.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine->getVoiceSlot(0)->lfo1Rate(), 16.0f);
    engine->setParameter(E::LfoOn, 0.0f, true);
    EXPECT_FALSE(engine->getVoiceSlot(3)->lfo2On());
}

TEST_F(MidiRoutingTest, EffectUnitsTakeTheirScaledValues) {
    engine->setParameter(E::Distortion, 0.4f, true);
    engine->setParameter(E::Tube, 0.6f, true);
    engine->setParameter(E::Compress, 1.0f, true);
    engine->setParameter(E::MBass, 0.25f, true);
    EXPECT_FLOAT_EQ(engine->drive().distortion(), 0.4f);
    EXPECT_FLOAT_EQ(engine->drive().tube(), 0.6f);
    EXPECT_FLOAT_EQ(engine->drive().compress(), 0.99f);
    EXPECT_FLOAT_EQ(engine->drive().bassMix(), 0.25f);

    engine->setParameter(E::ChorusMix, 0.8f, true);
    engine->setParameter(E::ChorusDelay, 0.5f, true);
    engine->setParameter(E::ChorusDepth, 0.5f, true);
    engine->setParameter(E::ChorusRate, 0.5f, true);
    EXPECT_FLOAT_EQ(engine->chorus().mix(), 0.4f);
    EXPECT_FLOAT_EQ(engine->chorus().baseDelay(), 0.015f);
    EXPECT_FLOAT_EQ(engine->chorus().depth(), 0.0025f);
    EXPECT_FLOAT_EQ(engine->chorus().rate(), 1.5f);

    engine->setParameter(E::DelayMix, 0.5f, true);
    engine->setParameter(E::DelayFeedback, 0.5f, true);
    engine->setParameter(E::DelaySyncL, 0.125f, true);
    engine->setParameter(E::DelaySyncR, 0.75f, true);
    EXPECT_FLOAT_EQ(engine->tempoDelay().mix(), 0.25f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().feedback(), 0.4f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().sixteenthsLeft(), 48.0f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().sixteenthsRight(), 6.0f);

    // Reverb: the mix sets wet (x3 inside) and dry (x2 inside), the size the room.
    engine->setParameter(E::ReverbMix, 0.0f, true);
    EXPECT_FLOAT_EQ(engine->reverb().dry(), 1.0f);
    EXPECT_FLOAT_EQ(engine->reverb().wet1(), 0.0f);
    engine->setParameter(E::ReverbMix, 1.0f, true);
    EXPECT_FLOAT_EQ(engine->reverb().dry(), 0.5f);
    EXPECT_FLOAT_EQ(engine->reverb().wet1(), 0.75f);
    engine->setParameter(E::ReverbSize, 1.0f, true);
    EXPECT_FLOAT_EQ(engine->reverb().combFeedback(0), 0.98f);
    EXPECT_FLOAT_EQ(engine->reverb().rightWetGain(), 0.85f);
}

TEST_F(MidiRoutingTest, BrightnessDesignsLowPassBelowHalfAndHighPassFromHalf) {
    struct Case {
        float value;
        bool lowPass;
    };
    for (const Case c : {Case{0.2f, true}, Case{0.5f, false}, Case{0.9f, false}}) {
        SCOPED_TRACE(c.value);
        engine->setParameter(E::Brightness, c.value, true);
        CBiquad expected;
        if (c.lowPass)
            expected.setLowPass(44100.0, 2000.0, false, 2.0);
        else
            expected.setHighPass(44100.0, 900.0, false, 2.0);
        EXPECT_EQ(engine->masterFilter().b0(), expected.b0());
        EXPECT_EQ(engine->masterFilter().b1(), expected.b1());
        EXPECT_EQ(engine->masterFilter().a1(), expected.a1());
        EXPECT_EQ(engine->masterFilter().a2(), expected.a2());
    }
}

TEST(MidiRouting, SyncedStepsCoverTheTwentySettings) {
    struct Case {
        float value;
        int steps;
    };
    const Case cases[] = {{1.0f, 1},     {0.75f, 6},    {0.5f, 11},
                          {0.25f, 16},   {0.1875f, 32}, {0.125f, 48},
                          {0.0625f, 64}, {0.0f, 80},    {-3.0f, 80},
                          {1.05f, 1},    {7.0f, 1},     {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SynthEngine::syncedSteps(c.value), c.steps);
    }
}

// ----- routing of each message kind -----------------------------------------

TEST_F(MidiRoutingTest, OnlyNotesBendAndModeControllersAreQueuedAsMidi) {
    struct Case {
        const char* name;
        uint8_t bytes[3];
        int queued;
    };
    const Case cases[] = {
        {"ProgramChange", {0xC0, 5, 0}, 0},
        {"SystemExclusive", {0xF0, 0x7E, 0x7F}, 0},
        {"Clock", {0xF8, 0, 0}, 0},
        {"AllNotesOff", {0xB0, 123, 0}, 1},
        {"AllSoundOff", {0xB3, 120, 0}, 0},
        {"OmniOn", {0xB0, 125, 0}, 1},
        {"PolyOn", {0xB0, 127, 0}, 1},
        {"VolumeUnlearnt", {0xB0, 7, 100}, 0},
        {"ChannelPressure", {0xD0, 64, 0}, 0},
        {"PolyPressure", {0xA0, 60, 64}, 0},
        {"NoteOn", {0x90, 60, 100}, 1},
        {"NoteOff", {0x80, 60, 0}, 1},
        {"PitchBend", {0xE0, 0, 0x40}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->eventQueue().clear();
        EXPECT_TRUE(engine->queueMidiEvent(c.bytes, 3, 10));
        EXPECT_EQ(engine->eventQueue().count(), c.queued);
    }
}

TEST_F(MidiRoutingTest, ControllerSevenReachesVolumeOnlyThroughARow) {
    send(0xB0, 7, 127);
    block();
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, false), 0.5f);
    engine->setParameter(E::ModSource1, 8.0f + 7.0f, true);
    engine->setParameter(E::ModTarget1, 17.0f, true);  // Volume
    send(0xB0, 7, 64);
    block();
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, false), 0.5f);
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, true), 0.5f);
    EXPECT_TRUE(engine->isParameterChanged(E::Volume));
    send(0xB0, 7, 32);
    block();
    EXPECT_FLOAT_EQ(engine->getParameter(E::Volume, true), 0.25f);
}

TEST_F(MidiRoutingTest, PitchBendReachesEveryPlayer) {
    struct Case {
        uint8_t lsb, msb;
        float range;
        float cents;
    };
    const Case cases[] = {{0x00, 0x40, 0.0f, 0.0f},
                          {0x7F, 0x7F, 0.0f, 100.0f * 8191.0f / 8192.0f},
                          {0x00, 0x00, 0.0f, -100.0f},
                          {0x00, 0x00, 1.0f, -2400.0f},
                          {0x00, 0x60, 0.5f, 1200.0f * 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        engine->setParameter(E::PitchbendRange, c.range, true);
        send(0xE0, c.lsb, c.msb);
        block();
        for (int i = 0; i < E::kNumNotes; ++i)
            EXPECT_FLOAT_EQ(engine->playingNote(i).bend(), c.cents);
    }
}

TEST_F(MidiRoutingTest, VelocitySensShapesTheNoteVelocity) {
    send(0x90, 60, 64);
    block();
    ASSERT_NE(noteOfKey(60), nullptr);
    EXPECT_FLOAT_EQ(noteOfKey(60)->velocity(), 1.0f);
    engine->setParameter(E::VelocitySens, 1.0f, true);
    engine->setParameter(E::LoopSync1, 1.0f, true);
    send(0x90, 62, 64);
    block();
    ASSERT_NE(noteOfKey(62), nullptr);
    EXPECT_FLOAT_EQ(noteOfKey(62)->velocity(), 64.0f / 127.0f);
}

TEST_F(MidiRoutingTest, NoteOffAndVelocityZeroNoteOnRelease) {
    engine->setParameter(E::LoopSync1, 1.0f, true);
    send(0x90, 60, 100);
    send(0x90, 64, 100);
    block();
    send(0x80, 60, 0);
    send(0x90, 64, 0);
    block();
    ASSERT_NE(noteOfKey(60), nullptr);
    EXPECT_FALSE(noteOfKey(60)->isHeld());
    EXPECT_FALSE(noteOfKey(64)->isHeld());
}

TEST_F(MidiRoutingTest, SustainKeepsReleasedNotesUntilThePedalGoesUp) {
    engine->setParameter(E::LoopSync1, 1.0f, true);
    send(0x90, 60, 100);
    send(0x90, 67, 100);
    block();
    engine->setParameter(E::SustainOn, 1.0f, true);
    send(0x80, 60, 0);
    block();
    const PlayingNote* released = noteOfKey(60);
    ASSERT_NE(released, nullptr);
    EXPECT_FALSE(released->isHeld());
    const int pointsWhileSustained = released->amplitudeEnvelope().count();
    EXPECT_EQ(pointsWhileSustained, 3);  // attack envelope untouched
    engine->setParameter(E::SustainOn, 0.0f, true);
    EXPECT_GT(released->amplitudeEnvelope().count(), 3);  // release tail
    EXPECT_TRUE(noteOfKey(67)->isHeld());
    EXPECT_EQ(noteOfKey(67)->amplitudeEnvelope().count(), 3);
}

TEST_F(MidiRoutingTest, AllNotesOffControllersReleaseEveryNote) {
    engine->setParameter(E::LoopSync1, 1.0f, true);
    for (uint8_t cc : {uint8_t(123), uint8_t(124), uint8_t(127)}) {
        SCOPED_TRACE(int(cc));
        send(0x90, 60, 100);
        send(0x90, 62, 100);
        block();
        send(0xB0, cc, 0);
        block();
        for (int key : {60, 62}) {
            ASSERT_NE(noteOfKey(key), nullptr);
            EXPECT_FALSE(noteOfKey(key)->isHeld());
        }
        renderBlock(*engine, 44100 * 4);  // let them end
        EXPECT_EQ(activeNotes(), 0);
    }
}

TEST_F(MidiRoutingTest, LegatoReleaseOnlyOnTheLastKey) {
    engine->setParameter(E::PortamentoRate, 0.2f, true);
    send(0x90, 60, 100);
    block();
    send(0x90, 64, 100);  // glides the held note
    block();
    EXPECT_EQ(activeNotes(), 1);
    send(0x80, 60, 0);  // not the last key pressed: nothing
    block();
    EXPECT_TRUE(noteOfKey(60)->isHeld());
    send(0x80, 64, 0);
    block();
    EXPECT_FALSE(noteOfKey(60)->isHeld());
}

TEST_F(MidiRoutingTest, HandleMidiMessageNeedsThreeBytes) {
    const uint8_t on[3] = {0x90, 60, 100};
    EXPECT_FALSE(engine->handleMidiMessage(on, 2));
    EXPECT_EQ(activeNotes(), 0);
    EXPECT_TRUE(engine->handleMidiMessage(on, 3));
    EXPECT_EQ(activeNotes(), 1);
}

TEST_F(MidiRoutingTest, NegativeEventTimesCountAsTheBlockStart) {
    send(0x90, 60, 100, -40);
    EXPECT_EQ(engine->eventQueue().timeAt(0), 0);
    StereoBuffer out = renderBlock(*engine, 512);
    EXPECT_NE(noteOfKey(60), nullptr);
    EXPECT_GT(peakOf(out.left), 0.0f);
}

}  // namespace
