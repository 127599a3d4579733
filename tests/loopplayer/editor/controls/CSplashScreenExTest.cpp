#include "loopplayer/editor/controls/CSplashScreenEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/GuiFixture.h"
#include "platform/gui/cairo/CairoCanvas.h"

namespace {

struct SplashFixture : GuiFixture {
    CSplashScreenEx* splash;
    SplashFixture() : GuiFixture(200, 120) {
        auto* back = new CBitmap(200, 120);
        back->canvas()->fill(CRect(0, 0, 200, 120), kGreyCColor);
        frame()->setBackground(back);
        back->forget();
        auto* image = new CBitmap(160, 80);
        image->canvas()->fill(CRect(0, 0, 160, 80), kBlueCColor);
        splash = add(
            new CSplashScreenEx(CRect(0, 0, 20, 20), nullptr, 362, image, CRect(20, 20, 180, 100), CPoint()));
        image->forget();
    }
    // Pixels of the splash area as one string, to compare two drawings.
    std::string area() {
        std::string s;
        for (int y = 20; y < 100; ++y)
            for (int x = 20; x < 180; ++x) {
                CColor c = frame()->getPixel(x, y);
                s.append({char(c.red), char(c.green), char(c.blue)});
            }
        return s;
    }
    std::string drawn(bool shadow, bool outline) {
        splash->setText(0, 10, 10, "Version 1.0", 10, kWhiteCColor, shadow, outline);
        splash->setDirty();
        return area();
    }
};

}  // namespace

TEST(CSplashScreenEx, ClickShowsItAndTheNextClickAnywhereHidesIt) {
    SplashFixture f;
    f.frame()->click(CPoint(5, 5));
    EXPECT_FLOAT_EQ(f.splash->getValue(), 1.0f);
    EXPECT_EQ(f.frame()->getModalView(), f.splash);
    EXPECT_EQ(f.frame()->getPixel(100, 60), kBlueCColor);
    f.frame()->click(CPoint(190, 110));
    EXPECT_FLOAT_EQ(f.splash->getValue(), 0.0f);
    EXPECT_EQ(f.frame()->getModalView(), nullptr);
    EXPECT_EQ(f.frame()->getPixel(100, 60), kGreyCColor);
}

TEST(CSplashScreenEx, ShadowWinsOverOutlineAndBothMarkTheText) {
    SplashFixture f;
    f.frame()->click(CPoint(5, 5));
    std::string plain = f.area();
    std::string shadow = f.drawn(true, false);
    std::string both = f.drawn(true, true);
    std::string outline = f.drawn(false, true);
    EXPECT_NE(shadow, plain);
    EXPECT_EQ(both, shadow);
    EXPECT_NE(outline, shadow);
    // The text sits at (10, 10) of the splash area, in the line's colour.
    bool white = false;
    for (int y = 30; y < 45; ++y)
        for (int x = 30; x < 100; ++x)
            white = white || f.frame()->getPixel(x, y) == kWhiteCColor;
    EXPECT_TRUE(white);
}

TEST(CSplashScreenEx, TextIsBoundedAndOnlyTwoLinesExist) {
    SplashFixture f;
    std::string longText(600, 'x');
    f.splash->setText(1, 0, 0, longText.c_str(), 10, kWhiteCColor, false, false);
    EXPECT_EQ(strlen(f.splash->getLine(1).text), 255u);
    f.splash->setText(2, 0, 0, "ignored", 10, kWhiteCColor, false, false);
    f.splash->setText(-1, 0, 0, "ignored", 10, kWhiteCColor, false, false);
    EXPECT_STREQ(f.splash->getLine(0).text, "");
}
