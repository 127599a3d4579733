// Mouse behaviour of the kit's controls through the scripted mouse of an offscreen frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "GuiFixture.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSlider.h"
#include "platform/gui/CSwitch.h"

namespace {

// An image of two frames of 10 x 10: red above, green below.
CBitmap* twoFrames() {
    auto* b = new CBitmap(10, 20);
    b->canvas()->fill(CRect(0, 0, 10, 10), kRedCColor);
    b->canvas()->fill(CRect(0, 10, 10, 20), kGreenCColor);
    return b;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(CKnob, DragsTwoHundredPixelsForTheRangeAndReportsOneEditGesture) {
    GuiFixture f;
    RecordingListener l;
    auto* knob = f.add(new CKnob(CRect(10, 10, 50, 50), &l, 7, nullptr, nullptr));
    knob->setValue(0.5f);
    f.frame()->drag(CPoint(30, 30), CPoint(30, 10), 4);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
    EXPECT_FALSE(l.calls.empty());
    EXPECT_EQ(l.calls.back().control, knob);
    EXPECT_EQ(GuiFixture::host(), (Strings{"B7", "E7"}));
}

TEST(CKnob, ShiftIsTenTimesFinerAndChangingItDoesNotJump) {
    GuiFixture f;
    auto* knob = f.add(new CKnob(CRect(10, 10, 50, 50), nullptr, 1, nullptr, nullptr));
    knob->setValue(0.5f);
    f.frame()->drag(CPoint(30, 30), CPoint(30, 10), 2, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.51f, 1e-5);

    // 20 px plain, then Shift held for 20 px more: 0.5 + 0.1 + 0.01.
    knob->setValue(0.5f);
    f.frame()->playMouse({{CPoint(30, 40), kLButton},
                          {CPoint(30, 20), kLButton},
                          {CPoint(30, 20), kLButton | kShift},
                          {CPoint(30, 0), kLButton | kShift}});
    EXPECT_NEAR(knob->getValue(), 0.61f, 1e-5);
}

TEST(CKnob, CommandClickResetsAndDragsPastTheControlStayInRange) {
    GuiFixture f;
    RecordingListener l;
    auto* knob = f.add(new CKnob(CRect(10, 10, 50, 50), &l, 3, nullptr, nullptr));
    knob->setDefaultValue(0.25f);
    knob->setValue(0.9f);
    f.frame()->click(CPoint(20, 20), kLButton | kCommand);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    ASSERT_EQ(l.calls.size(), 1u);
    EXPECT_TRUE(GuiFixture::host().empty());

    f.frame()->drag(CPoint(20, 20), CPoint(300, -500), 5);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.0f);
    f.frame()->drag(CPoint(20, 20), CPoint(20, 900), 5);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.0f);
}

TEST(CSlider, HandleFollowsTheMouseFineWithShiftAndResetsWithCommand) {
    GuiFixture f;
    RecordingListener l;
    auto* handle = new CBitmap(10, 4);
    // Travel 100 px from x 10: a 110 px wide control with a 10 px handle.
    auto* slider = f.add(new CSlider(CRect(10, 10, 120, 20), &l, 5, 10, 110, handle, nullptr));
    handle->forget();
    slider->setDefaultValue(0.5f);
    f.frame()->click(CPoint(15 + 25, 15));
    EXPECT_NEAR(slider->getValue(), 0.25f, 1e-5);
    f.frame()->drag(CPoint(40, 15), CPoint(90, 15), 5, kLButton | kShift);
    EXPECT_NEAR(slider->getValue(), 0.30f, 1e-5);
    f.frame()->drag(CPoint(40, 15), CPoint(1000, 15), 5);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    f.frame()->click(CPoint(40, 15), kLButton | kCommand);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    EXPECT_EQ(GuiFixture::host(), (Strings{"B5", "E5", "B5", "E5", "B5", "E5"}));
}

TEST(CSlider, VerticalGrowsUpwards) {
    GuiFixture f;
    auto* handle = new CBitmap(10, 10);
    auto* slider = f.add(new CSlider(CRect(0, 0, 10, 110), nullptr, 1, 0, 100, handle, nullptr, CPoint(),
                                     kVertical | kBottom));
    handle->forget();
    f.frame()->click(CPoint(5, 5 + 20));
    EXPECT_NEAR(slider->getValue(), 0.8f, 1e-5);
    EXPECT_EQ(slider->handlePosition(), 20);
}

TEST(COnOffButton, ClickTogglesAndShowsTheMatchingHalf) {
    GuiFixture f;
    RecordingListener l;
    CBitmap* image = twoFrames();
    auto* button = f.add(new COnOffButton(CRect(0, 0, 10, 10), &l, 9, image));
    image->forget();
    EXPECT_EQ(f.frame()->getPixel(5, 5), kRedCColor);
    f.frame()->click(CPoint(5, 5));
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(f.frame()->getPixel(5, 5), kGreenCColor);
    f.frame()->click(CPoint(5, 5), kRButton);  // right button alone does nothing
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(l.calls.size(), 1u);
}

TEST(COnOffButton, ValuesOutsideTheRangeNeverLeaveTheImage) {
    const float values[] = {-3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    const CColor expected[] = {kRedCColor, kGreenCColor, kRedCColor, kGreenCColor};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(values[i]);
        GuiFixture f;
        CBitmap* image = twoFrames();
        auto* button = f.add(new COnOffButton(CRect(0, 0, 10, 10), nullptr, 1, image));
        image->forget();
        button->setValue(values[i]);
        button->setDirty();
        EXPECT_EQ(f.frame()->getPixel(5, 5), expected[i]);
    }
}

TEST(CKickButton, PressedWhileHeldInsideAndReleasedAfter) {
    GuiFixture f;
    RecordingListener l;
    auto* kick = f.add(new CKickButton(CRect(0, 0, 10, 10), &l, 4, 10, nullptr));
    f.frame()->playMouse({{CPoint(5, 5), kLButton}, {CPoint(50, 50), kLButton}, {CPoint(5, 5), kLButton}});
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
    std::vector<float> seen;
    for (auto& c : l.calls)
        seen.push_back(c.value);
    EXPECT_EQ(seen, (std::vector<float>{1, 0, 1, 0}));
    EXPECT_EQ(GuiFixture::host(), (Strings{"B4", "E4"}));
}

TEST(CHorizontalSwitch, PositionFollowsTheMouseAcrossIt) {
    GuiFixture f;
    auto* sw = f.add(new CHorizontalSwitch(CRect(0, 0, 30, 10), nullptr, 2, 3, 10, 3, nullptr));
    f.frame()->click(CPoint(15, 5));
    EXPECT_FLOAT_EQ(sw->getValue(), 0.5f);
    f.frame()->drag(CPoint(15, 5), CPoint(400, 5), 3);
    EXPECT_FLOAT_EQ(sw->getValue(), 1.0f);
    f.frame()->drag(CPoint(15, 5), CPoint(-40, 5), 3);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);
}

TEST(CFrame, MouseGoesToTheTopViewAndDisabledViewsAreSkipped) {
    GuiFixture f;
    auto* below = f.add(new COnOffButton(CRect(0, 0, 20, 20), nullptr, 1, nullptr));
    auto* above = f.add(new COnOffButton(CRect(10, 10, 30, 30), nullptr, 2, nullptr));
    f.frame()->click(CPoint(15, 15));
    EXPECT_FLOAT_EQ(above->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(below->getValue(), 0.0f);
    above->setMouseEnabled(false);
    f.frame()->click(CPoint(15, 15));
    EXPECT_FLOAT_EQ(below->getValue(), 1.0f);
}

TEST(CFrame, RedrawsOnlyDirtyViewsOverTheBackground) {
    GuiFixture f(40, 20);
    auto* back = new CBitmap(40, 20);
    back->canvas()->fill(CRect(0, 0, 40, 20), kBlueCColor);
    f.frame()->setBackground(back);
    back->forget();
    CBitmap* image = twoFrames();
    auto* button = f.add(new COnOffButton(CRect(0, 0, 10, 10), nullptr, 1, image));
    image->forget();
    f.frame()->idle();
    EXPECT_EQ(f.frame()->getPixel(20, 5), kBlueCColor);
    // Paint over the frame's pixels: only what is redrawn comes back.
    f.frame()->getCanvas()->fill(CRect(0, 0, 40, 20), kBlackCColor);
    button->setValue(1.0f);
    f.frame()->idle();
    EXPECT_EQ(f.frame()->getPixel(5, 5), kGreenCColor);
    EXPECT_EQ(f.frame()->getPixel(20, 5), kBlackCColor);
    f.frame()->removeView(button);
    f.frame()->idle();
    EXPECT_EQ(f.frame()->getPixel(5, 5), kBlueCColor);
}

TEST(CControl, TellsASecondPressOfADoubleClick) {
    struct Probe : CControl {
        std::vector<bool> presses;
        Probe() : CControl(CRect(0, 0, 20, 20)) {}
        void mouse(CDrawContext*, CPoint&) override { presses.push_back(isDoubleClick()); }
    };
    GuiFixture f;
    auto* probe = f.add(new Probe);
    f.frame()->click(CPoint(5, 5));
    f.frame()->doubleClick(CPoint(5, 5));
    EXPECT_EQ(probe->presses, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(probe->isDoubleClick());
}

TEST(CFrame, TimersNotifyTheirViewAtIdleWhenDue) {
    struct Ticking : CView {
        int ticks = 0;
        Ticking() : CView(CRect(0, 0, 5, 5)) {}
        long notify(CView*, const char* message) override {
            if (strcmp(message, CFrame::kMsgTimer) == 0) ++ticks;
            return 1;
        }
    };
    GuiFixture f;
    auto* view = f.add(new Ticking);
    f.frame()->setTimer(view, 100);
    f.frame()->idle();
    EXPECT_EQ(view->ticks, 0);
    f.frame()->advanceClock(99);
    f.frame()->idle();
    EXPECT_EQ(view->ticks, 0);
    f.frame()->advanceClock(1);
    f.frame()->idle();
    f.frame()->idle();
    EXPECT_EQ(view->ticks, 1);
    // A long gap gives one notification, not a burst.
    f.frame()->advanceClock(1000);
    f.frame()->idle();
    EXPECT_EQ(view->ticks, 2);
    // A removed view is never notified again.
    f.frame()->removeView(view);
    f.frame()->advanceClock(1000);
    f.frame()->idle();
}

TEST(CFrame, AResizeFromInsideAClickKeepsTheClicksContext) {
    // The panel button of an editor resizes the frame from its listener, mid-gesture.
    struct Resizer : CControlListener {
        CFrame* frame;
        CDrawContext* seen = nullptr;
        void valueChanged(CDrawContext* context, CControl*) override {
            frame->setSize(200, 300);
            seen = context;
        }
    };
    GuiFixture f(200, 120);
    Resizer r;
    r.frame = f.frame();
    auto* kick = f.add(new CKickButton(CRect(0, 0, 10, 10), &r, 1, 10, nullptr));
    f.frame()->playMouse({{CPoint(5, 5), kLButton}, {CPoint(6, 6), kLButton}});
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
    EXPECT_EQ(f.frame()->getCanvas()->height(), 300);
    ASSERT_NE(r.seen, nullptr);
    EXPECT_EQ(r.seen->getCanvas(), f.frame()->getCanvas());
    EXPECT_EQ(GuiFixture::host(), (Strings{"B1", "E1"}));
}
