#include "platform/gui/CTextEdit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "GuiFixture.h"

namespace {
void clampTempo(const char* in, char* out, void*) {
    double v = atof(in);
    snprintf(out, 256, "%.2f", v < 60 ? 60 : v > 240 ? 240 : v);
}
float integerPart(const char* text) {
    return static_cast<float>(atoi(text));
}
}  // namespace

TEST(CTextEdit, TypedTextIsConvertedOnReturnAndReported) {
    GuiFixture f;
    RecordingListener l;
    auto* edit = f.add(new CTextEdit(CRect(0, 0, 60, 14), &l, 374, "120.00"));
    edit->setTextEditConvert(clampTempo);
    edit->setValueConvert(integerPart);
    f.frame()->click(CPoint(5, 5));
    EXPECT_TRUE(edit->isEditing());
    f.frame()->typeText("\b\b\b\b\b\b300\n");
    EXPECT_FALSE(edit->isEditing());
    EXPECT_STREQ(edit->getTextPointer(), "240.00");
    EXPECT_FLOAT_EQ(edit->getValue(), 240.0f);
    ASSERT_EQ(l.calls.size(), 1u);
}

TEST(CTextEdit, EscapeRestoresAndAClickElsewhereCommits) {
    GuiFixture f;
    RecordingListener l;
    auto* edit = f.add(new CTextEdit(CRect(0, 0, 60, 14), &l, 1, "abc"));
    f.frame()->click(CPoint(5, 5));
    f.frame()->typeText("def\x1b");
    EXPECT_STREQ(edit->getTextPointer(), "abc");
    EXPECT_TRUE(l.calls.empty());

    f.frame()->click(CPoint(5, 5));
    f.frame()->typeText("d");
    f.frame()->click(CPoint(150, 100));
    EXPECT_FALSE(edit->isEditing());
    EXPECT_STREQ(edit->getTextPointer(), "abcd");
    EXPECT_EQ(l.calls.size(), 1u);
}

TEST(CTextEdit, TextNeverGrowsPastItsBuffer) {
    GuiFixture f;
    auto* edit = f.add(new CTextEdit(CRect(0, 0, 60, 14), nullptr, 1, ""));
    f.frame()->click(CPoint(5, 5));
    std::string many(400, 'x');
    f.frame()->typeText(many.c_str());
    EXPECT_EQ(strlen(edit->getTextPointer()), CParamDisplay::kTextSize - 1u);
}
