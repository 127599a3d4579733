#include "loopplayer/engine/content/ContentFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

bool ContentFile::openFile(const std::string& path) {
    close();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    file_ = f;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void ContentFile::openMemory(const uint8_t* bytes, size_t size) {
    close();
    memory_ = bytes != nullptr ? bytes : reinterpret_cast<const uint8_t*>("");
    size_ = bytes != nullptr ? size : 0;
}

void ContentFile::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    memory_ = nullptr;
    size_ = 0;
}

bool ContentFile::readAt(uint64_t offset, void* destination, size_t count) {
    if (!isOpen() || offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    if (memory_ != nullptr) {
        std::memcpy(destination, memory_ + offset, count);
        return true;
    }
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(destination, 1, count, file_) == count;
}

std::string ContentFile::findInFolder(const std::string& folder, const std::string& name) {
    const std::string exact = folder + name;
    struct stat st {};
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        const std::string candidate = folder + entry->d_name;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}
