// The content library: reading it, asking for it, putting its samples on keys.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LoopTestSupport.h"

namespace {

using ContentSelection = LoopTest;

const RAM_SAMPLEPROPERTIES& keyRecord(const OS& os, int key) {
    return os.program().keys[key];
}

bool keyIsEmpty(const OS& os, int key) {
    const RAM_SAMPLEPROPERTIES& r = keyRecord(os, key);
    return r.category == 255 && r.subCategory == 255 && r.sample == 255 && r.tempo == 120.0f && r.mode == 1;
}

int usedSlots(const OS& os) {
    int n = 0;
    for (int i = 0; i < kLoopKeys; ++i)
        n += os.ramSample(i).useCount > 0;
    return n;
}

}  // namespace

TEST_F(ContentSelection, FirstResumeBrowsesTheFirstCategoryByName) {
    auto os = resumedOnSmallLibrary();
    EXPECT_TRUE(os->contentLoaded());
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(gLoopHost.wantMidi, std::vector<VstIntPtr>{1});
    // "Bass" (index 1) comes before "drums" whatever the case.
    EXPECT_EQ(os->browseCategory(), 1);
    EXPECT_EQ(os->browseSubCategory(), 0);
    const float tempos[5] = {90, 91, 92, 93, 94};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(keyRecord(*os, k).category, 1);
        EXPECT_EQ(keyRecord(*os, k).subCategory, 0);
        EXPECT_EQ(keyRecord(*os, k).sample, k);
        EXPECT_EQ(keyRecord(*os, k).tempo, tempos[k]);
        const RAM_SAMPLE* slot = os->getRamSample(keyRecord(*os, k));
        ASSERT_NE(slot, nullptr);
        EXPECT_NE(slot->data, nullptr);
        EXPECT_EQ(slot->useCount, 1);
    }
    for (int k = 5; k < kLoopKeys; ++k)
        EXPECT_TRUE(keyIsEmpty(*os, k)) << k;
}

TEST_F(ContentSelection, FramesAreDecodedPlainAndScrambledWithTheirGuardWords) {
    auto os = resumedOnSmallLibrary();
    const ContentSampleSpec mono = rampSample("Low 90", 90, 50);
    const ContentSampleSpec stereo = rampSample("Wide 91", 91, 40, true, true);
    const RAM_SAMPLE* a = os->getRamSample(keyRecord(*os, 0));
    const RAM_SAMPLE* b = os->getRamSample(keyRecord(*os, 1));
    ASSERT_TRUE(a && a->data && b && b->data);
    EXPECT_EQ(a->info.frames, 50);
    EXPECT_STREQ(a->info.name, "Low 90");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(a->data[i], mono.left[i]) << i;
    EXPECT_EQ(a->data[-1], mono.left[49]);
    EXPECT_EQ(a->data[50], mono.left[0]);
    EXPECT_EQ(a->data[51], mono.left[1]);
    ASSERT_EQ(b->info.frames, 40);
    const int16_t* right = b->data + 40 + 3;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(b->data[i], stereo.left[i]) << i;
        ASSERT_EQ(right[i], stereo.right[i]) << i;
    }
    EXPECT_EQ(right[-1], stereo.right[39]);
    EXPECT_EQ(right[41], stereo.right[1]);
}

TEST_F(ContentSelection, SelectNewPresetAndCopyKeepTheirKeysAndCounts) {
    auto os = resumedOnSmallLibrary();
    // A user key holding the same sample as browse key 2 shares its slot.
    os->gate().disableProcess();
    os->initKey(30, 1, 0, 2);
    os->useSample(keyRecord(*os, 30));
    os->gate().enableProcess();
    os->setParameter(loopParamIndex(30, kParamOutput), 0.5f);
    EXPECT_EQ(os->getRamSample(keyRecord(*os, 2))->useCount, 2);
    EXPECT_EQ(usedSlots(*os), 5);

    os->selectContent(0, 0);
    EXPECT_EQ(os->browseCategory(), 0);
    EXPECT_EQ(keyRecord(*os, 1).tempo, 120.0f);
    EXPECT_TRUE(keyIsEmpty(*os, 2));
    // Key 30 still holds its sample; the shared slot dropped to one use.
    ASSERT_NE(os->getRamSample(keyRecord(*os, 30)), nullptr);
    EXPECT_EQ(os->getRamSample(keyRecord(*os, 30))->useCount, 1);
    EXPECT_EQ(usedSlots(*os), 3);

    // A missing subcategory, an empty one and a missing category only empty the browse keys.
    for (auto [c, s] :
         {std::pair{1, 5}, std::pair{1, 1}, std::pair{-1, 0}, std::pair{24, 0}, std::pair{99, 99}}) {
        os->selectContent(0, 0);
        os->selectContent(c, s);
        for (int k = 0; k < kLoopBrowseKeys; ++k)
            EXPECT_TRUE(keyIsEmpty(*os, k)) << c << "," << s << " key " << k;
        EXPECT_EQ(usedSlots(*os), 1);
    }

    // A copy leaves the counts to its caller, who uses the copied record.
    os->initKey(31, 30);
    os->gate().disableProcess();
    os->useSample(keyRecord(*os, 31));
    os->gate().enableProcess();
    EXPECT_EQ(std::memcmp(&keyRecord(*os, 31), &keyRecord(*os, 30), 24), 0);
    EXPECT_EQ(os->getRamSample(keyRecord(*os, 31))->useCount, 2);
    EXPECT_EQ(os->getParameter(loopParamIndex(31, kParamOutput)), 0.5f);

    os->selectContent(1, 0);
    os->newPreset();
    for (int k = kLoopBrowseKeys; k < kLoopKeys; ++k)
        EXPECT_TRUE(keyIsEmpty(*os, k)) << k;
    EXPECT_EQ(os->getParameter(loopParamIndex(30, kParamOutput)), 0.5f);
    EXPECT_EQ(keyRecord(*os, 4).sample, 4);
    EXPECT_EQ(usedSlots(*os), 5);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ContentSelection, InitKeyOutOfRangeShowsTheNumbersAndWritesNothing) {
    auto os = resumedOnSmallLibrary();
    const OS_PROGRAM before = os->program();
    os->gate().disableProcess();
    os->initKey(48, 0, 0, 0);
    os->initKey(-1, -1, -1, -1);
    os->initKey(30, 1, 64, 0);
    os->initKey(30, 1, 0, 7);  // in range, but the subcategory holds 5 samples: silent refusal
    os->gate().enableProcess();
    ASSERT_EQ(dialogs_.messages.size(), 3u);
    EXPECT_EQ(dialogs_.messages[0].title, "error");
    EXPECT_EQ(dialogs_.messages[0].text, "index: 48, Category: 0, SubCategory: 0, Sample: 0");
    EXPECT_EQ(dialogs_.messages[2].text, "index: 30, Category: 1, SubCategory: 64, Sample: 0");
    EXPECT_EQ(std::memcmp(&before, &os->program(), sizeof before), 0);
}

TEST_F(ContentSelection, MissingFileIsAskedForAndAFoundFolderIsKept) {
    writeContent(writeContentLibrary(smallLibrary()));
    // The user first picks a file in a folder without the library, then one beside it.
    const std::string elsewhere = folder_ + "elsewhere/";
    std::filesystem::create_directories(elsewhere);
    dialogs_.answers.push_back({elsewhere + "Other.kpx"});
    dialogs_.answers.push_back({contentFolder() + "Renamed.KPX"});
    {
        auto os = makePlugin();
        os->resume();
        EXPECT_TRUE(os->contentLoaded());
        EXPECT_EQ(os->contentPath(), contentFolder());
        ASSERT_EQ(dialogs_.messages.size(), 2u);
        EXPECT_EQ(dialogs_.messages[0].title, "Zandor critical error");
        EXPECT_EQ(dialogs_.messages[0].text,
                  "Couldn't locate Zandor-DEMO.KPX-file!\nPlease locate the file manually.");
        ASSERT_EQ(dialogs_.requests.size(), 2u);
        EXPECT_EQ(dialogs_.requests[0].title, "Locate Zandor-DEMO.KPX-file");
        ASSERT_EQ(dialogs_.requests[0].types.size(), 1u);
        EXPECT_EQ(dialogs_.requests[0].types[0].name, "*.kpx");
        EXPECT_EQ(dialogs_.requests[0].types[0].unixType, "KPX");
        EXPECT_EQ(dialogs_.requests[1].initialFolder, "");
        EXPECT_EQ(storedContentPath(), "");
    }
    // Written back at destruction, and found there next time without asking.
    EXPECT_EQ(storedContentPath(), contentFolder());
    auto again = makePlugin();
    again->resume();
    EXPECT_TRUE(again->contentLoaded());
    EXPECT_EQ(dialogs_.requests.size(), 2u);
}

TEST_F(ContentSelection, CancelIsRememberedAndNothingIsWrittenBack) {
    {
        auto os = makePlugin();
        os->resume();
        EXPECT_TRUE(os->contentGaveUp());
        EXPECT_FALSE(os->contentLoaded());
        os->suspend();
        os->resume();
        void* data = nullptr;
        const VstInt32 size = os->getChunk(&data);
        std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        os->setChunk(copy.data(), size);
        EXPECT_EQ(dialogs_.requests.size(), 1u);
        EXPECT_EQ(dialogs_.messages.size(), 1u);
        for (int k = 0; k < kLoopKeys; ++k)
            EXPECT_TRUE(keyIsEmpty(*os, k));
    }
    EXPECT_EQ(storedContentPath(), "");
    // A stored path is not replaced by a plug-in that never loaded its content.
    pointPreferencesAtContent();
    { auto os = makePlugin(); }
    EXPECT_EQ(storedContentPath(), contentFolder());
}

TEST_F(ContentSelection, EmptyLibraryCountsAsLoaded) {
    writeContent(writeContentLibrary({}));
    pointPreferencesAtContent();
    auto os = makePlugin();
    os->resume();
    EXPECT_TRUE(os->contentLoaded());
    EXPECT_TRUE(dialogs_.messages.empty());
    for (int k = 0; k < kLoopKeys; ++k)
        EXPECT_TRUE(keyIsEmpty(*os, k));
}

TEST_F(ContentSelection, FileNameMatchesInAnyCase) {
    writeContent(writeContentLibrary(smallLibrary()), "zandor-demo.KPX");
    pointPreferencesAtContent();
    auto os = makePlugin();
    os->resume();
    EXPECT_TRUE(os->contentLoaded());
}

TEST_F(ContentSelection, ChunkRestoresKeysSharingSlotsAndIgnoresMissingContent) {
    auto os = resumedOnSmallLibrary();
    os->gate().disableProcess();
    os->initKey(24, 0, 0, 1);
    os->initKey(25, 0, 0, 1);
    os->gate().enableProcess();
    void* data = nullptr;
    std::vector<uint8_t> chunk(4064);
    std::memcpy(chunk.data(), (os->getChunk(&data), data), 4064);
    // A record past the library: category 9, and sample 20 of a subcategory of 5.
    const uint8_t missing[2][3] = {{9, 0, 0}, {1, 0, 20}};
    std::memcpy(chunk.data() + 2912 + 24 * 26, missing[0], 3);
    std::memcpy(chunk.data() + 2912 + 24 * 27, missing[1], 3);

    auto other = makePlugin();
    EXPECT_EQ(other->setChunk(chunk.data(), 4064), 4064);
    EXPECT_TRUE(other->contentLoaded());
    const RAM_SAMPLE* shared = other->getRamSample(keyRecord(*other, 24));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->useCount, 2);
    EXPECT_EQ(shared, other->getRamSample(keyRecord(*other, 25)));
    EXPECT_EQ(other->getRamSample(keyRecord(*other, 26)), nullptr);
    EXPECT_EQ(other->getRamSample(keyRecord(*other, 27)), nullptr);
    EXPECT_EQ(usedSlots(*other), 6);
    other->getChunk(&data);
    EXPECT_EQ(std::memcmp(data, chunk.data(), 4064), 0);
}

TEST_F(ContentSelection, LongContentPathIsUsedWhole) {
    const std::string deep = contentFolder() + std::string(150, 'a') + "/" + std::string(150, 'b') + "/";
    std::filesystem::create_directories(deep);
    const std::vector<uint8_t> bytes = writeContentLibrary(smallLibrary());
    FILE* f = std::fopen((deep + "Zandor-DEMO.kpx").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ASSERT_GT(deep.size(), 300u);
    ASSERT_TRUE(COSPreferences(zandorEdition().bundleIdentifier).setString("ContentPath", deep.c_str()));
    {
        auto os = makePlugin();
        os->resume();
        EXPECT_TRUE(os->contentLoaded());
        EXPECT_NE(os->getRamSample(os->program().keys[0]), nullptr);
    }
    EXPECT_EQ(storedContentPath(), deep);
}
