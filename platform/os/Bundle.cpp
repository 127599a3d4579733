#include "platform/os/Bundle.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

struct Search {
    const char* identifier;
    char* path;
    size_t size;
    bool found;
};

int visitObject(dl_phdr_info* info, size_t, void* data) {
    Search* search = static_cast<Search*>(data);
    if (info->dlpi_name && Bundle::pathBelongsTo(info->dlpi_name, search->identifier)) {
        const int n = std::snprintf(search->path, search->size, "%s", info->dlpi_name);
        if (n > 0 && static_cast<size_t>(n) < search->size) {
            search->found = true;
            return 1;
        }
        search->path[0] = '\0';
    }
    return 0;
}

bool endsWith(const char* text, const char* suffix) {
    const size_t t = std::strlen(text);
    const size_t s = std::strlen(suffix);
    return t >= s && std::strcmp(text + t - s, suffix) == 0;
}

}  // namespace

bool Bundle::pathBelongsTo(const char* path, const char* identifier) {
    if (!path || !identifier || identifier[0] == '\0') return false;
    char marker[512];
    // Room for "/", the identifier and the longest extension.
    if (std::strlen(identifier) + 16 > sizeof(marker)) return false;
    for (const char* extension : {".component/", ".vst/"}) {
        std::snprintf(marker, sizeof(marker), "/%s%s", identifier, extension);
        if (std::strstr(path, marker)) return true;
    }
    std::snprintf(marker, sizeof(marker), "/%s.so", identifier);
    return endsWith(path, marker);
}

bool Bundle::locate(const char* identifier) {
    path_[0] = '\0';
    if (!identifier) return false;
    // The object holding this code is the bundle in every plug-in build.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&visitObject), &info) && info.dli_fname &&
        pathBelongsTo(info.dli_fname, identifier)) {
        const int n = std::snprintf(path_, sizeof(path_), "%s", info.dli_fname);
        if (n > 0 && static_cast<size_t>(n) < sizeof(path_)) return true;
        path_[0] = '\0';
    }
    Search search{identifier, path_, sizeof(path_), false};
    dl_iterate_phdr(visitObject, &search);
    if (!search.found) path_[0] = '\0';
    return search.found;
}

bool Bundle::copyResourceFilePath(char* text, size_t size) const {
    if (!text || size == 0) return false;
    text[0] = '\0';
    if (!isValid()) return false;
    const size_t n = std::strlen(path_);
    if (n >= size) return false;
    std::memcpy(text, path_, n + 1);
    return true;
}
