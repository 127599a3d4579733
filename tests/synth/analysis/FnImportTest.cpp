#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "support/AudioFileFixtures.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/Voice.h"

namespace {

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR "/fnimport");
    return std::string(TEST_SCRATCH_DIR "/fnimport/") + name;
}

std::string contents(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// One second of a 196 Hz tone with three partials, preceded by 0.1 s of silence.
std::string toneFile(const std::string& name) {
    std::vector<float> x(48510, 0.0f);
    for (size_t i = 4410; i < x.size(); ++i) {
        const double t = (i - 4410) / 44100.0;
        x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 196 * t) + 0.2 * std::sin(4 * M_PI * 196 * t) +
                                  0.1 * std::sin(6 * M_PI * 196 * t));
    }
    const std::string path = scratch(name);
    EXPECT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, x));
    return path;
}

TEST(FnImport, WritesAVoiceWithOneZoneAndPlaysIt) {
    const std::string wav = toneFile("tone.wav"), fnv = scratch("tone.fnv"),
                      played = scratch("tone-play.wav");
    std::filesystem::remove(fnv);
    ASSERT_EQ(runProgram({FNIMPORT_EXE, wav, "--out", fnv, "--f0", "196", "--play", played}), 0);

    DataStream stream;
    ASSERT_TRUE(stream.openRead(fnv.c_str()));
    auto voice = std::make_unique<Voice>();
    ASSERT_TRUE(voice->read(stream));
    EXPECT_STREQ(voice->name(), "tone");
    EXPECT_EQ(voice->multisampleCount(), 1);
    EXPECT_EQ(voice->layerCount(), 1);
    const HarmonicSpectrum& zone = voice->harmonicZone(0, 1);
    EXPECT_FLOAT_EQ(zone.basePitch(), 196.0f);
    for (int h = 1; h <= 3; ++h)
        EXPECT_GT(zone.amplitudeCurve(h)->valueAt(0.5f), 0.05f) << h;

    SF_INFO info{};
    SNDFILE* file = sf_open(played.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(info.frames * info.channels);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    float peak = 0.0f;
    for (float v : frames)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

TEST(FnImport, RefusesWhatItCannotImportWithAMessage) {
    const std::string text = scratch("notes.wav"), err = scratch("stderr.txt");
    std::ofstream(text) << "not audio";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{FNIMPORT_EXE, text}, 1, "Unsupported file format."},
        {{FNIMPORT_EXE, scratch("missing.wav")}, 1, "is not a readable file"},
        {{FNIMPORT_EXE, toneFile("x.wav"), "--note", "200"}, 2, "usage"},
        {{FNIMPORT_EXE, toneFile("y.wav"), "--note", "60", "--f0", "200"}, 2, "usage"},
        {{FNIMPORT_EXE}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(runProgram(c.args, err), c.status);
        EXPECT_NE(contents(err).find(c.message), std::string::npos) << contents(err);
    }
}

}  // namespace
