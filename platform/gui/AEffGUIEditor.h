#pragma once
// Editor base for widget editors. A subclass builds its CFrame in open (after calling this
// class's open) and deletes it in close. Threads: everything on the user-interface thread,
// except postUpdate, which only raises a flag and may come from the audio thread.

#include <atomic>

#include "platform/vst/AEffEditor.h"

class CFrame;

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool open(void* window) override;
    void close() override;
    // Redraws what is dirty, pumps the window; with an update posted, calls update first.
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;

    // Asks for an update at the next idle.
    void postUpdate() { updateFlag_.store(true, std::memory_order_release); }
    // Called at the idle after postUpdate.
    virtual void update() {}

    // The host's side of a drag on a control.
    virtual void beginEdit(long index);
    virtual void endEdit(long index);
    // Inside modal loops: lets the host breathe (audioMasterIdle), without recursing into idle.
    virtual void doIdleStuff();
    // Asks the host to give the editor's window this size.
    virtual bool sizeWindow(int width, int height);
    // Blocking pause.
    void wait(unsigned long ms);
    // Milliseconds since some fixed moment.
    static unsigned long getTicks();

    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;

private:
    std::atomic<bool> updateFlag_{false};
    bool inIdleStuff_ = false;
};
