#include "loopplayer/engine/content/ContentIndex.h"
#include "loopplayer/engine/content/LittleEndian.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Converts a little-endian 32-bit field to native order in place.
template <typename T>
void nativeInPlace(T& field) {
    static_assert(sizeof(T) == 4);
    fromLittleEndian(&field);
}

}  // namespace

void ContentIndex::clear() {
    block_.reset();
    tablesEnd_ = 0;
    fileSize_ = 0;
    categoryCount_ = 0;
    std::memset(categories_, 0, sizeof categories_);
    std::memset(subCategories_, 0, sizeof subCategories_);
    std::memset(sampleInfos_, 0, sizeof sampleInfos_);
}

bool ContentIndex::read(ContentFile& file) {
    clear();
    uint8_t header[kHeaderSize];
    if (!file.readAt(0, header, sizeof header)) return false;
    const auto limitWord = static_cast<int32_t>(loadLE32(header));
    const auto c = static_cast<int32_t>(loadLE32(header + 4));
    const auto s = static_cast<int32_t>(loadLE32(header + 8));
    const auto n = static_cast<int32_t>(loadLE32(header + 12));
    if (limitWord > kMaxHeaderWord || c < 0 || s < 0 || n < 0) return false;

    const uint64_t catBytes = uint64_t(c) * sizeof(CONTENT_CATEGORY);
    const uint64_t subBytes = uint64_t(s) * sizeof(CONTENT_SUBCATEGORY);
    const uint64_t smpBytes = uint64_t(n) * sizeof(SAMPLE_INFO);
    const uint64_t tableBytes = catBytes + subBytes + smpBytes;
    if (tableBytes > file.size() - kHeaderSize) return false;

    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[tableBytes > 0 ? tableBytes : 1]);
    if (!block || !file.readAt(kHeaderSize, block.get(), static_cast<size_t>(tableBytes))) return false;

    auto* cats = reinterpret_cast<CONTENT_CATEGORY*>(block.get());
    auto* subs = reinterpret_cast<CONTENT_SUBCATEGORY*>(block.get() + catBytes);
    auto* smps = reinterpret_cast<SAMPLE_INFO*>(block.get() + catBytes + subBytes);
    int32_t subCursor = 0;
    int32_t sampleCursor = 0;
    for (int32_t i = 0; i < c; ++i) {
        CONTENT_CATEGORY& cat = cats[i];
        nativeInPlace(cat.subCount);
        if (cat.subCount > uint32_t(s - subCursor)) {
            clear();
            return false;
        }
        const bool keepCategory = i < kMaxCategories;
        if (keepCategory) categories_[i] = &cat;
        for (uint32_t j = 0; j < cat.subCount; ++j) {
            CONTENT_SUBCATEGORY& sub = subs[subCursor++];
            nativeInPlace(sub.sampleCount);
            nativeInPlace(sub.spare[0]);
            nativeInPlace(sub.spare[1]);
            if (sub.sampleCount > uint32_t(n - sampleCursor)) {
                clear();
                return false;
            }
            const bool keepSub = keepCategory && j < uint32_t(kMaxSubCategories);
            if (keepSub) subCategories_[i][j] = &sub;
            for (uint32_t k = 0; k < sub.sampleCount; ++k) {
                SAMPLE_INFO& info = smps[sampleCursor++];
                nativeInPlace(info.tempo);
                nativeInPlace(info.sampleRate);
                nativeInPlace(info.frames);
                nativeInPlace(info.spare[0]);
                nativeInPlace(info.spare[1]);
                nativeInPlace(info.offset);
                info.framesAsFloat = static_cast<float>(info.frames);
                if (keepSub && k < uint32_t(kMaxSamples)) sampleInfos_[i][j][k] = &info;
            }
            // Later readers loop over the count: keep it within the table.
            if (sub.sampleCount > uint32_t(kMaxSamples)) sub.sampleCount = kMaxSamples;
        }
        if (cat.subCount > uint32_t(kMaxSubCategories)) cat.subCount = kMaxSubCategories;
    }
    block_ = std::move(block);
    categoryCount_ = c < kMaxCategories ? c : kMaxCategories;
    tablesEnd_ = kHeaderSize + tableBytes;
    fileSize_ = file.size();
    return true;
}

const CONTENT_CATEGORY* ContentIndex::category(int c) const {
    return c >= 0 && c < kMaxCategories ? categories_[c] : nullptr;
}

const CONTENT_SUBCATEGORY* ContentIndex::subCategory(int c, int s) const {
    if (category(c) == nullptr || s < 0 || s >= kMaxSubCategories) return nullptr;
    return subCategories_[c][s];
}

const SAMPLE_INFO* ContentIndex::sampleInfo(int c, int s, int k) const {
    if (subCategory(c, s) == nullptr || k < 0 || k >= kMaxSamples) return nullptr;
    return sampleInfos_[c][s][k];
}

size_t ContentIndex::blockWords(const SAMPLE_INFO& info) {
    const size_t channels = (info.flags & kSampleStereo) != 0 ? 2 : 1;
    return info.frames < 0 ? 0 : (static_cast<size_t>(info.frames) + 3) * channels;
}

const SAMPLE_INFO* ContentIndex::usableSample(int c, int s, int k) const {
    const SAMPLE_INFO* info = sampleInfo(c, s, k);
    if (info == nullptr) return nullptr;
    if (info->frames < 2 || !(std::isfinite(info->tempo) && info->tempo > 0.0f) || info->sampleRate <= 0)
        return nullptr;
    const uint64_t bytes = uint64_t(blockWords(*info)) * 2;
    if (info->offset < tablesEnd_ || bytes > fileSize_ || info->offset > fileSize_ - bytes) return nullptr;
    return info;
}

bool ContentIndex::readFrames(ContentFile& file, const SAMPLE_INFO& info, int16_t* words) const {
    const size_t count = blockWords(info);
    if (count == 0 || !file.readAt(info.offset, words, count * 2)) return false;
    auto* bytes = reinterpret_cast<uint8_t*>(words);
    const bool scrambled = (info.flags & kSampleScrambled) != 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b0 = bytes[2 * i];
        const uint8_t b1 = bytes[2 * i + 1];
        const uint16_t bits = scrambled ? static_cast<uint16_t>(((b0 << 8) | b1) ^ kScrambleMask)
                                        : static_cast<uint16_t>(b0 | (b1 << 8));
        words[i] = static_cast<int16_t>(bits);
    }
    return true;
}
