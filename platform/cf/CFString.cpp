#include "platform/cf/CFString.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Unicode of the Mac Roman bytes 0x80 to 0xFF.
constexpr char32_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Next code point of UTF-8 text at i; false on a malformed sequence.
bool nextUtf8(const std::string& text, size_t& i, char32_t& c) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > text.size() - 1) return false;
    c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

bool validUtf8(const std::string& text) {
    char32_t c;
    for (size_t i = 0; i < text.size();)
        if (!nextUtf8(text, i, c)) return false;
    return true;
}

bool decode(const uint8_t* bytes, size_t length, CFStringEncoding encoding, std::string& out) {
    switch (encoding) {
        case kCFStringEncodingUTF8:
            out.assign(reinterpret_cast<const char*>(bytes), length);
            return validUtf8(out);
        case kCFStringEncodingASCII:
            for (size_t i = 0; i < length; ++i)
                if (bytes[i] >= 0x80) return false;
            out.assign(reinterpret_cast<const char*>(bytes), length);
            return true;
        case kCFStringEncodingMacRoman:
        case kCFStringEncodingISOLatin1:
            for (size_t i = 0; i < length; ++i) {
                const uint8_t b = bytes[i];
                appendUtf8(out,
                           b < 0x80 || encoding == kCFStringEncodingISOLatin1 ? b : kMacRomanHigh[b - 0x80]);
            }
            return true;
        default:
            return false;
    }
}

bool encode(const std::string& utf8, CFStringEncoding encoding, std::string& out) {
    if (encoding == kCFStringEncodingUTF8) {
        out = utf8;
        return true;
    }
    char32_t c;
    for (size_t i = 0; i < utf8.size();) {
        if (!nextUtf8(utf8, i, c)) return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (encoding == kCFStringEncodingISOLatin1 && c < 0x100) {
            out += static_cast<char>(c);
            continue;
        }
        if (encoding != kCFStringEncodingMacRoman) return false;
        int found = -1;
        for (int k = 0; k < 128 && found < 0; ++k)
            if (kMacRomanHigh[k] == c) found = k;
        if (found < 0) return false;
        out += static_cast<char>(0x80 + found);
    }
    return true;
}

}  // namespace

CFTypeID CFStringGetTypeID() {
    return kCFStringTypeID;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex length,
                                    CFStringEncoding encoding, Boolean) {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    std::string utf8;
    if (!decode(bytes, static_cast<size_t>(length), encoding, utf8)) return nullptr;
    return new CFStringValue(std::move(utf8));
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding) {
    if (!text) return nullptr;
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const uint8_t*>(text),
                                   static_cast<CFIndex>(std::strlen(text)), encoding, false);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef string) {
    return string ? static_cast<CFStringRef>(CFRetain(string)) : nullptr;
}

CFIndex CFStringGetLength(CFStringRef string) {
    if (!string) return 0;
    CFIndex count = 0;
    for (unsigned char c : string->utf8())
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex size, CFStringEncoding encoding) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    std::string out;
    if (!string || !encode(string->utf8(), encoding, out)) return false;
    if (static_cast<CFIndex>(out.size()) >= size) return false;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
    if (!string) return nullptr;
    if (encoding == kCFStringEncodingUTF8) return string->utf8().c_str();
    for (unsigned char c : string->utf8())
        if (c >= 0x80) return nullptr;
    return encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman
               ? string->utf8().c_str()
               : nullptr;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags) {
    const int order = cf::stringText(a).compare(cf::stringText(b));
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFStringRef CFStringMakeConstantString(const char* text) {
    // Freed only when this module unloads, after every user of a constant.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CFStringValue>> table;
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, inserted] = table.try_emplace(text ? text : "");
    if (inserted) {
        it->second = std::make_unique<CFStringValue>(it->first);
        it->second->makeImmortal();
    }
    return it->second.get();
}

namespace cf {
std::string stringText(CFTypeRef value) {
    const auto* string = as<CFStringValue>(value, kCFStringTypeID);
    return string ? string->utf8() : std::string();
}
}  // namespace cf
