#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

#include "platform/gui/CBitmap.h"
#include "platform/gui/COffscreenContext.h"
#include "platform/gui/cairo/CairoCanvas.h"

namespace {

constexpr CColor kBack = {10, 20, 30, 255};

struct Canvas {
    CairoCanvas pixels{40, 30};
    CDrawContext context{nullptr, &pixels};
    Canvas() { pixels.fill(CRect(0, 0, 40, 30), kBack); }
    CColor at(int x, int y) { return pixels.pixel(x, y); }
};

// A 4 x 4 image: column x has red 60 * x, row y green 60 * y.
CBitmap* makeGradient() {
    auto* b = new CBitmap(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b->canvas()->setPixel(x, y,
                                  CColor{static_cast<uint8_t>(60 * x), static_cast<uint8_t>(60 * y), 0, 255});
    return b;
}

}  // namespace

TEST(CDrawContext, FillRectCoversExactlyItsPixels) {
    Canvas c;
    c.context.setFillColor(kRedCColor);
    c.context.fillRect(CRect(5, 6, 9, 10));
    EXPECT_EQ(c.at(5, 6), kRedCColor);
    EXPECT_EQ(c.at(8, 9), kRedCColor);
    EXPECT_EQ(c.at(4, 6), kBack);
    EXPECT_EQ(c.at(9, 6), kBack);
    EXPECT_EQ(c.at(5, 5), kBack);
    EXPECT_EQ(c.at(5, 10), kBack);
}

TEST(CDrawContext, DrawRectIsOneInnerOutline) {
    Canvas c;
    c.context.setFrameColor(kWhiteCColor);
    c.context.drawRect(CRect(2, 2, 8, 7));
    EXPECT_EQ(c.at(2, 2), kWhiteCColor);
    EXPECT_EQ(c.at(7, 6), kWhiteCColor);
    EXPECT_EQ(c.at(7, 2), kWhiteCColor);
    EXPECT_EQ(c.at(4, 4), kBack);
    EXPECT_EQ(c.at(8, 2), kBack);
    EXPECT_EQ(c.at(2, 7), kBack);
}

TEST(CDrawContext, ClipAndOffsetApplyToEveryShape) {
    Canvas c;
    c.context.setOffset(CPoint(10, 10));
    c.context.setClipRect(CRect(0, 0, 5, 5));
    c.context.setFillColor(kGreenCColor);
    c.context.fillRect(CRect(-3, -3, 20, 20));
    EXPECT_EQ(c.at(10, 10), kGreenCColor);
    EXPECT_EQ(c.at(14, 14), kGreenCColor);
    EXPECT_EQ(c.at(15, 14), kBack);
    EXPECT_EQ(c.at(9, 10), kBack);
}

TEST(CDrawContext, BitmapSourceIsCutToTheImage) {
    struct Case {
        const char* name;
        CRect dest;
        CPoint offset;
        CPoint firstDrawn;  // canvas pixel showing image pixel firstSource
        CPoint firstSource;
        CPoint notDrawn;
    };
    const Case cases[] = {
        {"Inside", CRect(0, 0, 4, 4), CPoint(0, 0), CPoint(0, 0), CPoint(0, 0), CPoint(4, 0)},
        {"PastRightAndBottom", CRect(10, 10, 20, 20), CPoint(2, 2), CPoint(11, 11), CPoint(3, 3),
         CPoint(12, 12)},
        {"NegativeOffset", CRect(10, 10, 20, 20), CPoint(-2, -1), CPoint(12, 11), CPoint(0, 0),
         CPoint(11, 11)},
        {"OffsetBeyondImage", CRect(10, 10, 20, 20), CPoint(9, 0), CPoint(-1, -1), CPoint(), CPoint(10, 10)},
        {"HugeOffset", CRect(10, 10, 20, 20), CPoint(2000000000, 2000000000), CPoint(-1, -1), CPoint(),
         CPoint(10, 10)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        CBitmap* b = makeGradient();
        b->draw(&c.context, k.dest, k.offset);
        if (k.firstDrawn.h >= 0) {
            EXPECT_EQ(c.at(k.firstDrawn.h, k.firstDrawn.v),
                      (CColor{static_cast<uint8_t>(60 * k.firstSource.h),
                              static_cast<uint8_t>(60 * k.firstSource.v), 0, 255}));
        }
        EXPECT_EQ(c.at(k.notDrawn.h, k.notDrawn.v), kBack);
        b->forget();
    }
}

TEST(CDrawContext, TransparentAndAlphaBlendedBitmaps) {
    Canvas c;
    auto* b = new CBitmap(2, 1);
    b->canvas()->setPixel(0, 0, kMagentaCColor);
    b->canvas()->setPixel(1, 0, CColor{200, 100, 50, 255});
    b->setTransparentColor(kMagentaCColor);
    b->draw(&c.context, CRect(0, 0, 2, 1));
    EXPECT_EQ(c.at(0, 0), kMagentaCColor);  // opaque draws show the key colour
    b->drawTransparent(&c.context, CRect(0, 2, 2, 3));
    EXPECT_EQ(c.at(0, 2), kBack);
    EXPECT_EQ(c.at(1, 2), (CColor{200, 100, 50, 255}));
    b->drawAlphaBlend(&c.context, CRect(0, 4, 2, 5), CPoint(), 128);
    CColor mixed = c.at(1, 4);
    EXPECT_NEAR(mixed.red, (200 + 10) / 2, 2);
    EXPECT_NEAR(mixed.green, (100 + 20) / 2, 2);
    EXPECT_NEAR(mixed.blue, (50 + 30) / 2, 2);
    EXPECT_EQ(c.at(0, 4), kBack);
    b->forget();
}

TEST(CDrawContext, TextFallsWithinItsMeasuredBox) {
    CairoCanvas pixels(200, 40);
    CDrawContext context(nullptr, &pixels);
    pixels.fill(CRect(0, 0, 200, 40), kBlackCColor);
    context.setFont(kNormalFont, 12);
    context.setFontColor(kWhiteCColor);
    const char* text = "Hello 120.00";
    int width = context.getStringWidth(text);
    EXPECT_GT(width, 50);
    EXPECT_LT(width, 100);
    context.drawString(text, CRect(10, 10, 190, 30), false, kLeftText);
    CRect lit;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixels.pixel(x, y).red > 64) lit.unite(CRect(x, y, x + 1, y + 1));
    EXPECT_NEAR(lit.left, 10, 2);
    EXPECT_NEAR(lit.width(), width, 3);
    EXPECT_GE(lit.top, 10);
    EXPECT_LE(lit.bottom, 30);
    EXPECT_NEAR(lit.height(), 9, 3);  // cap height of a 12 pixel font, plus the descender
}

TEST(COffscreenContext, CopiesOnlyWhenAskedAndToTheGivenPlace) {
    Canvas screen;
    COffscreenContext off(static_cast<CFrame*>(nullptr), 6, 4, kBlueCColor);
    off.setFillColor(kYellowCColor);
    off.fillRect(CRect(0, 0, 2, 2));
    EXPECT_EQ(screen.at(20, 20), kBack);
    off.copyFrom(&screen.context, CRect(20, 20, 26, 24));
    EXPECT_EQ(screen.at(20, 20), kYellowCColor);
    EXPECT_EQ(screen.at(22, 20), kBlueCColor);
    EXPECT_EQ(screen.at(25, 23), kBlueCColor);
    EXPECT_EQ(screen.at(26, 23), kBack);
}

TEST(COffscreenContext, TakesAPictureOfAContextAndPutsItBack) {
    Canvas screen;
    screen.context.setFillColor(kRedCColor);
    screen.context.fillRect(CRect(0, 0, 10, 10));
    COffscreenContext picture(static_cast<CFrame*>(nullptr), 40, 30);
    picture.copyTo(&screen.context, CRect(0, 0, 40, 30));
    screen.context.setFillColor(kWhiteCColor);
    screen.context.fillRect(CRect(0, 0, 40, 30));  // something drawn over it, then restored
    picture.copyFrom(&screen.context, CRect(5, 5, 15, 15), CPoint(5, 5));
    EXPECT_EQ(screen.at(5, 5), kRedCColor);
    EXPECT_EQ(screen.at(12, 12), kBack);
    EXPECT_EQ(screen.at(4, 4), kWhiteCColor);
    EXPECT_EQ(screen.at(15, 15), kWhiteCColor);
}
