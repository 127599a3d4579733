#include <gtest/gtest.h>

#include <sndfile.h>
#include <algorithm>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Tones.h"
#include "ZoneRecord.h"
#include "platform/os/RecordingImportFeedback.h"
#include "support/AudioFileFixtures.h"
#include "support/synth/EngineFixtures.h"
#include "synth/analysis/CImportProgressWindow.h"
#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/CSampleBuffer.h"
#include "synth/analysis/SampleImport.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseFrame.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/Voice.h"

namespace {

// The stored magnitude of a partial of amplitude a: the Blackman window's coherent gain over
// the hop's scaling, 0.42 * 2N / 2 / (N / 2).
constexpr double kStoredGain = 0.84;

std::vector<TonePartial> falling(int count, double decay = 0.0) {
    std::vector<TonePartial> p;
    for (int h = 1; h <= count; ++h)
        p.push_back({0.5 / std::pow(h, 0.8), decay * (1.0 + 0.1 * h)});
    return p;
}

std::unique_ptr<Voice> imported(const std::vector<float>& x, double rate, float f0) {
    auto voice = std::make_unique<Voice>();
    voice->setMultisampleCount(1);
    voice->setLayerCount(1);
    EXPECT_TRUE(importZone(x.data(), static_cast<int>(x.size()), static_cast<float>(rate), f0, *voice, 0, 1));
    return voice;
}

int soundingPartials(const HarmonicSpectrum& h) {
    int n = 0;
    for (int k = 1; k <= HarmonicSpectrum::kPartials; ++k) {
        const BreakpointCurve& c = *h.amplitudeCurve(k);
        bool sounding = false;
        for (int i = 0; i < c.count(); ++i)
            sounding = sounding || c.valueAtIndex(i) > 1e-3f;
        n += sounding;
    }
    return n;
}

bool allFinite(const BreakpointCurve& c) {
    for (int i = 0; i < c.count(); ++i)
        if (!std::isfinite(c.positionAtIndex(i)) || !std::isfinite(c.valueAtIndex(i))) return false;
    return true;
}

// Every curve of the zone is finite and within the model's limits.
void expectValidZone(const Voice& voice) {
    const HarmonicSpectrum& h = voice.harmonicZone(0, 1);
    for (int k = 1; k <= HarmonicSpectrum::kPartials; ++k) {
        EXPECT_TRUE(allFinite(*h.amplitudeCurve(k))) << "partial " << k;
        EXPECT_TRUE(allFinite(*h.frequencyCurve(k))) << "partial " << k;
        EXPECT_LE(h.amplitudeCurve(k)->count(), 80);
    }
    const NoiseSpectrum& n = voice.noiseZone(0, 1);
    EXPECT_LE(n.count(), 48);
}

struct ToneCase {
    const char* name;
    double f0;
    double decay;
    double vibratoRate;
    double vibratoCents;
};

constexpr ToneCase kToneCases[] = {
    {"Steady220", 220.0, 0.0, 0.0, 0.0},
    {"Decaying110", 110.0, 0.3, 0.0, 0.0},
    {"Vibrato330", 330.0, 0.05, 1.5, 15.0},
    {"Low55", 55.0, 0.1, 0.0, 0.0},
};

class ToneAnalysis : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneAnalysis, PartialLevelsAndPitchFollowTheTone) {
    const ToneCase& c = GetParam();
    ToneSpec tone;
    tone.f0 = c.f0;
    tone.partials = falling(8, c.decay);
    tone.vibratoRate = c.vibratoRate;
    tone.vibratoCents = c.vibratoCents;
    const auto voice = imported(tone.samples(), tone.rate, static_cast<float>(c.f0));
    const HarmonicSpectrum& zone = voice->harmonicZone(0, 1);
    EXPECT_FLOAT_EQ(zone.basePitch(), static_cast<float>(c.f0));
    expectValidZone(*voice);

    // A frame's time is its window's start: the window's centre lies one hop later.
    const double hop = CSampleAnalyser::frameSize(tone.rate, c.f0) / tone.rate;
    for (int h = 1; h <= 8; ++h) {
        for (double t : {0.3, 0.8, 1.4}) {
            SCOPED_TRACE(testing::Message() << "partial " << h << " at " << t << " s");
            const double stored = zone.amplitudeCurve(h)->valueAt(static_cast<float>(t));
            EXPECT_NEAR(decibels(stored, kStoredGain * tone.level(h, t + hop)), 0.0, 1.0);
            const double ratio = zone.frequencyCurve(h)->valueAt(static_cast<float>(t));
            EXPECT_NEAR(cents(ratio, h * tone.ratio(t + hop)), 0.0, 5.0);
        }
    }
    for (int h = 9; h <= HarmonicSpectrum::kPartials; ++h)
        EXPECT_EQ(zone.amplitudeCurve(h)->count(), 0) << h;
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneAnalysis, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The imported zone played through the engine, in every slot, at the note of its pitch and an
// octave above: the fundamental sounds at the note's frequency, and at the zone's own pitch the
// partials keep their levels relative to the fundamental.
TEST(ImportedZone, PlaysThroughTheEngineAtThePitchOfTheNote) {
    ToneSpec tone;
    tone.f0 = 220.0;
    tone.seconds = 3.0;
    tone.partials = falling(6);
    const std::vector<float> x = tone.samples();

    for (int key : {57, 69}) {
        SCOPED_TRACE(key);
        EngineSetup setup;
        setup.sound = false;
        auto engine = makeEngine(setup);
        engine->setParameter(SynthEngine::LoopSync2, 1.0f, true);  // all 64 partials
        engine->setParameter(SynthEngine::Stretch, 0.5f, true);    // the zone's own time
        {
            std::lock_guard<SpinLock> lock(engine->editLock());
            for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
                Voice& voice = *engine->getVoiceSlot(s);
                voice.setMultisampleCount(1);
                voice.setLayerCount(1);
                ASSERT_TRUE(importZone(x.data(), static_cast<int>(x.size()), 44100.0f, 220.0f, voice, 0, 1));
                voice.setSampleRate(voice.sampleRate());
                voice.prepare();
            }
        }
        const StereoBuffer out = renderInBlocks(*engine, 44100, {512}, {noteOnAt(0, key, 127)});
        const double expected = engine->noteFrequency(key);
        const size_t from = 11025, n = 16384;
        ASSERT_GT(peakOf(out.left, from), 1e-3f);
        const Partials played = partialsOf(out.left, from, n, expected, 44100.0);
        EXPECT_NEAR(cents(played.pitch, expected), 0.0, 5.0);
        if (key != 57) continue;  // away from the zone's pitch the engine's formant curve shapes the levels
        for (int h = 2; h <= 6; ++h) {
            const double made = decibels(tone.partials[h - 1].level, tone.partials[0].level);
            EXPECT_NEAR(played.level[h] - played.level[1], made, 1.0) << h;
        }
    }
}

TEST(ImportedZone, NoiseBurstGivesNoiseFramesAndFewPartials) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(44100);
    for (float& v : x)
        v = uniform(random);
    const auto voice = imported(x, 44100.0, 220.0f);
    expectValidZone(*voice);
    EXPECT_GE(voice->noiseZone(0, 1).count(), 4);
    // Chance peaks of the noise may become a few quiet partials, never a tone.
    const HarmonicSpectrum& zone = voice->harmonicZone(0, 1);
    EXPECT_LE(soundingPartials(zone), 8);
    for (int k = 1; k <= HarmonicSpectrum::kPartials; ++k)
        for (int i = 0; i < zone.amplitudeCurve(k)->count(); ++i)
            EXPECT_LT(zone.amplitudeCurve(k)->valueAtIndex(i), 0.1f);
}

struct HostileCase {
    const char* name;
    int length;
    float f0;
    float (*sample)(int i);
};

const HostileCase kHostileCases[] = {
    {"Empty", 0, 220.0f, [](int) { return 0.0f; }},
    {"OneSample", 1, 220.0f, [](int) { return 0.9f; }},
    {"TwoSamples", 2, 220.0f, [](int i) { return i ? -1.0f : 1.0f; }},
    {"ShorterThanAWindow", 700, 220.0f, [](int i) { return static_cast<float>(std::sin(i * 0.0313)); }},
    {"Silence", 44100, 220.0f, [](int) { return 0.0f; }},
    {"Click", 44100, 220.0f, [](int i) { return i == 1000 ? 1.0f : 0.0f; }},
    {"DC", 44100, 220.0f, [](int) { return 1.0f; }},
    {"FullScaleSquare", 44100, 220.0f, [](int i) { return (i / 100) % 2 ? -1.0f : 1.0f; }},
    {"Denormals", 44100, 220.0f, [](int i) { return (i % 2 ? -1.0f : 1.0f) * 1e-41f * (i % 7); }},
    {"NoFundamental", 44100, 0.0f, [](int i) { return static_cast<float>(std::sin(i * 0.0313)); }},
    {"NotAFundamental", 44100, std::numeric_limits<float>::quiet_NaN(),
     [](int i) { return static_cast<float>(std::sin(i * 0.0313)); }},
    {"HighFundamental", 44100, 4000.0f, [](int i) { return static_cast<float>(std::sin(i * 0.57)); }},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, GivesAValidZone) {
    const HostileCase& c = GetParam();
    std::vector<float> x(c.length);
    for (int i = 0; i < c.length; ++i)
        x[i] = c.sample(i);
    const auto voice = imported(x, 44100.0, c.f0);
    expectValidZone(*voice);
    // Partial 1 always carries the time axis.
    EXPECT_GE(voice->harmonicZone(0, 1).amplitudeCurve(1)->count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The slot holds exactly what the analysis wrote: every curve's points, the base pitch and the
// noise frames with their bands.
TEST(ImportedZone, SlotReadsBackWhatTheAnalysisWrote) {
    ToneSpec tone;
    tone.f0 = 196.0;
    tone.partials = falling(10, 0.4);
    tone.vibratoRate = 2.0;
    tone.vibratoCents = 8.0;
    std::vector<float> x = tone.samples();
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (float& v : x)
        v += noise(random);

    std::vector<unsigned char> memory(DataStream::kBufferSize);
    DataStream stream;
    CSampleAnalyser analyser;
    ASSERT_TRUE(analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, 196.0f, stream,
                                 memory.data(), DataStream::kBufferSize, nullptr));
    const ZoneRecord record(memory);
    ASSERT_TRUE(record.ok);
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(voice->readZone(stream, 0, 1));
    const HarmonicSpectrum& h = voice->harmonicZone(0, 1);
    EXPECT_EQ(h.basePitch(), record.f0);
    for (int k = 1; k <= 64; ++k) {
        SCOPED_TRACE(k);
        const BreakpointCurve& a = *h.amplitudeCurve(k);
        const BreakpointCurve& f = *h.frequencyCurve(k);
        ASSERT_EQ(a.count(), static_cast<int>(record.amps[k - 1].size()));
        ASSERT_EQ(f.count(), static_cast<int>(record.ratios[k - 1].size()));
        for (int i = 0; i < a.count(); ++i) {
            EXPECT_EQ(a.positionAtIndex(i), record.ampTimes[k - 1][i]);
            EXPECT_EQ(f.positionAtIndex(i), record.freqTimes[k - 1][i]);
            // A ratio straying from its harmonic is held at h and muted by the reader.
            const float ratio = record.ratios[k - 1][i];
            if (ratio >= k - 1 && ratio <= k + 1) {
                EXPECT_EQ(f.valueAtIndex(i), ratio);
                EXPECT_EQ(a.valueAtIndex(i), record.amps[k - 1][i]);
            } else {
                EXPECT_EQ(f.valueAtIndex(i), static_cast<float>(k));
                EXPECT_EQ(a.valueAtIndex(i), 0.0f);
            }
        }
    }
    const NoiseSpectrum& n = voice->noiseZone(0, 1);
    ASSERT_EQ(n.count(), static_cast<int>(record.noiseTimes.size()));
    ASSERT_GT(n.count(), 0);
    for (int i = 0; i < n.count(); ++i) {
        EXPECT_EQ(n.timeAt(i), record.noiseTimes[i]);
        const BreakpointCurve& bands = n.frameAt(i)->bandCurve();
        ASSERT_EQ(bands.count(), static_cast<int>(record.levels[i].size()));
        for (int b = 0; b < bands.count(); ++b) {
            EXPECT_EQ(bands.positionAtIndex(b), record.bandPositions[i][b]);
            EXPECT_EQ(bands.valueAtIndex(b), record.levels[i][b]);
        }
    }
}

// The resynthesis reports after every track; the window shows 5 .. 95 and ends at 95.
TEST(CSampleAnalyser, ProgressRisesThroughTheResynthesis) {
    ToneSpec tone;
    tone.partials = falling(8);
    const std::vector<float> x = tone.samples();
    RecordingImportFeedback feedback;
    {
        CImportProgressWindow window(&feedback);
        std::vector<unsigned char> memory(DataStream::kBufferSize);
        DataStream stream;
        CSampleAnalyser analyser;
        ASSERT_TRUE(analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, 220.0f, stream,
                                     memory.data(), DataStream::kBufferSize, &window));
    }
    const std::vector<int> shown = feedback.values();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 5);
    EXPECT_EQ(shown.back(), 95);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

// Imports in several plug-in instances run at once: each analysis gives the record it gives alone.
TEST(CSampleAnalyser, ConcurrentAnalysesGiveTheSameRecord) {
    ToneSpec tone;
    tone.partials = falling(6, 0.2);
    tone.seconds = 1.0;
    const std::vector<float> x = tone.samples();
    auto record = [&x] {
        std::vector<unsigned char> memory(DataStream::kBufferSize);
        DataStream stream;
        CSampleAnalyser analyser;
        analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, 220.0f, stream, memory.data(),
                         DataStream::kBufferSize, nullptr);
        return memory;
    };
    const std::vector<unsigned char> alone = record();
    std::vector<unsigned char> results[4];
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&r, &record] { r = record(); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_TRUE(r == alone);
}

// The import's call takes the loaded buffer with its rate.
TEST(CSampleAnalyser, AnalysesALoadedSampleBuffer) {
    ToneSpec tone;
    tone.rate = 48000.0;
    tone.partials = falling(4);
    const std::string path = std::string(TEST_SCRATCH_DIR) + "/analysis-buffer.wav";
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    ASSERT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, tone.samples()));
    CSampleBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str()));
    std::vector<unsigned char> memory(DataStream::kBufferSize);
    DataStream stream;
    CSampleAnalyser analyser;
    ASSERT_TRUE(analyser.analyse(buffer, 220.0f, stream, memory.data(), nullptr));
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(voice->readZone(stream, 0, 1));
    const HarmonicSpectrum& zone = voice->harmonicZone(0, 1);
    EXPECT_FLOAT_EQ(zone.basePitch(), 220.0f);
    for (int h = 1; h <= 4; ++h)
        EXPECT_NEAR(decibels(zone.amplitudeCurve(h)->valueAt(0.5f), kStoredGain * tone.level(h, 0.5)), 0.0,
                    1.0);
}

// Without any peak the harmonics are one frame of NaN and the whole input, untrimmed, is noise.
TEST(CSampleAnalyser, WithoutPeaksEverythingIsNoise) {
    CVector x(44100);
    CSampleAnalyser analyser;
    const auto silent = analyser.analyseHarmonicsAndNoise(x, 44100, 220);
    ASSERT_EQ(silent.frequencies.rows(), 64);
    ASSERT_EQ(silent.frequencies.cols(), 1);
    EXPECT_TRUE(std::isnan(silent.frequencies.at(1, 1)) && std::isnan(silent.magnitudes.at(64, 1)));
    EXPECT_EQ(silent.noise.cols(), (44100 - 512) / 256 + 1);
    EXPECT_DOUBLE_EQ(silent.hop, 512 / 44100.0);
    // With a fundamental of 0 no track may start, whatever the input holds.
    for (int i = 1; i <= x.length(); ++i)
        x.at(i) = std::sin(i * 0.05);
    const auto unpitched = analyser.analyseHarmonicsAndNoise(x, 44100, 0);
    EXPECT_EQ(unpitched.frequencies.cols(), 1);
    EXPECT_GT(unpitched.noise.cols(), 100);
}

TEST(CSampleAnalyser, FrameSizeFollowsRateAndFundamental) {
    EXPECT_EQ(CSampleAnalyser::frameSize(44100, 220), 512);
    EXPECT_EQ(CSampleAnalyser::frameSize(44100, 100), 1024);
    EXPECT_EQ(CSampleAnalyser::frameSize(44100, 60), 2048);
    EXPECT_EQ(CSampleAnalyser::frameSize(44100, 30), 4096);
    EXPECT_EQ(CSampleAnalyser::frameSize(96000, 440), 1024);
    EXPECT_EQ(CSampleAnalyser::frameSize(22050, 440), 256);
    EXPECT_EQ(CSampleAnalyser::frameSize(8000, 440), 128);
}

// A cosine of amplitude 1 and phase phi at the centre of a frame reads magnitude about 1, that
// phase, and its frequency from the reassignment.
TEST(CSampleAnalyser, ReassignedSpectrumOfACosine) {
    const int n = 1024, hop = 512;
    const double rate = 44100, f = 29 * rate / 1024, phi = 0.7;
    CVector x(4 * n);
    const int centre = hop + n / 2;  // centre sample of frame 2
    for (int i = 0; i < x.length(); ++i)
        x.at(i + 1) = std::cos(2 * M_PI * f * (i - centre) / rate + phi);
    const auto s = CSampleAnalyser::reassignedSpectrogram(x, n, n, hop, rate);
    ASSERT_EQ(s.re.cols(), 7);
    const int bin = static_cast<int>(std::lround(f * n / rate)) + 1;
    const double re = s.re.at(bin, 2), im = s.im.at(bin, 2);
    EXPECT_NEAR(std::hypot(re, im), 1.0, 0.02);
    EXPECT_NEAR(std::remainder(std::atan2(im, re) - phi, 2 * M_PI), 0.0, 0.05);
    EXPECT_NEAR(s.frequency.at(bin, 2), f, 0.5);
    // The neighbouring bins are reassigned to the same frequency.
    EXPECT_NEAR(s.frequency.at(bin - 1, 2), f, 1.0);
    EXPECT_NEAR(s.frequency.at(bin + 1, 2), f, 1.0);
}

TEST(CSampleAnalyser, SampleAtBinsInterpolatesAndKeepsNaN) {
    CMatrix values(4, 2);
    for (int r = 1; r <= 4; ++r)
        values.at(r, 1) = values.at(r, 2) = 10.0 * r;
    CMatrix positions(Fill::NaN, 2, 2);
    positions.at(1, 1) = 1.25;  // between bins 1 and 2 (from 0): rows 2 and 3
    positions.at(2, 2) = 3.5;   // within the last bin
    const CMatrix v = CSampleAnalyser::sampleAtBins(positions, values);
    EXPECT_DOUBLE_EQ(v.at(1, 1), 22.5);
    EXPECT_DOUBLE_EQ(v.at(2, 2), 40.0);
    EXPECT_TRUE(std::isnan(v.at(1, 2)));
    EXPECT_TRUE(std::isnan(v.at(2, 1)));
}

TEST(CSampleAnalyser, ResultStreamReadsTheRecordFromItsStart) {
    std::vector<float> x(22050, 0.0f);
    std::vector<unsigned char> memory(DataStream::kBufferSize, 0xAB);
    DataStream stream;
    CSampleAnalyser analyser;
    ASSERT_TRUE(analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, 220.0f, stream,
                                 memory.data(), DataStream::kBufferSize, nullptr));
    EXPECT_EQ(stream.position(), 0);
    EXPECT_EQ(stream.length(), DataStream::kBufferSize);
    EXPECT_FLOAT_EQ(stream.readFloat(), 220.0f);
    stream.close();
    // A record that does not fit is a failure, not a truncated zone.
    DataStream small;
    EXPECT_FALSE(analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, 220.0f, small,
                                  memory.data(), 64, nullptr));
}

// A fundamental that is no number, or below 0, is stored as none (0), which the zone reader
// replaces by its default pitch, instead of a base pitch that turns every note into NaN.
TEST(CSampleAnalyser, UnusableFundamentalIsStoredAsNone) {
    std::vector<float> x(22050);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(i * 0.0313));
    for (const float f0 :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f}) {
        std::vector<unsigned char> memory(DataStream::kBufferSize);
        DataStream stream;
        CSampleAnalyser analyser;
        ASSERT_TRUE(analyser.analyse(x.data(), static_cast<int>(x.size()), 44100.0f, f0, stream,
                                     memory.data(), DataStream::kBufferSize, nullptr));
        stream.close();
        const ZoneRecord record(memory);
        ASSERT_TRUE(record.ok) << f0;
        EXPECT_EQ(record.f0, 0.0f) << f0;
    }
}

}  // namespace
