#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "loopplayer/engine/content/ContentIndex.h"
#include "tools/makecontent/ContentWriter.h"

namespace {

ContentSampleSpec sample(const std::string& name, size_t frames = 8, bool stereo = false) {
    ContentSampleSpec s{name, 120.0f, 44100, false, std::vector<int16_t>(frames, 100), {}};
    if (stereo) s.right.assign(frames, -100);
    return s;
}

// "Drums" with two subcategories (2 and 1 samples), "Bass" with one of 2 samples (the last stereo).
std::vector<ContentCategorySpec> library() {
    return {{"Drums", {{"Loops", {sample("d0"), sample("d1")}}, {"Hits", {sample("h0")}}}},
            {"Bass", {{"Lines", {sample("b0"), sample("b1", 8, true)}}}}};
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putFloat(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, at, bits);
}

constexpr size_t kCat = sizeof(CONTENT_CATEGORY);
constexpr size_t kSub = sizeof(CONTENT_SUBCATEGORY);
constexpr size_t kSmp = sizeof(SAMPLE_INFO);

struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const ContentLayout&)> damage;
    bool loads;
    std::function<void(const ContentIndex&)> check;
};

void allUsable(const ContentIndex& index) {
    EXPECT_NE(index.usableSample(0, 0, 1), nullptr);
    EXPECT_NE(index.usableSample(1, 0, 1), nullptr);
}

const DamageCase kCases[] = {
    {"Intact", [](auto&, auto&) {}, true, allUsable},
    {"CutInHeader", [](auto& b, auto&) { b.resize(10); }, false, nullptr},
    {"CutInCategories", [](auto& b, auto& l) { b.resize(l.categories + kCat + 3); }, false, nullptr},
    {"CutInSubCategories", [](auto& b, auto& l) { b.resize(l.subCategories + kSub + 1); }, false, nullptr},
    {"CutInSamples", [](auto& b, auto& l) { b.resize(l.samples + 2 * kSmp + 7); }, false, nullptr},
    {"NegativeCategoryCount", [](auto& b, auto&) { put32(b, 4, uint32_t(-1)); }, false, nullptr},
    {"NegativeSampleCount", [](auto& b, auto&) { put32(b, 12, uint32_t(-5)); }, false, nullptr},
    {"HugeCounts",
     [](auto& b, auto&) {
         put32(b, 4, 0x7FFFFFFF);
         put32(b, 8, 0x7FFFFFFF);
         put32(b, 12, 0x7FFFFFFF);
     },
     false, nullptr},
    {"HeaderWordTooLarge", [](auto& b, auto&) { put32(b, 0, 100000001); }, false, nullptr},
    {"HeaderWordAtLimit", [](auto& b, auto&) { put32(b, 0, 100000000); }, true, allUsable},
    {"HeaderWordNegative", [](auto& b, auto&) { put32(b, 0, 0x80000000u); }, true, allUsable},
    {"SubCountPastItsTable", [](auto& b, auto& l) { put32(b, l.categories + 24, 4); }, false, nullptr},
    {"SampleCountPastItsTable", [](auto& b, auto& l) { put32(b, l.subCategories + 24, 0xFFFFFFFFu); }, false,
     nullptr},
    {"CountsOwningFewerRecords", [](auto& b, auto& l) { put32(b, l.categories + 24, 1); }, true,
     [](const ContentIndex& index) {
         EXPECT_EQ(index.subCategory(0, 1), nullptr);
         // Bass now owns the next subcategory record ("Hits") and its first sample.
         ASSERT_NE(index.subCategory(1, 0), nullptr);
         EXPECT_EQ(contentName(index.subCategory(1, 0)->name), "Hits");
     }},
    {"NameWithoutTerminator", [](auto& b, auto& l) { std::memset(b.data() + l.categories, 'x', 24); }, true,
     [](const ContentIndex& index) {
         EXPECT_EQ(contentName(index.category(0)->name), std::string(24, 'x'));
     }},
    {"FramesPastTheEnd", [](auto& b, auto&) { b.resize(b.size() - 3); }, true,
     [](const ContentIndex& index) {
         EXPECT_NE(index.sampleInfo(1, 0, 1), nullptr);
         EXPECT_EQ(index.usableSample(1, 0, 1), nullptr);
         EXPECT_NE(index.usableSample(1, 0, 0), nullptr);
     }},
    {"FramesInsideTheTables", [](auto& b, auto& l) { put32(b, l.samples + 52, 16); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
    {"OffsetNearFourGigabytes", [](auto& b, auto& l) { put32(b, l.samples + 52, 0xFFFFFFF0u); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
    {"OneFrame", [](auto& b, auto& l) { put32(b, l.samples + 32, 1); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
    {"NegativeFrames", [](auto& b, auto& l) { put32(b, l.samples + 32, 0x80000000u); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
    {"TempoNotANumber",
     [](auto& b, auto& l) { putFloat(b, l.samples + 24, std::numeric_limits<float>::quiet_NaN()); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
    {"TempoZero", [](auto& b, auto& l) { putFloat(b, l.samples + kSmp + 24, 0.0f); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 1), nullptr); }},
    {"RateZero", [](auto& b, auto& l) { put32(b, l.samples + 28, 0); }, true,
     [](const ContentIndex& index) { EXPECT_EQ(index.usableSample(0, 0, 0), nullptr); }},
};

class DamagedContent : public ::testing::TestWithParam<DamageCase> {};

}  // namespace

// Each file is read from a buffer of exactly its size, so the sanitizers see any read past it.
TEST_P(DamagedContent, IsRefusedOrClippedAsDecided) {
    ContentLayout layout;
    std::vector<uint8_t> bytes = writeContentLibrary(library(), &layout);
    GetParam().damage(bytes, layout);
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    ContentFile file;
    file.openMemory(exact.data(), exact.size());
    ContentIndex index;
    ASSERT_EQ(index.read(file), GetParam().loads);
    EXPECT_EQ(index.loaded(), GetParam().loads);
    if (!GetParam().loads) {
        EXPECT_EQ(index.category(0), nullptr);
        EXPECT_EQ(index.sampleInfo(0, 0, 0), nullptr);
        return;
    }
    if (GetParam().check) GetParam().check(index);
    // Whatever is usable reads back wholly inside the file.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 2; ++k)
                if (const SAMPLE_INFO* info = index.usableSample(c, s, k)) {
                    std::vector<int16_t> words(ContentIndex::blockWords(*info));
                    EXPECT_TRUE(index.readFrames(file, *info, words.data()));
                }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedContent, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records past the table limits are skipped, and the records after them still line up.
TEST(ContentIndex, RecordsBeyondTheLimitsAreSkipped) {
    std::vector<ContentCategorySpec> cats;
    for (int c = 0; c < 27; ++c)
        cats.push_back({"c" + std::to_string(c), {{"s", {sample("k" + std::to_string(c))}}}});
    ContentSubCategorySpec wide{"wide", {}};
    for (int k = 0; k < 26; ++k)
        wide.samples.push_back(sample("w" + std::to_string(k)));
    std::vector<ContentSubCategorySpec> many;
    for (int s = 0; s < 66; ++s)
        many.push_back({"m" + std::to_string(s), {sample("m" + std::to_string(s))}});
    many[1] = wide;
    cats[0].subCategories = many;
    cats[1].subCategories.push_back({"after", {sample("after")}});

    const std::vector<uint8_t> bytes = writeContentLibrary(cats);
    ContentFile file;
    file.openMemory(bytes.data(), bytes.size());
    ContentIndex index;
    ASSERT_TRUE(index.read(file));
    EXPECT_EQ(index.categoryCount(), 25);
    EXPECT_EQ(index.category(0)->subCount, 64u);
    EXPECT_EQ(index.subCategory(0, 1)->sampleCount, 24u);
    EXPECT_EQ(contentName(index.sampleInfo(0, 1, 23)->name), "w23");
    EXPECT_EQ(contentName(index.sampleInfo(0, 63, 0)->name), "m63");
    EXPECT_EQ(index.subCategory(0, 64), nullptr);
    EXPECT_EQ(contentName(index.sampleInfo(1, 0, 0)->name), "k1");
    EXPECT_EQ(contentName(index.sampleInfo(1, 1, 0)->name), "after");
    EXPECT_EQ(contentName(index.sampleInfo(24, 0, 0)->name), "k24");
    EXPECT_EQ(index.category(25), nullptr);
    EXPECT_EQ(index.category(-1), nullptr);
}
