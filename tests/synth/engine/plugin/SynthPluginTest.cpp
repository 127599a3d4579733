#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/VstAbi.h"
#include "support/synth/ParameterDefaults.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/plugin/SynthPlugin.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------- test host

struct TestHost {
    enum class Transport { NoTimeInfo, Standing, Running };
    VstIntPtr version = 2400;
    Transport transport = Transport::NoTimeInfo;
    VstTimeInfo info{};
    std::vector<VstIntPtr> timeFilters;   // the filter of every time request
    std::vector<VstIntPtr> midiRequests;  // the filter of every want-MIDI request
    int versionQueries = 0;

    TestHost() {
        info.tempo = 120.0;
        info.ppqPos = 0.0;
        info.barStartPos = 0.0;
        info.sampleRate = 44100.0;
    }
};

TestHost* gHost = nullptr;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void*, float) {
    if (!gHost) return 0;
    switch (opcode) {
        case audioMasterVersion:
            ++gHost->versionQueries;
            return gHost->version;
        case audioMasterGetTime:
            gHost->timeFilters.push_back(value);
            if (gHost->transport == TestHost::Transport::NoTimeInfo) return 0;
            if (gHost->transport == TestHost::Transport::Running) gHost->info.ppqPos += 0.25;
            return reinterpret_cast<VstIntPtr>(&gHost->info);
        case audioMasterWantMidi:
            gHost->midiRequests.push_back(value);
            return 1;
        default:
            return 0;
    }
}

using EntryProc = AEffect* (*)(audioMasterCallback);

// The bundle as a host loads it; loaded once for the whole program.
struct Bundle {
    void* handle = nullptr;
    EntryProc vstPluginMain = nullptr;
    EntryProc mainMacho = nullptr;

    static Bundle& get() {
        static Bundle bundle;
        if (!bundle.handle) {
            bundle.handle = dlopen(FR7700_SO, RTLD_NOW | RTLD_LOCAL);
            if (bundle.handle) {
                bundle.vstPluginMain = reinterpret_cast<EntryProc>(dlsym(bundle.handle, "VSTPluginMain"));
                bundle.mainMacho = reinterpret_cast<EntryProc>(dlsym(bundle.handle, "main_macho"));
            }
        }
        return bundle;
    }
};

VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Reads a text opcode into a 64-byte host field inside a larger guarded buffer.
std::string hostText(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
    char buffer[128];
    std::memset(buffer, '#', sizeof(buffer));
    dispatch(e, opcode, index, 0, buffer);
    for (size_t i = kVstHostStringLen; i < sizeof(buffer); ++i) {
        if (buffer[i] != '#') {
            ADD_FAILURE() << "opcode " << opcode << " wrote beyond the host's 64 bytes";
            break;
        }
    }
    const size_t length = strnlen(buffer, kVstHostStringLen);
    EXPECT_LT(length, static_cast<size_t>(kVstHostStringLen)) << "opcode " << opcode;
    return std::string(buffer, length);
}

// A block's events as a host lays them out.
class EventList {
public:
    void midi(VstInt32 delta, uint8_t status, uint8_t data1, uint8_t data2) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        events_.push_back(e);
    }
    void sysex(VstInt32 delta) {
        VstMidiEvent e{};
        e.type = kVstSysExType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(0x90);
        events_.push_back(e);
    }
    VstEvents* get() {
        storage_.assign(offsetof(VstEvents, events) + (events_.size() + 2) * sizeof(VstEvent*), 0);
        VstEvents* list = reinterpret_cast<VstEvents*>(storage_.data());
        list->numEvents = static_cast<VstInt32>(events_.size());
        for (size_t i = 0; i < events_.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(&events_[i]);
        return list;
    }

private:
    std::vector<VstMidiEvent> events_;
    std::vector<char> storage_;
};

// ---------------------------------------------------------------- fixtures

// Drives the loaded bundle through its AEffect only.
class SynthPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHost = &host_;
        Bundle& bundle = Bundle::get();
        ASSERT_NE(bundle.handle, nullptr) << dlerror();
        ASSERT_NE(bundle.vstPluginMain, nullptr);
        effect_ = bundle.vstPluginMain(hostCallback);
        ASSERT_NE(effect_, nullptr);
        dispatch(effect_, effOpen);
    }
    void TearDown() override {
        if (effect_) dispatch(effect_, effClose);
        gHost = nullptr;
    }
    void startAudio(float rate = 44100.0f, VstInt32 block = 512) {
        dispatch(effect_, effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effect_, effSetBlockSize, 0, block);
        dispatch(effect_, effMainsChanged, 0, 1);
    }

    TestHost host_;
    AEffect* effect_ = nullptr;
};

// An editor that records what the plug-in tells it.
class RecordingEditor : public AEffEditor, public SynthEditorLink {
public:
    explicit RecordingEditor(AudioEffect* effect) : AEffEditor(effect) {}
    void setParameter(VstInt32 index, float value) override { parameters.push_back({index, value}); }
    bool onWheel(float distance) override {
        wheel.push_back(distance);
        return distance > 0;
    }
    void setTempo(float tempo) override { tempos.push_back(tempo); }
    void refreshAll() override { ++refreshes; }

    struct Change {
        VstInt32 index;
        float value;
    };
    std::vector<Change> parameters;
    std::vector<float> wheel;
    std::vector<float> tempos;
    int refreshes = 0;
};

// The plug-in built in this program, so a test can attach an editor and look
// into the engine; still driven through its AEffect.
class SynthPluginEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHost = &host_;
        plugin_ = new SynthPlugin(hostCallback);
        editor_ = new RecordingEditor(plugin_);
        plugin_->setEditor(editor_);
        effect_ = plugin_->getAeffect();
    }
    void TearDown() override {
        delete plugin_;  // also deletes the editor
        gHost = nullptr;
    }
    VstInt32 processEvents(EventList& list) {
        return static_cast<VstInt32>(dispatch(effect_, effProcessEvents, 0, 0, list.get()));
    }
    void processBlock(VstInt32 frames) {
        std::vector<float> left(frames), right(frames);
        float* outputs[2] = {left.data(), right.data()};
        effect_->processReplacing(effect_, nullptr, outputs, frames);
    }

    TestHost host_;
    SynthPlugin* plugin_ = nullptr;
    RecordingEditor* editor_ = nullptr;
    AEffect* effect_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- entry

TEST(SynthPluginEntry, RefusesAHostThatAnswersVersionZero) {
    TestHost host;
    host.version = 0;
    gHost = &host;
    Bundle& bundle = Bundle::get();
    ASSERT_NE(bundle.handle, nullptr) << dlerror();
    ASSERT_NE(bundle.vstPluginMain, nullptr);
    EXPECT_EQ(bundle.mainMacho, bundle.vstPluginMain) << "both names are one entry";
    EXPECT_EQ(bundle.vstPluginMain(hostCallback), nullptr);
    EXPECT_EQ(host.versionQueries, 1);
    EXPECT_EQ(bundle.vstPluginMain(nullptr), nullptr);
    gHost = nullptr;
}

TEST_F(SynthPluginTest, Identity) {
    EXPECT_EQ(effect_->magic, kEffectMagic);
    EXPECT_EQ(effect_->uniqueID, vstFourCC('F', 'r', 'F', 'n'));
    EXPECT_EQ(effect_->numPrograms, 1);
    EXPECT_EQ(effect_->numParams, 173);
    EXPECT_EQ(effect_->numInputs, 0);
    EXPECT_EQ(effect_->numOutputs, 2);
    EXPECT_TRUE(effect_->flags & effFlagsCanReplacing);
    EXPECT_TRUE(effect_->flags & effFlagsIsSynth);
    EXPECT_FALSE(effect_->flags & effFlagsHasEditor) << "no editor under the VST entry";
    EXPECT_FALSE(effect_->flags & effFlagsProgramChunks);
    EXPECT_TRUE(effect_->flags & effFlagsCanMono);
    EXPECT_FALSE(effect_->flags & (effFlagsHasVu | effFlagsHasClip));
    EXPECT_EQ(dispatch(effect_, effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(hostText(effect_, effGetEffectName), "Fennoray");
    EXPECT_EQ(hostText(effect_, effGetVendorString), "Tarrow Audio");
    EXPECT_EQ(hostText(effect_, effGetProductString), "Fennoray");
    EXPECT_EQ(dispatch(effect_, effGetVendorVersion), 1);
}

TEST_F(SynthPluginTest, ParametersWithNamesDefaultsDisplaysAndLabels) {
    const auto& cases = kParameterDefaults;
    ASSERT_EQ(std::size(cases), static_cast<size_t>(effect_->numParams));
    for (const ParameterDefault& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(hostText(effect_, effGetParamName, c.index), c.name);
        EXPECT_EQ(effect_->getParameter(effect_, c.index), c.value);
        EXPECT_EQ(hostText(effect_, effGetParamDisplay, c.index), c.display);
        EXPECT_EQ(hostText(effect_, effGetParamLabel, c.index), "%");
    }
}

TEST_F(SynthPluginTest, DisplayIsHundredTimesTheValueRounded) {
    struct Case {
        float value;
        const char* display;
    } cases[] = {
        {0.004f, "0"},   {0.006f, "1"},
        {0.005f, "1"},   {0.994f, "99"},
        {0.995f, "100"}, {0.5f, "50"},
        {1.0f, "100"},   {1.7f, "170"},
        {9.0f, "900"},   {-0.5f, "0"},
        {kNaN, "0"},     {1e30f, "13000"},
        {-1e30f, "0"},   {std::numeric_limits<float>::infinity(), "13000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        effect_->setParameter(effect_, SynthEngine::ModSource1, c.value);
        EXPECT_EQ(hostText(effect_, effGetParamDisplay, SynthEngine::ModSource1), c.display);
    }
    // The slots' own values (25..28) read back at once, before any block.
    for (VstInt32 index : {SynthEngine::Unused1, SynthEngine::Unused4}) {
        SCOPED_TRACE(index);
        effect_->setParameter(effect_, index, 0.75f);
        EXPECT_EQ(effect_->getParameter(effect_, index), 0.75f);
        EXPECT_EQ(hostText(effect_, effGetParamDisplay, index), "75");
    }
    // Values are held to the parameter's range; NaN counts as 0.
    effect_->setParameter(effect_, SynthEngine::Volume, 1.7f);
    EXPECT_EQ(effect_->getParameter(effect_, SynthEngine::Volume), 1.0f);
    effect_->setParameter(effect_, SynthEngine::Volume, kNaN);
    EXPECT_EQ(effect_->getParameter(effect_, SynthEngine::Volume), 0.0f);
}

TEST_F(SynthPluginTest, ProgramsShowInitOneUntilRenamed) {
    EXPECT_EQ(hostText(effect_, effGetProgramName), "Init 1");
    EXPECT_EQ(hostText(effect_, effGetProgramNameIndexed, 0), "Init");
    EXPECT_EQ(dispatch(effect_, effGetProgramNameIndexed, 0, 0, std::vector<char>(64).data()), 1);

    char name[] = "Pad";
    dispatch(effect_, effSetProgramName, 0, 0, name);
    EXPECT_EQ(hostText(effect_, effGetProgramName), "Pad");
    EXPECT_EQ(hostText(effect_, effGetProgramNameIndexed, 0), "Pad");

    // A name beyond the 24-byte field is cut, never written past it.
    std::string longName(200, 'N');
    dispatch(effect_, effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(hostText(effect_, effGetProgramName), std::string(23, 'N'));

    dispatch(effect_, effSetProgram, 0, 5);
    EXPECT_EQ(dispatch(effect_, effGetProgram), 0);
    dispatch(effect_, effSetProgram, 0, 0);
    EXPECT_EQ(dispatch(effect_, effGetProgram), 0);

    std::vector<char> text(64);
    for (VstInt32 index : {1, -1, 1000, INT_MIN}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(dispatch(effect_, effGetProgramNameIndexed, index, 0, text.data()), 0);
        EXPECT_EQ(dispatch(effect_, effCopyProgram, index), 0);
    }
    EXPECT_EQ(dispatch(effect_, effCopyProgram, 0), 1);
}

TEST_F(SynthPluginTest, CanDo) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    } cases[] = {
        {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1},
        {"receiveVstTimeInfo", 1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"offline", -1},
        {"", -1},
        {"receiveVstEventsX", -1},
        {"receiveVst", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(dispatch(effect_, effCanDo, 0, 0, text.data()), c.answer);
    }
    std::string longText(5000, 'r');
    EXPECT_EQ(dispatch(effect_, effCanDo, 0, 0, longText.data()), -1);
}

TEST_F(SynthPluginTest, OutputProperties) {
    for (VstInt32 index : {0, 1}) {
        SCOPED_TRACE(index);
        VstPinProperties pins{};
        ASSERT_EQ(dispatch(effect_, effGetOutputProperties, index, 0, &pins), 1);
        EXPECT_EQ(std::string(pins.label), "FR " + std::to_string(index + 1));
        EXPECT_EQ(pins.flags, kVstPinIsActive | kVstPinIsStereo);
    }
    for (VstInt32 index : {2, 3, -1, INT_MAX}) {
        SCOPED_TRACE(index);
        VstPinProperties pins{};
        EXPECT_EQ(dispatch(effect_, effGetOutputProperties, index, 0, &pins), 0);
    }
    VstPinProperties pins{};
    EXPECT_EQ(dispatch(effect_, effGetInputProperties, 0, 0, &pins), 0);
}

TEST_F(SynthPluginTest, NoChunkTravels) {
    void* data = nullptr;
    EXPECT_EQ(dispatch(effect_, effGetChunk, 0, 0, &data), 0);
    EXPECT_NE(data, nullptr);
    char bytes[16] = {};
    EXPECT_EQ(dispatch(effect_, effSetChunk, 0, sizeof(bytes), bytes), 0);
}

TEST_F(SynthPluginTest, OutputIsSilentAndReplacesTheBuffers) {
    startAudio();
    EXPECT_EQ(dispatch(effect_, effGetParamName, 0, 0, nullptr), 0);
    EventList list;
    list.midi(0, 0x90, 60, 100);
    list.midi(100, 0x90, 64, 127);
    list.midi(300, 0x80, 60, 0);
    for (auto process : {effect_->processReplacing, effect_->process}) {
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(dispatch(effect_, effProcessEvents, 0, 0, list.get()), 1);
        std::vector<float> left(512, 1.0f), right(512, 1.0f);
        float* outputs[2] = {left.data(), right.data()};
        for (int block = 0; block < 4; ++block) {
            process(effect_, nullptr, outputs, 512);
            for (int i = 0; i < 512; ++i) {
                ASSERT_EQ(left[i], 0.0f) << "block " << block << " frame " << i;
                ASSERT_EQ(right[i], 0.0f) << "block " << block << " frame " << i;
            }
        }
    }
    // A host that hands over one channel only still gets it written.
    std::vector<float> only(512, 1.0f);
    float* half[2] = {nullptr, only.data()};
    effect_->processReplacing(effect_, nullptr, half, 512);
    EXPECT_EQ(only, std::vector<float>(512, 0.0f));
}

// ---------------------------------------------------------------- bad input

TEST_F(SynthPluginTest, BadParameterIndicesAndValuesAreHarmless) {
    for (VstInt32 index : {-1, 173, 254, 255, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(index);
        effect_->setParameter(effect_, index, 0.7f);
        EXPECT_EQ(effect_->getParameter(effect_, index), 0.0f);
        hostText(effect_, effGetParamName, index);
        hostText(effect_, effGetParamDisplay, index);
        hostText(effect_, effGetParamLabel, index);
    }
    // Huge and NaN values on menu-like parameters must not turn into bad
    // table indices when the engine plays.
    startAudio();
    const float values[] = {kNaN, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), -3.0f, 77.0f};
    const VstInt32 menus[] = {
        SynthEngine::ModSource1,       SynthEngine::ModTarget1, SynthEngine::Lfo1Shape,
        SynthEngine::Lfo2Shape,        SynthEngine::LfoShape,   SynthEngine::MultisampleA,
        SynthEngine::NumMultisamplesA, SynthEngine::FilterMode, SynthEngine::PitchbendRange,
        SynthEngine::LoopSync1,        SynthEngine::LoopSync2,  SynthEngine::DelaySyncL,
        SynthEngine::Lfo1Rate};
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    for (float value : values) {
        for (VstInt32 index : menus)
            effect_->setParameter(effect_, index, value);
        EventList list;
        list.midi(0, 0x90, 60, 100);
        list.midi(10, 0xE0, 0x7F, 0x7F);
        list.midi(20, 0xB0, 1, 64);
        dispatch(effect_, effProcessEvents, 0, 0, list.get());
        effect_->processReplacing(effect_, nullptr, outputs, 256);
    }
}

// The host can only send finite values that reach the engine, but infinite
// matrix limits turn them into NaN and infinities inside the engine (min +
// s * (max - min)); every target must survive them as a later index or count.
TEST_F(SynthPluginTest, InfiniteMatrixLimitsReachNoTableAsABadIndex) {
    startAudio();
    dispatch(effect_, effMainsChanged, 0, 0);
    dispatch(effect_, effMainsChanged, 0, 1);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Limits {
        float min, max;
    } limits[] = {{-kInf, kInf}, {kInf, -kInf}, {kInf, kInf}, {-1e30f, 1e30f}, {3e9f, -3e9f}};
    // Velocity, aftertouch, key position, LFO 1, LFO 2 and two controllers.
    const float sources[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 9.0f, 15.0f, 72.0f};
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    for (const Limits& l : limits) {
        SCOPED_TRACE(testing::Message() << l.min << " .. " << l.max);
        // Eight rows at a time cover every target entry 1..53.
        for (int32_t first = 1; first < SynthEngine::kNumModTargets; first += 8) {
            for (int32_t row = 0; row < 8; ++row) {
                const int32_t target = std::min(first + row, SynthEngine::kNumModTargets - 1);
                effect_->setParameter(effect_, SynthEngine::ModSource1 + row, sources[row]);
                effect_->setParameter(effect_, SynthEngine::ModTarget1 + row, static_cast<float>(target));
                effect_->setParameter(effect_, SynthEngine::ModMin1 + row, l.min);
                effect_->setParameter(effect_, SynthEngine::ModMax1 + row, l.max);
            }
            effect_->setParameter(effect_, SynthEngine::Lfo1Rate, 1.0f);
            effect_->setParameter(effect_, SynthEngine::Lfo2Rate, 0.5f);
            EventList list;
            list.midi(0, 0x90, 60, 100);
            list.midi(3, 0xD0, 90, 0);
            list.midi(5, 0xA0, 60, 40);
            list.midi(7, 0xB0, 1, 127);
            list.midi(9, 0xB0, 7, 0);
            list.midi(11, 0xB0, 64, 64);
            list.midi(200, 0x90, 72, 127);
            for (int block = 0; block < 3; ++block) {
                dispatch(effect_, effProcessEvents, 0, 0, list.get());
                effect_->processReplacing(effect_, nullptr, outputs, 512);
            }
            // The state reload of a resume re-applies every value the matrix left.
            dispatch(effect_, effMainsChanged, 0, 0);
            dispatch(effect_, effMainsChanged, 0, 1);
            effect_->processReplacing(effect_, nullptr, outputs, 512);
            for (int32_t i = 0; i < SynthEngine::kNumHostParameters; ++i)
                hostText(effect_, effGetParamDisplay, i);
        }
    }
}

TEST_F(SynthPluginTest, BadDeltaFramesAndNamesAreHarmless) {
    startAudio();
    EventList list;
    const VstInt32 deltas[] = {-1, -100000, INT_MIN, 511, 512, 100000, INT_MAX};
    for (VstInt32 delta : deltas) {
        list.midi(delta, 0x90, 60, 100);
        list.midi(delta, 0x80, 60, 0);
        list.midi(delta, 0xB0, 7, 100);
    }
    list.sysex(-7);
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    for (int block = 0; block < 3; ++block) {
        EXPECT_EQ(dispatch(effect_, effProcessEvents, 0, 0, list.get()), 1);
        effect_->processReplacing(effect_, nullptr, outputs, 512);
    }
    // Sample rates that are no rate are refused; the last good one stays.
    dispatch(effect_, effSetSampleRate, 0, 0, nullptr, kNaN);
    dispatch(effect_, effSetSampleRate, 0, 0, nullptr, -44100.0f);
    dispatch(effect_, effSetSampleRate, 0, 0, nullptr, 0.0f);
    effect_->processReplacing(effect_, nullptr, outputs, 512);
    // Texts far longer than any field.
    std::string longText(10000, 'z');
    dispatch(effect_, effSetProgramName, 0, 0, longText.data());
    EXPECT_EQ(hostText(effect_, effGetProgramName).size(), 23u);
    EXPECT_EQ(dispatch(effect_, effCanDo, 0, 0, longText.data()), -1);
}

// ---------------------------------------------------------------- in-process

TEST_F(SynthPluginEditorTest, HostTimeIsPolledEveryTwentiethCallWithoutTimeInfo) {
    host_.transport = TestHost::Transport::NoTimeInfo;
    EventList empty;
    for (int call = 1; call <= 60; ++call)
        processEvents(empty);
    ASSERT_EQ(host_.timeFilters.size(), 3u) << "calls 1, 21 and 41";
    for (VstIntPtr filter : host_.timeFilters)
        EXPECT_EQ(filter, 0x600);
    // The fallback tempo is reported once, not on every block.
    ASSERT_EQ(editor_->tempos.size(), 1u);
    EXPECT_EQ(editor_->tempos[0], 120.0f);
    EXPECT_EQ(plugin_->engine()->tempo(), 120.0f);
}

TEST_F(SynthPluginEditorTest, StandingTransportIsPolledEveryTwentiethCallAndATempoChangeReportedOnce) {
    host_.transport = TestHost::Transport::Standing;
    host_.info.tempo = 100.0;
    host_.info.ppqPos = 4.0;
    EventList empty;
    std::vector<int> askedOn;
    for (int call = 1; call <= 70; ++call) {
        if (call == 30) host_.info.tempo = 140.0;
        const size_t before = host_.timeFilters.size();
        processEvents(empty);
        if (host_.timeFilters.size() != before) askedOn.push_back(call);
    }
    // The first answer moves away from the initial position, so call 2 asks again.
    EXPECT_EQ(askedOn, (std::vector<int>{1, 2, 22, 42, 62}));
    EXPECT_EQ(editor_->tempos, (std::vector<float>{100.0f, 140.0f}));
    EXPECT_EQ(plugin_->engine()->tempo(), 140.0f);
}

TEST_F(SynthPluginEditorTest, RunningTransportIsPolledOnEveryCall) {
    host_.transport = TestHost::Transport::Running;
    host_.info.tempo = 90.0;
    EventList empty;
    for (int call = 1; call <= 25; ++call)
        processEvents(empty);
    EXPECT_EQ(host_.timeFilters.size(), 25u);
    EXPECT_EQ(editor_->tempos.size(), 25u) << "a moving position is reported on every call";
    EXPECT_EQ(plugin_->engine()->tempo(), 90.0f);
}

TEST_F(SynthPluginEditorTest, PollStateBelongsToEachInstance) {
    host_.transport = TestHost::Transport::Standing;
    host_.info.tempo = 100.0;
    host_.info.ppqPos = 4.0;
    std::unique_ptr<SynthPlugin> second(new SynthPlugin(hostCallback));
    EventList empty;
    for (int call = 0; call < 5; ++call) {
        processEvents(empty);
        dispatch(second->getAeffect(), effProcessEvents, 0, 0, empty.get());
    }
    host_.info.tempo = 150.0;
    for (int call = 0; call < 40; ++call) {
        processEvents(empty);
        dispatch(second->getAeffect(), effProcessEvents, 0, 0, empty.get());
    }
    EXPECT_EQ(plugin_->engine()->tempo(), 150.0f);
    EXPECT_EQ(second->engine()->tempo(), 150.0f) << "each instance hears of the change";
}

TEST_F(SynthPluginEditorTest, HostTimeWithoutNumbersIsNoAnswer) {
    host_.transport = TestHost::Transport::Standing;
    host_.info.tempo = std::numeric_limits<double>::quiet_NaN();
    host_.info.ppqPos = std::numeric_limits<double>::infinity();
    EventList empty;
    for (int call = 0; call < 41; ++call)
        processEvents(empty);
    EXPECT_EQ(host_.timeFilters.size(), 3u);
    EXPECT_EQ(editor_->tempos, (std::vector<float>{120.0f}));
}

TEST_F(SynthPluginEditorTest, ResumeTakesTheHostTempoOrFallsBackTo120) {
    struct Case {
        TestHost::Transport transport;
        double tempo;
        float expected;
    } cases[] = {
        {TestHost::Transport::Standing, 133.0, 133.0f},
        {TestHost::Transport::Standing, 0.0, 120.0f},
        {TestHost::Transport::Standing, std::numeric_limits<double>::quiet_NaN(), 120.0f},
        {TestHost::Transport::NoTimeInfo, 99.0, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        host_.transport = c.transport;
        host_.info.tempo = c.tempo;
        host_.timeFilters.clear();
        host_.midiRequests.clear();
        dispatch(effect_, effMainsChanged, 0, 1);
        ASSERT_EQ(host_.timeFilters.size(), 1u);
        EXPECT_EQ(host_.timeFilters[0], 0xE00);
        EXPECT_EQ(host_.midiRequests, std::vector<VstIntPtr>{1});
        EXPECT_EQ(plugin_->engine()->tempo(), c.expected);
        dispatch(effect_, effMainsChanged, 0, 0);
    }
}

TEST_F(SynthPluginEditorTest, MidiIsQueuedInTimeOrder) {
    dispatch(effect_, effMainsChanged, 0, 1);
    EventList list;
    list.midi(30, 0x90, 1, 100);
    list.midi(10, 0x90, 2, 100);
    list.midi(20, 0x90, 3, 100);
    list.midi(10, 0x80, 4, 0);
    list.midi(-5, 0x90, 5, 100);  // before the block: at its start
    list.midi(5, 0xC0, 6, 0);     // program change: dropped
    list.midi(5, 0xF8, 0, 0);     // system message: dropped
    list.midi(5, 0x40, 0x40, 0);  // no status bits of 0xB0: ignored
    list.sysex(5);                // not a MIDI event
    EXPECT_EQ(processEvents(list), 1);

    EventQueue& queue = plugin_->engine()->eventQueue();
    ASSERT_EQ(queue.count(), 5);
    const int32_t times[] = {0, 10, 10, 20, 30};
    const uint8_t keys[] = {5, 2, 4, 3, 1};
    queue.rewind();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queue.timeAt(i), times[i]);
        bool isMidi = false, store = false;
        int32_t parameter = -1;
        float value = -1;
        uint8_t bytes[3] = {};
        ASSERT_TRUE(queue.popOther(isMidi, parameter, value, store, bytes));
        EXPECT_TRUE(isMidi);
        EXPECT_EQ(bytes[1], keys[i]);
    }
    queue.rewind();
}

TEST_F(SynthPluginEditorTest, QueueRefusesBeyond9999Events) {
    dispatch(effect_, effMainsChanged, 0, 1);
    EventList list;
    for (int i = 0; i < 10050; ++i)
        list.midi(i % 64, 0x80, static_cast<uint8_t>(i % 128), 0);
    processEvents(list);
    EXPECT_EQ(plugin_->engine()->eventQueue().count(), 9999);
    EventList more;
    more.midi(0, 0x90, 60, 100);
    processEvents(more);
    EXPECT_EQ(plugin_->engine()->eventQueue().count(), 9999);
    // Resume empties the queue.
    dispatch(effect_, effMainsChanged, 0, 0);
    dispatch(effect_, effMainsChanged, 0, 1);
    EXPECT_EQ(plugin_->engine()->eventQueue().count(), 0);
}

TEST_F(SynthPluginEditorTest, EditorHearsOfParametersTheEngineChanged) {
    dispatch(effect_, effMainsChanged, 0, 1);
    processBlock(64);
    editor_->parameters.clear();
    plugin_->engine()->eventQueue().addParameter(3, SynthEngine::Volume, 0.7f, true);
    plugin_->engine()->eventQueue().addParameter(5, SynthEngine::FilterCutoff, 0.2f, false);
    processBlock(64);
    ASSERT_EQ(editor_->parameters.size(), 1u) << "only changes with the store flag";
    EXPECT_EQ(editor_->parameters[0].index, SynthEngine::Volume);
    EXPECT_EQ(editor_->parameters[0].value, 0.7f);
    EXPECT_FALSE(plugin_->engine()->isParameterChanged(SynthEngine::Volume));
    editor_->parameters.clear();
    processBlock(64);
    EXPECT_TRUE(editor_->parameters.empty());

    // A host change reaches the engine and then the editor.
    effect_->setParameter(effect_, SynthEngine::Tube, 0.4f);
    ASSERT_EQ(editor_->parameters.size(), 1u);
    EXPECT_EQ(editor_->parameters[0].index, SynthEngine::Tube);
    EXPECT_EQ(plugin_->engine()->getParameter(SynthEngine::Tube, true), 0.4f);
}

TEST_F(SynthPluginEditorTest, ChunksOnlyRefreshTheEditorAndTheWheelReachesIt) {
    char bytes[8] = {};
    EXPECT_EQ(dispatch(effect_, effSetChunk, 0, 0, bytes), 0);
    EXPECT_EQ(dispatch(effect_, effSetChunk, 0, sizeof(bytes), nullptr), 0);
    EXPECT_EQ(editor_->refreshes, 0);
    EXPECT_EQ(dispatch(effect_, effSetChunk, 0, sizeof(bytes), bytes), 0);
    EXPECT_EQ(editor_->refreshes, 1);

    const VstInt32 vendor = vstFourCC('s', 't', 'C', 'A');
    const VstIntPtr wheel = vstFourCC('W', 'h', 'e', 'e');
    EXPECT_EQ(dispatch(effect_, effVendorSpecific, vendor, wheel, nullptr, 2.0f), 1);
    EXPECT_EQ(dispatch(effect_, effVendorSpecific, vendor, wheel, nullptr, -1.0f), 0);
    EXPECT_EQ(dispatch(effect_, effVendorSpecific, vendor, 1234, nullptr, 2.0f), 0);
    EXPECT_EQ(dispatch(effect_, effVendorSpecific, 0, wheel, nullptr, 2.0f), 0);
    EXPECT_EQ(editor_->wheel, (std::vector<float>{2.0f, -1.0f}));
}

TEST_F(SynthPluginEditorTest, SampleRateIsReportedBack) {
    EXPECT_EQ(plugin_->getSampleRate(), 44100.0f);
    dispatch(effect_, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(plugin_->getSampleRate(), 48000.0f);
    // Bad rates stop here; the engine below never sees them.
    for (float bad : {kNaN, -1.0f, 0.0f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        plugin_->setSampleRate(bad);
        EXPECT_EQ(plugin_->getSampleRate(), 48000.0f);
        EXPECT_EQ(plugin_->engine()->sampleRate(), 48000.0f);
    }
}

TEST_F(SynthPluginEditorTest, TextsFitTheHostFieldWhenCalledDirectly) {
    // The Audio Unit adapter calls these without the dispatcher's scratch buffer.
    char text[96];
    for (VstInt32 index : {-1, 0, 128, 161, 172, 173, 254, 255, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        for (int which = 0; which < 3; ++which) {
            std::memset(text, '#', sizeof(text));
            if (which == 0)
                plugin_->getParameterName(index, text);
            else if (which == 1)
                plugin_->getParameterDisplay(index, text);
            else
                plugin_->getParameterLabel(index, text);
            EXPECT_LT(strnlen(text, 64), 64u);
            for (size_t i = 64; i < sizeof(text); ++i)
                ASSERT_EQ(text[i], '#');
        }
        plugin_->setParameter(index, 0.5f);
        EXPECT_EQ(plugin_->getParameter(index), (index >= 0 && index < 255) ? 0.5f : 0.0f);
    }
    std::memset(text, '#', sizeof(text));
    EXPECT_FALSE(plugin_->getProgramNameIndexed(0, -1, text));
    EXPECT_FALSE(plugin_->copyProgram(-1));
    EXPECT_FALSE(plugin_->getOutputProperties(-1, nullptr));
    EXPECT_EQ(text[0], '#');
}

TEST(SynthPluginSupportFolder, CutAtTheComponentAndGoToTheSupportFolder) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/Library/Audio/Plug-Ins/Components/FR7700.component/Contents/Linux/FR7700.so",
         "/a/Library/Audio/Plug-Ins/Components/../../../Application Support/Tarrow Audio"},
        {"/x/FR7700.component/y/FR7700.component/z", "/x/../../../Application Support/Tarrow Audio"},
        {"/opt/lib/FR7700.so", "/opt/lib/FR7700.so/../../../Application Support/Tarrow Audio"},
        {"", "/../../../Application Support/Tarrow Audio"},
        {nullptr, "/../../../Application Support/Tarrow Audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        char folder[512];
        ASSERT_TRUE(SynthPlugin::supportFolderFor(c.path, folder, sizeof(folder)));
        EXPECT_EQ(std::string(folder), c.folder);
    }
    char small[50];
    std::memset(small, '#', sizeof(small));
    EXPECT_FALSE(SynthPlugin::supportFolderFor("/a/FR7700.component", small, 40));
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[40], '#');
}

TEST(SynthPluginSupportFolder, DerivedFromTheLoadedBundle) {
    TestHost host;
    gHost = &host;
    ASSERT_NE(Bundle::get().handle, nullptr);
    std::unique_ptr<SynthPlugin> plugin(new SynthPlugin(hostCallback));
    const std::string folder = plugin->engine()->supportFolder();
    const std::string so = FR7700_SO;
    const std::string components = so.substr(0, so.find("/FR7700.component"));
    char resolvedSo[PATH_MAX];
    ASSERT_NE(realpath(components.c_str(), resolvedSo), nullptr);
    char resolvedFolder[PATH_MAX];
    ASSERT_NE(realpath(folder.c_str(), resolvedFolder), nullptr) << folder;
    EXPECT_EQ(std::string(resolvedFolder).substr(std::string(resolvedFolder).rfind("/Library/")),
              "/Library/Application Support/Tarrow Audio");
    struct stat info {};
    ASSERT_EQ(stat(resolvedFolder, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder lies three levels above the components folder.
    std::string expected = std::string(resolvedSo);
    for (int up = 0; up < 3; ++up)
        expected = expected.substr(0, expected.rfind('/'));
    EXPECT_EQ(std::string(resolvedFolder), expected + "/Application Support/Tarrow Audio");
    gHost = nullptr;
}
