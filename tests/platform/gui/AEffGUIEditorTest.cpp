#include "platform/gui/AEffGUIEditor.h"

#include <gtest/gtest.h>

#include <thread>

#include "GuiFixture.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CTextEdit.h"

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Editor : AEffGUIEditor {
    int updates = 0;
    CKnob* knob = nullptr;
    CTextEdit* text = nullptr;
    explicit Editor(AudioEffect* e) : AEffGUIEditor(e) {}
    ~Editor() override { close(); }
    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 100, 100), parent, this);
        knob = new CKnob(CRect(0, 0, 40, 40), nullptr, 1, nullptr, nullptr);
        text = new CTextEdit(CRect(50, 0, 100, 20), nullptr, 2, "");
        frame->addView(knob);
        frame->addView(text);
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void update() override { ++updates; }
};

struct Plugin : AudioEffectX {
    Editor* editor;
    Plugin() : AudioEffectX(&quietHost, 1, 1), editor(new Editor(this)) {}
};

}  // namespace

TEST(AEffGUIEditor, HostCallsReachTheFrameThroughTheDispatcher) {
    auto* plugin = new Plugin;
    AEffect* e = plugin->getAeffect();
    Editor* editor = plugin->editor;
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, nullptr, 0), 1);  // no window: offscreen
    ASSERT_NE(editor->getFrame(), nullptr);

    // An update posted from another thread runs once, at the next idle.
    std::thread audio([editor] { editor->postUpdate(); });
    audio.join();
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->updates, 1);

    // The wheel goes to the view under the mouse.
    editor->knob->setValue(0.5f);
    editor->getFrame()->setMouseState(CPoint(10, 10), 0);
    EXPECT_TRUE(editor->onWheel(2.0f));
    EXPECT_NEAR(editor->knob->getValue(), 0.7f, 1e-5);
    editor->getFrame()->setMouseState(CPoint(10, 90), 0);
    EXPECT_FALSE(editor->onWheel(1.0f));

    // Keys from the host go to the field with the focus; unused keys are answered 0.
    editor->getFrame()->click(CPoint(60, 5));
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'x', 0, nullptr, 0), 1);
    EXPECT_STREQ(editor->text->getTextPointer(), "x");
    editor->getFrame()->setFocusView(nullptr);
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'y', 0, nullptr, 0), 0);

    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(editor->getFrame(), nullptr);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0);
}
