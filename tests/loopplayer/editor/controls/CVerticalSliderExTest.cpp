#include "loopplayer/editor/controls/CVerticalSliderEx.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/gui/GuiFixture.h"

namespace {

// The editor's layout: a 24 x 85 slider at (21, 82) with a handle of two 10 px frames, so the
// handle travels 75 px and the mouse at y 86 + 75 (1 - v) means value v.
struct SliderFixture : GuiFixture {
    RecordingListener listener;
    CVerticalSliderEx* slider;
    SliderFixture() : GuiFixture(100, 200) {
        auto* handle = new CBitmap(24, 20);
        handle->canvas()->fill(CRect(0, 0, 24, 10), kWhiteCColor);
        handle->canvas()->fill(CRect(0, 10, 24, 20), kRedCColor);
        slider = add(new CVerticalSliderEx(CRect(21, 82, 45, 167), &listener, 10, 82, 157, handle, nullptr,
                                           nullptr, CPoint(21, 82)));
        handle->forget();
        slider->setValue(0.2f);
    }
    static int yFor(float v) { return static_cast<int>(86 + 75 * (1 - v) + 0.5f); }
};

}  // namespace

TEST(CVerticalSliderEx, ClickMovesTheHandleCentreToTheMouseInsideOneEdit) {
    SliderFixture f;
    f.frame()->click(CPoint(30, SliderFixture::yFor(0.6f)));
    EXPECT_NEAR(f.slider->getValue(), 0.6f, 1e-5);
    EXPECT_EQ(f.listener.calls.size(), 1u);
    EXPECT_EQ(GuiFixture::host(), (std::vector<std::string>{"B10", "E10"}));
    EXPECT_FALSE(f.slider->isDragging());
}

TEST(CVerticalSliderEx, CommandClickResetsToTheDefaultWithoutADrag) {
    SliderFixture f;
    f.slider->setDefaultValue(0.75f);
    f.frame()->click(CPoint(30, 100), kLButton | kCommand);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 0.75f);
    EXPECT_EQ(f.listener.calls.size(), 1u);
    EXPECT_TRUE(GuiFixture::host().empty());
}

TEST(CVerticalSliderEx, CommandHeldDuringADragPinsTheDefaultPosition) {
    SliderFixture f;
    f.frame()->playMouse({{CPoint(30, 100), kLButton}, {CPoint(30, 90), kLButton | kCommand}});
    EXPECT_FLOAT_EQ(f.slider->getValue(), 0.0001f);
}

TEST(CVerticalSliderEx, ShiftAndTheMiddleButtonDragATenthAsFast) {
    for (int buttons : {int(kLButton | kShift), int(kMButton)}) {
        SCOPED_TRACE(buttons);
        SliderFixture f;
        // The fine drag starts from the value the slider had: 0.2 + (0.6 - 0.2) / 10.
        f.frame()->click(CPoint(30, SliderFixture::yFor(0.6f)), buttons);
        EXPECT_NEAR(f.slider->getValue(), 0.24f, 1e-5);
        // 45 px up: a tenth of 0.6.
        f.slider->setValue(0.2f);
        f.frame()->playMouse({{CPoint(30, SliderFixture::yFor(0.2f)), buttons},
                              {CPoint(30, SliderFixture::yFor(0.8f)), buttons}});
        EXPECT_NEAR(f.slider->getValue(), 0.26f, 1e-5);
    }
}

TEST(CVerticalSliderEx, PressingShiftMidDragContinuesFromTheCurrentValue) {
    SliderFixture f;
    int at08 = SliderFixture::yFor(0.8f), at12 = SliderFixture::yFor(1.2f);
    std::vector<float> seen;
    struct Spy : CControlListener {
        std::vector<float>* seen;
        void valueChanged(CDrawContext*, CControl* c) override { seen->push_back(c->getValue()); }
    } spy;
    spy.seen = &seen;
    f.slider->setListener(&spy);
    // The loop reads the position before its idle step, so each position is held for a turn.
    f.frame()->playMouse({{CPoint(30, at08), kLButton},
                          {CPoint(30, at08), kLButton},
                          {CPoint(30, at08), kLButton | kShift},
                          {CPoint(30, at12), kLButton | kShift}});
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen.front(), 0.8f, 1e-5);
    EXPECT_NEAR(f.slider->getValue(), 0.84f, 1e-5);
    for (float v : seen)
        EXPECT_LE(v, 0.84f + 1e-5);  // no jump to the mouse's 1.2
}

TEST(CVerticalSliderEx, DragsPastTheTrackStayInRange) {
    SliderFixture f;
    f.frame()->drag(CPoint(30, 120), CPoint(300, -400), 4);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 1.0f);
    f.frame()->drag(CPoint(30, 120), CPoint(30, 900), 4);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 0.0f);
}

TEST(CVerticalSliderEx, HandleStaysOnItsTrackForAnyValue) {
    SliderFixture f;
    struct Case {
        float value;
        int top;
    };
    const Case cases[] = {{1.0f, 0}, {0.0f, 75},  {0.5f, 37},
                          {7.0f, 0}, {-2.0f, 75}, {std::numeric_limits<float>::quiet_NaN(), 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        f.slider->setValue(c.value);
        CRect h = f.slider->handleRect();
        EXPECT_EQ(h.top, c.top);
        EXPECT_EQ(h.height(), 10);
        EXPECT_EQ(h.width(), 24);
    }
    // Drawn: the normal (white) frame of the handle at its place, nothing of the pressed one.
    f.slider->setValue(1.0f);
    f.slider->setDirty();
    EXPECT_EQ(f.frame()->getPixel(30, 85), kWhiteCColor);
    EXPECT_EQ(f.frame()->getPixel(30, 100), kBlackCColor);
}

TEST(CVerticalSliderEx, TranslationRoundsToTheStep) {
    SliderFixture f;
    EXPECT_FLOAT_EQ(f.slider->getSteps(), 2.0f);
    EXPECT_FLOAT_EQ(f.slider->getDefaultPosition(), 0.0001f);
    f.slider->setTranslation(-12, 12, 0, 1, 1);
    EXPECT_FLOAT_EQ(f.slider->getSteps(), 25.0f);
    EXPECT_FLOAT_EQ(f.slider->getDefaultPosition(), 0.5f);
    struct Case {
        float value, read;
    };
    const Case cases[] = {{0.5f, 0.0f},  {0.0f, -12.0f}, {1.0f, 12.0f},
                          {0.52f, 0.0f}, {0.54f, 1.0f},  {3.0f, 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        f.slider->setValue(c.value);
        EXPECT_FLOAT_EQ(f.slider->readValue(), c.read);
    }
    f.slider->writeValue(3.0f);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 15.0f / 24.0f);
    f.slider->writeValue(99.0f);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 1.0f);
    // A translation without range or step is harmless.
    f.slider->setTranslation(5, 5, 5, 0, 1);
    EXPECT_FLOAT_EQ(f.slider->readValue(), 5.0f);
    f.slider->writeValue(5.0f);
    EXPECT_FLOAT_EQ(f.slider->getValue(), 0.0f);
}

TEST(CVerticalSliderEx, BarRunsFromTheHandleToTheBottomOrTheMiddle) {
    struct Case {
        const char* name;
        bool uni;
        float value;
        int greenY, plainY;  // control rows with and without the bar
    };
    const Case cases[] = {{"UniHalf", true, 0.5f, 60, 82},
                          {"UniFull", true, 1.0f, 60, 82},
                          {"BipolarTop", false, 1.0f, 30, 60},
                          {"BipolarBottom", false, 0.0f, 60, 30},
                          {"BipolarCentre", false, 0.5f, -1, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture f(100, 200);
        auto* handle = new CBitmap(24, 20);
        handle->canvas()->fill(CRect(0, 0, 24, 20), kWhiteCColor);
        auto* bar = new CBitmap(24, 85);
        bar->canvas()->fill(CRect(0, 0, 24, 85), kGreenCColor);
        auto* slider = f.add(new CVerticalSliderEx(CRect(21, 82, 45, 167), nullptr, 1, 82, 157, handle,
                                                   nullptr, bar, CPoint(21, 82)));
        handle->forget();
        bar->forget();
        slider->setUni(c.uni);
        slider->setValue(c.value);
        if (c.greenY >= 0) {
            EXPECT_EQ(f.frame()->getPixel(30, 82 + c.greenY), kGreenCColor);
        }
        EXPECT_NE(f.frame()->getPixel(30, 82 + c.plainY), kGreenCColor);
    }
}
