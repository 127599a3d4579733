#include "platform/vst/AEffEditor.h"

#include "platform/vst/AudioEffect.h"

AEffEditor::AEffEditor(AudioEffect* effect) : effect(effect) {}

AEffEditor::~AEffEditor() {
    if (attachedTo_ != nullptr && attachedTo_->getEditor() == this) attachedTo_->setEditor(nullptr);
}

bool AEffEditor::getRect(ERect** rect) {
    if (rect == nullptr) return false;
    *rect = &rect_;
    return true;
}

bool AEffEditor::open(void* window) {
    systemWindow = window;
    return false;
}

void AEffEditor::close() {
    systemWindow = nullptr;
}
