#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "Tones.h"
#include "support/synth/EngineFixtures.h"
#include "synth/analysis/CSampleBuffer.h"
#include "synth/analysis/SampleImport.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/Voice.h"

namespace {

// Instrument notes rendered by a soundfont synthesiser, imported as the editor does, and
// played back through the engine at their own note: the resynthesis must keep the recording's
// pitch and the levels of its strong partials.

struct Instrument {
    const char* name;
    int program;  // General MIDI, from 0
    int note;
    double seconds;
    double measureFrom;  // seconds after the onset: past the attack, before a decay fades
};

constexpr Instrument kInstruments[] = {
    {"PluckedGuitar", 24, 52, 2.5, 0.15}, {"BowedViolin", 40, 64, 2.5, 0.6},
    {"BlownFlute", 73, 72, 2.5, 0.6},     {"BlownClarinet", 71, 55, 2.5, 0.6},
    {"StruckPiano", 0, 60, 2.5, 0.15},    {"StruckMarimba", 12, 67, 1.5, 0.1},
    {"VoiceOohs", 53, 60, 2.5, 0.6},
};

void variableLength(std::vector<uint8_t>& out, uint32_t n) {
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = n & 0x7F;
        n >>= 7;
    } while (n);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(bytes[i] | (i ? 0x80 : 0));
}

// A one-track MIDI file: the program, then the note held for the given time at 120 bpm.
std::vector<uint8_t> midiNote(int program, int note, double seconds) {
    constexpr int kTicks = 480;  // per quarter note, half a second
    std::vector<uint8_t> track;
    variableLength(track, 0);
    track.insert(track.end(), {0xC0, static_cast<uint8_t>(program)});
    variableLength(track, 0);
    track.insert(track.end(), {0x90, static_cast<uint8_t>(note), 100});
    variableLength(track, static_cast<uint32_t>(seconds * 2 * kTicks));
    track.insert(track.end(), {0x80, static_cast<uint8_t>(note), 64});
    variableLength(track, kTicks);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h',         'd',           0,   0,   0,   6,  0, 0,
                                 0,   1,   kTicks >> 8, kTicks & 0xFF, 'M', 'T', 'r', 'k'};
    const uint32_t n = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

#if defined(FLUIDSYNTH_EXE) && defined(GM_SOUNDFONT)
constexpr bool kHaveSynthesiser = true;
#else
constexpr bool kHaveSynthesiser = false;
#define FLUIDSYNTH_EXE ""
#define GM_SOUNDFONT ""
#endif

// Renders the note without the synthesiser's reverb and chorus.
bool render(const Instrument& instrument, const std::string& wav) {
    const std::string mid = wav + ".mid";
    const std::vector<uint8_t> bytes = midiNote(instrument.program, instrument.note, instrument.seconds);
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return runProgram({FLUIDSYNTH_EXE, "-q", "-n", "-i", "-R", "0", "-C", "0", "-g", "0.8", "-r", "44100",
                       "-F", wav, GM_SOUNDFONT, mid}) == 0;
}

constexpr double kLevelRange = 30.0;     // dB below the strongest partial that are compared
constexpr double kLevelTolerance = 3.0;  // dB

class Recording : public ::testing::TestWithParam<Instrument> {};

TEST_P(Recording, ResynthesisKeepsPitchAndPartialLevels) {
    if (!kHaveSynthesiser) GTEST_SKIP() << "no soundfont synthesiser";
    const Instrument& instrument = GetParam();
    std::filesystem::create_directories(TEST_SCRATCH_DIR "/recordings");
    const std::string wav = std::string(TEST_SCRATCH_DIR "/recordings/") + instrument.name + ".wav";
    ASSERT_TRUE(render(instrument, wav));

    // The import's conditioning.
    CSampleBuffer buffer;
    ASSERT_TRUE(buffer.load(wav.c_str()));
    buffer.trimSilence(0.0015f);
    buffer.normalize(1.0f);
    buffer.truncate(12.0f);
    const int count = buffer.getNumSamples();
    ASSERT_GT(count, 44100);
    const std::vector<float> original(buffer.getSamples(), buffer.getSamples() + count);

    EngineSetup setup;
    setup.sound = false;
    auto engine = makeEngine(setup);
    const float f0 = engine->noteFrequency(instrument.note);
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
            Voice& voice = *engine->getVoiceSlot(s);
            voice.setMultisampleCount(1);
            voice.setLayerCount(1);
            ASSERT_TRUE(importZone(original.data(), count, buffer.getSampleRate(), f0, voice, 0, 1));
            voice.setSampleRate(voice.sampleRate());
            voice.prepare();
        }
    }
    engine->setParameter(SynthEngine::LoopSync2, 1.0f, true);  // all 64 partials
    engine->setParameter(SynthEngine::Stretch, 0.5f, true);    // the zone's own time
    const StereoBuffer played = renderInBlocks(*engine, count, {512}, {noteOnAt(0, instrument.note, 110)});

    const double rate = buffer.getSampleRate();
    const size_t from = static_cast<size_t>(instrument.measureFrom * rate), n = 16384;  // 0.37 s
    ASSERT_LE(from + n, original.size());
    const Partials recorded = partialsOf(original, from, n, f0, rate);
    const Partials resynthesised = partialsOf(played.left, from, n, f0, rate);
    EXPECT_NEAR(cents(resynthesised.pitch, recorded.pitch), 0.0, 5.0);
    for (int h = 1; h <= kMeasured; ++h) {
        if (recorded.level[h] < -kLevelRange) continue;
        EXPECT_NEAR(resynthesised.level[h], recorded.level[h], kLevelTolerance) << "partial " << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Instruments, Recording, ::testing::ValuesIn(kInstruments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
