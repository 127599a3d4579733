#include "platform/os/ImportFeedback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/Zenity.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A stand-in zenity on the PATH that records its arguments and, for a progress dialog, its input.
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(TEST_SCRATCH_DIR) + "/fakezenity-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string script = dir_ + "/zenity";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir_
                              << "/args\"\n[ \"$1\" = --progress ] && cat > \"" << dir_
                              << "/input\"\nexit 0\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (dir_ + ":" + std::getenv("PATH")).c_str(), 1);
        setenv("DISPLAY", ":99", 1);
    }
    std::string dir_;
};

}  // namespace

TEST_F(FakeZenity, ProgressGoesToTheDialogsInput) {
    ASSERT_TRUE(zenity::available());
    {
        auto bar = desktopImportFeedback().openProgress("Import Audio Sample", "Analysing; $(touch x) <b>");
        ASSERT_NE(bar, nullptr);
        bar->setValue(5);
        bar->setValue(42);
    }
    EXPECT_EQ(slurp(dir_ + "/input"), "5\n42\n");
    const std::string args = slurp(dir_ + "/args");
    EXPECT_NE(args.find("--progress\n"), std::string::npos);
    EXPECT_NE(args.find("--text=Analysing; $(touch x) <b>\n"), std::string::npos) << "one argument, no shell";
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(FakeZenity, AlertIsAPlainTextInfoDialog) {
    desktopImportFeedback().showAlert("Unsupported file format.\n");
    EXPECT_EQ(slurp(dir_ + "/args"), "--info\n--no-markup\n--text=Unsupported file format.\n\n");
}

TEST(ImportFeedback, WithoutADisplayEverythingGoesToStandardError) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(zenity::available());
    ::testing::internal::CaptureStderr();
    {
        auto bar =
            desktopImportFeedback().openProgress("Import Audio Sample", "Analysing sample, please wait...");
        ASSERT_NE(bar, nullptr);
        bar->setValue(5);
        bar->setValue(5);
        bar->setValue(60);
    }
    desktopImportFeedback().showAlert("Unsupported file format.\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\rImport Audio Sample:   5%\rImport Audio Sample:  60%\nUnsupported file format.\n");
}
