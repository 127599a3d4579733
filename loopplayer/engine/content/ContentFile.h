#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The byte range the content reader works on: a file on disk or bytes in memory. Every read names an
// absolute offset and a length and fails, reading nothing, when the range is not wholly inside.
//
// Threads: user-interface side (content is read in resume, setChunk and editor actions only).
class ContentFile {
public:
    ContentFile() = default;
    ~ContentFile() { close(); }
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;

    bool openFile(const std::string& path);
    // The bytes must outlive the reads.
    void openMemory(const uint8_t* bytes, size_t size);
    void close();

    bool isOpen() const { return file_ != nullptr || memory_ != nullptr; }
    uint64_t size() const { return size_; }
    bool readAt(uint64_t offset, void* destination, size_t count);

    // folder + name when that file exists, else a file of the folder whose name matches in any case
    // (content copied from other systems keeps its upper-case extension); empty when none does.
    static std::string findInFolder(const std::string& folder, const std::string& name);

private:
    FILE* file_ = nullptr;
    const uint8_t* memory_ = nullptr;
    uint64_t size_ = 0;
};
