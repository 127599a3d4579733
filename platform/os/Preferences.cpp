#include "platform/os/Preferences.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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

struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The stored dictionary, or null when the file is missing, unreadable or not a dictionary.
PlistPtr readDictionary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || text.size() > 16u << 20) return nullptr;
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
    PlistPtr owned(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) return nullptr;
    return owned;
}

}  // namespace

COSPreferences::COSPreferences(const char* domain)
    : path_(configFolder() + "/" + safeDomain(domain) + ".plist") {}

// Every set is already written through: nothing is left to synchronise.
COSPreferences::~COSPreferences() = default;

bool COSPreferences::getString(const char* key, std::string& out, const char* defaultValue) const {
    out = defaultValue != nullptr ? defaultValue : "";
    if (key == nullptr) return false;
    PlistPtr dict = readDictionary(path_);
    if (!dict) return false;
    plist_t item = plist_dict_get_item(static_cast<plist_t>(dict.get()), key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return false;
    char* value = nullptr;
    plist_get_string_val(item, &value);
    if (value == nullptr) return false;
    out = value;
    std::free(value);
    return true;
}

bool COSPreferences::setString(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || value[0] == '\0') return false;
    PlistPtr dict = readDictionary(path_);
    if (!dict) dict.reset(plist_new_dict());
    plist_dict_set_item(static_cast<plist_t>(dict.get()), key, plist_new_string(value));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(dict.get()), &xml, &length);
    if (xml == nullptr) return false;

    // The configuration folder may not exist yet on a fresh account.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    const std::string temp = path_ + ".tmp" + std::to_string(getpid());
    bool ok = false;
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        ok = std::fwrite(xml, 1, length, f) == length;
        ok = (std::fclose(f) == 0) && ok;
    }
    plist_to_xml_free(xml);
    if (ok) ok = std::rename(temp.c_str(), path_.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
