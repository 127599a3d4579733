// A plug-in bundle with a widget editor, for the editor host's test: the loop player's background
// and one of its switches, drawn from the bundle's own images in an X11 window.

#include "loopplayer/editor/controls/CMultiStateButton.h"
#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11Window.h"
#include "platform/vst/AudioEffectX.h"
#include "platform/vst/VstEntry.h"

namespace {

class TestEditor : public AEffGUIEditor {
public:
    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect_ = ERect{0, 0, 394, 535}; }
    ~TestEditor() override { close(); }

    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 535, 394), parent, this);
        auto* back = new CBitmap(132);
        frame->setBackground(back);
        back->forget();
        auto* image = new CBitmap(133);
        auto* button =
            new CMultiStateButton(CRect(128, 154, 128 + image->getWidth(), 154 + image->getHeight() / 2),
                                  nullptr, 7, image, 2, true, false);
        button->setTransparency(true);
        image->forget();
        frame->addView(button);
        return true;
    }
    void close() override {
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
    }
};

class TestPlugin : public AudioEffectX {
public:
    explicit TestPlugin(audioMasterCallback master) : AudioEffectX(master, 1, 1) {
        setUniqueID(0x47756954);  // "GuiT"
        setNumInputs(0);
        setNumOutputs(2);
        isSynth();
        new TestEditor(this);
    }
};

}  // namespace

VST_PLUGIN_ENTRY(audioMaster) {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
    installX11Windows();
    return (new TestPlugin(audioMaster))->getAeffect();
}
