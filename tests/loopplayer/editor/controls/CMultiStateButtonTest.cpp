#include "loopplayer/editor/controls/CMultiStateButton.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/gui/GuiFixture.h"

namespace {
// Three 10 x 10 frames stacked: red, green, blue.
CBitmap* threeFrames() {
    auto* b = new CBitmap(10, 30);
    b->canvas()->fill(CRect(0, 0, 10, 10), kRedCColor);
    b->canvas()->fill(CRect(0, 10, 10, 20), kGreenCColor);
    b->canvas()->fill(CRect(0, 20, 10, 30), kBlueCColor);
    return b;
}
}  // namespace

TEST(CMultiStateButton, EachClickGoesToTheNextStateAndTheLastWraps) {
    GuiFixture f;
    RecordingListener l;
    CBitmap* image = threeFrames();
    auto* b = f.add(new CMultiStateButton(CRect(0, 0, 10, 10), &l, 4, image, 3));
    image->forget();
    struct Case {
        float from, to;
        int buttons;
    };
    const Case cases[] = {{0.0f, 0.5f, kLButton},
                          {0.5f, 1.0f, kLButton},
                          {1.0f, 0.0f, kLButton},
                          {0.5f, 1.0f, kMButton},
                          {9.0f, 0.0f, kLButton},
                          {-4.0f, 0.5f, kLButton},
                          {std::numeric_limits<float>::quiet_NaN(), 0.5f, kLButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        b->setValue(c.from);
        f.frame()->click(CPoint(5, 5), c.buttons);
        EXPECT_FLOAT_EQ(b->getValue(), c.to);
    }
    // The last click lands on the value last drawn (0.5), so the button is not dirty: no report.
    EXPECT_EQ(l.calls.size(), 6u);
    f.frame()->click(CPoint(5, 5), kRButton);
    EXPECT_EQ(l.calls.size(), 6u);
}

TEST(CMultiStateButton, MouseOverReportAddsACallWithoutControl) {
    GuiFixture f;
    RecordingListener l;
    auto* b = f.add(new CMultiStateButton(CRect(0, 0, 10, 10), &l, 4, nullptr, 2));
    b->setMouseOverReport(true);
    f.frame()->click(CPoint(5, 5));
    ASSERT_EQ(l.calls.size(), 2u);
    EXPECT_EQ(l.calls[0].control, b);
    EXPECT_EQ(l.calls[1].control, nullptr);
}

TEST(CMultiStateButton, FramesStackByShapeUnlessForced) {
    auto* image = new CBitmap(300, 300);
    struct Case {
        const char* name;
        CRect size;
        bool forceVertical, forceHorizontal, vertical;
        int frameSize;
    };
    const Case cases[] = {
        {"Wide", CRect(0, 0, 100, 20), false, false, true, 100},
        {"Tall", CRect(0, 0, 20, 100), false, false, false, 100},
        {"TallForced", CRect(0, 0, 20, 100), true, false, true, 100},
        {"WideForcedHorizontal", CRect(0, 0, 100, 20), true, true, false, 100},
        {"HugeSquare", CRect(0, 0, 700, 700), false, false, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiStateButton b(c.size, nullptr, 0, image, 3, c.forceVertical, c.forceHorizontal);
        EXPECT_EQ(b.isVertical(), c.vertical);
        EXPECT_EQ(b.getFrameSize(), c.frameSize);
        b.remember();  // on the stack: never let a forget delete it
    }
    image->forget();
}

TEST(CMultiStateButton, AnyValueShowsOneOfItsFrames) {
    const float values[] = {0.0f,
                            0.5f,
                            1.0f,
                            5.0f,
                            -1.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    const CColor shown[] = {kRedCColor, kGreenCColor, kBlueCColor, kBlueCColor,
                            kRedCColor, kRedCColor,   kBlueCColor};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(values[i]);
        GuiFixture f(10, 40);
        CBitmap* image = threeFrames();
        auto* b = f.add(new CMultiStateButton(CRect(0, 0, 10, 10), nullptr, 1, image, 3));
        image->forget();
        b->setValue(values[i]);
        b->setDirty();
        EXPECT_EQ(f.frame()->getPixel(5, 5), shown[i]);
        EXPECT_EQ(f.frame()->getPixel(5, 15), kBlackCColor);  // nothing drawn below the button
    }
}

TEST(CMultiStateButton, AlphaImageReplacesOrBlends) {
    GuiFixture f(10, 10);
    CBitmap* image = threeFrames();
    auto* over = new CBitmap(10, 30);
    over->canvas()->fill(CRect(0, 0, 10, 30), kWhiteCColor);
    auto* b = f.add(new CMultiStateButton(CRect(0, 0, 10, 10), nullptr, 1, image, 3));
    image->forget();
    b->setAlphaBitmap(over, 1.0f);
    EXPECT_EQ(f.frame()->getPixel(5, 5), kWhiteCColor);
    b->setAlphaBitmap(over, 0.5f);
    CColor mixed = f.frame()->getPixel(5, 5);
    EXPECT_NEAR(mixed.red, 255, 1);
    EXPECT_NEAR(mixed.green, 128, 2);
    b->setAlphaBitmap(over, 0.0f);
    EXPECT_EQ(f.frame()->getPixel(5, 5), kRedCColor);
    over->forget();
    b->setDrawAllowed(false);
    f.frame()->getCanvas()->fill(CRect(0, 0, 10, 10), kBlackCColor);
    b->setValue(1.0f);
    EXPECT_EQ(f.frame()->getPixel(5, 5), kBlackCColor);
}
