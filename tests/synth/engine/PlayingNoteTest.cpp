#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "synth/engine/PlayingNote.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseScratch.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

namespace {

struct Point {
    float position;
    float value;
};

std::vector<Point> points(const BreakpointCurve& c) {
    std::vector<Point> out;
    for (int i = 0; i < c.count(); ++i)
        out.push_back({c.positionAtIndex(i), c.valueAtIndex(i)});
    return out;
}

// Four slots of synthetic sounds, a scratch and one note player at a chosen rate.
class PlayingNoteTest : public ::testing::Test {
protected:
    void SetUp() override { build(44100.0f); }

    void build(float rate) {
        rate_ = rate;
        for (int s = 0; s < 4; ++s) {
            slots_[s] = std::make_unique<Voice>();
            SyntheticSound sound;
            sound.partials = 8 + 4 * s;
            sound.slope = 0.5f + 0.5f * s;
            sound.noiseLevel = 0.02f;
            sound.sustainTime = 1.0f + 0.5f * s;  // slot A ends first
            sound.fillVoice(*slots_[s], 1);
            slots_[s]->setSampleRate(rate);
        }
        note_.setSampleRate(rate);
        note_.setNoiseScratch(&scratch_);
        scratch_.random.seed(7);
    }

    NoteOnSettings settings(float velocity = 1.0f) {
        NoteOnSettings s;
        s.frequency = 220.0f;
        s.velocity = velocity;
        s.key = 57;
        for (int i = 0; i < 4; ++i)
            s.slots[i] = slots_[i].get();
        s.sustain = &sustain_;
        s.harmonicCount = 16;
        s.attack = 0.01f;
        s.release = 1.0f;
        return s;
    }

    // Renders blocks of n samples until the note time has advanced by seconds; returns the peak.
    float play(float seconds, int n = 256) {
        float peak = 0.0f;
        std::vector<float> buffer(n);
        const int blocks = static_cast<int>(std::ceil(seconds * rate_ / n));
        for (int b = 0; b < blocks && note_.isActive(); ++b) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            note_.render(buffer.data(), n, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 0.0f, 0.5f, false);
            for (float v : buffer)
                peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }

    float rate_ = 44100.0f;
    std::unique_ptr<Voice> slots_[4];
    NoiseScratch scratch_;
    PlayingNote note_;
    float sustain_ = 0.0f;
};

TEST_F(PlayingNoteTest, NewPlayerIsIdle) {
    PlayingNote fresh;
    EXPECT_FALSE(fresh.isActive());
    EXPECT_EQ(fresh.key(), -1);
    EXPECT_EQ(fresh.amplitudeEnvelope().count(), 0);
}

TEST_F(PlayingNoteTest, EnvelopeAtNoteOn) {
    struct Case {
        const char* name;
        float velocity;
        float attack;
        std::vector<Point> expected;
    };
    const Case cases[] = {
        {"FullVelocity", 1.0f, 0.5f, {{0, 0}, {0.5f, 1}, {1e6f, 1}}},
        {"HalfVelocityPeaksAtQuarter", 0.5f, 0.01f, {{0, 0}, {0.01f, 0.25f}, {1e6f, 0.25f}}},
        {"AttackZeroRisesInOneMicrosecond", 1.0f, 0.000001f, {{0, 0}, {0.000001f, 1}, {1e6f, 1}}},
        // Per-note modulation hands raw seconds over; 0 or less would put the peak first.
        {"ModulatedAttackZeroIsHeldToMinimum", 1.0f, 0.0f, {{0, 0}, {0.000001f, 1}, {1e6f, 1}}},
        {"NegativeAttack", 1.0f, -2.0f, {{0, 0}, {0.000001f, 1}, {1e6f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteOnSettings s = settings(c.velocity);
        s.attack = c.attack;
        note_.noteOn(s);
        const std::vector<Point> got = points(note_.amplitudeEnvelope());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].position, c.expected[i].position) << i;
            EXPECT_FLOAT_EQ(got[i].value, c.expected[i].value) << i;
        }
        EXPECT_TRUE(note_.isHeld());
        EXPECT_FALSE(note_.isKilled());
        EXPECT_EQ(note_.key(), 57);
    }
}

// At 256 Hz a block of 256 samples is exactly one second, so note times are exact.
TEST_F(PlayingNoteTest, ReleasePointsAtNoteOff) {
    build(256.0f);
    struct Case {
        const char* name;
        float release;
    };
    // Per-note modulation hands the release over as raw seconds, below the Release mapping's
    // 0.006 s too.
    const Case cases[] = {{"OneSecond", 1.0f}, {"ModulatedTwoMilliseconds", 0.002f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteOnSettings s = settings();
        s.release = c.release;
        note_.noteOn(s);
        play(2.0f, 256);
        ASSERT_FLOAT_EQ(note_.noteTime(), 2.0f);
        note_.noteOff();
        EXPECT_FALSE(note_.isHeld());
        const float r = c.release;
        const std::vector<Point> expected = {{0, 0},
                                             {0.01f, 1},
                                             {2.0f, 1},
                                             {2.0f + 0.049999997f * r, 0.8f},
                                             {2.0f + 0.2283333f * r, 0.4f},
                                             {2.0f + 0.6066666f * r, 0.07f},
                                             {2.0f + r, 0}};
        const std::vector<Point> got = points(note_.amplitudeEnvelope());
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].position, expected[i].position, 1e-6) << i;
            EXPECT_FLOAT_EQ(got[i].value, expected[i].value) << i;
        }
    }
}

TEST_F(PlayingNoteTest, ReleaseOfZeroEndsTheNote) {
    NoteOnSettings s = settings();
    s.release = 0.0f;
    note_.noteOn(s);
    play(0.1f);
    ASSERT_TRUE(note_.isActive());
    note_.noteOff();
    EXPECT_FALSE(note_.isActive());
    EXPECT_EQ(note_.key(), -1);
}

TEST_F(PlayingNoteTest, KillFadesInOneMillisecond) {
    build(256.0f);
    NoteOnSettings s = settings(0.5f);
    note_.noteOn(s);
    play(1.0f, 256);
    note_.kill();
    EXPECT_TRUE(note_.isKilled());
    EXPECT_FALSE(note_.isHeld());
    const std::vector<Point> got = points(note_.amplitudeEnvelope());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FLOAT_EQ(got[2].position, 1.0f);
    EXPECT_FLOAT_EQ(got[2].value, 0.25f);
    EXPECT_FLOAT_EQ(got[3].position, 1.001f);
    EXPECT_FLOAT_EQ(got[3].value, 0.0f);
    EXPECT_TRUE(note_.isActive());
    play(1.0f, 256);
    EXPECT_FALSE(note_.isActive());
    EXPECT_EQ(note_.key(), -1);
}

TEST_F(PlayingNoteTest, NoteOffKeepsFastReleaseOfKilledNote) {
    note_.noteOn(settings());
    play(0.1f);
    note_.kill();
    const std::vector<Point> killed = points(note_.amplitudeEnvelope());
    note_.noteOff();
    const std::vector<Point> after = points(note_.amplitudeEnvelope());
    ASSERT_EQ(after.size(), killed.size());
    EXPECT_FLOAT_EQ(after.back().position, killed.back().position);
}

TEST_F(PlayingNoteTest, SustainPedalHoldsEnvelope) {
    note_.noteOn(settings());
    play(0.2f);
    const std::vector<Point> before = points(note_.amplitudeEnvelope());
    sustain_ = 1.0f;
    note_.noteOff();
    EXPECT_FALSE(note_.isHeld());
    const std::vector<Point> after = points(note_.amplitudeEnvelope());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].position, before[i].position);
    // Pedal up: the engine's note off now releases it.
    sustain_ = 0.0f;
    note_.noteOff();
    EXPECT_NEAR(note_.amplitudeEnvelope().positionAtIndex(note_.amplitudeEnvelope().count() - 1),
                note_.noteTime() + 1.0f, 1e-5);
}

TEST_F(PlayingNoteTest, GlideSweepsExponentially) {
    slots_[0]->setGlide(true, 0.5f);
    note_.noteOn(settings());
    note_.glideTo(440.0f);
    struct Case {
        float t;
        float hz;
    };
    const Case cases[] = {
        {0.0f, 220.0f}, {0.25f, 311.12698f}, {0.125f, 261.6256f}, {0.5f, 440.0f}, {2.0f, 440.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(note_.glidedFrequency(c.t), c.hz, 1e-3) << c.t;
    // With the glide off (PortamentoRate 0) the note plays its own frequency.
    slots_[0]->setGlide(false, 0.0f);
    EXPECT_FLOAT_EQ(note_.glidedFrequency(0.25f), 220.0f);
}

TEST_F(PlayingNoteTest, GlideStartsFromCurrentGlidedPitch) {
    slots_[0]->setGlide(true, 0.5f);
    note_.noteOn(settings());
    note_.glideTo(440.0f);
    play(0.25f);
    const float from = note_.glidedFrequency(note_.noteTime());
    note_.glideTo(220.0f);
    EXPECT_FLOAT_EQ(note_.glidedFrequency(note_.noteTime()), from);
    EXPECT_NEAR(note_.glidedFrequency(note_.noteTime() + 0.5f), 220.0f, 1e-4);
}

TEST_F(PlayingNoteTest, GlideDoesNotSurviveIntoNextNote) {
    slots_[0]->setGlide(true, 0.5f);
    note_.noteOn(settings());
    note_.glideTo(440.0f);
    play(0.1f);
    note_.kill();
    play(0.01f);
    NoteOnSettings s = settings();
    s.frequency = 330.0f;
    note_.noteOn(s);
    EXPECT_FLOAT_EQ(note_.glidedFrequency(0.0f), 330.0f);
    EXPECT_FLOAT_EQ(note_.glidedFrequency(1.0f), 330.0f);
}

TEST_F(PlayingNoteTest, SlewSteps) {
    struct Case {
        const char* name;
        int n;
        float from;
        float target;
        bool fixed;
        float expected;
    };
    const Case cases[] = {
        {"HundredthOfDistance", 256, 0.0f, 1.0f, false, 0.01f},
        {"HeldToTwiceBlockTime", 32, 0.0f, 1.0f, false, 2.0f * 32.0f / 44100.0f},
        {"AtLeastMinimumStep", 256, 0.5f, 0.5005f, false, 0.5001f},
        {"NeverPassesTarget", 256, 0.5f, 0.50005f, false, 0.50005f},
        {"Downwards", 256, 1.0f, 0.0f, false, 0.99f},
        {"FixedStays", 256, 0.3f, 1.0f, true, 0.3f},
        {"ShortBlockMaxStepWins", 1, 0.0f, 1.0f, false, 2.0f / 44100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteOnSettings s = settings();
        s.harmX = c.from;
        s.cutoff = c.from;
        s.fixedHarmX = c.fixed;
        s.fixedCutoff = c.fixed;
        note_.noteOn(s);
        std::vector<float> buffer(c.n, 0.0f);
        note_.render(buffer.data(), c.n, c.target, 0.5f, 0.5f, 0.5f, 1.0f, c.target, 0.0f, 0.5f, false);
        EXPECT_FLOAT_EQ(note_.harmX(), c.expected);
        EXPECT_FLOAT_EQ(note_.cutoff(), c.expected);
    }
}

TEST_F(PlayingNoteTest, FixedFormantBuildsShiftedTable) {
    BreakpointCurve formant;
    formant.addPoint(0.0f, 0.0f);
    formant.addPoint(0.5f, 1.0f);
    formant.addPoint(1.0f, 0.0f);
    NoteOnSettings s = settings();
    s.formantCurve = &formant;
    s.fixedFormant = true;
    s.formant = 0.9f;  // shift 0.1
    note_.noteOn(s);
    EXPECT_FLOAT_EQ(note_.formant(), 0.9f);
    EXPECT_FLOAT_EQ(note_.shiftedFormant().positionAtIndex(1), 0.6f);
    EXPECT_FLOAT_EQ(note_.formantTable()[0], 0.0f);      // before the shifted start
    EXPECT_NEAR(note_.formantTable()[128], 0.8f, 1e-5);  // 0.5 on the ramp 0.1..0.6
    EXPECT_NEAR(note_.formantTable()[153], (153 / 256.0f - 0.1f) / 0.5f, 1e-5);

    // Not fixed: all 1 until a render with the formant on moves it.
    s.fixedFormant = false;
    note_.noteOn(s);
    EXPECT_FLOAT_EQ(note_.formant(), 0.5f);
    EXPECT_FLOAT_EQ(note_.formantTable()[10], 1.0f);
    std::vector<float> buffer(256, 0.0f);
    note_.render(buffer.data(), 256, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 0.0f, 0.5f, true);
    EXPECT_FLOAT_EQ(note_.formantTable()[10], formant.valueAt(10 / 256.0f));
}

TEST_F(PlayingNoteTest, SoloedSlotPlaysThisNotesPartialCount) {
    NoteOnSettings s = settings();
    s.harmonicCount = 3;
    note_.noteOn(s);
    EXPECT_EQ(note_.harmonicSpectrum(0).partialCount(), 3);
    // The slots hold one multisample: a choice beyond it plays that unused (empty) zone, a choice
    // beyond the eight zones the last of them.
    struct Case {
        int multisample;
        bool sounds;
    };
    const Case cases[] = {{0, true}, {3, false}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multisample);
        s.harmonicCount = 12;
        for (int i = 0; i < 4; ++i) {
            s.soloed[i] = true;
            s.soloMultisample[i] = c.multisample;
        }
        note_.noteOn(s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(note_.harmonicSpectrum(i).partialCount(), 12) << i;
        const float peak = play(0.3f);
        if (c.sounds)
            EXPECT_GT(peak, 0.001f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
}

TEST_F(PlayingNoteTest, HarmonicCountIsHeldToRange) {
    NoteOnSettings s = settings();
    s.harmonicCount = 500;
    note_.noteOn(s);
    EXPECT_EQ(note_.harmonicCount(), 64);
    s.harmonicCount = -4;
    note_.noteOn(s);
    EXPECT_EQ(note_.harmonicCount(), 1);
}

TEST_F(PlayingNoteTest, TimelineMorphsMarkersWithStretch) {
    NoteOnSettings s = settings();
    s.ampX = 0.25f;
    s.ampY = 0.5f;
    note_.noteOn(s);
    std::vector<float> buffer(64, 0.0f);
    note_.render(buffer.data(), 64, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 0.8f, 0.0f, 0.5f, false);
    const BreakpointCurve& a = slots_[0]->envelope();
    ASSERT_GE(a.count(), 4);
    ASSERT_EQ(note_.timelineCount(), a.count());
    const float stretch = note_.stretch();
    EXPECT_GT(stretch, 1.0f);
    for (int i = 0; i < a.count(); ++i) {
        const float ax = slots_[0]->envelope().positionAtIndex(i);
        const float bx = slots_[1]->envelope().positionAtIndex(i);
        const float cx = slots_[2]->envelope().positionAtIndex(i);
        const float dx = slots_[3]->envelope().positionAtIndex(i);
        const float expected =
            stretch * ((ax * 0.75f + bx * 0.25f) * 0.5f + (cx * 0.75f + dx * 0.25f) * 0.5f);
        EXPECT_FLOAT_EQ(note_.timelineMarker(i), expected) << i;
    }
    EXPECT_EQ(note_.timelineMarker(a.count()), 0.0f);
}

TEST_F(PlayingNoteTest, SustainLoopHoldsBetweenMarkersTwoAndThree) {
    NoteOnSettings s = settings();
    s.loopOn = true;
    note_.noteOn(s);
    ASSERT_GE(slots_[0]->envelope().count(), 4);
    const float m2 = slots_[0]->envelope().positionAtIndex(2);
    const float m3 = slots_[0]->envelope().positionAtIndex(3);
    const float end = slots_[0]->envelope().positionAtIndex(slots_[0]->envelope().count() - 1);
    const float peakHeld = play(end + 1.0f);
    EXPECT_GT(peakHeld, 0.001f);
    EXPECT_TRUE(note_.isActive());
    EXPECT_GE(note_.envelopeTime(), m2 - 1e-6f);
    EXPECT_LE(note_.envelopeTime(), m3 + 1e-6f);
    EXPECT_GT(note_.noteTime(), end);
    // Released, the note runs on to the end of its sound and stops.
    note_.noteOff();
    play(end + 2.0f);
    EXPECT_FALSE(note_.isActive());
    EXPECT_GT(note_.envelopeTime(), m3);
}

TEST_F(PlayingNoteTest, PastLastMarkerRendersSilence) {
    // The timeline is slot A's (amplitude morph at 0, 0), whose sound ends before the others'.
    NoteOnSettings s = settings();
    s.release = 100.0f;  // the envelope outlasts the sounds
    note_.noteOn(s);
    const BreakpointCurve& a = slots_[0]->envelope();
    const float last = a.positionAtIndex(a.count() - 1);
    play(last + 0.05f);
    ASSERT_GT(note_.envelopeTime(), last);
    ASSERT_TRUE(note_.isActive());
    std::vector<float> buffer(256, 0.0f);
    for (int b = 0; b < 10; ++b) {
        note_.render(buffer.data(), 256, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 0.0f, 0.5f, false);
        for (float v : buffer)
            ASSERT_EQ(v, 0.0f);
    }
    // Once every slot reports its sound ended, the note ends too.
    play(10.0f);
    EXPECT_FALSE(note_.isActive());
    EXPECT_EQ(note_.key(), -1);
}

TEST_F(PlayingNoteTest, RendersHarmonicsNoiseAndFilterBounded) {
    struct Case {
        const char* name;
        bool harmonics;
        bool noise;
        bool filter;
    };
    const Case cases[] = {{"Harmonics", true, false, false},
                          {"Noise", false, true, false},
                          {"Both", true, true, false},
                          {"BothFiltered", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteOnSettings s = settings();
        s.renderHarmonics = c.harmonics;
        s.renderNoise = c.noise;
        s.filterOn = c.filter;
        s.filterMode = 1.0f;
        s.cutoff = 0.5f;
        note_.noteOn(s);
        const float peak = play(0.5f, 100);
        EXPECT_GT(peak, 1e-4f);
        EXPECT_LT(peak, 4.0f);
        EXPECT_TRUE(std::isfinite(peak));
    }
    NoteOnSettings s = settings();
    s.renderHarmonics = false;
    s.renderNoise = false;
    note_.noteOn(s);
    EXPECT_EQ(play(0.5f), 0.0f);
}

TEST_F(PlayingNoteTest, TremoloAndVibratoComeFromSlotA) {
    // Slot A's tremolo of depth 1 in its negative half (square shape starts at -depth) mutes.
    slots_[0]->setLfo1(5.0f, 0.0f, Voice::kLfoSine);
    slots_[0]->setLfo2(0.5f, 1.0f, Voice::kLfoSquare);
    slots_[0]->setLfoOn(true);
    note_.noteOn(settings());
    EXPECT_EQ(play(0.3f), 0.0f);
    // The other slots' settings do not act.
    slots_[0]->setLfoOn(false);
    slots_[1]->setLfo2(0.5f, 1.0f, Voice::kLfoSquare);
    slots_[1]->setLfoOn(true);
    note_.noteOn(settings());
    EXPECT_GT(play(0.3f), 0.001f);
}

TEST_F(PlayingNoteTest, BendAndDetuneReachThePitch) {
    // A render reads bend and detune: after one block each partial advanced by its pitch. Compare
    // the output of two notes a whole octave apart by bend with the same note an octave up.
    auto render = [&](float frequency, float bend) {
        note_.setBend(bend);
        NoteOnSettings s = settings();
        s.frequency = frequency;
        s.renderNoise = false;
        note_.noteOn(s);
        std::vector<float> out;
        std::vector<float> buffer(256);
        for (int b = 0; b < 20; ++b) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            note_.render(buffer.data(), 256, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 0.0f, 0.5f, false);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        return out;
    };
    const std::vector<float> bent = render(220.0f, 1200.0f);
    slots_[0]->setDetune(0.0f);
    const std::vector<float> octave = render(440.0f, 0.0f);
    EXPECT_FLOAT_EQ(note_.bend(), 0.0f);
    ASSERT_EQ(bent.size(), octave.size());
    double diff = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < bent.size(); ++i) {
        diff += std::fabs(bent[i] - octave[i]);
        energy += std::fabs(octave[i]);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(diff, 1e-3 * energy);
}

}  // namespace
