// A tiny plug-in on AudioEffectX, driven through its AEffect exactly as a host does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffectX.h"

namespace {

constexpr VstInt32 kParams = 4;
const std::string kLongName(300, 'n');

struct HostLog {
    std::vector<VstInt32> opcodes;
    VstInt32 lastIndex = -1;
    float lastOpt = 0.0f;
};
HostLog* gLog = nullptr;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    if (gLog != nullptr) {
        gLog->opcodes.push_back(opcode);
        gLog->lastIndex = index;
        gLog->lastOpt = opt;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

class TinyPlugin : public AudioEffectX {
public:
    explicit TinyPlugin(bool* deleted = nullptr)
        : AudioEffectX(&hostCallback, 2, kParams), deleted_(deleted) {
        setNumInputs(0);
        setNumOutputs(2);
        isSynth();
        setUniqueID(vstFourCC('T', 'i', 'n', 'y'));
    }
    ~TinyPlugin() override {
        if (deleted_ != nullptr) *deleted_ = true;
    }

    // Over-long texts everywhere: the base must cut them to what the host can take.
    void getParameterName(VstInt32 index, char* text) override {
        lastNameIndex = index;
        std::strcpy(text, kLongName.substr(0, kScratchSize - 1).c_str());
    }
    void getParameterDisplay(VstInt32 index, char* text) override { std::strcpy(text, "12"); }
    void getProgramName(char* name) override { std::strcpy(name, kLongName.substr(0, 100).c_str()); }
    void setProgramName(char* name) override { receivedName = name; }
    bool getEffectName(char* name) override {
        std::strcpy(name, kLongName.substr(0, 200).c_str());
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override {
        if (index > 1) return false;
        std::memset(p->label, 'L', sizeof p->label);  // no terminator at all
        p->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }
    VstInt32 canDo(char* text) override {
        receivedName = text;
        return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1;
    }
    void setParameter(VstInt32 index, float value) override {
        ++setCalls;
        values[index] = value;  // would be out of bounds for a bad index
    }
    float getParameter(VstInt32 index) override { return values[index]; }
    VstInt32 processEvents(VstEvents* events) override {
        seenEvents = events->numEvents;
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            seenNull |= events->events[i] == nullptr;
        return 1;
    }
    // Accumulating only: adds 0.5 to whatever the outputs hold.
    void process(float**, float** outputs, VstInt32 frames) override {
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] += 0.5f;
    }
    VstInt32 setChunk(void* data, VstInt32 size, bool) override {
        chunkData = data;
        chunkSize = size;
        return 0;
    }

    float values[kParams] = {};
    int setCalls = 0;
    VstInt32 lastNameIndex = -1;
    VstInt32 seenEvents = -1;
    bool seenNull = false;
    std::string receivedName;
    void* chunkData = reinterpret_cast<void*>(1);
    VstInt32 chunkSize = -1;

private:
    bool* deleted_;
};

class TestEditor : public AEffEditor {
public:
    explicit TestEditor(AudioEffect* effect) : AEffEditor(effect) {
        rect_ = {0, 0, 128, 256};
        effect->setEditor(this);
    }
    bool onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return true;
    }
    VstKeyCode lastKey{};
};

class AudioEffectXTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog = &log;
        plugin = new TinyPlugin(&deleted);
        effect = plugin->getAeffect();
    }
    void TearDown() override {
        if (!deleted) dispatch(effClose);
        EXPECT_TRUE(deleted);
        gLog = nullptr;
    }
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0) {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    // A 256-byte host buffer prefilled with a marker, so writes past the 64 bytes show.
    struct HostBuffer {
        char bytes[256];
        HostBuffer() { std::memset(bytes, 'X', sizeof bytes); }
        bool untouchedFrom(size_t from) const {
            for (size_t i = from; i < sizeof bytes; ++i)
                if (bytes[i] != 'X') return false;
            return true;
        }
    };

    HostLog log;
    bool deleted = false;
    TinyPlugin* plugin = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(AudioEffectXTest, RecordLooksLikeAVst2Effect) {
    EXPECT_EQ(effect->magic, vstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->object, plugin);
    EXPECT_EQ(effect->numParams, kParams);
    EXPECT_EQ(effect->numPrograms, 2);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->uniqueID, 0x54696E79);
    EXPECT_NE(effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE(effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
    // The public numbers a host sends.
    static_assert(effMainsChanged == 12 && effEditGetRect == 13 && effProcessEvents == 25 && effCanDo == 51 &&
                  effGetOutputProperties == 34 && effGetVstVersion == 58 && effGetChunk == 23);
    static_assert(audioMasterGetTime == 7 && audioMasterCanDo == 37 && audioMasterBeginEdit == 43 &&
                  audioMasterGetVendorString == 32 && audioMasterSizeWindow == 15);
    static_assert((kVstPpqPosValid | kVstTempoValid) == 0x600 &&
                  (kVstPpqPosValid | kVstTempoValid | kVstBarsValid) == 0xE00);
    static_assert(effFlagsProgramChunks == 32 && effFlagsIsSynth == 256 && sizeof(AEffect) == 192);
}

TEST_F(AudioEffectXTest, TextsReachTheHostBoundedTo63Characters) {
    struct Case {
        const char* name;
        VstInt32 opcode;
        VstInt32 index;
    };
    const Case cases[] = {{"ParamName", effGetParamName, 1},
                          {"ProgramName", effGetProgramName, 0},
                          {"EffectName", effGetEffectName, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostBuffer buffer;
        dispatch(c.opcode, c.index, 0, buffer.bytes);
        EXPECT_EQ(std::strlen(buffer.bytes), 63u);
        EXPECT_EQ(std::string(buffer.bytes), kLongName.substr(0, 63));
        EXPECT_TRUE(buffer.untouchedFrom(64));
    }
    // Host texts reach the plug-in bounded and terminated as well.
    std::vector<char> name(kLongName.begin(), kLongName.end());
    name.push_back(0);
    dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(plugin->receivedName, kLongName.substr(0, 63));

    VstPinProperties pin;
    std::memset(&pin, 'X', sizeof pin);
    ASSERT_EQ(dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(std::strlen(pin.label), 63u);
    EXPECT_EQ(pin.flags, 3);
    EXPECT_EQ(dispatch(effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(dispatch(effGetOutputProperties, -1, 0, &pin), 0);
}

TEST_F(AudioEffectXTest, NullPointersAreRefused) {
    for (VstInt32 op :
         {effGetParamName, effGetParamDisplay, effGetParamLabel, effGetProgramName, effSetProgramName,
          effGetEffectName, effGetVendorString, effGetProductString, effCanDo, effGetChunk,
          effGetOutputProperties, effGetInputProperties, effProcessEvents, effEditGetRect,
          effGetProgramNameIndexed, effString2Parameter, effGetParameterProperties}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(dispatch(op, 0, 0, nullptr), 0);
    }
    EXPECT_EQ(dispatch(effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(plugin->chunkData, nullptr);
    EXPECT_EQ(plugin->chunkSize, 0);
    char data[4] = {};
    dispatch(effSetChunk, 0, -5, data);
    EXPECT_EQ(plugin->chunkSize, 0);
}

TEST_F(AudioEffectXTest, ParameterIndicesOutsideTheRangeAreIgnored) {
    for (VstInt32 index : {-1, kParams, 1000, std::numeric_limits<VstInt32>::min()}) {
        SCOPED_TRACE(index);
        effect->setParameter(effect, index, 0.7f);
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
        HostBuffer buffer;
        dispatch(effGetParamName, index, 0, buffer.bytes);
        EXPECT_STREQ(buffer.bytes, "");
        dispatch(effGetParamDisplay, index, 0, buffer.bytes);
        EXPECT_STREQ(buffer.bytes, "");
    }
    EXPECT_EQ(plugin->setCalls, 0);
    EXPECT_EQ(plugin->lastNameIndex, -1);
    effect->setParameter(effect, kParams - 1, 0.25f);
    EXPECT_EQ(effect->getParameter(effect, kParams - 1), 0.25f);
    // Values pass through unchanged: clamping NaN is the plug-in's part.
    effect->setParameter(effect, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(plugin->values[0]));
    // Program numbers outside 0..numPrograms-1 are ignored too.
    dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(dispatch(effGetProgram), 1);
    dispatch(effSetProgram, 0, 2);
    dispatch(effSetProgram, 0, -1);
    EXPECT_EQ(dispatch(effGetProgram), 1);
}

TEST_F(AudioEffectXTest, AccumulatingProcessIsOfferedAsReplacing) {
    std::vector<float> left(64, 9.0f), right(64, -9.0f);
    float* outs[2] = {left.data(), right.data()};
    ASSERT_NE(effect->processReplacing, nullptr);
    effect->processReplacing(effect, nullptr, outs, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(left[i], 0.5f);
        ASSERT_EQ(right[i], 0.5f);
    }
    // The accumulating slot adds.
    effect->process(effect, nullptr, outs, 64);
    EXPECT_EQ(left[10], 1.0f);
    // Negative frame counts and missing outputs do nothing.
    effect->processReplacing(effect, nullptr, outs, -5);
    effect->processReplacing(effect, nullptr, nullptr, 64);
    EXPECT_EQ(left[10], 1.0f);
}

TEST_F(AudioEffectXTest, GetSampleRateReportsTheLastRateSet) {
    EXPECT_EQ(plugin->getSampleRate(), 44100.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(plugin->getSampleRate(), 48000.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(plugin->getSampleRate(), 96000.0f);
    // Rates no plug-in can run at are not handed on.
    for (float bad :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        dispatch(effSetSampleRate, 0, 0, nullptr, bad);
    }
    EXPECT_EQ(plugin->getSampleRate(), 96000.0f);
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effSetBlockSize, 0, 0);
    EXPECT_EQ(plugin->getBlockSize(), 256);
}

TEST_F(AudioEffectXTest, EventsReachThePluginWithoutNullEntries) {
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list{3, 0, {reinterpret_cast<VstEvent*>(&note), nullptr, reinterpret_cast<VstEvent*>(&note)}};
    EXPECT_EQ(dispatch(effProcessEvents, 0, 0, &list), 1);
    EXPECT_EQ(plugin->seenEvents, 2);
    EXPECT_FALSE(plugin->seenNull);
    list.numEvents = -4;
    dispatch(effProcessEvents, 0, 0, &list);
    EXPECT_EQ(plugin->seenEvents, 0);
}

TEST_F(AudioEffectXTest, CanDoAndHostServices) {
    char yes[] = "receiveVstEvents";
    char no[] = "somethingElse";
    EXPECT_EQ(dispatch(effCanDo, 0, 0, yes), 1);
    EXPECT_EQ(dispatch(effCanDo, 0, 0, no), -1);
    plugin->setParameterAutomated(2, 0.75f);
    EXPECT_EQ(plugin->values[2], 0.75f);
    ASSERT_FALSE(log.opcodes.empty());
    EXPECT_EQ(log.opcodes.back(), audioMasterAutomate);
    EXPECT_EQ(log.lastIndex, 2);
    EXPECT_EQ(log.lastOpt, 0.75f);
    plugin->beginEdit(3);
    EXPECT_EQ(log.opcodes.back(), audioMasterBeginEdit);
    EXPECT_EQ(plugin->getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_EQ(log.opcodes.back(), audioMasterGetTime);
    EXPECT_EQ(plugin->getMasterVersion(), 2400);
}

TEST_F(AudioEffectXTest, EditorOpcodesReachTheEditorAndNoPointerDangles) {
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);  // no editor yet
    auto* editor = new TestEditor(plugin);
    EXPECT_NE(effect->flags & effFlagsHasEditor, 0);
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bottom, 128);
    EXPECT_EQ(rect->right, 256);
    EXPECT_EQ(dispatch(effEditKeyDown, 'a', VKEY_SPACE, nullptr, MODIFIER_SHIFT), 1);
    EXPECT_EQ(editor->lastKey.character, 'a');
    EXPECT_EQ(editor->lastKey.virt, VKEY_SPACE);
    EXPECT_EQ(editor->lastKey.modifier, MODIFIER_SHIFT);
    delete editor;
    EXPECT_EQ(plugin->getEditor(), nullptr);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    // An editor still attached goes with the plug-in (effClose in TearDown).
    new TestEditor(plugin);
}

TEST(AEffEditorLifetime, EditorReleasedByTheEffectMayOutliveIt) {
    auto* plugin = new TinyPlugin;
    auto* editor = new TestEditor(plugin);
    plugin->setEditor(nullptr);  // the owner of the view takes the editor back
    AEffect* effect = plugin->getAeffect();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    delete editor;  // must not reach the deleted effect
}

}  // namespace
