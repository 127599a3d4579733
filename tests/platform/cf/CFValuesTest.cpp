#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cf/CoreFoundation.h"

TEST(CFValues, ReferencesCountAndLastReleaseFrees) {
    CFStringRef text = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
    EXPECT_EQ(CFGetRetainCount(text), 1);
    CFRetain(text);
    EXPECT_EQ(CFGetRetainCount(text), 2);
    CFRelease(text);
    CFRelease(text);  // freed here; the sanitizer build catches a double free or a leak
    CFRelease(nullptr);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
}

TEST(CFValues, StringsConvertMacRomanAndRefuseWhatDoesNotFit) {
    const char macRoman[] = {'A', static_cast<char>(0x8A), static_cast<char>(0xA5), 0};  // A ä •
    CFStringRef s = CFStringCreateWithCString(nullptr, macRoman, kCFStringEncodingMacRoman);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), "A\xC3\xA4\xE2\x80\xA2");
    EXPECT_EQ(CFStringGetLength(s), 3);
    char back[8];
    ASSERT_TRUE(CFStringGetCString(s, back, sizeof back, kCFStringEncodingMacRoman));
    EXPECT_STREQ(back, macRoman);
    EXPECT_FALSE(CFStringGetCString(s, back, sizeof back, kCFStringEncodingASCII));
    EXPECT_FALSE(CFStringGetCString(s, back, 3, kCFStringEncodingMacRoman));  // 3 bytes + terminator
    EXPECT_STREQ(back, "");
    CFRelease(s);

    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC3", kCFStringEncodingUTF8), nullptr);  // cut sequence
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xC0\xAF", kCFStringEncodingUTF8), nullptr);  // overlong
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFSTR("key"), CFSTR("key"));
    EXPECT_EQ(CFStringCompare(CFSTR("a"), CFSTR("b"), 0), kCFCompareLessThan);
}

TEST(CFValues, NumbersConvertAndTellWhenTheyLose) {
    const int32_t big = 1635085685;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &big);
    int64_t wide = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &wide));
    EXPECT_EQ(wide, big);
    int16_t narrow = 0;
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt16Type, &narrow));
    EXPECT_EQ(narrow, std::numeric_limits<int16_t>::max());
    EXPECT_FALSE(CFNumberIsFloatType(n));

    const double half = 2.5;
    CFNumberRef r = CFNumberCreate(nullptr, kCFNumberFloat64Type, &half);
    int32_t cut = 0;
    EXPECT_FALSE(CFNumberGetValue(r, kCFNumberSInt32Type, &cut));
    EXPECT_EQ(cut, 2);
    float single = 0;
    EXPECT_TRUE(CFNumberGetValue(r, kCFNumberFloat32Type, &single));
    EXPECT_EQ(single, 2.5f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    CFNumberRef bad = CFNumberCreate(nullptr, kCFNumberDoubleType, &nan);
    EXPECT_FALSE(CFNumberGetValue(bad, kCFNumberIntType, &cut));
    EXPECT_EQ(cut, 0);

    const int64_t two = 2;
    CFNumberRef i2 = CFNumberCreate(nullptr, kCFNumberSInt64Type, &two);
    const float f2 = 2.0f;
    CFNumberRef r2 = CFNumberCreate(nullptr, kCFNumberFloat32Type, &f2);
    EXPECT_TRUE(CFEqual(i2, r2));
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &two), nullptr);
    for (CFTypeRef v : {CFTypeRef(n), CFTypeRef(r), CFTypeRef(bad), CFTypeRef(i2), CFTypeRef(r2)})
        CFRelease(v);
}

TEST(CFValues, DataCopiesItsBytes) {
    uint8_t bytes[] = {1, 2, 3};
    CFDataRef d = CFDataCreate(nullptr, bytes, 3);
    bytes[0] = 9;
    EXPECT_EQ(CFDataGetLength(d), 3);
    EXPECT_EQ(CFDataGetBytePtr(d)[0], 1);
    uint8_t part[4] = {};
    CFDataGetBytes(d, CFRangeMake(1, 10), part);
    EXPECT_EQ(part[0], 2);
    EXPECT_EQ(part[1], 3);
    EXPECT_EQ(part[2], 0);
    CFRelease(d);
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
    CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
    EXPECT_EQ(CFDataGetBytePtr(empty), nullptr);
    CFRelease(empty);
}

TEST(CFValues, ContainersRetainByCallbacksOnly) {
    CFStringRef item = CFStringCreateWithCString(nullptr, "item", kCFStringEncodingUTF8);
    CFMutableArrayRef kept = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(kept, item);
    EXPECT_EQ(CFGetRetainCount(item), 2);

    // Without callbacks an array holds raw records, as a factory preset list does.
    int record = 7;
    const void* raw[] = {&record, item};
    CFArrayRef plain = CFArrayCreate(nullptr, raw, 2, nullptr);
    EXPECT_EQ(CFGetRetainCount(item), 2);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 0), &record);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, 2), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(plain, -1), nullptr);
    CFRelease(plain);

    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFStringRef key = CFStringCreateWithCString(nullptr, "data", kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, key, item);
    EXPECT_EQ(CFGetRetainCount(item), 3);
    // Keys match by value, not by identity.
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("data")), item);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("name")), nullptr);
    CFDictionarySetValue(dict, CFSTR("data"), kept);
    EXPECT_EQ(CFDictionaryGetCount(dict), 1);
    EXPECT_EQ(CFGetRetainCount(item), 2);
    CFDictionaryAddValue(dict, key, item);  // add keeps the existing value
    EXPECT_EQ(CFDictionaryGetValue(dict, key), kept);
    CFDictionaryRemoveValue(dict, key);
    EXPECT_FALSE(CFDictionaryContainsKey(dict, key));

    CFRelease(dict);
    CFRelease(kept);
    EXPECT_EQ(CFGetRetainCount(item), 1);
    CFRelease(key);
    CFRelease(item);
}
