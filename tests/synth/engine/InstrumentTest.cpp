#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/EngineFixtures.h"
#include "support/synth/StreamFixtures.h"
#include "support/synth/VoiceFixtures.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

const Points kHarmX = {{0.0f, 0.1f}, {1.0f, 0.9f}};
const Points kHarmY = {{0.0f, 0.2f}, {2.0f, 0.7f}};
const Points kNoiseX = {{0.5f, 0.3f}};
const Points kNoiseY = {{0.5f, 0.4f}, {1.5f, 0.6f}};
const Points kAmpX = {{0.25f, 1.0f}};
const Points kAmpY = {{0.75f, 0.0f}};
const Points kFormant = {{0.0f, 0.0f}, {0.3f, 1.0f}, {1.0f, 0.0f}};
const Points kEnvelope = {{0.0f, 0.0f}, {0.5f, 1.0f}, {3.0f, 0.2f}};

// How much of the optional tail a fixture carries.
enum class Tail { AfterEnvelope, AfterItem13, AfterNoiseCurves, Full };

// An instrument file written field by field. Values are 0.005 * (index + 1), all in range, unless overridden;
// the four slots are the same small valid voice record.
struct InstrumentFields {
    int32_t version = 65541;
    std::string name = "Fixture";
    int32_t valueCount = 173;
    std::vector<std::pair<int, float>> overrides;
    Tail tail = Tail::Full;

    float value(int i) const {
        for (const auto& o : overrides) {
            if (o.first == i) return o.second;
        }
        return 0.005f * static_cast<float>(i + 1);
    }

    ByteBuilder bytes(std::vector<size_t>* itemEnds = nullptr) const {
        static const ByteBuilder voice = exampleVoiceBytes(2, 2);
        ByteBuilder b;
        auto mark = [&] {
            if (itemEnds) itemEnds->push_back(b.size());
        };
        b.int32(version).string(name).int32(valueCount);
        mark();
        for (int i = 0; i < valueCount; ++i)
            b.float32(value(i));
        mark();
        b.curve(kHarmX).curve(kHarmY);
        mark();
        for (int s = 0; s < 4; ++s) {
            b.append(voice);
            mark();
        }
        b.curve(kFormant);
        mark();
        if (version >= 65541) b.curve(kEnvelope);
        mark();
        if (tail == Tail::AfterEnvelope) return b;
        b.int32(0).int32(0).string("").string("").string("");
        mark();
        if (tail == Tail::AfterItem13) return b;
        b.curve(kNoiseX).curve(kNoiseY);
        mark();
        if (tail == Tail::AfterNoiseCurves) return b;
        b.curve(kAmpX).curve(kAmpY);
        mark();
        return b;
    }
};

void expectCurve(const BreakpointCurve& c, const Points& expected) {
    ASSERT_EQ(c.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < c.count(); ++i) {
        EXPECT_FLOAT_EQ(c.positionAtIndex(i), expected[i].first) << i;
        EXPECT_FLOAT_EQ(c.valueAtIndex(i), expected[i].second) << i;
    }
}

void setCurve(BreakpointCurve& c, const Points& points) {
    c.clear();
    for (const auto& p : points)
        c.addPoint(p.first, p.second);
}

bool load(SynthEngine& engine, const ByteBuilder& file) {
    DataStream stream;
    openOn(stream, file);
    const bool ok = engine.readInstrument(stream);
    stream.close();
    return ok;
}

std::vector<uint8_t> save(SynthEngine& engine, bool* ok = nullptr) {
    return captureWrite([&](DataStream& s) { return engine.writeInstrument(s); }, ok);
}

// An engine with a sound of its own in every field the file carries.
void giveSound(SynthEngine& engine) {
    std::lock_guard<SpinLock> lock(engine.editLock());
    engine.setInstrumentName("Round Trip");
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
        engine.setParameter(i, SynthEngine::defaultValue(i), true);
    engine.setParameter(SynthEngine::MorphHarmX, 0.3f, true);
    engine.setParameter(SynthEngine::LoopSync1, 0.5f, true);
    engine.setParameter(SynthEngine::LoopSync2, 0.25f, true);
    engine.setParameter(SynthEngine::NumMultisamplesB, 0.25f, true);
    engine.setParameter(SynthEngine::SustainOn, 1.0f, true);
    for (int s = 0; s < 4; ++s) {
        SyntheticSound sound;
        sound.partials = 4 + 6 * s;
        sound.slope = 0.4f * (s + 1);
        sound.noiseLevel = s % 2 ? 0.01f : 0.0f;
        sound.fillVoice(*engine.getVoiceSlot(s), 1 + s % 3, 0.5f, "Slot");
    }
    setCurve(engine.morphCurve(SynthEngine::HarmXCurve), kHarmX);
    setCurve(engine.morphCurve(SynthEngine::HarmYCurve), kHarmY);
    setCurve(engine.morphCurve(SynthEngine::NoiseXCurve), kNoiseX);
    setCurve(engine.morphCurve(SynthEngine::NoiseYCurve), kNoiseY);
    setCurve(engine.morphCurve(SynthEngine::AmpXCurve), kAmpX);
    setCurve(engine.morphCurve(SynthEngine::AmpYCurve), kAmpY);
    setCurve(engine.formantCurve(), kFormant);  // zero ends already, so a load keeps it
    setCurve(engine.envelopeCurve(), kEnvelope);
}

int32_t readInt32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24));
}

TEST(InstrumentFile, WriteReadWriteIsByteIdentical) {
    auto a = std::make_unique<SynthEngine>();
    a->setSampleRate(44100.0f);
    giveSound(*a);
    bool ok = false;
    const std::vector<uint8_t> first = save(*a, &ok);
    ASSERT_TRUE(ok);

    // Header: version, name, count; the pedal is saved released and released in the engine.
    ASSERT_GT(first.size(), 20u);
    EXPECT_EQ(hexBytes({first.begin(), first.begin() + 4}), "05 00 01 00");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()) + 4), "Round Trip");
    const size_t countAt = 4 + std::string("Round Trip").size() + 1;
    EXPECT_EQ(readInt32(first, countAt), 173);
    EXPECT_EQ(readInt32(first, countAt + 4 + 4 * SynthEngine::SustainOn), 0);
    EXPECT_EQ(a->getParameter(SynthEngine::SustainOn, true), 0.0f);

    auto b = std::make_unique<SynthEngine>();
    b->setSampleRate(44100.0f);
    ASSERT_TRUE(load(*b, ByteBuilder(first)));
    EXPECT_STREQ(b->instrumentName(), "Round Trip");
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
        EXPECT_EQ(b->getParameter(i, true), a->getParameter(i, true)) << i;
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(b->getVoiceSlot(s)->multisampleCount(), a->getVoiceSlot(s)->multisampleCount());
    expectCurve(b->morphCurve(SynthEngine::AmpYCurve), kAmpY);
    expectCurve(b->envelopeCurve(), kEnvelope);
    EXPECT_TRUE(b->reapplyPending());

    const std::vector<uint8_t> second = save(*b, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(first, second);
}

TEST(InstrumentFile, FormantCurveGetsZeroEnds) {
    SynthEngine engine;  // formant curve (0, 1), (1, 1)
    const std::vector<uint8_t> bytes = save(engine);
    SynthEngine other;
    ASSERT_TRUE(load(other, ByteBuilder(bytes)));
    expectCurve(other.formantCurve(), {{0.0f, 0.0f}, {0.0025f, 1.0f}, {1.0f, 0.0f}});
}

TEST(InstrumentFile, VersionFixUps) {
    struct Case {
        const char* name;
        int32_t version;
        float portamentoOn;
        // Expected base values after the load (NaN: the file's own value).
        float stretch, ampX, ampY, velocitySens, loopSync1, loopSync2, portamentoRate, formantFreq;
        bool envelope;
    };
    const float keep = std::nanf("");
    const float harmX = InstrumentFields{}.value(SynthEngine::MorphHarmX);
    const float harmY = InstrumentFields{}.value(SynthEngine::MorphHarmY);
    const Case cases[] = {
        {"V65537", 65537, 0.0f, 0.5f, harmX, harmY, 1, 1, 1, 0, 0.5f, false},
        {"V65538PortamentoOff", 65538, 0.2f, keep, keep, keep, 1, 1, 1, 0, 0.5f, false},
        {"V65538PortamentoOn", 65538, 0.7f, keep, keep, keep, 1, 1, 1, keep, 0.5f, false},
        {"V65539", 65539, 0.0f, keep, keep, keep, keep, keep, keep, keep, 0.5f, false},
        {"V65540NoEnvelope", 65540, 0.0f, keep, keep, keep, keep, keep, keep, keep, keep, false},
        {"V65541", 65541, 0.0f, keep, keep, keep, keep, keep, keep, keep, keep, true},
        {"NewerReadLike65541", 65600, 0.0f, keep, keep, keep, keep, keep, keep, keep, keep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFields f;
        f.version = c.version;
        f.overrides = {{SynthEngine::PortamentoOn, c.portamentoOn}, {SynthEngine::SustainOn, 1.0f}};
        SynthEngine engine;
        setCurve(engine.envelopeCurve(), {{9.0f, 9.0f}});  // must not survive an old file
        ASSERT_TRUE(load(engine, f.bytes()));
        const std::pair<int, float> expected[] = {
            {SynthEngine::Stretch, c.stretch},
            {SynthEngine::MorphAmpX, c.ampX},
            {SynthEngine::MorphAmpY, c.ampY},
            {SynthEngine::VelocitySens, c.velocitySens},
            {SynthEngine::LoopSync1, c.loopSync1},
            {SynthEngine::LoopSync2, c.loopSync2},
            {SynthEngine::PortamentoRate, c.portamentoRate},
            {SynthEngine::FormantFreq, c.formantFreq},
        };
        for (const auto& e : expected) {
            const float want = std::isnan(e.second) ? f.value(e.first) : e.second;
            EXPECT_FLOAT_EQ(engine.getParameter(e.first, true), want) << "index " << e.first;
        }
        EXPECT_EQ(engine.getParameter(SynthEngine::SustainOn, true), 0.0f);
        EXPECT_EQ(engine.getParameter(SynthEngine::PortamentoOn, true), c.portamentoOn);
        if (c.envelope)
            expectCurve(engine.envelopeCurve(), kEnvelope);
        else
            EXPECT_EQ(engine.envelopeCurve().count(), 0);
        expectCurve(engine.formantCurve(), kFormant);
        EXPECT_STREQ(engine.instrumentName(), "Fixture");
    }
}

TEST(InstrumentFile, OptionalMorphCurvesDefaultToHarmonicOnes) {
    struct Case {
        const char* name;
        Tail tail;
        Points noiseX, noiseY, ampX, ampY;
    };
    const Case cases[] = {
        {"EndsAfterItem13", Tail::AfterItem13, kHarmX, kHarmY, kHarmX, kHarmY},
        {"EndsAfterNoiseCurves", Tail::AfterNoiseCurves, kNoiseX, kNoiseY, kHarmX, kHarmY},
        {"Full", Tail::Full, kNoiseX, kNoiseY, kAmpX, kAmpY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFields f;
        f.tail = c.tail;
        SynthEngine engine;
        ASSERT_TRUE(load(engine, f.bytes()));
        expectCurve(engine.morphCurve(SynthEngine::HarmXCurve), kHarmX);
        expectCurve(engine.morphCurve(SynthEngine::HarmYCurve), kHarmY);
        expectCurve(engine.morphCurve(SynthEngine::NoiseXCurve), c.noiseX);
        expectCurve(engine.morphCurve(SynthEngine::NoiseYCurve), c.noiseY);
        expectCurve(engine.morphCurve(SynthEngine::AmpXCurve), c.ampX);
        expectCurve(engine.morphCurve(SynthEngine::AmpYCurve), c.ampY);
    }
}

TEST(InstrumentFile, ValueCountOtherThan173) {
    struct Case {
        const char* name;
        int32_t count;
    };
    const Case cases[] = {{"Fewer", 170}, {"More", 180}, {"None", 0}, {"Negative", -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFields f;
        f.version = 65541;
        f.valueCount = c.count;
        SynthEngine engine;
        {
            std::lock_guard<SpinLock> lock(engine.editLock());
            for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
                engine.setParameter(i, 0.77f, true);
        }
        ASSERT_TRUE(load(engine, f.bytes()));
        const int stored = std::max(0, std::min<int>(c.count, 173));
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i) {
            // 25..28 answer the slot's own brightness, which the slot record sets after them.
            if (i == SynthEngine::SustainOn || (i >= SynthEngine::Unused1 && i <= SynthEngine::Unused4))
                continue;
            EXPECT_FLOAT_EQ(engine.getParameter(i, true), i < stored ? f.value(i) : 0.0f) << i;
        }
        // The items after the values are still found.
        expectCurve(engine.morphCurve(SynthEngine::AmpXCurve), kAmpX);
    }
}

// A table of broken files: each is a good file plus one named change.
// Values a file cannot mean: what is no number reads as the parameter's
// default, what is out of range as its nearest end; the instrument then plays
// finite sound of a level the parameters allow.
TEST(InstrumentFile, ValuesOutsideTheRangeOrNoNumberPlayFinite) {
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {
        {"NotANumber", std::nanf("")},
        {"PlusInfinity", std::numeric_limits<float>::infinity()},
        {"MinusInfinity", -std::numeric_limits<float>::infinity()},
        {"Huge", 1e30f},
        {"MinusLargest", -std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstrumentFields f;
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
            f.overrides.push_back({i, c.value});
        auto engine = std::make_unique<SynthEngine>();
        engine->setSampleRate(44100.0f);
        engine->setTempo(120.0f, 0.0f);
        ASSERT_TRUE(load(*engine, f.bytes()));
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i) {
            // The slot records bring their own 25..28.
            if (i >= SynthEngine::Unused1 && i <= SynthEngine::Unused4) continue;
            const SynthParameters::Range range = SynthParameters::range(i);
            float want = c.value > 0.0f ? range.hi : range.lo;
            if (!std::isfinite(c.value)) want = SynthEngine::defaultValue(i);
            if (i == SynthEngine::SustainOn) want = 0.0f;
            EXPECT_EQ(engine->getParameter(i, true), want) << i;
        }
        engine->resume();
        const StereoBuffer out = renderInBlocks(*engine, 22050, {512}, {noteOnAt(0, 57), noteOnAt(0, 69)});
        bool finite = true;
        for (size_t k = 0; k < out.left.size(); ++k)
            finite = finite && std::isfinite(out.left[k]) && std::isfinite(out.right[k]);
        EXPECT_TRUE(finite);
        const float peak = std::max(peakOf(out.left), peakOf(out.right));
        // Defaults play the sound; all-extreme settings (no volume, a closed
        // filter) may well be silent.
        if (!std::isfinite(c.value)) {
            EXPECT_GT(peak, 1e-4f);
        }
        EXPECT_LT(peak, 4.0f);
    }
}

TEST(InstrumentFile, CorruptFilesFailAndLeaveEngineAsItWas) {
    std::vector<size_t> ends;
    const ByteBuilder good = InstrumentFields{}.bytes(&ends);
    // ends: 0 count, 1 values, 2 harm curves, 3..6 slots, 7 formant, 8 envelope, 9 item 13,
    // 10 noise curves, 11 amplitude curves.
    ASSERT_EQ(ends.size(), 12u);
    struct Case {
        std::string name;
        ByteBuilder file;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, int32_t v) {
        ByteBuilder b = good;
        b.patchInt32(at, v);
        return b;
    };
    cases.push_back({"HarmXCount129", patched(ends[1], 129)});
    cases.push_back({"HarmXCountNegative", patched(ends[1], -1)});
    // Slot A's multisample count: after version, "Test voice", flag, loop start and end.
    cases.push_back({"SlotBadMultisampleCount", patched(ends[2] + 4 + 11 + 4 + 4 + 4, 9)});
    cases.push_back({"FormantCount129", patched(ends[6], 129)});
    cases.push_back({"EnvelopeCount200", patched(ends[7], 200)});
    cases.push_back({"NoiseXCount129", patched(ends[9], 129)});
    cases.push_back({"AmpYCountNegative", patched(ends[10] + 4 + 8 * kAmpX.size(), -3)});
    cases.push_back({"HugeValueCount", patched(ends[0] - 4, 0x7fffffff)});
    // Only the morph curves after item 13 may be missing, and each pair only whole.
    cases.push_back({"EndsAfterEnvelope", good.truncated(ends[8])});
    cases.push_back({"EndsAfterNoiseX", good.truncated(ends[9] + 4 + 8 * kNoiseX.size())});
    cases.push_back({"EndsAfterAmpX", good.truncated(ends[10] + 4 + 8 * kAmpX.size())});
    {
        InstrumentFields f;
        f.version = 65540;  // no envelope curve: the file may not end at its formant curve either
        f.tail = Tail::AfterEnvelope;
        cases.push_back({"OldVersionEndsAfterFormant", f.bytes()});
    }
    {
        InstrumentFields f;
        f.name = std::string(64, 'N');  // one more than the name field holds
        cases.push_back({"NameTooLong", f.bytes()});
        ByteBuilder b;
        b.int32(65541).chars("No terminator anywhere");
        cases.push_back({"NameWithoutTerminator", b});
    }
    // Cuts inside every item; the ends of items 12, 13 and 15 are valid files.
    for (size_t i = 0; i < ends.size(); ++i) {
        const size_t start = i == 0 ? 0 : ends[i - 1];
        for (size_t cut : {start + 1, (start + ends[i]) / 2, ends[i] - 1}) {
            if (cut > start && cut < ends[i])
                cases.push_back({"Cut" + std::to_string(cut), good.truncated(cut)});
        }
    }
    cases.push_back({"Empty", ByteBuilder()});

    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(44100.0f);
    giveSound(*engine);
    std::vector<float> left(512), right(512);
    engine->process(left.data(), right.data(), 512);
    const std::vector<uint8_t> before = save(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(*engine, c.file));
        EXPECT_FALSE(engine->reapplyPending());
        EXPECT_EQ(save(*engine), before);
    }
    // Still usable: a good file loads and plays.
    ASSERT_TRUE(load(*engine, good));
    EXPECT_STREQ(engine->instrumentName(), "Fixture");
    engine->process(left.data(), right.data(), 512);
    EXPECT_FLOAT_EQ(engine->getParameter(SynthEngine::FormantFreq, false), 0.5f);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}

// Damaged bytes anywhere either load or fail; never a read outside the data (sanitizer build).
TEST(InstrumentFile, RandomDamageFailsCleanly) {
    const ByteBuilder good = InstrumentFields{}.bytes();
    SynthEngine engine;
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    };
    for (int round = 0; round < 40; ++round) {
        ByteBuilder damaged = good;
        for (int k = 0; k < 4; ++k)
            damaged.patchByte(next() % damaged.size(), static_cast<uint8_t>(next()));
        load(engine, damaged);
    }
    EXPECT_TRUE(load(engine, good));
}

TEST(InstrumentFile, SaveThatDoesNotFitFails) {
    SynthEngine engine;
    {
        std::lock_guard<SpinLock> lock(engine.editLock());
        engine.getVoiceSlot(0)->setName("Big");
    }
    std::vector<uint8_t> small(600);
    DataStream stream;
    stream.openMemoryWrite(small.data(), static_cast<int32_t>(small.size()));
    EXPECT_FALSE(engine.writeInstrument(stream));
    EXPECT_FALSE(stream.close());
}

}  // namespace
