// The editor host opens a bundle's editor in a real window on a virtual X server, clicks in it
// and pictures it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gui/cairo/CairoCanvas.h"
#include "platform/gui/x11/VirtualServer.h"

namespace {

int run(const std::string& display, const std::string& arguments) {
    std::string command = "DISPLAY=" + display + " " EDITORHOST_EXE " " GUI_TEST_PLUGIN " " + arguments;
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(EditorHost, ShowsTheBundlesEditorWithItsImagesAndTakesAClick) {
    VirtualServer server;
    std::string display = server.start();
    if (display.empty()) GTEST_SKIP() << "Xvfb cannot run on this machine (install the xvfb package)";
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    std::string before = std::string(TEST_SCRATCH_DIR) + "/editor-before.png";
    std::string after = std::string(TEST_SCRATCH_DIR) + "/editor-after.png";
    ASSERT_EQ(run(display, "--seconds 0.3 --png " + before), 0);
    ASSERT_EQ(run(display, "--seconds 0.3 --click 146 163 --png " + after), 0);

    std::unique_ptr<CairoCanvas> shot(CairoCanvas::loadPng(before.c_str()));
    std::unique_ptr<CairoCanvas> clicked(CairoCanvas::loadPng(after.c_str()));
    std::unique_ptr<CairoCanvas> background(CairoCanvas::loadPng(GUI_TEST_RESOURCES "/bmp00132.png"));
    ASSERT_TRUE(shot->isValid() && clicked->isValid() && background->isValid());
    EXPECT_EQ(shot->width(), 535);
    EXPECT_EQ(shot->height(), 394);
    // The background comes from the bundle's own Resources folder.
    for (CPoint p : {CPoint(5, 5), CPoint(300, 100), CPoint(60, 40)})
        EXPECT_EQ(shot->pixel(p.h, p.v), background->pixel(p.h, p.v));
    // The switch's lamp: unlit, then lit by the click; around it the face, not the key colour.
    CColor unlit = shot->pixel(146, 163), lit = clicked->pixel(146, 163);
    EXPECT_LT(unlit.red, 100);
    EXPECT_GT(lit.red, 200);
    EXPECT_NE(shot->pixel(130, 156), kMagentaCColor);
}
