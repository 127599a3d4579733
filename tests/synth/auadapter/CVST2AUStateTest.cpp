#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "synth/auadapter/AuUnitFixture.h"

namespace {

CFPropertyListRef saveState(AudioUnit unit, OSStatus* status = nullptr) {
    CFPropertyListRef state = nullptr;
    uint32_t size = sizeof state;
    const OSStatus s =
        AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    if (status) *status = s;
    return state;
}

OSStatus restoreState(AudioUnit unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                sizeof state);
}

int32_t numberAt(CFDictionaryRef d, const char* key) {
    int32_t v = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, CFStringMakeConstantString(key))),
                     kCFNumberSInt32Type, &v);
    return v;
}

// A state whose "data" holds the given big-endian floats (and extra bytes).
CFMutableDictionaryRef stateWithFloats(const std::vector<float>& values, size_t extraBytes = 0) {
    std::vector<uint8_t> bytes;
    for (float v : values) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(uint8_t(w >> s));
    }
    bytes.resize(bytes.size() + extraBytes, 0x3F);
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFDictionarySetValue(d, CFSTR("data"), data);
    CFRelease(data);
    return d;
}

}  // namespace

TEST_F(AuUnitTest, StateOfAnUntouchedUnitHasExactlySixEntries) {
    CFPropertyListRef state = saveState(unit());
    ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    const auto d = static_cast<CFDictionaryRef>(state);
    EXPECT_EQ(CFDictionaryGetCount(d), 6);
    EXPECT_EQ(numberAt(d, "type"), 1635085685);
    EXPECT_EQ(numberAt(d, "subtype"), 1181894254);
    EXPECT_EQ(numberAt(d, "manufacturer"), 1415672385);
    EXPECT_EQ(numberAt(d, "version"), 1);
    EXPECT_EQ(cf::stringText(CFDictionaryGetValue(d, CFSTR("name"))), "Init 1");
    const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(d, CFSTR("data")));
    ASSERT_EQ(CFGetTypeID(data), CFDataGetTypeID());
    ASSERT_EQ(CFDataGetLength(data), 692);
    const uint8_t* b = CFDataGetBytePtr(data);
    const uint8_t half[] = {0x3F, 0x00, 0x00, 0x00}, one[] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(b, half, 4), 0);       // MasterDetune 0.5
    EXPECT_EQ(std::memcmp(b + 116, one, 4), 0);  // DoMorphing 1.0
    EXPECT_EQ(std::memcmp(b + 184, one, 4), 0);  // Release
    EXPECT_EQ(CFGetRetainCount(state), 1);
    CFRelease(state);
}

TEST_F(AuUnitTest, StateRoundTripsIntoAFreshUnit) {
    for (AudioUnitParameterID id : {0u, 5u, 29u, 80u, 172u})
        ASSERT_EQ(AudioUnitSetParameter(unit(), id, kAudioUnitScope_Global, 0, id == 80 ? 12.0f : 0.125f, 0),
                  noErr);
    std::vector<float> saved(173);
    for (uint32_t i = 0; i < 173; ++i)
        saved[i] = parameter(i);
    CFPropertyListRef state = saveState(unit());
    ASSERT_NE(state, nullptr);

    AuHost other;
    other.useEntries(recordingUnitEntry, nullptr);
    std::string error;
    ASSERT_TRUE(other.open(&error));
    ASSERT_EQ(restoreState(other.unit(), state), noErr);
    for (uint32_t i = 0; i < 173; ++i) {
        float v = -1;
        AudioUnitGetParameter(other.unit(), i, kAudioUnitScope_Global, 0, &v);
        EXPECT_EQ(v, saved[i]) << i;
    }
    CFRelease(state);
}

TEST_F(AuUnitTest, DamagedStatesAreRefusedOrReadAsFarAsTheyGo) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        CFPropertyListRef state;
        OSStatus status;
        int sets;  // parameters the plug-in receives
    };
    CFMutableDictionaryRef stringData = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(stringData, CFSTR("data"), CFSTR("not bytes"));
    CFMutableDictionaryRef noData = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(noData, CFSTR("name"), CFSTR("x"));
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    const Case cases[] = {
        {"NotADictionary", CFSTR("state"), -1, 0},
        {"Array", array, -1, 0},
        {"DataOfTheWrongType", stringData, -1, 0},
        {"NoData", noData, noErr, 0},
        {"ZeroBytes", stateWithFloats({}), noErr, 0},
        {"TenBytes", stateWithFloats({0.25f, 0.75f}, 2), noErr, 2},
        {"SevenHundredBytes", stateWithFloats(std::vector<float>(173, 0.5f), 8), noErr, 173},
        {"NotFiniteSkipped", stateWithFloats({nan, 0.5f, inf, -inf, 0.5f}), noErr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = plugin().parameterSets;
        EXPECT_EQ(restoreState(unit(), c.state), c.status);
        EXPECT_EQ(plugin().parameterSets - before, c.sets);
    }
    EXPECT_EQ(parameter(0), 0.5f);  // NaN kept the value before it
    EXPECT_EQ(restoreState(unit(), nullptr), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(plugin().SaveState(nullptr), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(plugin().RestoreState(nullptr), kAudioUnitErr_InvalidParameter);
    for (const Case& c : cases)
        CFRelease(c.state);
}

TEST_F(AuUnitTest, TenByteStateSetsTheFirstTwoParametersOnly) {
    CFMutableDictionaryRef state = stateWithFloats({0.25f, 0.75f}, 2);
    const float third = parameter(2);
    ASSERT_EQ(restoreState(unit(), state), noErr);
    EXPECT_EQ(parameter(0), 0.25f);
    EXPECT_EQ(parameter(1), 0.75f);
    EXPECT_EQ(parameter(2), third);
    CFRelease(state);
}

TEST_F(AuUnitTest, StateFileIsAnXmlPresetThatLoadsBack) {
    const std::string path = std::string(TEST_SCRATCH_DIR) + "/au-state.aupreset";
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    ASSERT_EQ(AudioUnitSetParameter(unit(), 7, kAudioUnitScope_Global, 0, 0.625f, 0), noErr);
    std::string error;
    ASSERT_TRUE(host.saveState(path, &error)) << error;
    ASSERT_EQ(AudioUnitSetParameter(unit(), 7, kAudioUnitScope_Global, 0, 0.0f, 0), noErr);
    ASSERT_TRUE(host.loadState(path, &error)) << error;
    EXPECT_EQ(parameter(7), 0.625f);
    EXPECT_FALSE(host.loadState(path + ".missing", &error));
}
