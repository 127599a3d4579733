#include "synth/analysis/ImportFundamental.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AudioFileFixtures.h"
#include "synth/analysis/CSampleBuffer.h"

TEST(ImportFundamental, NoteNameBeforeAFiveCharacterExtension) {
    const struct {
        const char* path;
        float hz;
    } cases[] = {
        {"Cello_c#3.aiff", 32.70312f * 4.0f},
        {"/x/Bass_a_2.aiff", 110.0f},
        {"Bass_a_0.aiff", 27.5f},
        {"Bass_A 4.aiff", 440.0f},
        {"Flute_g_9.aiff", 49.0f * 256.0f},
        {"Bass_c3.wav", 0.0f},
        {"Bass_h_2.aiff", 0.0f},
        {"Bass_a-2.aiff", 0.0f},
        {"Bass_a_x.aiff", 0.0f},
        {"a_2.aiff", 110.0f},
        {"_2.aiff", 0.0f},
        {"", 0.0f},
        {nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        EXPECT_FLOAT_EQ(noteNameFrequency(c.path), c.hz);
    }
}

TEST(ImportFundamental, BaseNoteThenNameThenEstimate) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR "/fundamental");
    const std::string dir = TEST_SCRATCH_DIR "/fundamental/";
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.9f * std::sin(2.0 * M_PI * 330.0 * i / 44100.0);
    auto noteFrequency = [](int32_t n) { return 1000.0f + static_cast<float>(n); };
    const struct {
        const char* file;
        int baseNote;
        float hz;
        float tolerance;
    } cases[] = {
        {"Tone_a_2.aiff", 60, 1060.0f, 0.0f},
        {"Tone_a_2.aiff", 0, 110.0f, 0.0f},
        // One second: frames of 16384 points, bins of 2.7 Hz.
        {"Tone.wav", 0, 330.0f, 1.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + c.file;
        ASSERT_TRUE(audiofixture::write(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, x, c.baseNote));
        CSampleBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str()));
        EXPECT_NEAR(importFundamental(buffer, path.c_str(), noteFrequency), c.hz, c.tolerance);
    }
}
