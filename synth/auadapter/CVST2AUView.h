#pragma once
// The unit's Carbon view: it finds the plug-in part through the unit's private property, creates the
// editor on it and owns it, forwards drawing and mouse events of its pane to the editor, runs the
// editor's idle every 0.1 s on the host's main loop, and attaches itself to the unit so the
// plug-in's edit gestures reach the host's view listener.
//
// The editor comes from a factory the editor's code installs (setEditorFactory); without one the
// view has nothing to show and CreateUI fails.
//
// Either side may close first: a unit that closes before its view detaches the view, which then
// drops its editor and timer and never touches the unit again.
//
// Threads: the user-interface thread only.

#include <memory>

#include "platform/au/AUCarbonViewBase.h"
#include "platform/au/EventLoop.h"
#include "platform/vst/AudioEffectX.h"
#include "synth/auadapter/CVST2AUViewLink.h"

// What the view drives of an editor.
class CVST2AUViewEditor {
public:
    virtual ~CVST2AUViewEditor() = default;
    // The editor's own rectangle; the view moves it by its offsets.
    virtual ERect* rect() = 0;
    virtual bool open(void* window) = 0;
    virtual void close() = 0;
    virtual void idle() = 0;
    virtual void draw(ERect* rect) = 0;
    virtual void mouse(int x, int y) = 0;
};

class CVST2AUView : public AUCarbonViewBase, public CVST2AUViewLink {
public:
    static constexpr double kIdleInterval = 0.1;
    static constexpr int16_t kPartForEditor = 16;
    using EditorFactory = std::unique_ptr<CVST2AUViewEditor> (*)(AudioEffectX* effect);
    static void setEditorFactory(EditorFactory factory);

    explicit CVST2AUView(ComponentInstance instance) : AUCarbonViewBase(instance) {}
    ~CVST2AUView() override;

    OSStatus CreateUI(float xOffset, float yOffset) override;
    bool HandleEvent(EventRef event) override;

    // ---- CVST2AUViewLink ----
    void tellEditGesture(const AudioUnitParameter& parameter, uint32_t event) override;
    void unitClosing() override;

    CVST2AUViewEditor* editor() const { return editor_.get(); }

private:
    static void EditorIdleTimerProc(EventLoopTimerRef timer, void* view);
    void forwardMouse(EventRef event);
    void dropEditor();

    std::unique_ptr<CVST2AUViewEditor> editor_;
    AudioEffectX* effect_ = nullptr;
    WindowRef window_ = nullptr;
    EventLoopTimerRef idleTimer_ = nullptr;
    EventLoopTimerUPP idleTimerUPP_ = nullptr;
};
