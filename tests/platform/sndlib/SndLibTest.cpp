#include "platform/sndlib/SndLib.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/AudioFileFixtures.h"

namespace {

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR "/sndlib");
    return std::string(TEST_SCRATCH_DIR "/sndlib/") + name;
}

std::vector<float> ramp(int n) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(i - n / 2) / static_cast<float>(n);
    return x;
}

}  // namespace

TEST(SndLib, HeaderOfAcceptedFiles) {
    struct Case {
        const char* name;
        int format;
        int type;
    } cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, MUS_RIFF},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, MUS_RIFF},
        {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, MUS_RIFF},
        {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, MUS_AIFF},
        {"pcm8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, MUS_AIFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        ASSERT_TRUE(audiofixture::write(path, c.format, 2, 22050, ramp(200)));
        EXPECT_EQ(mus_sound_header_type(path.c_str()), c.type);
        EXPECT_EQ(mus_sound_srate(path.c_str()), 22050);
        EXPECT_EQ(mus_sound_samples(path.c_str()), 200);
        EXPECT_EQ(mus_sound_chans(path.c_str()), 2);
        EXPECT_EQ(mus_header_base_note(), 0);
    }
}

TEST(SndLib, ContainersOtherThanWaveAndAiffHaveOtherTypes) {
    struct Case {
        const char* name;
        int format;
        int type;
    } cases[] = {
        {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, MUS_AIFC},
        {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MUS_UNKNOWN_HEADER},
        {"sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, MUS_UNKNOWN_HEADER},
        {"sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, MUS_UNKNOWN_HEADER},
        {"sound.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, MUS_RF64},
        {"sound.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, MUS_UNKNOWN_HEADER},
        {"sound.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, MUS_UNKNOWN_HEADER},
        {"bigendian.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, MUS_UNKNOWN_HEADER},
        // A WAVE header whose data libsndfile decodes but we do not take.
        {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, MUS_UNKNOWN_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        ASSERT_TRUE(audiofixture::write(path, c.format, 1, 44100, ramp(4096)));
        EXPECT_EQ(mus_sound_header_type(path.c_str()), c.type);
        EXPECT_EQ(mus_sound_open_input(path.c_str()), -1);
    }
}

TEST(SndLib, UnreadablePathsOpenNothing) {
    const std::string empty = scratch("empty.wav");
    audiofixture::writeBytes(empty, {});
    const std::string good = scratch("cut.wav");
    ASSERT_TRUE(audiofixture::write(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, ramp(100)));
    std::vector<uint8_t> bytes = audiofixture::readBytes(good);
    bytes.resize(30);
    const std::string cut = scratch("cutheader.wav");
    audiofixture::writeBytes(cut, bytes);
    const std::string directory = scratch("folder.wav");
    std::filesystem::create_directories(directory);

    for (const std::string& path : {empty, cut, directory, scratch("missing.wav")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mus_sound_open_input(path.c_str()), -1);
        EXPECT_EQ(mus_sound_header_type(path.c_str()), MUS_UNKNOWN_HEADER);
    }
    EXPECT_EQ(mus_sound_open_input(nullptr), -1);
    EXPECT_EQ(mus_sound_close_input(-1), -1);
}

TEST(SndLib, BaseNoteFromSmplAndInst) {
    struct Case {
        const char* name;
        int format;
        int stored;       // through libsndfile
        int64_t patched;  // the WAVE unity note written over it when >= 0
        int expected;
    } cases[] = {
        {"note60.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60, -1, 60},
        {"note60.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 60, -1, 60},
        {"note127.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 127, -1, 127},
        {"note200.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60, 200, 0},
        // Its low byte is 60: the whole 32-bit value decides.
        {"note316.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60, 316, 0},
        {"note0.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        ASSERT_TRUE(audiofixture::write(path, c.format, 1, 44100, ramp(64), c.stored));
        if (c.patched >= 0) {
            std::vector<uint8_t> bytes = audiofixture::readBytes(path);
            const int64_t at = audiofixture::findChunk(bytes, "smpl");
            ASSERT_GE(at, 0);
            for (int b = 0; b < 4; ++b)
                bytes[at + 8 + 12 + b] = static_cast<uint8_t>(c.patched >> (8 * b));
            audiofixture::writeBytes(path, bytes);
        }
        const int fd = mus_sound_open_input(path.c_str());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mus_header_base_note(), c.expected);
        mus_sound_close_input(fd);
    }
}

TEST(SndLib, ReadsInterleavedValuesAtFullScale) {
    const std::string path = scratch("stereo24.wav");
    const std::vector<float> values = {0.5f, -0.5f, 0.25f, -1.0f, 0.0f, 0.75f};
    ASSERT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, values));
    const int fd = mus_sound_open_input(path.c_str());
    ASSERT_GE(fd, 0);
    std::vector<float> got(6, 9.0f);
    float* bufs[] = {got.data()};
    EXPECT_EQ(mus_sound_read(fd, 0, 5, 1, bufs), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], values[i], 1e-6) << i;
    // A range that starts inside a frame, and one that runs past the end.
    std::vector<float> part(4, 9.0f);
    bufs[0] = part.data();
    EXPECT_EQ(mus_sound_read(fd, 1, 3, 1, bufs), 3);
    EXPECT_NEAR(part[0], -0.5f, 1e-6);
    EXPECT_NEAR(part[2], -1.0f, 1e-6);
    EXPECT_EQ(part[3], 9.0f);
    std::vector<float> longer(10, 9.0f);
    bufs[0] = longer.data();
    EXPECT_EQ(mus_sound_read(fd, 0, 9, 1, bufs), 6);
    EXPECT_EQ(mus_sound_read(fd, 0, 5, 2, bufs), -1);
    EXPECT_EQ(mus_sound_close_input(fd), 0);
    EXPECT_EQ(mus_sound_read(fd, 0, 5, 1, bufs), -1) << "a closed descriptor reads nothing";
}
