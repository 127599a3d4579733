#include "platform/gui/CViewContainer.h"

#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CSlider.h"

TEST(CViewContainer, ChildrenDrawAndTakeTheMouseInTheContainersCoordinates) {
    GuiFixture f(100, 100);
    auto* page = new CViewContainer(CRect(40, 30, 90, 90), f.frame());
    page->setBackgroundColor(kBlueCColor);
    f.frame()->addView(page);
    auto* image = new CBitmap(10, 20);
    image->canvas()->fill(CRect(0, 0, 10, 10), kRedCColor);
    image->canvas()->fill(CRect(0, 10, 10, 20), kGreenCColor);
    auto* button = new COnOffButton(CRect(5, 5, 15, 15), nullptr, 3, image);
    image->forget();
    page->addView(button);
    auto* handle = new CBitmap(10, 10);
    RecordingListener l;
    // A slider inside the page: its travel and the mouse are both in page coordinates.
    auto* slider = new CSlider(CRect(0, 30, 50, 40), &l, 4, 0, 40, handle, nullptr);
    handle->forget();
    page->addView(slider);

    EXPECT_EQ(f.frame()->getPixel(50, 40), kRedCColor);    // page (10, 10)
    EXPECT_EQ(f.frame()->getPixel(42, 32), kBlueCColor);   // page background
    EXPECT_EQ(f.frame()->getPixel(20, 20), kBlackCColor);  // outside the page
    f.frame()->click(CPoint(50, 40));
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(f.frame()->getPixel(50, 40), kGreenCColor);
    f.frame()->click(CPoint(10, 10));  // the same place relative to the frame hits nothing
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);

    // Slider at page x 25 (frame x 65): handle centre there means (25 - 5) / 40.
    f.frame()->click(CPoint(65, 65));
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5);
    EXPECT_EQ(GuiFixture::host(), (std::vector<std::string>{"B3", "E3", "B4", "E4"}));

    // Removed without forgetting, it can be added again; the page then forgets it with itself.
    page->removeView(button, false);
    EXPECT_EQ(f.frame()->getPixel(50, 40), kBlueCColor);
    page->addView(button);
    EXPECT_EQ(f.frame()->getPixel(50, 40), kGreenCColor);
}

TEST(CViewContainer, AHiddenPageOutlivesItsFrame) {
    // Pages not shown are never attached; the editor deletes the frame before the pages.
    auto* frame = new CFrame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* shown = new CViewContainer(CRect(0, 0, 100, 100), frame);
    auto* hidden = new CViewContainer(CRect(0, 0, 100, 100), frame);
    shown->addView(new COnOffButton(CRect(0, 0, 10, 10), nullptr, 1, nullptr));
    hidden->addView(new COnOffButton(CRect(0, 0, 10, 10), nullptr, 2, nullptr));
    frame->addView(shown);
    EXPECT_EQ(shown->getView(0)->getFrame(), frame);
    EXPECT_EQ(hidden->getView(0)->getFrame(), nullptr);
    frame->removeView(shown, false);
    EXPECT_EQ(shown->getView(0)->getFrame(), nullptr);
    delete frame;
    shown->forget();
    hidden->forget();
}
