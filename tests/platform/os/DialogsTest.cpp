#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/Dialogs.h"

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { setDialogBackend(&script_); }
    void TearDown() override { setDialogBackend(nullptr); }
    ScriptedDialogs script_;
};

}  // namespace

TEST(FileTypes, FilterPairsBecomeTypes) {
    struct Case {
        const char* filter;
        std::vector<FileType> types;
    } cases[] = {
        {"Zandor programs|fxp|", {{"Zandor programs", ".fxp", "fxp", "fxp"}}},
        {"*.kpx|KPX|", {{"*.kpx", ".KPX", "KPX", "KPX"}}},
        {"A|a|B|b|", {{"A", ".a", "a", "a"}, {"B", ".b", "b", "b"}}},
        {nullptr, {{"all", "*", "*", "*"}}},
        {"", {{"all", "*", "*", "*"}}},
        {"dangling|", {{"all", "*", "*", "*"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter != nullptr ? c.filter : "(null)");
        const std::vector<FileType> got = parseFileTypes(c.filter);
        ASSERT_EQ(got.size(), c.types.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.types[i].name);
            EXPECT_EQ(got[i].macType, c.types[i].macType);
            EXPECT_EQ(got[i].dosType, c.types[i].dosType);
            EXPECT_EQ(got[i].unixType, c.types[i].unixType);
        }
    }
}

TEST_F(Dialogs, ChoiceGivesThePathAndTheNextStartFolder) {
    const std::string folder = std::string(TEST_SCRATCH_DIR) + "/dialogs";
    std::filesystem::create_directories(folder);
    script_.answers.push_back({folder + "/Zandor-DEMO.kpx"});
    script_.answers.push_back({});
    CFileRequester requester;
    std::string out;
    EXPECT_EQ(requester.showFileSelector(out, nullptr, "*.kpx|KPX|", false, false), 1);
    EXPECT_EQ(out, folder + "/Zandor-DEMO.kpx");
    EXPECT_EQ(requester.initPath(), folder);
    ASSERT_EQ(script_.requests.size(), 1u);
    EXPECT_EQ(script_.requests[0].title, "Load");
    EXPECT_EQ(script_.requests[0].initialFolder, "");

    // A cancel answers 0, leaves out empty and keeps the start folder, which the next dialog uses.
    EXPECT_EQ(requester.showFileSelector(out, nullptr, nullptr, true, false), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(requester.initPath(), folder);
    EXPECT_EQ(script_.requests[1].title, "Save");
    EXPECT_TRUE(script_.requests[1].save);
    EXPECT_EQ(script_.requests[1].initialFolder, folder);
}

TEST_F(Dialogs, SeveralFilesAreZeroSeparated) {
    script_.answers.push_back({"/x/a.fxp", "/x/b.fxp"});
    CFileRequester requester;
    std::string out;
    EXPECT_EQ(requester.showFileSelector(out, "Pick", "", false, true), 2);
    EXPECT_EQ(out, std::string("/x/a.fxp\0/x/b.fxp\0\0", 19));
    EXPECT_TRUE(script_.requests[0].multiple);
    EXPECT_FALSE(script_.requests[0].save);
    // A start folder that does not exist is not handed to the dialog.
    EXPECT_EQ(requester.initPath(), "/x");
    requester.showFileSelector(out, "Pick", "", false, false);
    EXPECT_EQ(script_.requests[1].initialFolder, "");
}

TEST_F(Dialogs, MessageIsFormattedAndBounded) {
    showMessageBox_OK("error", "index: %d, Category: %d", 48, -1);
    const std::string huge(5000, 'x');
    showMessageBox_OK("t", "%s", huge.c_str());
    ASSERT_EQ(script_.messages.size(), 2u);
    EXPECT_EQ(script_.messages[0].title, "error");
    EXPECT_EQ(script_.messages[0].text, "index: 48, Category: -1");
    EXPECT_EQ(script_.messages[1].text.size(), 1023u);
}

TEST(DesktopDialogs, WithoutADisplayTheAnswerIsCancel) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = wayland != nullptr ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    DesktopDialogs desktop;
    EXPECT_FALSE(DesktopDialogs::canShowDialogs());
    testing::internal::CaptureStderr();
    desktop.showMessage("Zandor critical error", "Couldn't locate");
    const std::vector<std::string> chosen = desktop.chooseFiles(FileRequest{"Locate", {}, "", false, false});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(chosen.empty());
    EXPECT_NE(err.find("Zandor critical error: Couldn't locate"), std::string::npos);
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    if (wayland != nullptr) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// The desktop back end drives zenity with plain arguments (no shell); a stand-in records them.
TEST(DesktopDialogs, RunsZenityWithAnyCaseFiltersAndReadsItsAnswer) {
    const std::string bin = std::string(TEST_SCRATCH_DIR) + "/fake-zenity";
    std::filesystem::create_directories(bin);
    const std::string argsFile = bin + "/args.txt";
    FILE* f = std::fopen((bin + "/zenity").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f,
                 "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n"
                 "case \"$1\" in --file-selection) printf '/chosen/Zandor-DEMO.kpx\\n';; esac\n",
                 argsFile.c_str());
    std::fclose(f);
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path != nullptr ? path : "";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    setenv("DISPLAY", ":99", 1);

    DesktopDialogs desktop;
    EXPECT_TRUE(DesktopDialogs::canShowDialogs());
    const std::vector<std::string> chosen = desktop.chooseFiles(
        FileRequest{"Locate $(rm -rf) `x`", parseFileTypes("*.kpx|KPX|"), "/start", false, false});
    std::ifstream in(argsFile);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    desktop.showMessage("Zandor critical error", "Couldn't locate");
    std::ifstream in2(argsFile);
    std::vector<std::string> messageArgs;
    for (std::string line; std::getline(in2, line);)
        messageArgs.push_back(line);

    setenv("PATH", savedPath.c_str(), 1);
    if (display != nullptr)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");

    EXPECT_EQ(chosen, std::vector<std::string>{"/chosen/Zandor-DEMO.kpx"});
    const std::vector<std::string> want{"--file-selection",   "--title=Locate $(rm -rf) `x`",
                                        "--separator=",       "",
                                        "--filename=/start/", "--file-filter=*.kpx | *.[kK][pP][xX]"};
    EXPECT_EQ(args, want);
    EXPECT_EQ(messageArgs, (std::vector<std::string>{"--info", "--no-markup", "--title=Zandor critical error",
                                                     "--text=Couldn't locate"}));
}
