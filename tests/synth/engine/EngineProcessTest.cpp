#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "support/synth/EngineFixtures.h"
#include "synth/engine/sound/HarmonicSpectrum.h"

namespace {

using E = SynthEngine;

class EngineProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        renderBlock(*engine, 256);
    }
    void send(uint8_t a, uint8_t b, uint8_t c, int32_t time = 0) {
        const uint8_t bytes[3] = {a, b, c};
        engine->queueMidiEvent(bytes, 3, time);
    }
    int activeNotes() {
        int n = 0;
        for (int i = 0; i < E::kNumNotes; ++i)
            n += engine->playingNote(i).key() >= 0 ? 1 : 0;
        return n;
    }
    int killedNotes() {
        int n = 0;
        for (int i = 0; i < E::kNumNotes; ++i)
            n += (engine->playingNote(i).key() >= 0 && engine->playingNote(i).isKilled()) ? 1 : 0;
        return n;
    }
    const PlayingNote* noteOfKey(int key, bool killed = false) {
        for (int i = 0; i < E::kNumNotes; ++i) {
            const PlayingNote& n = engine->playingNote(i);
            if (n.key() == key && n.isKilled() == killed) return &n;
        }
        return nullptr;
    }
    std::unique_ptr<SynthEngine> engine;
};

TEST(EngineTables, NoteTableAndNames) {
    auto engine = std::make_unique<SynthEngine>();
    EXPECT_FLOAT_EQ(engine->noteFrequency(0), 8.175798915636872f);
    EXPECT_FLOAT_EQ(engine->noteFrequency(57), 220.0f);
    EXPECT_FLOAT_EQ(engine->noteFrequency(69), 440.0f);
    EXPECT_NEAR(engine->noteFrequency(127), 12543.8535f, 0.01f);
    EXPECT_EQ(engine->noteFrequency(128), 0.0f);
    EXPECT_EQ(engine->noteFrequency(-1), 0.0f);
    EXPECT_STREQ(engine->noteName(0), "C N");
    EXPECT_STREQ(engine->noteName(12), "C 0");
    EXPECT_STREQ(engine->noteName(60), "C 4");
    EXPECT_STREQ(engine->noteName(61), "C#4");
    EXPECT_STREQ(engine->noteName(127), "G 9");
    EXPECT_STREQ(engine->noteName(128), "");
    EXPECT_EQ(nearestMidiNote(*engine, 440.0f), 69);
    EXPECT_EQ(nearestMidiNote(*engine, 5.0f), 0);
    EXPECT_EQ(nearestMidiNote(*engine, 13000.0f), 127);
    const float mid = 0.5f * (engine->noteFrequency(69) + engine->noteFrequency(70));
    EXPECT_EQ(nearestMidiNote(*engine, mid), 70);
    EXPECT_EQ(nearestMidiNote(*engine, std::nanf("")), 0);
}

TEST(EngineLifecycle, ResumeClearsQueueReleasesSustainAndReappliesBase) {
    auto engine = makeEngine({.sound = false});
    engine->setParameter(E::SustainOn, 1.0f, true);
    engine->setParameter(E::FormantFreq, 0.1f, true);
    const uint8_t on[3] = {0x90, 60, 100};
    engine->queueMidiEvent(on, 3, 0);
    engine->setTempo(120.0f, 0.0f);
    engine->setBarStartPosition(8.0f);
    engine->resume();
    EXPECT_EQ(engine->eventQueue().count(), 0);
    EXPECT_EQ(engine->getParameter(E::SustainOn, false), 0.0f);
    EXPECT_EQ(engine->getParameter(E::SustainOn, true), 0.0f);
    EXPECT_FLOAT_EQ(engine->songTime(), 4.0f);
    EXPECT_TRUE(engine->reapplyPending());
    // Modulated values go back to base; the formant to neutral.
    engine->setParameter(E::Volume, 0.9f, false);
    renderBlock(*engine, 64);
    EXPECT_FALSE(engine->reapplyPending());
    EXPECT_EQ(engine->getParameter(E::FormantFreq, false), 0.5f);
    EXPECT_EQ(engine->getParameter(E::FormantFreq, true), 0.5f);
    EXPECT_EQ(engine->getParameter(E::Volume, false), 0.5f);
    for (int i = 0; i < E::kNumParameters; ++i) {
        if (i >= E::Unused1 && i <= E::Unused4) continue;
        EXPECT_EQ(engine->getParameter(i, false), engine->getParameter(i, true)) << i;
    }
    // A negative bar start gives song time 0; tempo 0 counts as 120 here.
    engine->setTempo(0.0f, 0.0f);
    engine->setBarStartPosition(-4.0f);
    engine->resume();
    EXPECT_EQ(engine->songTime(), 0.0f);
    engine->setBarStartPosition(4.0f);
    engine->resume();
    EXPECT_FLOAT_EQ(engine->songTime(), 2.0f);
}

TEST(EngineLifecycle, TempoOfZeroReachesTheDelayAs120) {
    auto engine = makeEngine({.sound = false});
    engine->setTempo(0.0f, 0.0f);
    EXPECT_EQ(engine->tempo(), 0.0f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().tempo(), 120.0f);
    engine->setTempo(-30.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().tempo(), 120.0f);
    engine->setTempo(90.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine->tempoDelay().tempo(), 90.0f);
}

TEST(EngineLifecycle, SampleRateReachesEveryUnit) {
    auto engine = makeEngine({.sound = false});
    engine->setSampleRate(48000.0f);
    EXPECT_EQ(engine->sampleRate(), 48000.0f);
    EXPECT_EQ(engine->getVoiceSlot(2)->sampleRate(), 48000.0f);
    EXPECT_EQ(engine->playingNote(12).sampleRate(), 48000.0f);
    EXPECT_EQ(engine->reverb().combLength(0), 1215);
}

TEST_F(EngineProcessTest, NoteOnAtFrame100IsSilentBeforeAndSoundsFromIt) {
    auto reference = makeEngine();
    renderBlock(*reference, 256);
    const uint8_t on[3] = {0x90, 60, 127};
    reference->queueMidiEvent(on, 3, 0);
    engine->queueMidiEvent(on, 3, 100);
    const StereoBuffer ref = renderBlock(*reference, 2048);
    const StereoBuffer out = renderBlock(*engine, 2048);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.left[i], 0.0f) << i;
    // From frame 100 on the note is the reference note, sample for sample.
    for (int i = 100; i < 2048; ++i)
        ASSERT_EQ(out.left[i], ref.left[i - 100]) << i;
    EXPECT_GT(peakOf(out.left, 100), 0.01f);
}

TEST_F(EngineProcessTest, RightEqualsLeftWithoutChorusAndDelay) {
    engine->setParameter(E::ReverbOn, 0.0f, true);
    engine->setParameter(E::DistortionOn, 1.0f, true);
    engine->setParameter(E::Brightness, 0.3f, true);
    send(0x90, 60, 100);
    const StereoBuffer out = renderBlock(*engine, 4096);
    EXPECT_GT(peakOf(out.left), 0.01f);
    EXPECT_EQ(out.left, out.right);
}

TEST_F(EngineProcessTest, WidthZeroGivesTheMidAndFullWidthLeavesTheChannels) {
    engine->setParameter(E::DelayOn, 1.0f, true);
    engine->setParameter(E::DelaySyncL, 1.0f, true);
    engine->setParameter(E::DelaySyncR, 0.5f, true);
    engine->setParameter(E::DelayMix, 1.0f, true);
    engine->setParameter(E::StereoWidth, 0.0f, true);
    send(0x90, 60, 100);
    const StereoBuffer mid = renderBlock(*engine, 8192);
    EXPECT_EQ(mid.left, mid.right);

    auto wide = makeEngine();
    for (auto* e : {wide.get()}) {
        e->setParameter(E::ChorusOn, 1.0f, true);
        e->setParameter(E::StereoWidth, 0.99f, true);
    }
    renderBlock(*wide, 256);
    const uint8_t on[3] = {0x90, 60, 100};
    wide->queueMidiEvent(on, 3, 0);
    const StereoBuffer out = renderBlock(*wide, 8192);
    EXPECT_NE(out.left, out.right);
}

TEST_F(EngineProcessTest, BrightnessAtHalfBypassesTheMasterFilter) {
    auto other = makeEngine();
    renderBlock(*other, 256);
    // Designing another filter at 0.5 must not change a single sample.
    other->setParameter(E::Brightness, 0.2f, true);
    other->setParameter(E::Brightness, 0.5f, true);
    const uint8_t on[3] = {0x90, 60, 100};
    engine->queueMidiEvent(on, 3, 0);
    other->queueMidiEvent(on, 3, 0);
    const StereoBuffer a = renderBlock(*engine, 4096);
    const StereoBuffer b = renderBlock(*other, 4096);
    EXPECT_EQ(a.left, b.left);
    other->setParameter(E::Brightness, 0.1f, true);
    engine->queueMidiEvent(on, 3, 0);
    other->queueMidiEvent(on, 3, 0);
    EXPECT_NE(renderBlock(*engine, 4096).left, renderBlock(*other, 4096).left);
}

TEST_F(EngineProcessTest, VolumeChangeCutsOnlyTheEffectPass) {
    send(0x90, 60, 100, 0);
    renderBlock(*engine, 4096);
    engine->setParameter(E::ModSource1, 8.0f + 7.0f, true);
    engine->setParameter(E::ModTarget1, 17.0f, true);
    send(0xB0, 7, 0, 300);  // Volume 0 from frame 300
    const StereoBuffer out = renderBlock(*engine, 1024);
    EXPECT_GT(peakOf(out.left, 0, 300), 0.01f);
    EXPECT_EQ(peakOf(out.left, 300), 0.0f);
}

TEST_F(EngineProcessTest, PolyphonyLimitCutsTheLongestPlayingNote) {
    engine->setParameter(E::LoopSync1, 0.25f, true);  // 4 notes
    for (int i = 0; i < 4; ++i) {
        send(0x90, static_cast<uint8_t>(60 + i), 100);
        renderBlock(*engine, 128);
    }
    EXPECT_EQ(activeNotes(), 4);
    EXPECT_EQ(killedNotes(), 0);
    send(0x90, 70, 100);
    renderBlock(*engine, 16);
    EXPECT_EQ(killedNotes(), 1);
    EXPECT_NE(noteOfKey(60, true), nullptr);  // the first one played
    renderBlock(*engine, 256);                // 1 ms later it has ended, seen at the next sub-block
    renderBlock(*engine, 1);
    EXPECT_EQ(activeNotes(), 4);
    EXPECT_EQ(noteOfKey(60), nullptr);

    // The default plays one note at a time.
    engine->setParameter(E::LoopSync1, 0.0f, true);
    send(0x90, 72, 100);
    renderBlock(*engine, 512);
    EXPECT_EQ(activeNotes(), 1);
    EXPECT_NE(noteOfKey(72), nullptr);
}

TEST_F(EngineProcessTest, AThirteenthNoteWhileThirteenSoundStartsNothing) {
    engine->setParameter(E::LoopSync1, 1.0f, true);  // 12 notes
    for (int i = 0; i < 13; ++i)
        send(0x90, static_cast<uint8_t>(40 + i), 100, i);
    renderBlock(*engine, 16);
    EXPECT_EQ(activeNotes(), 13);
    EXPECT_EQ(killedNotes(), 1);
    EXPECT_NE(noteOfKey(40, true), nullptr);
    send(0x90, 90, 100);
    renderBlock(*engine, 1);
    EXPECT_EQ(noteOfKey(90), nullptr);
    EXPECT_EQ(activeNotes(), 13);
    // Its note off then finds nothing to release.
    send(0x80, 90, 0);
    renderBlock(*engine, 1);
    for (int i = 0; i < E::kNumNotes; ++i)
        EXPECT_TRUE(engine->playingNote(i).isHeld() || engine->playingNote(i).isKilled());
}

TEST_F(EngineProcessTest, RepeatedKeyFadesTheOldNoteAndStartsANewOne) {
    engine->setParameter(E::LoopSync1, 1.0f, true);
    send(0x90, 60, 100);
    renderBlock(*engine, 256);
    send(0x90, 60, 100);
    renderBlock(*engine, 8);
    EXPECT_NE(noteOfKey(60, true), nullptr);
    EXPECT_NE(noteOfKey(60, false), nullptr);
    EXPECT_EQ(activeNotes(), 2);
}

TEST_F(EngineProcessTest, LegatoGlidesTheHeldNote) {
    engine->setParameter(E::PortamentoRate, 0.5f, true);
    send(0x90, 57, 100);  // 220 Hz
    renderBlock(*engine, 256);
    send(0x90, 69, 100);  // 440 Hz
    renderBlock(*engine, 256);
    EXPECT_EQ(activeNotes(), 1);
    const PlayingNote* note = noteOfKey(57);
    ASSERT_NE(note, nullptr);
    const float start = note->noteTime() - 256.0f / 44100.0f;
    EXPECT_NEAR(note->glidedFrequency(start + 0.25f), 220.0f * std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(note->glidedFrequency(start + 0.5f), 440.0f, 0.01f);
}

TEST_F(EngineProcessTest, AGlideDoesNotSurviveIntoTheNextNote) {
    engine->setParameter(E::PortamentoRate, 0.5f, true);
    send(0x90, 57, 100);
    renderBlock(*engine, 256);
    send(0x90, 69, 100);
    renderBlock(*engine, 256);
    send(0x80, 69, 0);
    renderBlock(*engine, 44100 * 4);
    ASSERT_EQ(activeNotes(), 0);
    send(0x90, 64, 100);  // no key held: a fresh note on the same player
    renderBlock(*engine, 256);
    const PlayingNote* note = noteOfKey(64);
    ASSERT_NE(note, nullptr);
    EXPECT_FLOAT_EQ(note->glidedFrequency(note->noteTime()), engine->noteFrequency(64));
}

TEST_F(EngineProcessTest, SoloedSlotPlaysTheNotesPartialCount) {
    engine->setParameter(E::SoloButtonA, 1.0f, true);
    engine->setParameter(E::SoftLoudButtonA, 1.0f, true);
    engine->setParameter(E::LoopSync2, 0.1f, true);  // 7 partials
    send(0x90, 60, 100);
    renderBlock(*engine, 256);
    const PlayingNote* note = noteOfKey(60);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->harmonicCount(), 7);
    EXPECT_EQ(note->harmonicSpectrum(0).partialCount(), 7);
    EXPECT_EQ(note->harmonicSpectrum(1).partialCount(), 7);
}

TEST_F(EngineProcessTest, LateEventsAreAppliedAfterTheBlock) {
    send(0x90, 60, 100, 5000);
    const StereoBuffer out = renderBlock(*engine, 512);
    EXPECT_EQ(peakOf(out.left), 0.0f);
    EXPECT_NE(noteOfKey(60), nullptr);
    EXPECT_EQ(engine->eventQueue().count(), 0);
}

TEST_F(EngineProcessTest, SilenceSkipsTheEffectChainAfterTwoSeconds) {
    engine->setParameter(E::ReverbOn, 1.0f, true);
    engine->setParameter(E::ChorusOn, 1.0f, true);
    engine->setParameter(E::Release, 0.0f, true);  // 6 ms
    const int32_t threshold = 2 * 44100;
    int32_t rendered = 0;
    while (engine->silentFrames() <= threshold) {
        renderBlock(*engine, 512);
        rendered += 512;
        ASSERT_LT(rendered, 4 * 44100);
    }
    EXPECT_GT(rendered, threshold - 512);
    // Bypassed while both block edges are silent: the right channel is zeroed
    // and the left keeps the raw note mix.
    send(0x90, 60, 127, 0);
    send(0x80, 60, 0, 1200);
    const StereoBuffer quiet = renderBlock(*engine, 4096);
    EXPECT_LT(std::fabs(quiet.left.front()), 3e-5f);
    EXPECT_LT(std::fabs(quiet.left.back()), 3e-5f);
    EXPECT_GT(peakOf(quiet.left), 0.001f);
    EXPECT_EQ(peakOf(quiet.right), 0.0f);
    // The first audible block edge turns the chain back on in the same block.
    send(0x90, 62, 127, 0);
    const StereoBuffer loud = renderBlock(*engine, 4096);
    EXPECT_GT(std::fabs(loud.left.back()), 3e-5f);
    EXPECT_GT(peakOf(loud.right), 0.001f);
    EXPECT_EQ(engine->silentFrames(), 0);
}

// Notes take their settings at sub-block edges, so a block of 1000 frames is
// bit-identical to host blocks of 256, 256, 256 and 232 (the same sub-blocks)
// and not to two of 500.
TEST(EngineBlockSplit, ABlockOf1000RendersInSubBlocksOf256) {
    auto render = [](const std::vector<int>& blocks) {
        auto engine = makeEngine({.partials = 24, .noiseLevel = 0.05f});
        engine->setParameter(E::Attack, 0.002f, true);
        renderBlock(*engine, 256);
        return renderInBlocks(*engine, 1000, blocks, {noteOnAt(0, 60)}).left;
    };
    const std::vector<float> whole = render({1000});
    ASSERT_GT(peakOf(whole), 0.01f);
    EXPECT_EQ(whole, render({256, 256, 256, 232}));
    EXPECT_NE(whole, render({500, 500}));
}

// Short-time level of a render, in windows of 1024 frames.
std::vector<float> windowLevels(const std::vector<float>& x) {
    std::vector<float> levels;
    for (size_t start = 0; start + 1024 <= x.size(); start += 1024) {
        double sum = 0.0;
        for (size_t i = start; i < start + 1024; ++i)
            sum += double(x[i]) * x[i];
        levels.push_back(static_cast<float>(std::sqrt(sum / 1024.0)));
    }
    return levels;
}

// One input rendered whole and in host blocks of other sizes gives the same
// result. Notes take their pitch and level at each sub-block's edges and
// sub-blocks end at host block edges, so a note's first partial cycle can
// start a few frames apart; the comparison is therefore made on the
// short-time level, which a lost, doubled or misplaced event, a volume change
// at the wrong time or effect state that does not carry across blocks
// changes at once. Event timing to the frame is pinned separately.
TEST(EngineBlockSplit, RenderIsIndependentOfHostBlockSizes) {
    auto build = []() {
        auto e = makeEngine({.partials = 24, .noiseLevel = 0.05f});
        e->setParameter(E::LoopSync1, 1.0f, true);
        e->setParameter(E::Stretch, 0.5f, true);
        e->setParameter(E::Release, 0.1f, true);
        e->setParameter(E::ChorusOn, 1.0f, true);
        e->setParameter(E::DelayOn, 1.0f, true);
        e->setParameter(E::DelaySyncL, 0.75f, true);
        e->setParameter(E::ReverbOn, 1.0f, true);
        e->setParameter(E::StereoWidth, 0.6f, true);
        e->setParameter(E::Brightness, 0.7f, true);
        e->setParameter(E::ModSource1, 8.0f + 7.0f, true);  // controller 7 moves the volume
        e->setParameter(E::ModTarget1, 17.0f, true);
        return e;
    };
    const std::vector<TimedMidi> events = {noteOnAt(1000, 60),     noteOnAt(5003, 64),   noteOnAt(9000, 67),
                                           {20000, {0xB0, 7, 16}}, noteOffAt(30001, 64), noteOffAt(40000, 60),
                                           noteOnAt(50011, 72)};
    const int64_t frames = 66150;
    auto whole = build();
    const StereoBuffer reference = renderInBlocks(*whole, frames, {static_cast<int>(frames)}, events);
    const float peak = peakOf(reference.left);
    ASSERT_GT(peak, 0.01f);
    const std::vector<float> refLeft = windowLevels(reference.left);
    const std::vector<float> refRight = windowLevels(reference.right);

    const std::vector<std::vector<int>> schedules = {{1}, {64}, {4096}, {1, 64, 4096, 17, 333, 256, 7}};
    for (const auto& schedule : schedules) {
        SCOPED_TRACE(schedule.size() == 1 ? std::to_string(schedule[0]) : std::string("uneven"));
        auto split = build();
        const StereoBuffer out = renderInBlocks(*split, frames, schedule, events);
        // Nothing sounds before the first note.
        EXPECT_EQ(peakOf(out.left, 0, 1000), 0.0f);
        const std::vector<float> left = windowLevels(out.left);
        const std::vector<float> right = windowLevels(out.right);
        for (size_t w = 0; w < refLeft.size(); ++w) {
            EXPECT_NEAR(left[w], refLeft[w], 0.05f * refLeft[w] + 1e-3f * peak) << "window " << w;
            EXPECT_NEAR(right[w], refRight[w], 0.05f * refRight[w] + 1e-3f * peak) << "window " << w;
        }
    }
}

// Sound data that plays no number (a damaged zone in memory) never reaches
// the host: the note ends, and the reverb and delay, which would otherwise
// hold the NaN for good, sound again with the next note.
TEST(EngineOutputGuard, ANoteThatPlaysNoNumberEndsAndTheChainSoundsAgain) {
    auto engine = makeEngine({.partials = 8});
    fillSteadySlots(*engine, 8);
    for (int p : {E::ChorusOn, E::DelayOn, E::ReverbOn})
        engine->setParameter(p, 1.0f, true);
    // Partial 1 of every zone starts at NaN.
    auto damage = [&] {
        std::lock_guard<SpinLock> lock(engine->editLock());
        for (int s = 0; s < E::kNumSlots; ++s) {
            for (int layer = 0; layer < 2; ++layer) {
                HarmonicSpectrum& h = engine->getVoiceSlot(s)->harmonicZone(0, layer);
                h.amplitudeCurve(1)->setValueAt(0, std::nanf(""));
                h.computeSum();
                h.duration();
            }
            engine->getVoiceSlot(s)->prepare();
        }
    };
    auto allFinite = [](const StereoBuffer& b) {
        for (size_t i = 0; i < b.left.size(); ++i) {
            if (!std::isfinite(b.left[i]) || !std::isfinite(b.right[i])) return false;
        }
        return true;
    };
    damage();
    const StereoBuffer bad = renderInBlocks(*engine, 8192, {256}, {noteOnAt(0, 60)});
    EXPECT_TRUE(allFinite(bad));
    EXPECT_FALSE(engine->playingNote(0).isHeld()) << "the note that played NaN has ended";

    fillSteadySlots(*engine, 8);
    const StereoBuffer good = renderInBlocks(*engine, 8192, {256}, {noteOnAt(0, 60)});
    EXPECT_TRUE(allFinite(good));
    EXPECT_GT(peakOf(good.left, 4096), 1e-3f);
    EXPECT_GT(peakOf(good.right, 4096), 1e-3f);
}

// The notes' filters run side by side in vector lanes; the engine must render exactly what it
// renders with one filter after the other. Notes start, end, are cut and released inside blocks
// of 1, odd, and more than one sub-block; the filter is off for some notes, and modes, saturation
// and envelope amounts differ between them, so the lanes form mixed groups and lone notes.
TEST(EngineFilterLanes, RenderAsTheReferenceFilterDoes) {
    struct Step {
        int frames;
        int parameter;  // set before the step, -1 for none
        float value;
    };
    const Step steps[] = {
        {700, E::FilterMode, 1.0f},    {300, E::FilterEnv, 0.0f}, {500, E::FilterMode, 0.34f},
        {400, E::Spare162, 1.0f},      {600, E::FilterOn, 0.0f},  {300, E::FilterOn, 1.0f},
        {500, E::FilterMode, 0.0f},    {800, E::Spare162, 0.0f},  {400, E::FilterRes, 0.9f},
        {3000, E::FilterCutoff, 0.2f}, {1200, -1, 0.0f},
    };
    const std::vector<int> blocks = {1, 37, 256, 300, 64, 513};
    std::vector<TimedMidi> events;
    for (int i = 0; i < 12; ++i)
        events.push_back(noteOnAt(61 + 443 * i, 40 + 3 * i));
    events.push_back(noteOnAt(2900, 43));  // the same key again: the old note is cut
    for (int i = 0; i < 6; ++i)
        events.push_back(noteOffAt(4100 + 517 * i, 40 + 6 * i));

    auto render = [&](CEnvelopeFilter::Kernel kernel) {
        auto engine = makeEngine({.partials = 12, .noiseLevel = 0.05f});
        engine->setFilterKernel(kernel);
        engine->setParameter(E::LoopSync1, 1.0f, true);
        engine->setParameter(E::Release, 0.02f, true);
        engine->setParameter(E::FilterOn, 1.0f, true);
        engine->setParameter(E::FilterEnv, 0.6f, true);
        engine->setParameter(E::FilterCutoff, 0.6f, true);
        engine->setParameter(E::FilterRes, 0.3f, true);
        StereoBuffer all;
        int64_t at = 0;
        for (const Step& step : steps) {
            if (step.parameter >= 0) engine->setParameter(step.parameter, step.value, true);
            std::vector<TimedMidi> inStep;
            for (const TimedMidi& e : events) {
                if (e.frame >= at && e.frame < at + step.frames)
                    inStep.push_back({e.frame - at, {e.bytes[0], e.bytes[1], e.bytes[2]}});
            }
            const StereoBuffer part = renderInBlocks(*engine, step.frames, blocks, inStep);
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
            all.right.insert(all.right.end(), part.right.begin(), part.right.end());
            at += step.frames;
        }
        return all;
    };
    const StereoBuffer reference = render(CEnvelopeFilter::Kernel::Reference);
    EXPECT_GT(peakOf(reference.left), 0.05f);
    for (CEnvelopeFilter::Kernel kernel : {CEnvelopeFilter::Kernel::Baseline, CEnvelopeFilter::Kernel::Avx2,
                                           CEnvelopeFilter::Kernel::Avx512}) {
        if (!CEnvelopeFilter::runs(kernel)) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        const StereoBuffer lanes = render(kernel);
        EXPECT_EQ(lanes.left, reference.left);
        EXPECT_EQ(lanes.right, reference.right);
    }
}

}  // namespace
