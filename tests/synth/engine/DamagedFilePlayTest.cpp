// Instrument files with numbers that are not finite, loaded and played: the readers make them
// harmless, so every load gives finite sound of about the undamaged level.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/EngineFixtures.h"
#include "support/VoiceFixtures.h"
#include "synth/engine/DataStream.h"
#include "synth/engine/SynthEngine.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Curve {
    std::vector<float> positions, values;
};

// A playable instrument, field by field: default parameters, four slots of one two-zone voice.
struct Instrument {
    std::vector<float> values;
    // harmX, harmY, formant, envelope, noiseX, noiseY, ampX, ampY
    Curve curves[8] = {
        {{0.0f, 1.0f}, {0.2f, 0.8f}},
        {{0.0f, 1.0f}, {0.3f, 0.6f}},
        {{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 0.5f, 2.0f}, {0.0f, 1.0f, 0.3f}},
        {{0.0f, 1.0f}, {0.4f, 0.5f}},
        {{0.0f}, {0.5f}},
        {{0.0f, 1.0f}, {0.1f, 0.9f}},
        {{0.5f}, {0.5f}},
    };
    VoiceHeader header;
    std::vector<ZoneFields> zones;

    Instrument() {
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
            values.push_back(SynthEngine::defaultValue(i));
        // The morph and formant curves drive the sound, so that damage to them shows.
        values[SynthEngine::EnvelopeMorphOn] = 1.0f;
        values[SynthEngine::FormantFilterOn] = 1.0f;
        header.multisamples = 1;
        header.layers = 2;
        zones = {tidyZone(261.63f, 0), tidyZone(261.63f, 1)};
        // Noise that sounds, so that damage to the noise bodies shows.
        for (ZoneFields& z : zones)
            z.noiseBands[1] = {{0.0f, 0.0f}, {0.3f, 0.2f}, {0.9f, 0.1f}};
    }

    ByteBuilder bytes() const {
        ByteBuilder b;
        b.int32(SynthEngine::kInstrumentVersion).string("Damaged").int32(static_cast<int32_t>(values.size()));
        for (float v : values)
            b.float32(v);
        b.curve(curves[0].positions, curves[0].values).curve(curves[1].positions, curves[1].values);
        const ByteBuilder voice = voiceBytes(header, zones);
        for (int s = 0; s < SynthEngine::kNumSlots; ++s)
            b.append(voice);
        for (int c = 2; c < 4; ++c)
            b.curve(curves[c].positions, curves[c].values);
        b.int32(0).int32(0).string("").string("").string("");
        for (int c = 4; c < 8; ++c)
            b.curve(curves[c].positions, curves[c].values);
        return b;
    }
};

bool load(SynthEngine& engine, const ByteBuilder& file) {
    DataStream stream;
    openOn(stream, file);
    const bool ok = engine.readInstrument(stream);
    stream.close();
    return ok;
}

// A chord held, then released, in uneven blocks; every sample must be finite.
StereoBuffer play(SynthEngine& engine) {
    const std::vector<TimedMidi> events = {noteOnAt(0, 60),     noteOnAt(100, 64),   noteOnAt(700, 48),
                                           noteOffAt(6000, 60), noteOffAt(6000, 64), noteOffAt(6000, 48)};
    return renderInBlocks(engine, 8192, {512, 37, 1024}, events);
}

float peakOfBoth(const StereoBuffer& out) {
    return std::max(peakOf(out.left), peakOf(out.right));
}

::testing::AssertionResult allFinite(const StereoBuffer& out) {
    for (size_t i = 0; i < out.left.size(); ++i) {
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i]))
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << out.left[i] << ", " << out.right[i];
    }
    return ::testing::AssertionSuccess();
}

float referencePeak() {
    auto engine = makeEngine({.sound = false});
    EXPECT_TRUE(load(*engine, Instrument{}.bytes()));
    const StereoBuffer out = play(*engine);
    EXPECT_TRUE(allFinite(out));
    return peakOfBoth(out);
}

struct Damage {
    std::string name;
    std::function<void(Instrument&)> apply;
};

std::vector<Damage> damages() {
    std::vector<Damage> list;
    for (float bad : {kNaN, kInf, -kInf}) {
        const std::string tag = std::isnan(bad) ? "NaN" : (bad > 0 ? "Inf" : "MinusInf");
        for (int c = 0; c < 8; ++c) {
            list.push_back({"Curve" + std::to_string(c) + "Value" + tag,
                            [=](Instrument& f) { f.curves[c].values[0] = bad; }});
            list.push_back({"Curve" + std::to_string(c) + "Position" + tag,
                            [=](Instrument& f) { f.curves[c].positions.back() = bad; }});
        }
        list.push_back({"BasePitch" + tag, [=](Instrument& f) { f.zones[0].basePitch = bad; }});
        list.push_back({"Amplitude" + tag, [=](Instrument& f) { f.zones[0].amplitudes[0][1] = bad; }});
        list.push_back({"AmplitudeTime" + tag, [=](Instrument& f) { f.zones[1].times[2] = bad; }});
        list.push_back({"FrequencyRatio" + tag, [=](Instrument& f) { f.zones[0].frequencies[1][0] = bad; }});
        list.push_back({"FrequencyTime" + tag, [=](Instrument& f) { f.zones[0].frequencyTimes[1] = bad; }});
        list.push_back({"NoiseTime" + tag, [=](Instrument& f) { f.zones[1].noiseTimes[1] = bad; }});
        list.push_back({"FirstNoiseTime" + tag, [=](Instrument& f) { f.zones[1].noiseTimes[0] = bad; }});
        list.push_back(
            {"NoiseLevel" + tag, [=](Instrument& f) { f.zones[0].noiseBands[1][1].second = bad; }});
        list.push_back({"NoiseBand" + tag, [=](Instrument& f) { f.zones[0].noiseBands[1][2].first = bad; }});
        list.push_back({"LoopStart" + tag, [=](Instrument& f) { f.header.loopStart = bad; }});
        list.push_back({"Brightness" + tag, [=](Instrument& f) { f.header.brightness = bad; }});
    }
    return list;
}

TEST(DamagedInstrumentFile, NonFiniteNumbersPlayFiniteSound) {
    const float reference = referencePeak();
    ASSERT_GT(reference, 1e-3f);
    const ByteBuilder good = Instrument{}.bytes();
    auto engine = makeEngine({.sound = false});
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        Instrument f;
        d.apply(f);
        EXPECT_TRUE(load(*engine, f.bytes()));
        const StereoBuffer out = play(*engine);
        EXPECT_TRUE(allFinite(out));
        EXPECT_LT(peakOfBoth(out), 4.0f * reference);
        // Nothing lasts: the undamaged file plays as before on the same engine.
        ASSERT_TRUE(load(*engine, good));
        const StereoBuffer after = play(*engine);
        EXPECT_TRUE(allFinite(after));
        EXPECT_NEAR(peakOfBoth(after), reference, 0.5f * reference);
    }
}

// Parameters stored as NaN or an infinity load as their defaults, so the file plays exactly as one
// that stores the defaults.
TEST(DamagedInstrumentFile, NonFiniteParametersTakeTheirDefaults) {
    auto loadAndPlay = [](const Instrument& f) {
        auto engine = makeEngine({.sound = false});
        EXPECT_TRUE(load(*engine, f.bytes()));
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i) {
            // 25..28 answer the slots' brightness, which the slot records set.
            if (i >= SynthEngine::Unused1 && i <= SynthEngine::Unused4) continue;
            EXPECT_EQ(engine->getParameter(i, true), SynthEngine::defaultValue(i)) << "parameter " << i;
        }
        return play(*engine);
    };
    Instrument defaults;
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
        defaults.values[i] = SynthEngine::defaultValue(i);
    const StereoBuffer reference = loadAndPlay(defaults);
    const float bad[] = {kNaN, kInf, -kInf};
    for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE(shift);
        Instrument f;
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
            f.values[i] = bad[(i + shift) % 3];
        const StereoBuffer out = loadAndPlay(f);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}

}  // namespace
