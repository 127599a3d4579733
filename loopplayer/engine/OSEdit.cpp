#include "loopplayer/engine/OSEdit.h"

#include "platform/vst/AEffEditor.h"

OSEdit::OSEdit(audioMasterCallback audioMaster, const Edition& edition) : OS(audioMaster, edition) {
    // TODO: create the editor here; noEditor_ is set when making it fails.
}

OSEdit::~OSEdit() = default;

void OSEdit::setParameter(VstInt32 index, float value) {
    OS::setParameter(index, value);
    if (editor != nullptr) editor->setParameter(index, value);
}

void OSEdit::showCursor(VstInt32 busy) {
    // TODO: the editor's busy cursor.
}

void OSEdit::updateScreen() {
    // TODO: the editor's full refresh.
}
