#include "platform/gui/COptionMenu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GuiFixture.h"

namespace {
COptionMenu* quantiseMenu(CControlListener* l) {
    auto* m = new COptionMenu(CRect(0, 0, 40, 16), l, 13);
    for (const char* t : {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"})
        m->addEntry(t);
    return m;
}
}  // namespace

TEST(COptionMenu, CountsWithOrWithoutSeparators) {
    GuiFixture f;
    auto* m = f.add(quantiseMenu(nullptr));
    EXPECT_EQ(m->getNbEntries(), 8);
    EXPECT_TRUE(m->isSeparator(1));
    EXPECT_TRUE(m->setCurrent(4, false));  // "1/8"
    char text[256];
    EXPECT_EQ(m->getCurrent(text), 5);
    EXPECT_STREQ(text, "1/8");
    EXPECT_EQ(m->getCurrent(nullptr, false), 4);
    EXPECT_FALSE(m->setCurrent(7, false));
    EXPECT_FALSE(m->setCurrent(-1));
    m->setValue(99.0f);
    m->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m->getCurrent(), 5);
    EXPECT_TRUE(m->removeEntry(1));
    EXPECT_FALSE(m->isSeparator(1));
}

TEST(COptionMenu, ScriptedChoiceSetsTheValueAndTellsTheListener) {
    GuiFixture f;
    RecordingListener l;
    auto* m = f.add(quantiseMenu(&l));
    f.frame()->queueMenuChoice({3});
    f.frame()->click(CPoint(5, 5));
    EXPECT_EQ(m->getCurrent(), 3);
    ASSERT_EQ(l.calls.size(), 1u);
    EXPECT_EQ(l.calls[0].control, m);
    EXPECT_EQ(GuiFixture::host(), (std::vector<std::string>{"B13", "E13"}));

    // Cancelled, or a separator: nothing changes.
    f.frame()->click(CPoint(5, 5));
    f.frame()->queueMenuChoice({1});
    f.frame()->click(CPoint(5, 5));
    EXPECT_EQ(m->getCurrent(), 3);
    EXPECT_EQ(l.calls.size(), 1u);
}

TEST(COptionMenu, SubmenuChoiceIsReportedWithTheSubmenu) {
    GuiFixture f;
    RecordingListener l;
    auto* top = f.add(new COptionMenu(CRect(0, 0, 40, 16), &l, 430));
    for (int c = 0; c < 2; ++c) {
        auto* sub = new COptionMenu(CRect(0, 0, 0, 0), &l, 430 + c);
        sub->addEntry("Loops");
        sub->addEntry("Hits");
        top->addEntry(sub, c == 0 ? "Drums" : "Bass");
        sub->forget();
    }
    f.frame()->queueMenuChoice({1, 1});
    f.frame()->click(CPoint(5, 5));
    ASSERT_EQ(l.calls.size(), 1u);
    EXPECT_EQ(l.calls[0].control->getTag(), 431);
    EXPECT_FLOAT_EQ(l.calls[0].value, 1.0f);
    long index = -1;
    EXPECT_EQ(top->getLastItemMenu(index), top->getSubMenu(1));
    EXPECT_EQ(index, 1);
    // Submenu entries carry a two-character mark before their title.
    char text[256];
    top->getEntry(1, text);
    EXPECT_STREQ(text, "->Bass");
    EXPECT_STREQ(top->entryTitle(1), "Bass");
    // Choosing a submenu's title alone is no choice.
    f.frame()->queueMenuChoice({0});
    f.frame()->click(CPoint(5, 5));
    EXPECT_EQ(l.calls.size(), 1u);
}

TEST(COptionMenu, CaptionReplacesTheChosenEntryWhileOn) {
    // Pixels of the menu's area as one string.
    auto shown = [](GuiFixture& f) {
        std::string s;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 80; ++x)
                s += static_cast<char>(f.frame()->getPixel(x, y).red);
        return s;
    };
    GuiFixture a, b;
    auto* withCaption = a.add(new COptionMenu(CRect(0, 0, 80, 16), nullptr, 237));
    withCaption->addEntry("Piano");
    withCaption->setCaption("My Sound");
    auto* plain = b.add(new COptionMenu(CRect(0, 0, 80, 16), nullptr, 237));
    plain->addEntry("My Sound");
    std::string captionOff = shown(a);
    withCaption->setCaptionOn(true);
    EXPECT_EQ(shown(a), shown(b));
    EXPECT_NE(captionOff, shown(b));

    std::string longText(100, 'c');
    withCaption->setCaption(longText.c_str());
    EXPECT_EQ(strlen(withCaption->getCaption()), static_cast<size_t>(COptionMenu::kMaxCaption));
    // Without entries there is no selection, so nothing to replace.
    withCaption->removeAllEntry();
    EXPECT_EQ(withCaption->getCurrent(), -1);
}
