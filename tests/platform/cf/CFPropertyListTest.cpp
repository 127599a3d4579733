#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cf/CoreFoundation.h"

namespace {

CFMutableDictionaryRef newDictionary() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

template <typename T>
void put(CFMutableDictionaryRef d, const char* key, T value) {
    CFDictionarySetValue(d, CFStringMakeConstantString(key), value);
    CFRelease(value);
}

CFNumberRef int32Number(int32_t v) {
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
}

// A tree of every kind, negative and large numbers included.
CFMutableDictionaryRef sampleTree() {
    CFMutableDictionaryRef d = newDictionary();
    put(d, "type", int32Number(1635085685));
    put(d, "negative", int32Number(-10851));
    const double real = 0.25;
    put(d, "real", CFNumberCreate(nullptr, kCFNumberFloat64Type, &real));
    put(d, "name", CFStringCreateWithCString(nullptr, "Init \xC3\xA4 <&>", kCFStringEncodingUTF8));
    const uint8_t bytes[] = {0x3F, 0x00, 0x00, 0x00, 0xFF};
    put(d, "data", CFDataCreate(nullptr, bytes, sizeof bytes));
    CFDictionarySetValue(d, CFSTR("flag"), kCFBooleanTrue);
    CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(list, CFSTR("one"));
    CFArrayAppendValue(list, kCFBooleanFalse);
    put(d, "list", list);
    return d;
}

std::string scratchPath(const char* name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    return std::string(TEST_SCRATCH_DIR) + "/" + name;
}

}  // namespace

TEST(CFPropertyList, XmlAndBinaryRoundTripsKeepEveryValue) {
    CFMutableDictionaryRef tree = sampleTree();
    for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format);
        CFDataRef bytes = CFPropertyListCreateData(nullptr, tree, format, 0, nullptr);
        ASSERT_NE(bytes, nullptr);
        CFPropertyListFormat seen = 0;
        CFPropertyListRef back = CFPropertyListCreateWithData(nullptr, bytes, 0, &seen, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(seen, format);
        EXPECT_TRUE(CFEqual(back, tree));
        int32_t negative = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(
                             CFDictionaryGetValue(static_cast<CFDictionaryRef>(back), CFSTR("negative"))),
                         kCFNumberSInt32Type, &negative);
        EXPECT_EQ(negative, -10851);
        CFRelease(back);
        CFRelease(bytes);
    }
    CFRelease(tree);
}

TEST(CFPropertyList, XmlHasTheUsualForm) {
    CFMutableDictionaryRef tree = newDictionary();
    put(tree, "version", int32Number(1));
    CFDataRef bytes = CFPropertyListCreateData(nullptr, tree, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    const std::string xml(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)), CFDataGetLength(bytes));
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    EXPECT_NE(xml.find("<key>version</key>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>1</integer>"), std::string::npos);
    CFRelease(bytes);
    CFRelease(tree);
}

TEST(CFPropertyList, ValuesWithoutAListFormAreRefused) {
    CFMutableDictionaryRef tree = newDictionary();
    int record = 0;
    const void* raw[] = {&record};
    put(tree, "presets", CFArrayCreate(nullptr, raw, 1, nullptr));
    EXPECT_EQ(CFPropertyListCreateData(nullptr, tree, kCFPropertyListXMLFormat_v1_0, 0, nullptr), nullptr);
    CFRelease(tree);

    CFMutableDictionaryRef numberKeys = newDictionary();
    CFNumberRef key = int32Number(3);
    CFDictionarySetValue(numberKeys, key, CFSTR("x"));
    CFRelease(key);
    EXPECT_EQ(CFPropertyListCreateData(nullptr, numberKeys, kCFPropertyListXMLFormat_v1_0, 0, nullptr),
              nullptr);
    EXPECT_EQ(CFPropertyListCreateData(nullptr, CFSTR("x"), 7, 0, nullptr), nullptr);
    CFRelease(numberKeys);
}

TEST(CFPropertyList, MalformedBytesGiveNull) {
    const char* inputs[] = {"", "not a list", "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
                            "bplist00\x01\x02"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(input), std::strlen(input));
        EXPECT_EQ(CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr), nullptr);
        CFRelease(data);
    }
}

TEST(CFPropertyList, FilesAreReplacedWhole) {
    const std::string path = scratchPath("cf-list.plist");
    CFMutableDictionaryRef tree = sampleTree();
    ASSERT_TRUE(cf::writePropertyListFile(tree, path));
    CFPropertyListRef back = cf::readPropertyListFile(path);
    EXPECT_TRUE(CFEqual(back, tree));
    CFRelease(back);

    // A list that cannot be written leaves the old file as it was.
    int record = 0;
    const void* raw[] = {&record};
    put(tree, "presets", CFArrayCreate(nullptr, raw, 1, nullptr));
    EXPECT_FALSE(cf::writePropertyListFile(tree, path));
    back = cf::readPropertyListFile(path);
    EXPECT_NE(back, nullptr);
    CFRelease(back);
    EXPECT_FALSE(cf::writePropertyListFile(CFSTR("x"), scratchPath("missing-folder/x.plist")));
    EXPECT_EQ(cf::readPropertyListFile(scratchPath("missing.plist")), nullptr);
    CFRelease(tree);
}
