#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/Preferences.h"

namespace {

// Each test keeps its preferences in a folder of its own.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::string(TEST_SCRATCH_DIR) + "/preferences/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old != nullptr ? old : "";
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string folder_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace

TEST_F(Preferences, ValueSurvivesTheStoreAndIsKeptPerDomain) {
    {
        COSPreferences store("com.norvik.Zandor");
        EXPECT_TRUE(store.setString("ContentPath", "/loops/with space & <xml>/"));
    }
    std::string value;
    EXPECT_TRUE(COSPreferences("com.norvik.Zandor").getString("ContentPath", value, "x"));
    EXPECT_EQ(value, "/loops/with space & <xml>/");
    EXPECT_FALSE(COSPreferences("com.norvik.Quellin").getString("ContentPath", value, "fallback"));
    EXPECT_EQ(value, "fallback");
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/com.norvik.Zandor.plist"));
}

TEST_F(Preferences, EmptyValueNeverReplacesAStoredOne) {
    COSPreferences store("com.norvik.Zandor");
    ASSERT_TRUE(store.setString("ContentPath", "/a/"));
    EXPECT_FALSE(store.setString("ContentPath", ""));
    std::string value;
    EXPECT_TRUE(store.getString("ContentPath", value));
    EXPECT_EQ(value, "/a/");
}

TEST_F(Preferences, MissingDamagedOrForeignEntriesAnswerTheDefault) {
    COSPreferences store("com.norvik.Zandor");
    std::string value = "junk";
    EXPECT_FALSE(store.getString("ContentPath", value, nullptr));
    EXPECT_EQ(value, "");

    std::filesystem::create_directories(folder_);
    std::ofstream(store.filePath())
        << "<plist><dict><key>ContentPath</key><integer>4</integer></dict></plist>";
    EXPECT_FALSE(store.getString("ContentPath", value, "d"));
    EXPECT_EQ(value, "d");
    std::ofstream(store.filePath()) << "not a property list";
    EXPECT_FALSE(store.getString("ContentPath", value, "d"));
    // A damaged file is replaced by a good one on the next set.
    EXPECT_TRUE(store.setString("ContentPath", "/b/"));
    EXPECT_TRUE(store.getString("ContentPath", value));
    EXPECT_EQ(value, "/b/");
}

TEST_F(Preferences, DomainCannotLeaveTheConfigurationFolder) {
    COSPreferences store("../../evil/name");
    EXPECT_EQ(std::filesystem::path(store.filePath()).parent_path(), std::filesystem::path(folder_));
    EXPECT_TRUE(store.setString("k", "v"));
}

TEST_F(Preferences, UnwritableFolderIsReportedAsFailure) {
    std::filesystem::create_directories(std::filesystem::path(folder_).parent_path());
    std::ofstream(folder_) << "a file where the folder should be";
    COSPreferences store("com.norvik.Zandor");
    EXPECT_FALSE(store.setString("ContentPath", "/a/"));
    std::filesystem::remove(folder_);
}
