#include "platform/os/Preferences.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/cf/CFPropertyList.h"

namespace {

std::string configFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::string safeDomain(const char* domain) {
    std::string name = domain != nullptr ? domain : "";
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
    return name;
}

// Releases a value when it goes out of scope.
struct Owned {
    CFTypeRef value;
    ~Owned() { CFRelease(value); }
};

// The stored dictionary, or null when the file is missing, unreadable or holds something else.
CFDictionaryRef readDictionary(const std::string& path, Owned& holder) {
    holder.value = cf::readPropertyListFile(path);
    return CFGetTypeID(holder.value) == kCFDictionaryTypeID ? static_cast<CFDictionaryRef>(holder.value)
                                                            : nullptr;
}

}  // namespace

COSPreferences::COSPreferences(const char* domain)
    : path_(configFolder() + "/" + safeDomain(domain) + ".plist") {}

// Every set is already written through: nothing is left to synchronise.
COSPreferences::~COSPreferences() = default;

bool COSPreferences::getString(const char* key, std::string& out, const char* defaultValue) const {
    out = defaultValue != nullptr ? defaultValue : "";
    if (key == nullptr) return false;
    Owned file{nullptr};
    CFDictionaryRef dict = readDictionary(path_, file);
    Owned name{CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8)};
    CFTypeRef value = CFDictionaryGetValue(dict, name.value);
    if (CFGetTypeID(value) != kCFStringTypeID) return false;
    out = cf::stringText(value);
    return true;
}

bool COSPreferences::setString(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || value[0] == '\0') return false;
    Owned name{CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8)};
    Owned text{CFStringCreateWithCString(kCFAllocatorDefault, value, kCFStringEncodingUTF8)};
    if (name.value == nullptr || text.value == nullptr) return false;

    // Every other key of the domain is kept as it was.
    Owned file{nullptr};
    CFDictionaryRef old = readDictionary(path_, file);
    Owned updated{CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks)};
    auto* dict = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(updated.value));
    const CFIndex count = CFDictionaryGetCount(old);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(old, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i)
        CFDictionarySetValue(dict, keys[i], values[i]);
    CFDictionarySetValue(dict, name.value, text.value);

    // The configuration folder may not exist yet on a fresh account.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    return cf::writePropertyListFile(dict, path_);
}
