#pragma once
// An offscreen editor on a plug-in whose host records the edit gestures, and a listener that
// records every report.

#include <string>
#include <utility>
#include <vector>

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/vst/AudioEffectX.h"

struct RecordingListener : CControlListener {
    struct Call {
        CControl* control;
        float value;
        bool withContext;
    };
    std::vector<Call> calls;
    void valueChanged(CDrawContext* context, CControl* control) override {
        calls.push_back({control, control ? control->getValue() : 0.0f, context != nullptr});
    }
};

class GuiFixture {
public:
    GuiFixture(int width = 200, int height = 120) : effect_(&hostCallback, 1, 1), editor_(&effect_) {
        editor_.makeFrame(CRect(0, 0, width, height));
        host() = {};
    }

    CFrame* frame() { return editor_.getFrame(); }
    // "B<tag>" and "E<tag>" for each audioMasterBeginEdit / EndEdit the host saw.
    static std::vector<std::string>& host() {
        static std::vector<std::string> calls;
        return calls;
    }
    template <class View>
    View* add(View* view) {
        frame()->addView(view);
        return view;
    }

private:
    static VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
        if (opcode == audioMasterVersion) return 2400;
        if (opcode == audioMasterBeginEdit) host().push_back("B" + std::to_string(index));
        if (opcode == audioMasterEndEdit) host().push_back("E" + std::to_string(index));
        return 0;
    }

    struct Effect : AudioEffectX {
        using AudioEffectX::AudioEffectX;
    };
    struct Editor : AEffGUIEditor {
        using AEffGUIEditor::AEffGUIEditor;
        void makeFrame(const CRect& r) { frame = new CFrame(r, nullptr, this); }
        ~Editor() override {
            delete frame;
            frame = nullptr;
        }
    };
    Effect effect_;
    Editor editor_;
};
