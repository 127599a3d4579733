#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "loopplayer/engine/content/ContentFile.h"
#include "loopplayer/engine/content/ContentRecords.h"

// The index of a content library file: categories, their subcategories and their samples, read once
// and kept in native order; the pointer tables point into the one table block.
//
// File layout (little-endian): a 16-byte header {limit word, C, S, N} (signed 32-bit each), then C
// category records, S subcategory records and N sample records. Subcategories are stored in category
// order and samples in subcategory order; each record's count says how many of the next records it
// owns. Sample frames sit anywhere after the tables: per channel one guard word, the frames, two
// guard words; plain words are little-endian, scrambled ones big-endian and xor kScrambleMask.
//
// A file is refused (nothing is kept) when a count is negative, the limit word is too large, the
// tables run past the file, or a record owns more records than its table holds. Records beyond the
// table limits are skipped (the walk still steps over them); records nobody owns stay unused.
class ContentIndex {
public:
    static constexpr int kMaxCategories = 25;
    static constexpr int kMaxSubCategories = 64;
    static constexpr int kMaxSamples = 24;
    static constexpr int32_t kMaxHeaderWord = 100000000;
    static constexpr uint16_t kScrambleMask = 0x5AC3;
    static constexpr size_t kHeaderSize = 16;

    ContentIndex() = default;
    ContentIndex(const ContentIndex&) = delete;
    ContentIndex& operator=(const ContentIndex&) = delete;

    // Reads the header and tables; false (and empty) when the file is refused.
    bool read(ContentFile& file);
    void clear();

    bool loaded() const { return block_ != nullptr; }
    int32_t categoryCount() const { return categoryCount_; }

    // Null outside the tables or where the file has no record. Counts in the records are limited to the
    // tables (at most 64 subcategories, 24 samples).
    const CONTENT_CATEGORY* category(int c) const;
    const CONTENT_SUBCATEGORY* subCategory(int c, int s) const;
    const SAMPLE_INFO* sampleInfo(int c, int s, int k) const;
    // sampleInfo when its frames can be played: at least 2 frames, a finite positive tempo and rate,
    // and all its words inside the file after the tables.
    const SAMPLE_INFO* usableSample(int c, int s, int k) const;

    // Words of a sample's data block: (frames + 3) x channels.
    static size_t blockWords(const SAMPLE_INFO& info);
    // Reads and decodes a usable sample's data block into words (blockWords of them).
    bool readFrames(ContentFile& file, const SAMPLE_INFO& info, int16_t* words) const;

private:
    std::unique_ptr<uint8_t[]> block_;
    uint64_t tablesEnd_ = 0;
    uint64_t fileSize_ = 0;
    int32_t categoryCount_ = 0;
    CONTENT_CATEGORY* categories_[kMaxCategories] = {};
    CONTENT_SUBCATEGORY* subCategories_[kMaxCategories][kMaxSubCategories] = {};
    SAMPLE_INFO* sampleInfos_[kMaxCategories][kMaxSubCategories][kMaxSamples] = {};
};

// A record's name: up to its terminator, or all 24 bytes when it fills the field.
inline std::string_view contentName(const char (&name)[24]) {
    size_t n = 0;
    while (n < sizeof name && name[n] != '\0')
        ++n;
    return {name, n};
}
