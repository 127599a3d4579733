#include "synth/analysis/CSampleBuffer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/AudioFileFixtures.h"

namespace {

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR "/samplebuffer");
    return std::string(TEST_SCRATCH_DIR "/samplebuffer/") + name;
}

std::vector<float> sine(int n, float amplitude = 0.8f) {
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(0.05f * static_cast<float>(i));
    return x;
}

// A buffer holding exactly these mono values, through a float WAVE.
void loadValues(CSampleBuffer& buffer, const std::string& name, const std::vector<float>& values,
                int rate = 44100) {
    const std::string path = scratch(name);
    ASSERT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, values));
    ASSERT_TRUE(buffer.load(path.c_str()));
}

std::vector<float> contents(const CSampleBuffer& buffer) {
    return std::vector<float>(buffer.getSamples(), buffer.getSamples() + buffer.getNumSamples());
}

}  // namespace

TEST(CSampleBuffer, LoadsEveryAcceptedSampleFormat) {
    struct Case {
        const char* name;
        int format;
        double tolerance;
    } cases[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0 / 64},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1e-6},
        {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1e-7},
        {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"f64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0},
        {"x16.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1e-4},
        {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1.0 / 64},
        {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1e-4},
        {"s24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1e-6},
        {"s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 1e-7},
    };
    const std::vector<float> values = sine(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        ASSERT_TRUE(audiofixture::write(path, c.format, 1, 32000, values));
        CSampleBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str()));
        ASSERT_EQ(buffer.getNumSamples(), 500);
        EXPECT_EQ(buffer.getSampleRate(), 32000.0f);
        EXPECT_EQ(buffer.baseNote(), -1);
        for (int i = 0; i < 500; ++i)
            ASSERT_NEAR(buffer.getSamples()[i], values[i], c.tolerance) << i;
    }
}

TEST(CSampleBuffer, ChannelsMixToTheirMean) {
    struct Case {
        const char* name;
        int channels;
        int values;  // interleaved values written
    } cases[] = {{"stereo.wav", 2, 2000}, {"three.wav", 3, 3001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> interleaved(c.values);
        for (int i = 0; i < c.values; ++i)
            interleaved[i] = 0.001f * static_cast<float>(i % 977) - 0.3f;
        const std::string path = scratch(c.name);
        ASSERT_TRUE(
            audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, 44100, interleaved));
        CSampleBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str()));
        ASSERT_EQ(buffer.getNumSamples(), c.values / c.channels);
        for (int j = 0; j < buffer.getNumSamples(); ++j) {
            float total = 0.0f;
            for (int ch = 0; ch < c.channels; ++ch)
                total += interleaved[j * c.channels + ch];
            ASSERT_EQ(buffer.getSamples()[j], total / static_cast<float>(c.channels)) << j;
        }
    }
}

TEST(CSampleBuffer, BaseNoteFromTheHeader) {
    struct Case {
        const char* name;
        int format;
        int note;
    } cases[] = {{"n60.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60},
                 {"n60.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 60},
                 {"n1.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch(c.name);
        ASSERT_TRUE(audiofixture::write(path, c.format, 1, 44100, sine(100), c.note));
        CSampleBuffer buffer;
        ASSERT_TRUE(buffer.load(path.c_str()));
        EXPECT_EQ(buffer.baseNote(), c.note);
    }
}

TEST(CSampleBuffer, RefusedFilesLeaveTheBufferAsItWas) {
    const std::vector<float> good = sine(1000);
    auto written = [&](const char* name, int format, int rate = 44100) {
        const std::string path = scratch(name);
        EXPECT_TRUE(audiofixture::write(path, format, 1, rate, good));
        return path;
    };
    // Named byte edits of a good 16-bit WAVE.
    auto edited = [&](const char* name, auto edit) {
        const std::string path = scratch(name);
        EXPECT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, good));
        std::vector<uint8_t> bytes = audiofixture::readBytes(path);
        edit(bytes);
        audiofixture::writeBytes(path, bytes);
        return path;
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const int64_t fmt = 12;  // libsndfile writes "fmt " first
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"AiffC", written("refused.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT)},
        {"Flac", written("refused.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"Ogg", written("refused.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS)},
        {"Mp3", written("refused.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
        {"TruncatedHeader", edited("cut.wav", [](std::vector<uint8_t>& b) { b.resize(30); })},
        {"Empty", edited("empty.wav", [](std::vector<uint8_t>& b) { b.clear(); })},
        {"NoSamples", edited("nosamples.wav", [](std::vector<uint8_t>& b) { b.resize(44); })},
        {"RateZero", edited("rate0.wav", [&](std::vector<uint8_t>& b) { put32(b, fmt + 12, 0); })},
        {"RateTooHigh", edited("rate2m.wav", [&](std::vector<uint8_t>& b) { put32(b, fmt + 12, 2000000); })},
        {"Directory", scratch("adirectory.wav")},
        {"Missing", scratch("missing.wav")},
    };
    std::filesystem::create_directories(scratch("adirectory.wav"));

    CSampleBuffer buffer;
    loadValues(buffer, "before.wav", {0.1f, 0.2f, 0.3f}, 22050);
    const float* samples = buffer.getSamples();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(buffer.load(c.path.c_str()));
        EXPECT_EQ(buffer.getSamples(), samples);
        EXPECT_EQ(buffer.getNumSamples(), 3);
        EXPECT_EQ(buffer.getSampleRate(), 22050.0f);
        EXPECT_EQ(buffer.getSamples()[2], 0.3f);
    }
    EXPECT_FALSE(buffer.load(nullptr));
}

TEST(CSampleBuffer, FileShorterThanItsHeaderKeepsItsWholeFrames) {
    const std::string path = scratch("short.wav");
    ASSERT_TRUE(audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, sine(2000)));
    std::vector<uint8_t> bytes = audiofixture::readBytes(path);
    bytes.resize(bytes.size() - 1002);  // 250 frames and half a value gone
    audiofixture::writeBytes(path, bytes);
    CSampleBuffer buffer;
    ASSERT_TRUE(buffer.load(path.c_str()));
    EXPECT_EQ(buffer.getNumSamples(), 749);
}

TEST(CSampleBuffer, ValuesThatAreNotFiniteLoadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values = {0.5f, std::numeric_limits<float>::quiet_NaN(), inf, -inf, -0.25f};
    CSampleBuffer buffer;
    loadValues(buffer, "nonfinite.wav", values);
    EXPECT_EQ(contents(buffer), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, -0.25f}));

    // In a stereo frame the other channel's value survives the mix.
    const std::string path = scratch("nonfinite-stereo.wav");
    ASSERT_TRUE(
        audiofixture::write(path, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 44100, {inf, 0.5f, 0.2f, -inf}));
    ASSERT_TRUE(buffer.load(path.c_str()));
    EXPECT_EQ(contents(buffer), (std::vector<float>{0.25f, 0.1f}));
}

TEST(CSampleBuffer, TrimSilence) {
    std::vector<float> zerosSoundQuiet(500, 0.0f);
    for (float x : sine(1000))
        zerosSoundQuiet.push_back(x + 0.01f);
    for (int i = 0; i < 300; ++i)
        zerosSoundQuiet.push_back(i % 2 ? 0.001f : -0.001f);
    std::vector<float> lowNoiseStart;
    for (int i = 0; i < 200; ++i)
        lowNoiseStart.push_back(1e-4f * static_cast<float>(i + 1));
    lowNoiseStart.push_back(0.5f);
    std::vector<float> loudRunThenQuiet = {0.5f, 0.5f, 0.5f, 0.001f, -0.001f};

    struct Case {
        const char* name;
        std::vector<float> in;
        int start, count;
    } cases[] = {
        {"ZerosAndQuietTail", zerosSoundQuiet, 500, 1000},
        // The first value always counts as part of the leading run.
        {"LowNoiseNeverRepeatsExactly", lowNoiseStart, 1, 200},
        {"LoudConstantRunThenQuiet", loudRunThenQuiet, 3, 0},
        {"AllEqualAndQuiet", std::vector<float>(10, 0.001f), 0, 10},
        {"AllEqualAndLoud", std::vector<float>(10, 0.5f), 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSampleBuffer buffer;
        loadValues(buffer, std::string("trim-") + c.name + ".wav", c.in);
        buffer.trimSilence(0.0015f);
        ASSERT_EQ(buffer.getNumSamples(), c.count);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(buffer.getSamples()[i], c.in[c.start + i]);
        // Every later step takes what trimming left, an empty buffer too.
        buffer.normalize(1.0f);
        buffer.truncate(12.0f);
        EXPECT_EQ(buffer.getNumSamples(), c.count);
    }
    CSampleBuffer never;
    never.trimSilence(0.0015f);
    never.normalize(1.0f);
    EXPECT_EQ(never.getNumSamples(), 0);
    EXPECT_EQ(never.duration(), 0.0f);
}

TEST(CSampleBuffer, NormalizeAndTruncate) {
    CSampleBuffer buffer;
    loadValues(buffer, "peak.wav", {0.25f, -0.5f, 0.125f});
    buffer.normalize(1.0f);
    EXPECT_EQ(contents(buffer), (std::vector<float>{0.5f, -1.0f, 0.25f}));
    loadValues(buffer, "zeros.wav", {0.0f, 0.0f});
    buffer.normalize(1.0f);
    EXPECT_EQ(contents(buffer), (std::vector<float>{0.0f, 0.0f}));

    loadValues(buffer, "long.wav", std::vector<float>(20 * 44100, 0.1f));
    EXPECT_FLOAT_EQ(buffer.duration(), 20.0f);
    const float* storage = buffer.getSamples();
    buffer.truncate(12.0f);
    EXPECT_EQ(buffer.getNumSamples(), 12 * 44100);
    EXPECT_EQ(buffer.getSamples(), storage);
    buffer.truncate(13.0f);
    EXPECT_EQ(buffer.getNumSamples(), 12 * 44100) << "never lengthens";
    buffer.truncate(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(buffer.getNumSamples(), 0);
}

TEST(CSampleBuffer, CorruptHeadersNeverReadOutside) {
    // Seeded byte damage in the first 64 bytes of good files: each load either refuses or
    // yields a buffer within what the file holds (the sanitizer build checks the reads).
    std::mt19937 random(21);
    const std::vector<float> values = sine(300);
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24}) {
        const std::string good = scratch("corrupt-source");
        ASSERT_TRUE(audiofixture::write(good, format, 2, 44100, values, 60));
        const std::vector<uint8_t> original = audiofixture::readBytes(good);
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = original;
            const int damage = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < damage; ++k)
                bytes[random() % 64] = static_cast<uint8_t>(random());
            const std::string path = scratch("corrupt-" + std::to_string(round));
            audiofixture::writeBytes(path, bytes);
            CSampleBuffer buffer;
            if (!buffer.load(path.c_str())) continue;
            EXPECT_GT(buffer.getNumSamples(), 0);
            EXPECT_LE(static_cast<size_t>(buffer.getNumSamples()), bytes.size());
            EXPECT_GE(buffer.getSampleRate(), 1.0f);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSamples()[i]));
        }
    }
}
