#include "platform/gui/CBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/cairo/CairoCanvas.h"

TEST(CBitmap, LoadsNumberedPngFromTheResourceFolder) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(TEST_SCRATCH_DIR) / "gui-resources";
    fs::create_directories(folder);
    CairoCanvas image(3, 5);
    image.fill(CRect(0, 0, 3, 5), kCyanCColor);
    ASSERT_TRUE(image.writePng((folder / "bmp00130.png").c_str()));
    CBitmap::setResourceFolder(folder.c_str());

    CBitmap* b = new CBitmap(130);
    EXPECT_TRUE(b->isLoaded());
    EXPECT_EQ(b->getWidth(), 3);
    EXPECT_EQ(b->getHeight(), 5);
    EXPECT_EQ(b->canvas()->pixel(2, 4), kCyanCColor);
    b->remember();
    EXPECT_EQ(b->getNbReference(), 2);
    b->forget();
    b->forget();
}

TEST(CBitmap, MissingResourceDrawsNothingAndIsReportedOnce) {
    CBitmap::setResourceFolder(TEST_SCRATCH_DIR "/no-such-folder");
    testing::internal::CaptureStderr();
    CBitmap* a = new CBitmap(9001);
    CBitmap* b = new CBitmap(9001);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("9001"), std::string::npos);
    EXPECT_FALSE(a->isLoaded());
    EXPECT_EQ(a->getWidth(), 0);

    CairoCanvas pixels(4, 4);
    pixels.fill(CRect(0, 0, 4, 4), kGreenCColor);
    CDrawContext context(nullptr, &pixels);
    a->draw(&context, CRect(0, 0, 4, 4));
    a->drawTransparent(&context, CRect(0, 0, 4, 4));
    a->drawAlphaBlend(&context, CRect(0, 0, 4, 4), CPoint(), 100);
    EXPECT_EQ(pixels.pixel(1, 1), kGreenCColor);
    a->forget();
    b->forget();
}
