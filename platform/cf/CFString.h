#pragma once
// Immutable strings, held as UTF-8. Mac Roman bytes are converted by the Mac Roman table both ways.

#include <string>

#include "platform/cf/CFBase.h"

typedef uint32_t CFStringEncoding;
enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
};

class CFStringValue : public CFObject {
public:
    explicit CFStringValue(std::string utf8) : CFObject(kCFStringTypeID), utf8_(std::move(utf8)) {}
    const std::string& utf8() const { return utf8_; }
    bool equals(const CFObject& other) const override {
        return utf8_ == static_cast<const CFStringValue&>(other).utf8_;
    }
    CFHashCode hash() const override { return std::hash<std::string>()(utf8_); }

private:
    const std::string utf8_;
};
typedef const CFStringValue* CFStringRef;

CFTypeID CFStringGetTypeID();
// Null when text is null or not valid in the encoding.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateCopy(CFAllocatorRef allocator, CFStringRef string);
// Characters (Unicode code points).
CFIndex CFStringGetLength(CFStringRef string);
// Writes the string and its terminator into buffer; false (buffer "" when size > 0) when it does not
// fit or a character has no form in the encoding.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding);
// The inner text for UTF-8 (and for ASCII when the string is pure ASCII); null otherwise.
const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options);

// A constant string, alive for the whole process; the same text gives the same value.
CFStringRef CFStringMakeConstantString(const char* text);
#define CFSTR(text) CFStringMakeConstantString("" text "")

namespace cf {
// The UTF-8 text of a string; "" for null or a value of another kind.
std::string stringText(CFTypeRef value);
}  // namespace cf
