#pragma once

// What the plug-in needs of the synth editor beyond AEffEditor: the editor
// derives from its widget-editor base and from this. Both calls may come on
// the audio thread (from processEvents); an implementation only stores.
class SynthEditorLink {
public:
    virtual ~SynthEditorLink() = default;
    virtual void setTempo(float tempo) = 0;
    virtual void refreshAll() = 0;
};
