// The host's render loop on a plug-in linked into the test: started through its entry with the
// host's callback, MIDI placed at the right frame of the right block, levels measured.

#include "tools/vsthost/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vst/AudioEffectX.h"
#include "tools/vsthost/PluginHost.h"

namespace {

// Holds its output at velocity / 127 from each note on, on the left; the right carries half of it.
class StepSynth : public AudioEffectX {
public:
    explicit StepSynth(audioMasterCallback host) : AudioEffectX(host, 1, 1) {
        setNumInputs(0);
        setNumOutputs(2);
        isSynth();
        setUniqueID(vstFourCC('S', 't', 'e', 'p'));
    }
    VstInt32 processEvents(VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* m = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            if ((m->midiData[0] & 0xF0) == 0x90 && pending_ < kMaxPending) {
                at_[pending_] = m->deltaFrames;
                level_[pending_] = static_cast<float>(m->midiData[2]) / 127.0f;
                ++pending_;
            }
        }
        return 1;
    }
    void processReplacing(float**, float** outputs, VstInt32 frames) override {
        int next = 0;
        for (VstInt32 i = 0; i < frames; ++i) {
            while (next < pending_ && at_[next] <= i)
                level_now_ = level_[next++];
            outputs[0][i] = level_now_;
            outputs[1][i] = 0.5f * level_now_;
        }
        pending_ = 0;
    }

private:
    static constexpr int kMaxPending = 16;
    int pending_ = 0;
    VstInt32 at_[kMaxPending] = {};
    float level_[kMaxPending] = {};
    float level_now_ = 0.0f;
};

AEffect* stepEntry(audioMasterCallback host) {
    // Refuses a host that does not answer its version, as bundles do.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return (new StepSynth(host))->getAeffect();
}

AEffect* refusingEntry(audioMasterCallback) {
    return nullptr;
}

AEffect gNotAnEffect{};
AEffect* wrongMagicEntry(audioMasterCallback) {
    return &gNotAnEffect;
}

MidiFileEvent noteOn(double seconds, uint8_t velocity) {
    MidiFileEvent e;
    e.seconds = seconds;
    e.data[0] = 0x90;
    e.data[1] = 60;
    e.data[2] = velocity;
    e.length = 3;
    return e;
}

std::string scratch(const char* name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    return std::string(TEST_SCRATCH_DIR) + "/" + name;
}

TEST(PluginHostEntry, StartsALinkedPluginAndRefusesBadOnes) {
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.loadEntry(&stepEntry, ".", &error)) << error;
    EXPECT_EQ(host.effect()->uniqueID, vstFourCC('S', 't', 'e', 'p'));
    host.unload();
    EXPECT_EQ(host.effect(), nullptr);

    EXPECT_FALSE(host.loadEntry(&refusingEntry, ".", &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_FALSE(host.loadEntry(&wrongMagicEntry, ".", &error));
    EXPECT_NE(error.find("wrong magic"), std::string::npos) << error;
    EXPECT_EQ(host.effect(), nullptr);
    EXPECT_FALSE(host.loadEntry(nullptr, ".", &error));
}

TEST(Renderer, PlacesEventsAtTheirFrameAndMeasuresLevels) {
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.loadEntry(&stepEntry, ".", &error)) << error;
    constexpr double kRate = 10000.0;
    MidiFile song;
    // Inside the fourth block of 256, then exactly on the ninth block's first frame.
    song.setEvents({noteOn(1000 / kRate, 127), noteOn(2048 / kRate, 64)}, 120.0);

    Renderer renderer(host);
    std::vector<float> left;
    int blocks = 0;
    std::vector<int64_t> hookFrames;
    renderer.setBeforeBlock([&](int64_t first, int) { hookFrames.push_back(first); });
    renderer.setAfterBlock([&](int64_t, int frames, const float* const* out) {
        left.insert(left.end(), out[0], out[0] + frames);
        ++blocks;
    });
    Renderer::Settings settings;
    settings.rate = kRate;
    settings.block = 256;
    settings.seconds = 0.3;  // 3000 frames: 11 full blocks and one of 184
    const std::string wav = scratch("renderer-step.wav");
    ASSERT_TRUE(renderer.render(song, wav, settings, &error)) << error;

    ASSERT_EQ(left.size(), 3000u);
    EXPECT_EQ(blocks, 12);
    ASSERT_EQ(hookFrames.size(), 12u);
    EXPECT_EQ(hookFrames[11], 11 * 256);
    EXPECT_EQ(left[999], 0.0f);
    EXPECT_EQ(left[1000], 1.0f);
    EXPECT_EQ(left[2047], 1.0f);
    EXPECT_FLOAT_EQ(left[2048], 64.0f / 127.0f);

    const Renderer::Result& r = renderer.result();
    ASSERT_EQ(r.channels, 2);
    EXPECT_EQ(r.frames, 3000);
    EXPECT_EQ(r.sampleRate, 10000);
    EXPECT_DOUBLE_EQ(r.peak[0], 1.0);
    EXPECT_DOUBLE_EQ(r.peak[1], 0.5);
    const double low = 64.0 / 127.0;
    const double meanSquare = (1048.0 * 1.0 + 952.0 * low * low) / 3000.0;
    EXPECT_NEAR(r.rms[0], std::sqrt(meanSquare), 1e-6);
    EXPECT_EQ(r.nanSamples[0], 0);
    EXPECT_FALSE(renderer.silent());
    EXPECT_GE(std::filesystem::file_size(wav), 3000u * 2u * 4u);
}

TEST(Renderer, SilenceAndUnwritableFile) {
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.loadEntry(&stepEntry, ".", &error)) << error;
    Renderer renderer(host);
    MidiFile song;
    song.setEvents({}, 120.0);
    Renderer::Settings settings;
    settings.seconds = 0.05;
    ASSERT_TRUE(renderer.render(song, scratch("renderer-silent.wav"), settings, &error)) << error;
    EXPECT_TRUE(renderer.silent());

    EXPECT_FALSE(renderer.render(song, scratch("no-such-folder/x.wav"), settings, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // The plug-in stays usable after the failed render.
    ASSERT_TRUE(renderer.render(song, scratch("renderer-silent.wav"), settings, &error)) << error;
}

}  // namespace
