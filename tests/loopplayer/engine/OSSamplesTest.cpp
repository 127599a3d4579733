// The shared sample slots as the plug-in uses them, and keys sounding through process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LoopTestSupport.h"

namespace {

using SampleStore = LoopTest;
using KeyPlayback = LoopTest;

const RAM_SAMPLEPROPERTIES& recordOf(const OS& os, int key) {
    return os.program().keys[key];
}

void assign(OS& os, int key, int category, int subCategory, int sample) {
    os.gate().disableProcess();
    os.initKey(key, category, subCategory, sample);
    os.gate().enableProcess();
    os.useSample(recordOf(os, key));
}

void send(OS& os, const std::vector<MidiList::Message>& messages) {
    MidiList list(messages);
    os.processEvents(list.events);
}

// Peak of each output over frames rendered in host blocks of 256.
std::vector<float> renderPeaks(OS& os, int frames) {
    std::vector<float> peak(8, 0.0f);
    LoopOutputs out(256);
    for (int at = 0; at < frames; at += 256) {
        for (auto& channel : out.data)
            std::fill(channel.begin(), channel.end(), 0.0f);
        os.process(nullptr, out.pointers, 256);
        for (int c = 0; c < 8; ++c)
            for (float x : out.data[c])
                peak[c] = std::max(peak[c], std::abs(x));
    }
    return peak;
}

int soundingVoices(const OS& os) {
    int n = 0;
    for (int v = 0; v < kLoopKeys; ++v)
        n += os.voice(v).sounding();
    return n;
}

}  // namespace

TEST_F(SampleStore, EqualRecordsShareOneSlotAndTheLastReleaseStopsItsVoices) {
    auto os = resumedOnSmallLibrary();
    assign(*os, 24, 0, 0, 1);
    assign(*os, 30, 0, 0, 1);
    RAM_SAMPLE* slot = os->getRamSample(recordOf(*os, 24));
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->data, nullptr);
    EXPECT_EQ(slot, os->getRamSample(recordOf(*os, 30)));
    EXPECT_EQ(slot->useCount, 2);

    send(*os, {{0, 0x90, 60, 100}, {0, 0x90, 66, 100}});
    renderPeaks(*os, 512);
    EXPECT_EQ(soundingVoices(*os), 2);

    const RAM_SAMPLEPROPERTIES record = recordOf(*os, 24);
    os->unuseSample(record);
    EXPECT_EQ(slot->useCount, 1);
    EXPECT_NE(slot->data, nullptr);
    EXPECT_EQ(soundingVoices(*os), 2);

    os->unuseSample(record);
    EXPECT_EQ(slot->useCount, 0);
    EXPECT_EQ(slot->data, nullptr);
    EXPECT_EQ(os->getRamSample(record), nullptr);
    EXPECT_EQ(soundingVoices(*os), 0);
    for (float peak : renderPeaks(*os, 512))
        EXPECT_EQ(peak, 0.0f);
}

TEST_F(SampleStore, ChunkKeysWithAnotherTempoShareOneFittedSlotThatPlays) {
    // 8820 frames at 120 bpm fitted to 140: int(8820 x 120 / 140) = 7560 frames.
    writeContent(writeContentLibrary({{"Loops", {{"Fast", {rampSample("Wide 120", 120, 8820, true)}}}}}));
    pointPreferencesAtContent();
    auto source = makePlugin();
    source->resume();
    void* data = nullptr;
    source->getChunk(&data);
    OS_PROGRAM chunk;
    std::memcpy(&chunk, data, sizeof chunk);
    for (int key : {24, 25}) {
        chunk.keys[key] = chunk.keys[0];
        chunk.keys[key].tempo = 140.0f;  // little-endian on this machine, as the chunk is
    }

    auto os = makePlugin();
    os->resume();
    os->setChunk(&chunk, sizeof chunk);
    const RAM_SAMPLE* fitted = os->getRamSample(recordOf(*os, 24));
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted, os->getRamSample(recordOf(*os, 25)));
    EXPECT_EQ(fitted->useCount, 2);
    ASSERT_EQ(fitted->info.frames, 7560);
    EXPECT_EQ(fitted->info.framesAsFloat, 7560.0f);
    for (int c = 0; c < 2; ++c) {
        const int16_t* ch = fitted->data + c * (7560 + 3);
        EXPECT_EQ(ch[-1], ch[7559]) << c;
        EXPECT_EQ(ch[7560], ch[0]) << c;
        EXPECT_EQ(ch[7561], ch[1]) << c;
    }
    // The browse key keeps the sample as stored.
    EXPECT_EQ(os->getRamSample(recordOf(*os, 0))->info.frames, 8820);

    send(*os, {{0, 0x90, 60, 127}});
    const std::vector<float> peak = renderPeaks(*os, 4096);
    EXPECT_GT(peak[0], 0.01f);
    EXPECT_GT(peak[1], 0.01f);
}

// Loading reads and fits outside the gate: process keeps rendering the other keys meanwhile.
TEST_F(SampleStore, ProcessKeepsRenderingWhileASampleLoads) {
    class WatchingOS : public OS {
    public:
        using OS::OS;
        void showCursor(VstInt32 busy) override {
            if (busy != 1) return;
            LoopOutputs out(256);
            process(nullptr, out.pointers, 256);
            float peak = 0.0f;
            for (float x : out.data[0])
                peak = std::max(peak, std::abs(x));
            peaksWhileLoading.push_back(peak);
        }
        std::vector<float> peaksWhileLoading;
    };
    writeContent(writeContentLibrary(smallLibrary()));
    pointPreferencesAtContent();
    WatchingOS os(loopHostCallback, zandorEdition());
    os.resume();
    send(os, {{0, 0x90, 36, 127}});
    renderPeaks(os, 1024);
    os.peaksWhileLoading.clear();
    assign(os, 24, 0, 0, 1);
    ASSERT_EQ(os.peaksWhileLoading.size(), 1u);
    EXPECT_GT(os.peaksWhileLoading[0], 0.01f);
    EXPECT_NE(os.getRamSample(recordOf(os, 24))->data, nullptr);
}

// Each key sounds on its own output pair and nowhere else, from MIDI notes and from the editor.
TEST_F(KeyPlayback, NotesFrom36To83SoundOnTheKeysOutputPair) {
    struct Case {
        const char* name;
        int key;
        float output;  // the key's Outpu entry
        bool fromEditor;
    };
    const Case cases[] = {{"LowestKey", 0, 0.0f, false},
                          {"UserKey", 24, 3.0f, false},
                          {"HighestKey", 47, 1.0f, false},
                          {"Audition", 30, 2.0f, true},
                          {"OutputPastTheLastPair", 40, 9.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto os = resumedOnSmallLibrary();
        if (c.key >= kLoopBrowseKeys) assign(*os, c.key, 0, 0, 0);
        os->setParameter(loopParamIndex(c.key, kParamOutput), c.output);
        const int note = c.key + kLoopFirstNote;
        if (c.fromEditor)
            ASSERT_TRUE(os->keyChanged(static_cast<unsigned char>(note), 1.0f));
        else
            send(*os, {{10, 0x90, note, 127}});
        const std::vector<float> peak = renderPeaks(*os, 2048);
        const int pair = std::min(static_cast<int>(2 * c.output), 6);
        for (int o = 0; o < 8; ++o) {
            if (o == pair || o == pair + 1)
                EXPECT_GT(peak[o], 0.01f) << "output " << o + 1;
            else
                EXPECT_EQ(peak[o], 0.0f) << "output " << o + 1;
        }
    }
}
