#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"
#include "support/synth/VoiceFixtures.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr size_t kHeaderSize = 30;  // version 0x10003 with the name "V"

std::vector<uint8_t> written(const Voice& voice, bool* ok = nullptr) {
    return captureWrite([&](DataStream& s) { return voice.write(s); }, ok);
}

std::vector<uint8_t> writtenZone(const HarmonicSpectrum& h, const NoiseSpectrum& n) {
    return captureWrite([&](DataStream& s) { return h.write(s) && n.write(s); });
}

bool readInto(Voice& voice, const ByteBuilder& bytes) {
    DataStream s;
    EXPECT_TRUE(openOn(s, bytes));
    return voice.read(s);
}

std::unique_ptr<Voice> readIntoNew(const ByteBuilder& bytes) {
    auto voice = std::make_unique<Voice>();
    EXPECT_TRUE(readInto(*voice, bytes));
    return voice;
}

VoiceHeader headerWithLoop() {
    VoiceHeader h;
    h.name = "V";
    // After the peak (0.05 s) and before the end of every example zone: prepare keeps it.
    h.loopStart = 0.2f;
    h.loopEnd = 0.3f;
    return h;
}

// Slot of `levels.size()` multisamples an octave apart from 220 Hz; multisample m's partial 1
// peaks at softLevel[m] (layer 0) and loudLevel[m] (layer 1), its noise likewise at a tenth.
struct Levels {
    std::vector<float> soft;
    std::vector<float> loud;
};

SyntheticSound shortSound() {
    SyntheticSound s;
    s.partials = 4;
    s.attack = 0.1f;  // points well apart, so merging keeps every one
    s.decay = 0.2f;
    s.sustainTime = 0.5f;
    s.release = 0.2f;
    return s;
}

constexpr float kPeakTime = 0.0f + 0.1f;  // start + attack, as the sound adds them

void fillLevels(Voice& voice, const Levels& levels) {
    const int n = static_cast<int>(levels.soft.size());
    voice.setMultisampleCount(n);
    voice.setLayerCount(2);
    for (int m = 0; m < n; ++m) {
        for (int layer = 0; layer < 2; ++layer) {
            SyntheticSound s = shortSound();
            s.basePitch = 220.0f * std::exp2(static_cast<float>(m));
            s.level = layer == 0 ? levels.soft[m] : levels.loud[m];
            s.noiseLevel = s.level / 10.0f;
            s.fillZone(voice.harmonicZone(m, layer), voice.noiseZone(m, layer));
        }
    }
    voice.setSampleRate(44100.0f);
    voice.prepare();
}

}  // namespace

// ---- New slot and simple settings --------------------------------------------------------------

TEST(Voice, NewSlotDefaultsAndEmptyRecord) {
    auto voice = std::make_unique<Voice>();
    EXPECT_STREQ(voice->name(), "");
    EXPECT_EQ(voice->multisampleCount(), 1);
    EXPECT_EQ(voice->layerCount(), 2);
    EXPECT_EQ(voice->sampleRate(), 0.0f);
    EXPECT_EQ(voice->brightness(), 1.0f);
    EXPECT_EQ(voice->harmonicVolume(), 1.0f);
    EXPECT_EQ(voice->noiseVolume(), 1.0f);
    EXPECT_FALSE(voice->flag());
    EXPECT_FALSE(voice->lfo1On());
    EXPECT_EQ(voice->lfo1Value(0.3f), 0.0f);

    // Header of 29 bytes (empty name) and two empty zones of 516 + 4 bytes.
    bool ok = false;
    const std::vector<uint8_t> bytes = written(*voice, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 1069u);
    EXPECT_EQ(hexBytes({bytes.begin(), bytes.begin() + 5}), "03 00 01 00 00");
}

TEST(Voice, CountsNamesAndPitchesAreHeldToTheirRanges) {
    auto voice = std::make_unique<Voice>();
    const struct {
        int given;
        int count;
    } counts[] = {{0, 1}, {-5, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}};
    for (const auto& c : counts) {
        voice->setMultisampleCount(c.given);
        EXPECT_EQ(voice->multisampleCount(), c.count) << c.given;
    }
    voice->setLayerCount(3);
    EXPECT_EQ(voice->layerCount(), 2);
    voice->setLayerCount(0);
    EXPECT_EQ(voice->layerCount(), 1);

    voice->setName(std::string(100, 'x').c_str());
    EXPECT_EQ(std::string(voice->name()), std::string(63, 'x'));

    // Zone indices from host values stay inside the 8 x 2 zones.
    EXPECT_EQ(&voice->harmonicZone(100, 5), &voice->harmonicZone(7, 1));
    EXPECT_EQ(&voice->noiseZone(-3, -1), &voice->noiseZone(0, 0));

    voice->setMultisampleCount(3);
    voice->setMultisamplePitch(1, 330.0f);
    voice->setMultisamplePitch(9, 1.0f);  // ignored
    EXPECT_EQ(voice->harmonicZone(1, 0).basePitch(), 330.0f);
    EXPECT_EQ(voice->harmonicZone(1, 1).basePitch(), 330.0f);
    EXPECT_EQ(voice->multisamplePitch(1), 330.0f);
    voice->harmonicZone(2, 1).setBasePitch(500.0f);  // soft layer 0: the loud one answers
    EXPECT_EQ(voice->multisamplePitch(2), 500.0f);
    voice->setMultisamplePitch(3, 600.0f);  // beyond the count: stored, but not reported
    EXPECT_EQ(voice->multisamplePitch(3), 0.0f);
    EXPECT_EQ(voice->multisamplePitch(-1), 0.0f);

    voice->setSampleRate(48000.0f);
    EXPECT_EQ(voice->harmonicZone(7, 1).sampleRate(), 48000.0f);
    EXPECT_EQ(voice->noiseZone(7, 1).sampleRate(), 48000.0f);
}

// ---- Voice file --------------------------------------------------------------------------------

TEST(Voice, FileRoundTripIsByteExact) {
    const struct {
        int multisamples;
        int layers;
    } cases[] = {{1, 2}, {3, 2}, {8, 2}, {1, 1}, {5, 1}};
    auto voice = std::make_unique<Voice>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.multisamples) + " x " + std::to_string(c.layers));
        VoiceHeader header = headerWithLoop();
        header.flag = 1;
        header.brightness = 0.75f;
        const ByteBuilder fixture = exampleVoiceBytes(c.multisamples, c.layers, header);
        ASSERT_TRUE(readInto(*voice, fixture));
        EXPECT_EQ(voice->multisampleCount(), c.multisamples);
        EXPECT_EQ(voice->layerCount(), c.layers);
        EXPECT_TRUE(voice->flag());
        EXPECT_STREQ(voice->name(), "V");

        const std::vector<uint8_t> first = written(*voice);
        EXPECT_EQ(first, fixture.bytes());
        auto again = std::make_unique<Voice>();
        ASSERT_TRUE(readInto(*again, ByteBuilder(first)));
        EXPECT_EQ(written(*again), first);
    }
}

TEST(Voice, OneLayerSlotStoresOneZonePerMultisampleAndReadsTwoEqualLayers) {
    auto voice = std::make_unique<Voice>();
    const ByteBuilder fixture = exampleVoiceBytes(2, 1, headerWithLoop());
    ASSERT_TRUE(readInto(*voice, fixture));
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(writtenZone(voice->harmonicZone(m, 0), voice->noiseZone(m, 0)),
                  writtenZone(voice->harmonicZone(m, 1), voice->noiseZone(m, 1)));
    }
    EXPECT_EQ(written(*voice).size(),
              kHeaderSize + tidyZone(220.0f, 0).bytes().size() + tidyZone(440.0f, 2).bytes().size());
}

TEST(Voice, BrightnessDependsOnVersion) {
    const struct {
        const char* name;
        int32_t version;
        float stored;
        float loaded;
    } cases[] = {
        {"Version10001HasNone", 0x10001, 0.0f, 1.0f},
        {"Version10002ZeroMeansOne", 0x10002, 0.0f, 1.0f},
        {"Version10002Half", 0x10002, 0.5f, 0.5f},
        {"Version10003Zero", 0x10003, 0.0f, 0.0f},
        {"AboveOne", 0x10003, 1.7f, 1.0f},
        {"Negative", 0x10003, -0.2f, 0.0f},
        {"NotANumber", 0x10003, kNaN, 1.0f},
    };
    auto voice = std::make_unique<Voice>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceHeader header = headerWithLoop();
        header.version = c.version;
        header.brightness = c.stored;
        ASSERT_TRUE(readInto(*voice, exampleVoiceBytes(1, 2, header)));
        EXPECT_EQ(voice->brightness(), c.loaded);
    }
}

TEST(Voice, BadHeadersAreRefusedAndLeaveTheSlot) {
    const ByteBuilder good = exampleVoiceBytes(2, 2, headerWithLoop());
    const size_t countAt = 4 + 2 + 4 + 4 + 4;
    const size_t layersAt = countAt + 4;
    const struct {
        const char* name;
        size_t at;
        int32_t value;
    } patches[] = {
        {"NoMultisamples", countAt, 0},
        {"NineMultisamples", countAt, 9},
        {"NegativeMultisamples", countAt, -1},
        {"HugeMultisamples", countAt, 0x7fffffff},
        {"NoLayers", layersAt, 0},
        {"ThreeLayers", layersAt, 3},
        {"NegativeLayers", layersAt, -2},
    };
    auto voice = std::make_unique<Voice>();
    voice->setName("kept");
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        ByteBuilder bad = good;
        bad.patchInt32(p.at, p.value);
        EXPECT_FALSE(readInto(*voice, bad));
        EXPECT_STREQ(voice->name(), "kept");
        EXPECT_EQ(voice->multisampleCount(), 1);
    }

    // Names: one that does not fit the 64-byte field, and one without a terminator.
    ByteBuilder longName;
    VoiceHeader header = headerWithLoop();
    header.name = std::string(64, 'n');
    header.appendTo(longName);
    EXPECT_FALSE(readInto(*voice, longName));
    header.name = std::string(63, 'n');
    ByteBuilder longest = voiceBytes(header, {tidyZone(220.0f), tidyZone(220.0f, 1)});
    EXPECT_TRUE(readInto(*voice, longest));
    EXPECT_EQ(std::string(voice->name()), header.name);

    ByteBuilder unterminated;
    unterminated.int32(0x10003).chars("no zero anywhere");
    EXPECT_FALSE(readInto(*voice, unterminated));
}

TEST(Voice, EveryTruncationIsRefused) {
    const ByteBuilder fixture = exampleVoiceBytes(2, 2, headerWithLoop());
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, fixture));
    for (size_t n = 0; n < fixture.size(); ++n) {
        ASSERT_FALSE(readInto(*voice, fixture.truncated(n))) << "cut after " << n << " bytes";
    }
    // A one-layer record too, whose reader copies the zone it read.
    const ByteBuilder oneLayer = exampleVoiceBytes(1, 1, headerWithLoop());
    for (size_t n = 0; n < oneLayer.size(); ++n) {
        ASSERT_FALSE(readInto(*voice, oneLayer.truncated(n))) << "cut after " << n << " bytes";
    }
}

TEST(Voice, AbsurdZoneFieldsAreRefused) {
    VoiceHeader header = headerWithLoop();
    header.multisamples = 1;
    header.layers = 1;
    const ZoneFields zone = tidyZone(220.0f);
    const ByteBuilder good = voiceBytes(header, {zone});
    const size_t pitchAt = kHeaderSize;
    const size_t firstCurveAt = pitchAt + 4;
    // The noise body follows the 129 items of the harmonic body.
    ByteBuilder harmonicOnly;
    ZoneFields noNoise = zone;
    noNoise.noiseTimes.clear();
    noNoise.noiseBands.clear();
    noNoise.appendTo(harmonicOnly);
    const size_t noiseCountAt = kHeaderSize + harmonicOnly.size() - 4;
    const size_t firstBandCountAt = noiseCountAt + 4 + 4;

    const struct {
        const char* name;
        size_t at;
        int32_t value;
    } patches[] = {
        {"CurveCount129", firstCurveAt, 129},         {"CurveCountNegative", firstCurveAt, -1},
        {"CurveCountHuge", firstCurveAt, 0x40000000}, {"NoiseCount65", noiseCountAt, 65},
        {"NoiseCountNegative", noiseCountAt, -7},     {"BandCount129", firstBandCountAt, 129},
        {"BandCountNegative", firstBandCountAt, -1},
    };
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, good));
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        ByteBuilder bad = good;
        bad.patchInt32(p.at, p.value);
        EXPECT_FALSE(readInto(*voice, bad));
    }
    // More multisamples announced than stored: the missing zones fail the read.
    ByteBuilder tooFew = good;
    tooFew.patchInt32(kHeaderSize - 12, 8);
    EXPECT_FALSE(readInto(*voice, tooFew));
}

TEST(Voice, ZoneRecordsCheckTheirIndices) {
    auto voice = std::make_unique<Voice>();
    const ByteBuilder zone = tidyZone(330.0f).bytes();
    const struct {
        int m;
        int layer;
    } bad[] = {{8, 0}, {-1, 0}, {0, 2}, {0, -1}, {1000000, 1}};
    for (const auto& b : bad) {
        DataStream s;
        ASSERT_TRUE(openOn(s, zone));
        EXPECT_FALSE(voice->readZone(s, b.m, b.layer));
        EXPECT_EQ(s.position(), 0);
        EXPECT_FALSE(captureWrite([&](DataStream& w) { return voice->writeZone(w, b.m, b.layer); }).size() >
                     0);
    }
    DataStream s;
    ASSERT_TRUE(openOn(s, zone));
    ASSERT_TRUE(voice->readZone(s, 7, 1));
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_EQ(voice->harmonicZone(7, 1).basePitch(), 330.0f);
    EXPECT_EQ(captureWrite([&](DataStream& w) { return voice->writeZone(w, 7, 1); }), zone.bytes());

    // A cut zone record fails.
    DataStream cut;
    const ByteBuilder shorter = zone.truncated(zone.size() - 1);
    ASSERT_TRUE(openOn(cut, shorter));
    EXPECT_FALSE(voice->readZone(cut, 0, 0));
}

TEST(Voice, FailedSaveKeepsTheOldFile) {
    const fs::path dir = fs::path(TEST_SCRATCH_DIR) / "Voice";
    fs::create_directories(dir);
    const std::string path = (dir / "slot.fnv").string();

    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, exampleVoiceBytes(2, 2, headerWithLoop())));
    {
        DataStream s;
        ASSERT_TRUE(s.openWrite(path.c_str()));
        ASSERT_TRUE(voice->write(s));
        ASSERT_TRUE(s.close());
    }
    const std::vector<uint8_t> old = readFileBytes(path);
    ASSERT_FALSE(old.empty());

    // 16 zones of 128-point tracks need more than a file may hold.
    auto huge = std::make_unique<Voice>();
    huge->setMultisampleCount(8);
    for (int m = 0; m < 8; ++m) {
        for (int layer = 0; layer < 2; ++layer) {
            HarmonicSpectrum& h = huge->harmonicZone(m, layer);
            for (int i = 0; i < 128; ++i) {
                for (int p = 1; p <= 64; ++p) {
                    h.amplitudeCurve(p)->addPoint(0.01f * static_cast<float>(i), 0.001f);
                    h.frequencyCurve(p)->addPoint(0.01f * static_cast<float>(i), static_cast<float>(p));
                }
            }
        }
    }
    DataStream s;
    ASSERT_TRUE(s.openWrite(path.c_str()));
    EXPECT_FALSE(huge->write(s));
    EXPECT_FALSE(s.close());
    EXPECT_EQ(readFileBytes(path), old);

    // The same slot fails into a memory stream of the full buffer size too.
    bool ok = true;
    captureWrite([&](DataStream& w) { return huge->write(w); }, &ok);
    EXPECT_FALSE(ok);
}

// ---- Preparation -------------------------------------------------------------------------------

TEST(Voice, PrepareKeepsAUserSustainRegionAndBuildsTheEnvelope) {
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, exampleVoiceBytes(1, 2, headerWithLoop())));
    EXPECT_FLOAT_EQ(voice->loopStart(), 0.2f);
    EXPECT_FLOAT_EQ(voice->loopEnd(), 0.3f);

    // Sum of the loud zone (variant 1, 5 partials at 0.5 / h): peak at 0.05 s, end at 1.4 s.
    const float peak = 0.5f * (1.0f + 1.0f / 2 + 1.0f / 3 + 1.0f / 4 + 1.0f / 5);
    const BreakpointCurve& sum = voice->harmonicZone(0, 1).sumCurve();
    const BreakpointCurve& env = voice->envelope();
    ASSERT_EQ(env.count(), 5);
    const float positions[] = {0.0f, 0.05f, 0.2f, 0.3001f, 1.4f};
    const float values[] = {0.0f, peak, sum.valueAt(0.2f), sum.valueAt(0.3f), 0.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(env.positionAtIndex(i), positions[i]) << i;
        EXPECT_NEAR(env.valueAtIndex(i), values[i], 1e-6f) << i;
    }
    EXPECT_GT(voice->mergeCount(0, 0), 0);
    EXPECT_GT(voice->mergeCount(0, 64), 0);
    EXPECT_EQ(voice->mergeCount(1, 0), 0);
}

TEST(Voice, PrepareFindsAndLimitsTheSustainPoint) {
    // Sum S of the middle zone: 0 at 0, peak P at 0.05, 0.6 P at 0.4 + 0.1 v, 0 at 1.2 + 0.2 v.
    // Searching down from the end, S first exceeds P / 2 at 0.5333 s for variant 0.
    struct Case {
        const char* name;
        float loopStart, loopEnd;
        std::vector<float> ends;  // last time of the soft and the loud zone (S is the loud one's sum)
        float expected;
        bool stored;
    };
    const Case cases[] = {
        {"NoRegionSearches", 0.0f, 0.0f, {1.2f, 1.2f}, 0.533f, true},
        {"RegionBeforePeakSearches", 0.01f, 0.3f, {1.2f, 1.2f}, 0.533f, true},
        {"RegionPastEndSearches", 0.2f, 1.5f, {1.2f, 1.2f}, 0.533f, true},
        {"ShortestZoneCaps", 0.2f, 0.9f, {0.6f, 1.2f}, 0.4f, true},
        {"CapBeforePeakTakesMidpoint", 0.2f, 0.9f, {0.22f, 1.2f}, (0.05f + 0.22f) / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceHeader header;
        header.loopStart = c.loopStart;
        header.loopEnd = c.loopEnd;
        header.multisamples = 1;
        std::vector<ZoneFields> zones;
        for (float end : c.ends) {
            ZoneFields z = tidyZone(220.0f, 0);
            const float scale = end / z.times.back();
            for (float& t : z.times)
                t *= scale;
            z.frequencyTimes.back() = end;
            zones.push_back(z);
        }
        auto voice = std::make_unique<Voice>();
        ASSERT_TRUE(readInto(*voice, voiceBytes(header, zones)));
        if (c.stored) {
            EXPECT_NEAR(voice->loopStart(), c.expected, 1e-4f);
            EXPECT_EQ(voice->loopStart(), voice->loopEnd());
        }
        const BreakpointCurve& env = voice->envelope();
        ASSERT_EQ(env.count(), 5);
        EXPECT_NEAR(env.positionAtIndex(2), c.expected, 1e-4f);
        EXPECT_NEAR(env.positionAtIndex(3), c.expected + 0.0001f, 1e-4f);
    }
}

TEST(Voice, PrepareUsesTheMidpointWithoutStoringIt) {
    // S falls below half its peak right after the peak, between two search steps.
    ZoneFields z = tidyZone(220.0f);
    z.times = {0.0f, 0.05f, 0.05004f, 1.0f};
    for (auto& a : z.amplitudes)
        a = {0.0f, a[1], 0.0f, 0.0f};
    z.frequencyTimes = {0.0f, 1.0f};
    VoiceHeader header;
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, voiceBytes(header, {z, z})));
    EXPECT_EQ(voice->loopStart(), 0.0f);
    EXPECT_EQ(voice->loopEnd(), 0.0f);
    EXPECT_NEAR(voice->envelope().positionAtIndex(2), (0.05f + 1.0f) / 2, 1e-6f);
}

TEST(Voice, PrepareOfAbsurdTimesEnds) {
    const float ends[] = {1.0e9f, 3.0e38f, std::numeric_limits<float>::infinity()};
    for (float end : ends) {
        SCOPED_TRACE(end);
        ZoneFields z = tidyZone(220.0f);
        z.times = {0.0f, 0.05f, end};
        for (auto& a : z.amplitudes)
            a = {0.0f, a[1], 0.0f};
        z.frequencyTimes = {0.0f, 1.0f};
        auto voice = std::make_unique<Voice>();
        readInto(*voice, voiceBytes(VoiceHeader{}, {z, z}));  // must simply return
        if (end == 1.0e9f) {
            // S crosses half its peak half-way down the long fall.
            EXPECT_NEAR(voice->loopStart(), 5.0e8f, 1.0e3f);
        }
    }
}

TEST(Voice, OneLayerSlotRollsOffOnlyItsSoftCopy) {
    auto voice = std::make_unique<Voice>();
    SyntheticSound s = shortSound();
    s.basePitch = 500.0f;
    s.partials = 6;
    s.slope = 0.0f;
    s.noiseLevel = 0.1f;
    s.fillZone(voice->harmonicZone(0, 1), voice->noiseZone(0, 1));
    voice->setLayerCount(1);
    // brightnessFrequency = 1000 Hz: partial 1 stays, 2 is scaled by 0.125^0.125, 4 up vanish.
    voice->setBrightness((1000.0f - 100.0f) / 9900.0f);
    voice->prepare();
    const HarmonicSpectrum& soft = voice->harmonicZone(0, 0);
    const HarmonicSpectrum& loud = voice->harmonicZone(0, 1);
    const float p1 = loud.amplitudeCurve(1)->maxValue();
    EXPECT_GT(p1, 0.0f);
    EXPECT_FLOAT_EQ(soft.amplitudeCurve(1)->maxValue(), p1);
    EXPECT_NEAR(soft.amplitudeCurve(2)->maxValue(), p1 * std::pow(0.125f, 0.125f), 1e-4f);
    EXPECT_EQ(soft.amplitudeCurve(4)->maxValue(), 0.0f);
    EXPECT_FLOAT_EQ(loud.amplitudeCurve(4)->maxValue(), p1);
    // The noise copy loses its band point at 0.51 (22491 Hz); bin 50 lies on the slope to it.
    const float loudBin = voice->noiseZone(0, 1).frameAt(1)->grid()[50];
    EXPECT_GT(loudBin, 0.0f);
    EXPECT_NEAR(voice->noiseZone(0, 0).frameAt(1)->grid()[50],
                loudBin * (1.0f - (50.0f / 256.0f - 0.01f) / 0.5f), 1e-5f);

    // Full brightness: the soft copy equals the master.
    voice->setBrightness(1.0f);
    voice->prepare();
    EXPECT_FLOAT_EQ(voice->harmonicZone(0, 0).amplitudeCurve(4)->maxValue(), p1);
}

TEST(Voice, OnePreparationIsFinal) {
    // Merging multisample m uses its neighbour's rolled-off copy, which the same preparation
    // makes: a second preparation must not change what notes get.
    auto voice = std::make_unique<Voice>();
    VoiceHeader header = headerWithLoop();
    header.brightness = 0.05f;
    ASSERT_TRUE(readInto(*voice, exampleVoiceBytes(2, 1, header)));
    HarmonicSpectrum first;
    HarmonicSpectrum second;
    NoiseSpectrum noise;
    const float halfWay = 220.0f * std::sqrt(2.0f);
    voice->selectMultisample(halfWay, 0.0f, first, noise, 64, false);
    voice->prepare();
    voice->selectMultisample(halfWay, 0.0f, second, noise, 64, false);
    for (int h = 1; h <= 6; ++h) {
        EXPECT_EQ(first.amplitudeCurve(h)->maxValue(), second.amplitudeCurve(h)->maxValue()) << h;
    }
    // And the soft corner really is the rolled-off copy (partial 6 of 440 Hz lies far above 595 Hz).
    EXPECT_EQ(second.amplitudeCurve(6)->maxValue(), 0.0f);
    EXPECT_GT(voice->harmonicZone(1, 1).amplitudeCurve(6)->maxValue(), 0.0f);
}

TEST(Voice, SwapContentMovesTheLoadAndKeepsTheEngineSettings) {
    VoiceHeader header = headerWithLoop();
    header.flag = 1;
    header.brightness = 0.4f;
    const ByteBuilder loaded = exampleVoiceBytes(3, 2, header);
    const ByteBuilder older = exampleVoiceBytes(1, 1, VoiceHeader{});

    // The engine's slot, with settings pushed into it, and a spare read outside the lock.
    auto slot = std::make_unique<Voice>();
    slot->setSampleRate(48000.0f);
    ASSERT_TRUE(readInto(*slot, older));
    slot->setLfo1(3.0f, 0.2f, Voice::kLfoSaw);
    slot->setLfo2(5.0f, 0.1f, Voice::kLfoSquare);
    slot->setLfoOn(true);
    slot->setDetune(7.0f);
    slot->setGlide(true, 0.3f);
    slot->setHarmonicVolume(0.7f);
    slot->setNoiseVolume(0.6f);
    auto spare = std::make_unique<Voice>();
    spare->setSampleRate(44100.0f);  // the rate changed meanwhile
    ASSERT_TRUE(readInto(*spare, loaded));
    auto reference = std::make_unique<Voice>();
    reference->setSampleRate(48000.0f);
    ASSERT_TRUE(readInto(*reference, loaded));

    slot->swapContent(*spare);

    EXPECT_EQ(written(*slot), loaded.bytes());
    EXPECT_EQ(written(*spare), written(*readIntoNew(older)));
    EXPECT_STREQ(slot->name(), "V");
    EXPECT_TRUE(slot->flag());
    EXPECT_EQ(slot->multisampleCount(), 3);
    EXPECT_EQ(spare->multisampleCount(), 1);
    EXPECT_EQ(spare->layerCount(), 1);
    EXPECT_FLOAT_EQ(slot->brightness(), 0.4f);
    EXPECT_EQ(slot->loopStart(), reference->loopStart());
    EXPECT_EQ(slot->loopEnd(), reference->loopEnd());

    // Kept: the pushed settings, and the rate on every zone.
    EXPECT_EQ(slot->sampleRate(), 48000.0f);
    EXPECT_EQ(spare->sampleRate(), 44100.0f);
    for (int m = 0; m < Voice::kMaxMultisamples; ++m) {
        for (int layer = 0; layer < Voice::kLayers; ++layer) {
            EXPECT_EQ(slot->harmonicZone(m, layer).sampleRate(), 48000.0f);
            EXPECT_EQ(slot->noiseZone(m, layer).sampleRate(), 48000.0f);
            EXPECT_EQ(spare->harmonicZone(m, layer).sampleRate(), 44100.0f);
        }
    }
    EXPECT_TRUE(slot->lfo1On());
    EXPECT_TRUE(slot->lfo2On());
    EXPECT_EQ(slot->lfo1Rate(), 3.0f);
    EXPECT_EQ(slot->lfo1Depth(), 0.2f);
    EXPECT_EQ(slot->lfo1Shape(), Voice::kLfoSaw);
    EXPECT_EQ(slot->lfo2Rate(), 5.0f);
    EXPECT_EQ(slot->lfo2Depth(), 0.1f);
    EXPECT_EQ(slot->lfo2Shape(), Voice::kLfoSquare);
    EXPECT_EQ(slot->detune(), 7.0f);
    EXPECT_TRUE(slot->glideOn());
    EXPECT_EQ(slot->glideRate(), 0.3f);
    EXPECT_EQ(slot->harmonicVolume(), 0.7f);
    EXPECT_EQ(slot->noiseVolume(), 0.6f);
    EXPECT_FALSE(spare->lfo1On());
    EXPECT_EQ(spare->detune(), 0.0f);
    EXPECT_EQ(spare->harmonicVolume(), 1.0f);

    // Notes get what the loaded slot gives them: envelope, merged morph data, zone ends.
    const BreakpointCurve& env = slot->envelope();
    const BreakpointCurve& expectedEnv = reference->envelope();
    ASSERT_EQ(env.count(), expectedEnv.count());
    for (int i = 0; i < env.count(); ++i) {
        EXPECT_EQ(env.positionAtIndex(i), expectedEnv.positionAtIndex(i)) << i;
        EXPECT_EQ(env.valueAtIndex(i), expectedEnv.valueAtIndex(i)) << i;
    }
    HarmonicSpectrum got, expected;
    NoiseSpectrum gotNoise, expectedNoise;
    for (float f : {150.0f, 300.0f, 700.0f, 2000.0f}) {
        for (float v : {0.1f, 0.6f, 1.0f}) {
            slot->selectMultisample(f, v, got, gotNoise, 64, false);
            reference->selectMultisample(f, v, expected, expectedNoise, 64, false);
            EXPECT_EQ(writtenZone(got, gotNoise), writtenZone(expected, expectedNoise)) << f << " " << v;
            EXPECT_EQ(got.sampleRate(), 48000.0f);
            EXPECT_EQ(gotNoise.sampleRate(), 48000.0f);
        }
    }
    const float end = reference->harmonicZone(0, 1).duration();
    EXPECT_FALSE(slot->isFinished(0.5f * end, 1.0f));
    EXPECT_EQ(slot->isFinished(end + 0.01f, 1.0f), reference->isFinished(end + 0.01f, 1.0f));

    // Swapping back restores both; a slot swapped with itself stays as it is.
    slot->swapContent(*spare);
    EXPECT_EQ(written(*spare), loaded.bytes());
    slot->swapContent(*slot);
    EXPECT_EQ(written(*slot), written(*readIntoNew(older)));
}

// ---- Note start --------------------------------------------------------------------------------

struct SelectCase {
    const char* name;
    float frequency;
    float velocity;
    int lower, upper;
    float x, y;
};

TEST(Voice, SelectMultisampleMorphsByPitchAndVelocity) {
    const Levels levels{{0.10f, 0.20f, 0.30f}, {0.40f, 0.60f, 0.80f}};  // at 220, 440, 880 Hz
    auto voice = std::make_unique<Voice>();
    fillLevels(*voice, levels);
    const float halfWayUp = 220.0f * std::sqrt(2.0f);
    const SelectCase cases[] = {
        {"BelowLowest", 110.0f, 1.0f, 0, 0, 0.0f, 1.0f},
        {"AtLowest", 220.0f, 1.0f, 0, 1, 0.0f, 1.0f},
        {"HalfWayInOctaves", halfWayUp, 1.0f, 0, 1, 0.5f, 1.0f},
        {"QuarterWay", 440.0f * std::pow(2.0f, 0.25f), 1.0f, 1, 2, 0.25f, 1.0f},
        {"AboveHighest", 5000.0f, 1.0f, 2, 2, 0.0f, 1.0f},
        {"VelocityQuarterIsSoft", halfWayUp, 0.25f, 0, 1, 0.5f, 0.0f},
        {"Velocity32IsSoft", halfWayUp, 32.0f / 127.0f, 0, 1, 0.5f, 0.0f},
        {"HalfVelocity", halfWayUp, 79.5f / 127.0f, 0, 1, 0.5f, 0.5f},
        {"VelocityAboveOne", halfWayUp, 1.5f, 0, 1, 0.5f, 1.0f},
        {"VelocityNotANumber", halfWayUp, kNaN, 0, 1, 0.5f, 0.0f},
        {"FrequencyZero", 0.0f, 1.0f, 0, 0, 0.0f, 1.0f},
        {"FrequencyNotANumber", kNaN, 1.0f, 2, 2, 0.0f, 1.0f},
    };
    HarmonicSpectrum harmonics;
    NoiseSpectrum noise;
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        voice->selectMultisample(c.frequency, c.velocity, harmonics, noise, 100, false);
        const float expected = (1 - c.x) * (1 - c.y) * levels.soft[c.lower] +
                               c.x * (1 - c.y) * levels.soft[c.upper] +
                               (1 - c.x) * c.y * levels.loud[c.lower] + c.x * c.y * levels.loud[c.upper];
        EXPECT_NEAR(harmonics.amplitudeCurve(1)->valueAt(kPeakTime), expected, 1e-5f);
        EXPECT_EQ(harmonics.partialCount(), 64);
        EXPECT_EQ(harmonics.sampleRate(), 44100.0f);
        if (!std::isnan(c.frequency)) {
            EXPECT_EQ(harmonics.basePitch(), c.frequency);
        }
        // The noise follows the same corners (a tenth of the levels, flat band: bin 50).
        EXPECT_EQ(noise.sampleRate(), 44100.0f);
        int at = -1;
        for (int i = 0; i < noise.count(); ++i) {
            if (noise.timeAt(i) == kPeakTime) at = i;
        }
        ASSERT_GE(at, 0);
        EXPECT_NEAR(noise.frameAt(at)->grid()[50], expected / 10.0f, 1e-6f);
    }
}

TEST(Voice, SingleMultisampleServesEveryPitch) {
    auto voice = std::make_unique<Voice>();
    fillLevels(*voice, Levels{{0.1f}, {0.5f}});
    HarmonicSpectrum harmonics;
    NoiseSpectrum noise;
    for (float f : {20.0f, 220.0f, 3000.0f}) {
        voice->selectMultisample(f, 1.0f, harmonics, noise, 8, false);
        EXPECT_NEAR(harmonics.amplitudeCurve(1)->valueAt(kPeakTime), 0.5f, 1e-6f) << f;
        EXPECT_EQ(harmonics.partialCount(), 8);
    }
}

TEST(Voice, UnpitchedNeighbourPlaysTheLowerMultisample) {
    auto voice = std::make_unique<Voice>();
    fillLevels(*voice, Levels{{0.1f, 0.2f}, {0.5f, 0.6f}});
    voice->harmonicZone(0, 0).setBasePitch(0.0f);
    voice->prepare();
    HarmonicSpectrum harmonics;
    NoiseSpectrum noise;
    voice->selectMultisample(300.0f, 0.0f, harmonics, noise, 64, false);
    EXPECT_NEAR(harmonics.amplitudeCurve(1)->valueAt(kPeakTime), 0.1f, 1e-6f);
}

TEST(Voice, FlattenMakesTheMorphHarmonic) {
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*voice, exampleVoiceBytes(2, 2, headerWithLoop())));
    HarmonicSpectrum harmonics;
    NoiseSpectrum noise;
    voice->selectMultisample(300.0f, 0.7f, harmonics, noise, 64, true);
    const BreakpointCurve& f2 = *harmonics.frequencyCurve(2);
    ASSERT_EQ(f2.count(), 2);
    EXPECT_EQ(f2.valueAtIndex(0), 2.0f);
    EXPECT_EQ(f2.valueAtIndex(1), 2.0f);
}

TEST(Voice, SelectZoneCopiesOneZone) {
    auto voice = std::make_unique<Voice>();
    fillLevels(*voice, Levels{{0.1f, 0.2f}, {0.5f, 0.6f}});
    HarmonicSpectrum harmonics;
    NoiseSpectrum noise;
    voice->selectZone(1, 0, harmonics, noise, false, 12);
    EXPECT_EQ(writtenZone(harmonics, noise), writtenZone(voice->harmonicZone(1, 0), voice->noiseZone(1, 0)));
    EXPECT_EQ(harmonics.partialCount(), 12);
    EXPECT_EQ(harmonics.sampleRate(), 44100.0f);
    EXPECT_EQ(noise.sampleRate(), 44100.0f);

    // Host indices out of range stay inside the zones; a flattened copy is harmonic.
    voice->selectZone(40, 9, harmonics, noise, true, 200);
    EXPECT_EQ(harmonics.partialCount(), 64);
    voice->selectZone(1, 1, harmonics, noise, true, 4);
    EXPECT_EQ(harmonics.frequencyCurve(3)->valueAtIndex(0), 3.0f);
}

TEST(Voice, IsFinishedLooksAtTheZonesInUse) {
    auto voice = std::make_unique<Voice>();
    fillLevels(*voice, Levels{{0.1f, 0.2f}, {0.5f, 0.6f}});
    const float d = voice->harmonicZone(0, 1).duration();
    ASSERT_GT(d, 0.5f);
    EXPECT_FALSE(voice->isFinished(0.5f * d, 1.0f));
    EXPECT_TRUE(voice->isFinished(d + 0.01f, 1.0f));
    EXPECT_FALSE(voice->isFinished(1.5f * d, 2.0f));
    EXPECT_TRUE(voice->isFinished(2.1f * d, 2.0f));

    // A longer zone beyond the multisample count does not hold the slot.
    SyntheticSound longer = shortSound();
    longer.sustainTime = 10.0f;
    longer.fillZone(voice->harmonicZone(5, 1), voice->noiseZone(5, 1));
    voice->prepare();
    EXPECT_TRUE(voice->isFinished(d + 0.01f, 1.0f));
    longer.fillZone(voice->harmonicZone(1, 0), voice->noiseZone(1, 0));
    voice->prepare();
    EXPECT_FALSE(voice->isFinished(d + 0.01f, 1.0f));
}

// ---- LFOs --------------------------------------------------------------------------------------

TEST(Voice, LfoValues) {
    auto voice = std::make_unique<Voice>();
    const struct {
        const char* name;
        int shape;
        float t;
        float rate;
        float expected;
    } cases[] = {
        {"SawStartsHigh", Voice::kLfoSaw, 0.0f, 2.0f, 0.5f},
        {"SawHalfWay", Voice::kLfoSaw, 0.25f, 2.0f, 0.0f},
        {"SawThreeQuarters", Voice::kLfoSaw, 0.375f, 2.0f, -0.25f},
        {"SquareStartsLow", Voice::kLfoSquare, 0.0f, 2.0f, -0.5f},
        {"SquareSecondHalf", Voice::kLfoSquare, 0.4f, 2.0f, 0.5f},
        {"SineQuarter", Voice::kLfoSine, 0.125f, 2.0f, 0.5f},
        {"SineThreeQuarters", Voice::kLfoSine, 0.375f, 2.0f, -0.5f},
        {"OtherShapeIsSine", 7, 0.125f, 2.0f, 0.5f},
        {"NegativeTimeWraps", Voice::kLfoSaw, -0.125f, 2.0f, -0.25f},
        {"RateZeroHolds", Voice::kLfoSaw, 3.0f, 0.0f, 0.5f},
        {"RateNotANumber", Voice::kLfoSine, 0.3f, kNaN, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(voice->lfoValue(c.shape, c.t, c.rate, 0.5f), c.expected, 1e-4f) << c.name;
    }

    voice->setLfo1(2.0f, 0.5f, Voice::kLfoSaw);
    voice->setLfo2(2.0f, 0.25f, Voice::kLfoSquare);
    EXPECT_EQ(voice->lfo1Value(0.0f), 0.0f);  // off
    voice->setLfoOn(true);
    EXPECT_NEAR(voice->lfo1Value(0.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(voice->lfo2Value(0.0f), -0.25f, 1e-6f);

    EXPECT_EQ(Voice::brightnessFrequency(0.0f), 100.0f);
    EXPECT_EQ(Voice::brightnessFrequency(1.0f), 10000.0f);
}

// ---- Synthetic slots ---------------------------------------------------------------------------

TEST(Voice, SyntheticSlotIsTidyAndSurvivesAFile) {
    auto voice = std::make_unique<Voice>();
    SyntheticSound s;
    s.noiseLevel = 0.02f;
    s.fillVoice(*voice, 3);
    EXPECT_EQ(voice->multisampleCount(), 3);
    EXPECT_STREQ(voice->name(), "Synthetic");
    EXPECT_EQ(voice->multisamplePitch(2), s.basePitch * 4.0f);
    EXPECT_GT(voice->noiseZone(1, 1).count(), 0);

    const std::vector<uint8_t> first = written(*voice);
    voice->prepare();  // already tidy: nothing changes
    EXPECT_EQ(written(*voice), first);
    auto again = std::make_unique<Voice>();
    ASSERT_TRUE(readInto(*again, ByteBuilder(first)));
    EXPECT_EQ(written(*again), first);
}
