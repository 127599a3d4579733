#include "loopplayer/editor/controls/COptionMenuEx.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/gui/GuiFixture.h"

namespace {
COptionMenuEx* quantise(GuiFixture& f, CControlListener* l) {
    auto* m = f.add(new COptionMenuEx(CRect(0, 0, 40, 16), l, 13, nullptr));
    for (const char* t : {"off", "-", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"})
        m->addEntry(t);
    return m;
}
}  // namespace

TEST(COptionMenuEx, TranslatedValueSkipsSeparators) {
    GuiFixture f;
    RecordingListener l;
    COptionMenuEx* m = quantise(f, &l);
    EXPECT_EQ(m->getTransEntries(), 7);
    f.frame()->queueMenuChoice({5});  // "1/8"
    f.frame()->click(CPoint(5, 5));
    EXPECT_FLOAT_EQ(m->getTransValue(), 4.0f / 6.0f);
    ASSERT_EQ(l.calls.size(), 1u);

    char text[256];
    m->setTransValue(0.0f);
    m->setTransValue(5.0f / 7.0f);
    m->getCurrent(text);
    EXPECT_STREQ(text, "1/8");
    struct Case {
        float x;
        const char* entry;
    };
    const Case cases[] = {
        {1.0f, "1/32"}, {7.0f, "1/32"}, {-1.0f, "off"}, {std::numeric_limits<float>::quiet_NaN(), "off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m->setTransValue(c.x);
        m->getCurrent(text);
        EXPECT_STREQ(text, c.entry);
    }
    EXPECT_TRUE(m->removeEntry(1));  // the separator: still 7 counted
    EXPECT_EQ(m->getTransEntries(), 7);
    EXPECT_TRUE(m->removeEntry(0));
    EXPECT_EQ(m->getTransEntries(), 6);
    EXPECT_FALSE(m->removeEntry(40));
    EXPECT_EQ(m->getTransEntries(), 6);
    m->removeAllEntry();
    EXPECT_EQ(m->getTransEntries(), 0);
    m->setTransValue(0.5f);
    EXPECT_FLOAT_EQ(m->getTransValue(), 0.0f);
}

TEST(COptionMenuEx, OneCountedEntryAlwaysReportsZero) {
    GuiFixture f;
    auto* m = f.add(new COptionMenuEx(CRect(0, 0, 40, 16), nullptr, 1, nullptr));
    m->addEntry("-");
    m->addEntry("only");
    m->setTransValue(1.0f);
    EXPECT_EQ(m->getTransEntries(), 1);
    EXPECT_FLOAT_EQ(m->getTransValue(), 0.0f);
}

TEST(COptionMenuEx, DrawsNothingUntilAllowed) {
    GuiFixture f(40, 16);
    COptionMenuEx* m = quantise(f, nullptr);
    m->setBackColor(kWhiteCColor);
    f.frame()->idle();
    f.frame()->getCanvas()->fill(CRect(0, 0, 40, 16), kRedCColor);
    m->setDirty();
    EXPECT_EQ(f.frame()->getPixel(1, 1), kRedCColor);
    m->setDrawAllowed(true);
    EXPECT_TRUE(m->isDirty());
    EXPECT_EQ(f.frame()->getPixel(1, 1), kWhiteCColor);
}

TEST(COptionMenuEx, MouseOverReportFramesThePopUp) {
    GuiFixture f;
    RecordingListener l;
    COptionMenuEx* m = quantise(f, &l);
    m->setMouseOverReport(true);
    f.frame()->queueMenuChoice({2});
    f.frame()->click(CPoint(5, 5));
    ASSERT_EQ(l.calls.size(), 3u);
    EXPECT_EQ(l.calls[0].control, m);
    EXPECT_FALSE(l.calls[0].withContext);
    EXPECT_EQ(l.calls[1].control, m);
    EXPECT_EQ(l.calls[2].control, nullptr);
    EXPECT_TRUE(l.calls[2].withContext);
}
