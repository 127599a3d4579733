#include "tools/snapshot/InputScript.h"

#include <gtest/gtest.h>

#include "platform/gui/CFrame.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"

TEST(InputScript, PlaysClicksDragsAndMenuAnswers) {
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* knob = new CKnob(CRect(0, 0, 40, 40), nullptr, 1, nullptr, nullptr);
    auto* menu = new COptionMenu(CRect(50, 0, 90, 20), nullptr, 2);
    menu->addEntry("a");
    menu->addEntry("b");
    frame.addView(knob);
    frame.addView(menu);
    knob->setValue(0.5f);
    std::string error;
    ASSERT_TRUE(playInputScript(&frame,
                                "# comment\n"
                                "drag 20 30 20 10 4 left+shift\n"
                                "menu 1\n"
                                "click 60 5\n"
                                "idle 2\n",
                                error))
        << error;
    EXPECT_NEAR(knob->getValue(), 0.51f, 1e-5);
    EXPECT_EQ(menu->getCurrent(), 1);
}

TEST(InputScript, NamesTheLineItCannotRead) {
    CFrame frame(CRect(0, 0, 10, 10), nullptr, nullptr);
    const struct {
        const char* script;
        const char* message;
    } cases[] = {{"click 1\n", "line 1: click needs X Y"},
                 {"idle\nclick 1 1 thumb\n", "line 2: unknown buttons"},
                 {"drag 0 0 5 5 0\n", "line 1: steps must be"},
                 {"menu\n", "line 1: menu needs"},
                 {"jump 3\n", "line 1: unknown command"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        EXPECT_FALSE(playInputScript(&frame, c.script, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}
