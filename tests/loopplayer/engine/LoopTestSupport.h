#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loopplayer/editions/Edition.h"
#include "loopplayer/engine/OS.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Preferences.h"
#include "tools/makecontent/ContentWriter.h"

// What the in-process plug-ins asked of their host.
struct LoopHostLog {
    int updateDisplays = 0;
    int roundingInUpdate = -1;  // the rounding mode seen inside the last updateDisplay
    std::vector<VstIntPtr> wantMidi;
};
inline LoopHostLog gLoopHost;

inline VstIntPtr loopHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterWantMidi:
            gLoopHost.wantMidi.push_back(value);
            return 1;
        case audioMasterUpdateDisplay:
            ++gLoopHost.updateDisplays;
            gLoopHost.roundingInUpdate = std::fegetround();
            return 1;
        default:
            return 0;
    }
}

// A sample of n frames holding a ramp, so that decoded words can be checked.
inline ContentSampleSpec rampSample(const std::string& name, float tempo, size_t frames, bool stereo = false,
                                    bool scrambled = false) {
    ContentSampleSpec s{name, tempo, 44100, scrambled, {}, {}};
    for (size_t i = 0; i < frames; ++i)
        s.left.push_back(static_cast<int16_t>(i * 7 - 3000));
    if (stereo)
        for (size_t i = 0; i < frames; ++i)
            s.right.push_back(static_cast<int16_t>(-static_cast<int>(i) * 5));
    return s;
}

// "drums" (one subcategory of 2 loops) and "Bass" (one of 5 samples, the second stereo and scrambled).
inline std::vector<ContentCategorySpec> smallLibrary() {
    return {{"drums", {{"Loops", {rampSample("Beat 100", 100, 64), rampSample("Beat 120", 120, 80)}}}},
            {"Bass",
             {{"Lines",
               {rampSample("Low 90", 90, 50), rampSample("Wide 91", 91, 40, true, true),
                rampSample("Mid 92", 92, 30), rampSample("High 93", 93, 20), rampSample("Top 94", 94, 10)}},
              {"Empty", {}}}}};
}

// A scratch folder per test with its own configuration folder, and the scripted dialogs installed.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::string(TEST_SCRATCH_DIR) + "/loopplayer/" +
                  ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ + "content");
        std::filesystem::create_directories(folder_ + "config");
        setenv("XDG_CONFIG_HOME", (folder_ + "config").c_str(), 1);
        // Dialogs of the bundles' own back end must never wait for a person.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setDialogBackend(&dialogs_);
        gLoopHost = LoopHostLog{};
    }
    void TearDown() override { setDialogBackend(nullptr); }

    std::string contentFolder() const { return folder_ + "content/"; }
    void writeContent(const std::vector<uint8_t>& bytes, const std::string& name = "Zandor-DEMO.kpx") {
        FILE* f = std::fopen((contentFolder() + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    void pointPreferencesAtContent(const Edition& e = zandorEdition()) {
        ASSERT_TRUE(COSPreferences(e.bundleIdentifier).setString("ContentPath", contentFolder().c_str()));
    }
    std::string storedContentPath(const Edition& e = zandorEdition()) {
        std::string value;
        COSPreferences(e.bundleIdentifier).getString("ContentPath", value);
        return value;
    }
    std::unique_ptr<OS> makePlugin(const Edition& e = zandorEdition()) {
        return std::make_unique<OS>(loopHostCallback, e);
    }
    // A plug-in resumed on the small library.
    std::unique_ptr<OS> resumedOnSmallLibrary() {
        writeContent(writeContentLibrary(smallLibrary()));
        pointPreferencesAtContent();
        auto os = makePlugin();
        os->resume();
        return os;
    }

    std::string folder_;
    ScriptedDialogs dialogs_;
};

// Eight output buffers for process.
struct LoopOutputs {
    explicit LoopOutputs(int frames, float fill = 0.0f) : data(8, std::vector<float>(frames, fill)) {
        for (int c = 0; c < 8; ++c)
            pointers[c] = data[c].data();
    }
    std::vector<std::vector<float>> data;
    float* pointers[8];
};

// A host event list of MIDI messages, each {delta, status, data1, data2}.
struct MidiList {
    struct Message {
        int delta, status, data1, data2;
    };
    explicit MidiList(const std::vector<Message>& messages)
        : midi(messages.size()), pointers(messages.size() + 2) {
        for (size_t i = 0; i < messages.size(); ++i) {
            midi[i] = VstMidiEvent{};
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = messages[i].delta;
            midi[i].midiData[0] = static_cast<char>(messages[i].status);
            midi[i].midiData[1] = static_cast<char>(messages[i].data1);
            midi[i].midiData[2] = static_cast<char>(messages[i].data2);
        }
        // VstEvents ends in a two-pointer array; the vector gives room for the whole list.
        events = reinterpret_cast<VstEvents*>(pointers.data());
        events->numEvents = static_cast<VstInt32>(messages.size());
        events->reserved = 0;
        for (size_t i = 0; i < messages.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    std::vector<VstMidiEvent> midi;
    std::vector<VstEvent*> pointers;
    VstEvents* events;
};
