// makedemo <support folder>
//
// Writes the first factory instrument, "FennorayData/Instruments-Factory/Synth Pads/Glass Morph
// Pad.fni", and the reset instrument "Reset.fni" into the synth's support folder. Both are made
// from synthetic spectra (SyntheticSound), then read back and played once as a check.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kMultisamples = 3;  // octaves from C3 up

using Settings = std::vector<std::pair<int32_t, float>>;

void setCurve(BreakpointCurve& c, std::initializer_list<std::pair<float, float>> points) {
    c.clear();
    for (const auto& p : points)
        c.addPoint(p.first, p.second);
}

// Value of a multisample-count parameter that gives n multisamples.
float multisampleCountValue(int n) {
    return SynthEngine::stepToValue(n - 1, 8);
}

void applySettings(SynthEngine& engine, const Settings& settings) {
    for (int32_t i = 0; i < SynthEngine::kNumHostParameters; ++i)
        engine.setParameter(i, SynthEngine::defaultValue(i), true);
    for (int s = 0; s < 4; ++s) {
        engine.setParameter(SynthEngine::NumMultisamplesA + s, multisampleCountValue(kMultisamples), true);
        engine.setParameter(SynthEngine::Unused1 + s, 1.0f, true);  // the slot's brightness
    }
    for (const auto& [index, value] : settings)
        engine.setParameter(index, value, true);
}

// Four timbres a morph can travel between: bright saw, hollow odd partials, breathy flute,
// glassy bell with airy noise.
void fillPadSlots(SynthEngine& engine) {
    SyntheticSound sounds[4];
    for (SyntheticSound& s : sounds) {
        s.basePitch = 130.81f;
        s.attack = 0.25f;
        s.decay = 0.6f;
        s.sustainLevel = 0.7f;
        s.sustainTime = 4.0f;
        s.release = 1.2f;
    }
    sounds[0].partials = 48;
    sounds[0].slope = 1.0f;
    sounds[0].level = 0.35f;
    sounds[0].noiseLevel = 0.002f;
    sounds[0].noiseCutoff = 0.2f;

    sounds[1].partials = 40;
    sounds[1].slope = 1.0f;
    sounds[1].evenLevel = 0.05f;
    sounds[1].level = 0.35f;

    sounds[2].partials = 6;
    sounds[2].slope = 2.5f;
    sounds[2].level = 0.5f;
    sounds[2].noiseLevel = 0.02f;
    sounds[2].noiseCutoff = 0.25f;
    sounds[2].attack = 0.4f;

    sounds[3].partials = 64;
    sounds[3].slope = 0.6f;
    sounds[3].evenLevel = 0.3f;
    sounds[3].level = 0.25f;
    sounds[3].noiseLevel = 0.03f;
    sounds[3].noiseCutoff = 0.8f;
    sounds[3].decay = 1.5f;
    sounds[3].sustainLevel = 0.4f;

    const char* names[4] = {"Saw", "Hollow", "Breath", "Glass"};
    for (int s = 0; s < 4; ++s)
        sounds[s].fillVoice(*engine.getVoiceSlot(s), kMultisamples, 0.5f, names[s]);
}

void makeGlassMorphPad(SynthEngine& engine) {
    std::lock_guard<SpinLock> lock(engine.editLock());
    engine.setInstrumentName("Glass Morph Pad");
    fillPadSlots(engine);
    applySettings(engine, {
                              {SynthEngine::VelocitySens, 0.5f},
                              {SynthEngine::LoopSync1, 0.6f},   // 8 notes
                              {SynthEngine::LoopSync2, 0.75f},  // 49 partials
                              {SynthEngine::Attack, 0.04f},     // 0.2 s
                              {SynthEngine::Release, 0.5f},     // 1.5 s
                              {SynthEngine::MorphAmpX, 0.3f},
                              {SynthEngine::MorphAmpY, 0.3f},
                              // The morph curves sweep every note from saw towards glass over its first
                              // seconds and loop there while it sounds.
                              {SynthEngine::EnvelopeMorphOn, 1.0f},
                              {SynthEngine::GlobalLoopOn, 1.0f},
                              {SynthEngine::GlobalLoopStartTime, 2.0f / 60.0f},
                              {SynthEngine::GlobalLoopEndTime, 8.0f / 60.0f},
                              {SynthEngine::FilterOn, 1.0f},
                              {SynthEngine::FilterMode, 1.0f},  // low-pass
                              {SynthEngine::FilterCutoff, 0.75f},
                              {SynthEngine::FilterRes, 0.15f},
                              {SynthEngine::FilterEnv, 0.3f},
                              {SynthEngine::LfoOn, 1.0f},
                              {SynthEngine::LfoVibrato, 0.08f},
                              {SynthEngine::LfoTremolo, 0.05f},
                              {SynthEngine::ChorusOn, 1.0f},
                              {SynthEngine::ReverbOn, 1.0f},
                              {SynthEngine::ReverbMix, 0.6f},
                              {SynthEngine::Volume, 0.45f},
                          });
    setCurve(engine.morphCurve(SynthEngine::HarmXCurve), {{0.0f, 0.0f}, {3.0f, 1.0f}, {8.0f, 0.2f}});
    setCurve(engine.morphCurve(SynthEngine::HarmYCurve), {{0.0f, 0.0f}, {5.0f, 1.0f}, {8.0f, 0.6f}});
    setCurve(engine.morphCurve(SynthEngine::NoiseXCurve), {{0.0f, 0.5f}, {4.0f, 1.0f}, {8.0f, 0.5f}});
    setCurve(engine.morphCurve(SynthEngine::NoiseYCurve), {{0.0f, 1.0f}, {6.0f, 0.0f}});
    setCurve(engine.morphCurve(SynthEngine::AmpXCurve), {{0.0f, 0.3f}});
    setCurve(engine.morphCurve(SynthEngine::AmpYCurve), {{0.0f, 0.3f}});
    setCurve(engine.formantCurve(), {{0.0f, 0.0f}, {0.0025f, 1.0f}, {1.0f, 0.0f}});
    setCurve(engine.envelopeCurve(), {{0.0f, 0.0f}, {1.0f, 1.0f}, {6.0f, 0.3f}});
}

// A plain, neutral starting point: one soft saw in every slot and the default settings.
void makeReset(SynthEngine& engine) {
    std::lock_guard<SpinLock> lock(engine.editLock());
    engine.setInstrumentName("Reset");
    SyntheticSound saw;
    saw.basePitch = 130.81f;
    saw.partials = 32;
    saw.level = 0.35f;
    for (int s = 0; s < 4; ++s)
        saw.fillVoice(*engine.getVoiceSlot(s), kMultisamples, 0.5f, "Init");
    applySettings(engine, {{SynthEngine::LoopSync1, 0.5f}, {SynthEngine::LoopSync2, 0.5f}});
    setCurve(engine.formantCurve(), {{0.0f, 0.0f}, {0.0025f, 1.0f}, {1.0f, 0.0f}});
    for (int c = 0; c < SynthEngine::kNumMorphCurves; ++c)
        setCurve(engine.morphCurve(c), {{0.0f, 0.5f}});
    engine.envelopeCurve().clear();
}

bool writeFile(SynthEngine& engine, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    DataStream out;
    if (!out.openWrite(path.string().c_str())) {
        std::fprintf(stderr, "makedemo: cannot write %s\n", path.string().c_str());
        return false;
    }
    const bool written = engine.writeInstrument(out);
    if (!out.close() || !written) {
        std::fprintf(stderr, "makedemo: writing %s failed\n", path.string().c_str());
        return false;
    }
    return true;
}

// Reads the file into a fresh engine and plays a chord: it must load and sound.
bool check(const std::filesystem::path& path) {
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(kRate);
    engine->resume();
    DataStream in;
    if (!in.openRead(path.string().c_str())) return false;
    const bool loaded = engine->readInstrument(in);
    in.close();
    if (!loaded) {
        std::fprintf(stderr, "makedemo: %s does not load\n", path.string().c_str());
        return false;
    }
    for (int key : {48, 55, 60, 64}) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(key), 100};
        engine->queueMidiEvent(on, 3, 0);
    }
    std::vector<float> left(512), right(512);
    double sum = 0.0;
    float peak = 0.0f;
    long frames = 0;
    for (int block = 0; block < 2 * 44100 / 512; ++block) {
        engine->process(left.data(), right.data(), 512);
        for (int i = 0; i < 512; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
            sum += double(left[i]) * left[i];
            peak = std::max(peak, std::fabs(left[i]));
        }
        frames += 512;
    }
    const double rms = std::sqrt(sum / frames);
    std::printf("makedemo: %s: peak %.3f, rms %.4f\n", path.filename().string().c_str(), peak, rms);
    return rms > 1e-4 && peak < 8.0f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo <support folder>\n");
        return 2;
    }
    const std::filesystem::path support = argv[1];
    const std::filesystem::path demo =
        support / "FennorayData" / "Instruments-Factory" / "Synth Pads" / "Glass Morph Pad.fni";
    const std::filesystem::path reset = support / "Reset.fni";

    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(kRate);
    makeGlassMorphPad(*engine);
    if (!writeFile(*engine, demo)) return 1;
    engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(kRate);
    makeReset(*engine);
    if (!writeFile(*engine, reset)) return 1;
    if (!check(demo) || !check(reset)) {
        std::fprintf(stderr, "makedemo: the instruments do not play\n");
        return 1;
    }
    std::printf("makedemo: wrote %s and %s\n", demo.string().c_str(), reset.string().c_str());
    return 0;
}
