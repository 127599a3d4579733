#pragma once

#include "loopplayer/engine/OS.h"

// The engine plus its editor: the object the bundle entry makes. Until the editor exists it has none,
// and noEditor() stays false so the entry still hands out the plug-in.
class OSEdit : public OS {
public:
    OSEdit(audioMasterCallback audioMaster, const Edition& edition);
    ~OSEdit() override;

    // The engine first, then the editor.
    void setParameter(VstInt32 index, float value) override;
    void showCursor(VstInt32 busy) override;
    virtual void updateScreen();

    bool noEditor() const { return noEditor_; }
};
