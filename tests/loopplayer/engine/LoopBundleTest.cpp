// Both bundles as a host drives them: dlopen, the entry, the AEffect and its dispatcher.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "LoopTestSupport.h"
#include "platform/vst/VstAbi.h"

namespace {

using EntryProc = AEffect* (*)(audioMasterCallback);

VstIntPtr gVersionAnswer = 2400;

VstIntPtr bundleHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? gVersionAnswer : 0;
}

struct EditionCase {
    const char* so;
    const char* product;
    VstInt32 id;
};
const EditionCase kEditions[] = {{ZANDOR_SO, "Zandor", editionFourCC('Z', 'D', 'R', '1')},
                                 {QUELLIN_SO, "Quellin", editionFourCC('Q', 'L', 'N', '1')}};

EntryProc entryOf(const char* so, const char* symbol) {
    void* handle = dlopen(so, RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr ? reinterpret_cast<EntryProc>(dlsym(handle, symbol)) : nullptr;
}

std::string text(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr* answer = nullptr) {
    char buffer[512] = {};
    const VstIntPtr a = e->dispatcher(e, opcode, index, 0, buffer, 0.0f);
    if (answer != nullptr) *answer = a;
    return buffer;
}

// Bundle tests run in a scratch configuration folder, so no preference of the user is read or
// written, and with the scripted dialogs (never asked: no bundle is resumed here).
class LoopBundle : public LoopTest {
protected:
    AEffect* open(const EditionCase& c) {
        EntryProc entry = entryOf(c.so, "VSTPluginMain");
        if (entry == nullptr) return nullptr;
        AEffect* e = entry(bundleHost);
        if (e != nullptr) e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        return e;
    }
    static void close(AEffect* e) { e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); }
    static std::vector<uint8_t> chunk(AEffect* e) {
        void* data = nullptr;
        const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return size > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size)
                                            : std::vector<uint8_t>();
    }
};

}  // namespace

TEST_F(LoopBundle, BothEditionsDeclareTheirIdentity) {
    for (const EditionCase& c : kEditions) {
        SCOPED_TRACE(c.product);
        ASSERT_NE(entryOf(c.so, "main_macho"), nullptr);
        AEffect* e = open(c);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, c.id);
        EXPECT_EQ(e->numParams, 720);
        EXPECT_EQ(e->numPrograms, 1);
        EXPECT_EQ(e->numInputs, 0);
        EXPECT_EQ(e->numOutputs, 8);
        EXPECT_TRUE(e->flags & effFlagsProgramChunks);
        EXPECT_TRUE(e->flags & effFlagsIsSynth);
        EXPECT_TRUE(e->flags & effFlagsCanReplacing);
        EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategSynth);
        EXPECT_EQ(text(e, effGetEffectName), c.product);
        EXPECT_EQ(text(e, effGetProductString), c.product);
        EXPECT_EQ(text(e, effGetVendorString), "Norvik");
        for (int i = 0; i < 8; ++i) {
            VstPinProperties pin{};
            ASSERT_EQ(e->dispatcher(e, effGetOutputProperties, i, 0, &pin, 0.0f), 1);
            EXPECT_EQ(std::string(pin.label), std::string(c.product) + "-" + std::to_string(i + 1));
            EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        }
        VstPinProperties pin{};
        EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 8, 0, &pin, 0.0f), 0);
        EXPECT_EQ(e->dispatcher(e, effGetInputProperties, 0, 0, &pin, 0.0f), 0);
        close(e);
    }
}

TEST_F(LoopBundle, EntryRefusesAHostWithoutVersion) {
    gVersionAnswer = 0;
    EXPECT_EQ(entryOf(ZANDOR_SO, "VSTPluginMain")(bundleHost), nullptr);
    gVersionAnswer = 2400;
    EXPECT_EQ(entryOf(QUELLIN_SO, "VSTPluginMain")(nullptr), nullptr);
}

TEST_F(LoopBundle, ParameterNamesCanDoAndProgramNames) {
    AEffect* e = open(kEditions[0]);
    ASSERT_NE(e, nullptr);
    struct Name {
        int index;
        const char* name;
    } names[] = {{0, "01:Start"},  {13, "01:Quant"},  {14, "01:Outpu"},
                 {15, "02:Start"}, {719, "48:Outpu"}, {720, ""}};
    for (const Name& n : names) {
        EXPECT_EQ(text(e, effGetParamName, n.index), n.name);
        EXPECT_EQ(text(e, effGetParamLabel, n.index), "");
        EXPECT_EQ(text(e, effGetParamDisplay, n.index), "");
    }
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent"})
        EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>(yes), 0.0f), 1) << yes;
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo"), 0.0f), -1);

    char name[] = "Set:A:B";
    e->dispatcher(e, effSetProgramName, 0, 0, name, 0.0f);
    EXPECT_EQ(text(e, effGetProgramName), "Set-A-B");
    VstIntPtr answer = 0;
    EXPECT_EQ(text(e, effGetProgramNameIndexed, 0, &answer), "Set-A-B");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(std::memcmp(chunk(e).data(), "Set:A:B\0", 8), 0);
    // A name longer than the field keeps 31 characters.
    char longName[80];
    std::memset(longName, 'n', sizeof longName - 1);
    longName[sizeof longName - 1] = 0;
    e->dispatcher(e, effSetProgramName, 0, 0, longName, 0.0f);
    const std::vector<uint8_t> c = chunk(e);
    EXPECT_EQ(c[30], 'n');
    EXPECT_EQ(c[31], 0);
    EXPECT_EQ(text(e, effGetProgramName).size(), 23u);

    // Parameters: stored whole, outside the range ignored.
    e->setParameter(e, 3, 0.25f);
    EXPECT_EQ(e->getParameter(e, 3), 0.25f);
    e->setParameter(e, 720, 0.5f);
    e->setParameter(e, -1, 0.5f);
    EXPECT_EQ(e->getParameter(e, 720), 0.0f);
    EXPECT_EQ(e->getParameter(e, -5), 0.0f);
    close(e);
}

// The bytes of a new plug-in's chunk: an empty name, every key's defaults, every key record empty.
TEST_F(LoopBundle, NewPluginChunkBytes) {
    AEffect* e = open(kEditions[1]);
    ASSERT_NE(e, nullptr);
    const std::vector<uint8_t> c = chunk(e);
    ASSERT_EQ(c.size(), 4064u);
    const std::vector<uint8_t> name(32, 0);
    EXPECT_TRUE(std::equal(name.begin(), name.end(), c.begin()));
    const uint8_t keyParams[60] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
                                   0xCD, 0xCC, 0x4C, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x6E, 0xDB, 0x36, 0x3F, 0x00, 0x00, 0x00, 0x00};
    const uint8_t keyRecord[24] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF0, 0x42, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(c.data() + 32 + 60 * k, keyParams, 60), 0);
        EXPECT_EQ(std::memcmp(c.data() + 2912 + 24 * k, keyRecord, 24), 0);
    }
    close(e);
}

TEST_F(LoopBundle, ChunkRoundTripAndSizes) {
    AEffect* e = open(kEditions[0]);
    ASSERT_NE(e, nullptr);
    // No content is reachable here: the bundle's own dialogs (no display) cancel the locate dialog
    // once, and it is never asked again.
    testing::internal::CaptureStderr();
    std::vector<uint8_t> c = chunk(e);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(c.data() + 32 + 4 * 100, &nan, 4);
    c[32 + 4 * 5] = 0x11;
    c[2912 + 24 * 30] = 3;  // a record naming a category the library does not have
    c[2912 + 24 * 30 + 1] = 0;
    c[2912 + 24 * 30 + 2] = 0;
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(c.size()), c.data(), 0.0f), 4064);
    EXPECT_EQ(chunk(e), c);
    EXPECT_TRUE(std::isnan(e->getParameter(e, 100)));

    // Longer: 4064 bytes are taken and the given size answered.
    std::vector<uint8_t> longer = c;
    longer.resize(5000, 0xAB);
    longer[40] = 0x42;
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 5000, longer.data(), 0.0f), 5000);
    std::vector<uint8_t> expected(longer.begin(), longer.begin() + 4064);
    EXPECT_EQ(chunk(e), expected);

    // Shorter: only the given bytes change; the rest of the program stays as it was.
    const uint8_t shortChunk[40] = {'S', 'h', 'o', 'r', 't', 0};
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, sizeof shortChunk, const_cast<uint8_t*>(shortChunk), 0.0f),
              40);
    std::memcpy(expected.data(), shortChunk, sizeof shortChunk);
    EXPECT_EQ(chunk(e), expected);

    // Nothing at all changes nothing.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(chunk(e), expected);
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t first = err.find("Locate Zandor-DEMO.KPX-file");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("Locate Zandor-DEMO.KPX-file", first + 1), std::string::npos);

    // Playing the damaged program renders without touching anything outside the outputs.
    LoopOutputs out(256);
    MidiList notes({{0, 0x90, 60, 100}, {3, 0x90, 66, 100}});
    e->dispatcher(e, effProcessEvents, 0, 0, notes.events, 0.0f);
    e->processReplacing(e, nullptr, out.pointers, 256);
    close(e);
}
