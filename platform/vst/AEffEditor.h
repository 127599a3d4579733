#pragma once
// Base of every plug-in editor reached through the VST 2 dispatcher (effEdit* opcodes).
// All calls come on the host's user-interface thread, except setParameter, which plug-ins may call
// from the audio thread: an override must only store (the widget editor applies it in idle).

#include "platform/vst/VstAbi.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr);
    // While attached (AudioEffect::setEditor), clears the effect's editor pointer, so none dangles.
    // Once the effect has let go of it (setEditor of another editor or null) the effect is not
    // touched: the editor may outlive it.
    virtual ~AEffEditor();

    AudioEffect* getEffect() const { return effect; }

    // rect receives a pointer to the editor's rectangle, owned by the editor.
    virtual bool getRect(ERect** rect);
    virtual bool open(void* window);
    virtual void close();
    virtual bool isOpen() const { return systemWindow != nullptr; }
    virtual void idle() {}

    virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
    virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
    virtual bool onWheel(float distance) { return false; }
    virtual bool setKnobMode(VstInt32 mode) { return false; }

    // A parameter changed on the plug-in side; the widget editor stores it for its idle.
    virtual void setParameter(VstInt32 index, float value) {}
    // The plug-in's values changed; the editor redraws in its idle. Plug-ins may call it from any
    // thread, so an override must only set a flag.
    virtual void postUpdate() {}

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
    ERect rect_{0, 0, 0, 0};

private:
    friend class AudioEffect;
    AudioEffect* attachedTo_ = nullptr;  // the effect whose editor pointer holds this editor
};
