#include "platform/cf/CFPropertyList.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, PlistFree>;

// The libplist node of a value; null when the value has no property-list form.
plist_t toNode(CFTypeRef value) {
    switch (CFGetTypeID(value)) {
        case kCFStringTypeID:
            return plist_new_string(static_cast<CFStringRef>(value)->utf8().c_str());
        case kCFBooleanTypeID:
            return plist_new_bool(static_cast<CFBooleanRef>(value)->value());
        case kCFNumberTypeID: {
            const auto* number = static_cast<CFNumberRef>(value);
            // Integers are kept in two's complement; the XML writer prints them signed.
            return number->isFloat() ? plist_new_real(number->real())
                                     : plist_new_uint(static_cast<uint64_t>(number->integer()));
        }
        case kCFDataTypeID: {
            const auto& bytes = static_cast<CFDataRef>(value)->bytes();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case kCFArrayTypeID: {
            const auto* array = static_cast<CFArrayRef>(value);
            if (!array->rules().retain) return nullptr;  // raw pointers are no values
            Node node(plist_new_array());
            for (const void* item : array->values()) {
                plist_t child = toNode(item);
                if (!child) return nullptr;
                plist_array_append_item(node.get(), child);
            }
            return node.release();
        }
        case kCFDictionaryTypeID: {
            Node node(plist_new_dict());
            for (const auto& [key, item] : static_cast<CFDictionaryRef>(value)->entries()) {
                if (CFGetTypeID(key) != kCFStringTypeID) return nullptr;
                plist_t child = toNode(item);
                if (!child) return nullptr;
                plist_dict_set_item(node.get(), static_cast<CFStringRef>(key)->utf8().c_str(), child);
            }
            return node.release();
        }
        default:
            return nullptr;
    }
}

// The value of a libplist node, with one reference; null for kinds we do not model (dates, UIDs).
CFTypeRef fromNode(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            CFStringRef string =
                text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
            std::free(text);
            return string;
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return flag ? kCFBooleanTrue : kCFBooleanFalse;
        }
        case PLIST_UINT: {
            uint64_t raw = 0;
            plist_get_uint_val(node, &raw);
            const auto integer = static_cast<int64_t>(raw);
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &integer);
        }
        case PLIST_REAL: {
            double real = 0.0;
            plist_get_real_val(node, &real);
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &real);
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            return CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(bytes),
                                bytes ? CFIndex(length) : 0);
        }
        case PLIST_ARRAY: {
            CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
            const uint32_t count = plist_array_get_size(node);
            for (uint32_t i = 0; i < count; ++i) {
                CFTypeRef item = fromNode(plist_array_get_item(node, i));
                if (!item) {
                    CFRelease(array);
                    return nullptr;
                }
                array->append(item);
                CFRelease(item);
            }
            return array;
        }
        case PLIST_DICT: {
            CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
                nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool ok = true;
            while (ok) {
                char* key = nullptr;
                plist_t child = nullptr;
                plist_dict_next_item(node, iter, &key, &child);
                if (!child) {
                    std::free(key);
                    break;
                }
                CFStringRef name =
                    key ? CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8) : nullptr;
                std::free(key);
                CFTypeRef item = name ? fromNode(child) : nullptr;
                ok = item != nullptr;
                if (ok) dictionary->set(name, item, true);
                CFRelease(item);
                CFRelease(name);
            }
            std::free(iter);
            if (!ok) {
                CFRelease(dictionary);
                return nullptr;
            }
            return dictionary;
        }
        default:
            return nullptr;
    }
}

}  // namespace

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error) {
    if (error) *error = nullptr;
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) return nullptr;
    Node node(toNode(propertyList));
    if (!node) return nullptr;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml(node.get(), &bytes, &length);
    else
        plist_to_bin(node.get(), &bytes, &length);
    CFDataRef data = bytes ? CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(bytes), length) : nullptr;
    std::free(bytes);
    return data;
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    if (error) *error = nullptr;
    const CFIndex length = CFDataGetLength(data);
    if (length <= 0 || length > std::numeric_limits<uint32_t>::max()) return nullptr;
    const char* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(data));
    const bool binary = plist_is_binary(bytes, static_cast<uint32_t>(length));
    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(bytes, static_cast<uint32_t>(length), &raw);
    else
        plist_from_xml(bytes, static_cast<uint32_t>(length), &raw);
    Node node(raw);
    if (!node) return nullptr;
    if (format) *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return fromNode(node.get());
}

namespace cf {

bool writePropertyListFile(CFPropertyListRef propertyList, const std::string& path) {
    CFDataRef data =
        CFPropertyListCreateData(nullptr, propertyList, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data) return false;
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        const auto& bytes = data->bytes();
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        ok = std::fclose(file) == 0 && ok;
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(temporary.c_str());
    }
    CFRelease(data);
    return ok;
}

CFPropertyListRef readPropertyListFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) return nullptr;
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, 0, nullptr, nullptr);
    CFRelease(data);
    return list;
}

}  // namespace cf
