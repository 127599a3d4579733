// The loop player's extended controls at their places over the editor background, each in a
// state of its own, as the editor builds them.

#include <cstdio>
#include <cstring>

#include "loopplayer/editor/controls/CMultiStateButton.h"
#include "loopplayer/editor/controls/COptionMenuEx.h"
#include "loopplayer/editor/controls/CSplashScreenEx.h"
#include "loopplayer/editor/controls/CVerticalSliderEx.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/CTextEdit.h"
#include "tools/snapshot/Scenes.h"

namespace {

void headerText(float, char* text, void*) {
    snprintf(text, 256, "%s", "Drums / Breaks 120");
}

COptionMenuEx* menu(CFrame* frame, CBitmap* back, long tag, const CRect& r,
                    std::initializer_list<const char*> entries) {
    auto* m = new COptionMenuEx(r, nullptr, tag, back);
    m->setBackOffset(CPoint(r.left, r.top));
    m->setFontColor(kBlackCColor);
    m->setFont(kNormalFontVerySmall);
    for (const char* e : entries)
        m->addEntry(e);
    m->setDrawAllowed(true);
    frame->addView(m);
    return m;
}

CTextEdit* field(CFrame* frame, CBitmap* back, long tag, const CRect& r, const char* text) {
    auto* t = new CTextEdit(r, nullptr, tag, text, back);
    t->setBackOffset(CPoint(r.left, r.top));
    t->setFontColor(kBlackCColor);
    t->setBackColor(kWhiteCColor);
    t->setFont(kNormalFontVerySmall);
    frame->addView(t);
    return t;
}

}  // namespace

CFrame* buildLoopPlayerControls() {
    auto* frame = new CFrame(CRect(0, 0, 535, 394), nullptr, nullptr);
    CBitmap* images[22];
    for (int i = 0; i < 22; ++i) {
        images[i] = new CBitmap(128 + i);
        images[i]->setTransparentColor(kMagentaCColor);
    }
    auto image = [&](int id) { return images[id - 128]; };
    frame->setBackground(image(132));

    // Switches: tag, place, image, value.
    const struct {
        long tag;
        int left, top, id;
        float value;
    } buttons[] = {{7, 128, 154, 133, 1},  {5, 26, 272, 133, 1},   {5, 69, 272, 133, 0},
                   {6, 112, 272, 133, 0},  {12, 155, 272, 133, 1}, {367, 199, 216, 140, 0},
                   {368, 155, 215, 133, 1}};
    for (const auto& b : buttons) {
        CBitmap* img = image(b.id);
        CRect r(b.left, b.top, b.left + img->getWidth(), b.top + img->getHeight() / 2);
        auto* button = new CMultiStateButton(r, nullptr, b.tag, img, 2, true, false);
        button->setTransparency(true);
        button->setValue(b.value);
        frame->addView(button);
    }

    const struct {
        long tag;
        int left;
        float value;
    } sliders[] = {{10, 175, 0.6f}, {11, 204, 0.25f}, {2, 21, 0.1f}, {4, 50, 0.8f}, {3, 79, 0.35f}};
    for (const auto& s : sliders) {
        CBitmap* handle = image(141);
        auto* slider = new CVerticalSliderEx(CRect(s.left, 82, s.left + 24, 167), nullptr, s.tag, 82,
                                             167 - handle->getHeight() / 2, handle, image(132), nullptr,
                                             CPoint(s.left, 82));
        slider->setValue(s.value);
        frame->addView(slider);
    }

    COptionMenuEx* quantise = menu(frame, image(132), 13, CRect(196, 274, 229, 291),
                                   {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"});
    quantise->setTransValue(4.0f / 6.0f);
    menu(frame, image(132), 8, CRect(127, 85, 161, 102), {"low", "high", "band", "notch"})->setCurrent(2);
    menu(frame, image(132), 9, CRect(127, 121, 161, 138), {"12db", "24db"})->setCurrent(1);

    field(frame, image(132), 374, CRect(23, 219, 56, 230), "120.00");
    field(frame, image(132), 372, CRect(71, 219, 96, 230), "-3");
    field(frame, image(132), 373, CRect(115, 219, 140, 230), "25");

    auto* header = new CParamDisplay(CRect(23, 326, 227, 342), image(132));
    header->setBackOffset(CPoint(23, 326));
    header->setFont(kNormalFont);
    header->setFontColor(kBlackCColor);
    header->setBackColor(kWhiteCColor);
    header->setHoriAlign(kLeftText);
    header->setStringConvert(&headerText, nullptr);
    header->setValue(1);
    frame->addView(header);

    CBitmap* lampImage = image(147);
    auto* lamp = new COnOffButton(CRect(21, 17, 21 + lampImage->getWidth(), 17 + lampImage->getHeight() / 2),
                                  nullptr, 379, lampImage);
    lamp->setMouseEnabled(false);
    lamp->setValue(1);
    frame->addView(lamp);

    CBitmap* panel = image(146);
    auto* openClose =
        new COnOffButton(CRect(0, 362, panel->getWidth(), 362 + panel->getHeight() / 2), nullptr, 378, panel);
    openClose->setTransparency(true);
    frame->addView(openClose);

    CBitmap* aboutImage = image(148);
    int w = aboutImage->getWidth(), h = aboutImage->getHeight();
    CRect shown((535 - w) / 2, (394 - h) / 2 - 10, (535 - w) / 2 + w, (394 - h) / 2 - 10 + h);
    for (const CRect& area : {CRect(18, 15, 175, 59), CRect(350, 10, 520, 35), CRect(476, 308, 513, 355)}) {
        auto* about = new CSplashScreenEx(area, nullptr, 362, aboutImage, shown, CPoint());
        about->setText(1, 330, 300, "Version 1.0", 10, kWhiteCColor, true, false);
        frame->addView(about);
    }

    for (CBitmap* b : images)
        b->forget();  // the views keep what they use
    return frame;
}
