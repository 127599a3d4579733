// Instrument files with numbers that are not finite or absurdly large, loaded and played: the readers make
// them harmless, so every load gives finite sound of about the undamaged level.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/EngineFixtures.h"
#include "support/synth/InstrumentFixtures.h"
#include "support/synth/StreamFixtures.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/DataStream.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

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
    EXPECT_TRUE(load(*engine, InstrumentFile{}.bytes()));
    const StereoBuffer out = play(*engine);
    EXPECT_TRUE(allFinite(out));
    return peakOfBoth(out);
}

struct Damage {
    std::string name;
    std::function<void(InstrumentFile&)> apply;
};

std::vector<Damage> damages() {
    std::vector<Damage> list;
    const std::pair<float, std::string> bads[] = {
        {kNaN, "NaN"}, {kInf, "Inf"}, {-kInf, "MinusInf"}, {FLT_MAX, "Huge"}, {-FLT_MAX, "MinusHuge"}};
    for (const auto& named : bads) {
        const float bad = named.first;
        const std::string& tag = named.second;
        for (int c = 0; c < InstrumentFile::kCurves; ++c) {
            list.push_back({"Curve" + std::to_string(c) + "Value" + tag,
                            [=](InstrumentFile& f) { f.curves[c].values[0] = bad; }});
            list.push_back({"Curve" + std::to_string(c) + "Position" + tag,
                            [=](InstrumentFile& f) { f.curves[c].positions.back() = bad; }});
        }
        list.push_back({"BasePitch" + tag, [=](InstrumentFile& f) { f.zones[0].basePitch = bad; }});
        list.push_back({"Amplitude" + tag, [=](InstrumentFile& f) { f.zones[0].amplitudes[0][1] = bad; }});
        list.push_back({"AmplitudeTime" + tag, [=](InstrumentFile& f) { f.zones[1].times[2] = bad; }});
        list.push_back(
            {"FrequencyRatio" + tag, [=](InstrumentFile& f) { f.zones[0].frequencies[1][0] = bad; }});
        list.push_back(
            {"FrequencyTime" + tag, [=](InstrumentFile& f) { f.zones[0].frequencyTimes[1] = bad; }});
        list.push_back({"NoiseTime" + tag, [=](InstrumentFile& f) { f.zones[1].noiseTimes[1] = bad; }});
        list.push_back({"FirstNoiseTime" + tag, [=](InstrumentFile& f) { f.zones[1].noiseTimes[0] = bad; }});
        list.push_back(
            {"NoiseLevel" + tag, [=](InstrumentFile& f) { f.zones[0].noiseBands[1][1].second = bad; }});
        list.push_back(
            {"NoiseBand" + tag, [=](InstrumentFile& f) { f.zones[0].noiseBands[1][2].first = bad; }});
        list.push_back({"LoopStart" + tag, [=](InstrumentFile& f) { f.header.loopStart = bad; }});
        list.push_back({"Brightness" + tag, [=](InstrumentFile& f) { f.header.brightness = bad; }});
    }
    return list;
}

TEST(DamagedInstrumentFile, NonFiniteNumbersPlayFiniteSound) {
    const float reference = referencePeak();
    ASSERT_GT(reference, 1e-3f);
    const ByteBuilder good = InstrumentFile{}.bytes();
    auto engine = makeEngine({.sound = false});
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        InstrumentFile f;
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
    auto loadAndPlay = [](const InstrumentFile& f) {
        auto engine = makeEngine({.sound = false});
        EXPECT_TRUE(load(*engine, f.bytes()));
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i) {
            // 25..28 answer the slots' brightness, which the slot records set.
            if (i >= SynthEngine::Unused1 && i <= SynthEngine::Unused4) continue;
            EXPECT_EQ(engine->getParameter(i, true), SynthEngine::defaultValue(i)) << "parameter " << i;
        }
        return play(*engine);
    };
    InstrumentFile defaults;
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
        defaults.values[i] = SynthEngine::defaultValue(i);
    const StereoBuffer reference = loadAndPlay(defaults);
    const float bad[] = {kNaN, kInf, -kInf};
    for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE(shift);
        InstrumentFile f;
        for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
            f.values[i] = bad[(i + shift) % 3];
        const StereoBuffer out = loadAndPlay(f);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}

}  // namespace
