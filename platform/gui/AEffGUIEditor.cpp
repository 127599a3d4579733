#include "platform/gui/AEffGUIEditor.h"

#include <chrono>
#include <thread>

#include "platform/gui/CFrame.h"
#include "platform/vst/AudioEffectX.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
    if (effect != nullptr) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    // A subclass that left its frame open: its views go, none is drawn again.
    delete frame;
    frame = nullptr;
}

bool AEffGUIEditor::open(void* window) {
    AEffEditor::open(window);
    return true;
}

void AEffGUIEditor::close() {
    AEffEditor::close();
}

void AEffGUIEditor::idle() {
    if (inIdleStuff_) return;
    if (updateFlag_.exchange(false, std::memory_order_acq_rel)) update();
    if (frame != nullptr) frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) {
    return frame != nullptr && frame->onKeyDown(keyCode) != -1;
}
bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) {
    return frame != nullptr && frame->onKeyUp(keyCode) != -1;
}

bool AEffGUIEditor::onWheel(float distance) {
    return frame != nullptr && frame->onWheel(frame->getMouseLocation(), distance);
}

void AEffGUIEditor::beginEdit(long index) {
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::endEdit(long index) {
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit(static_cast<VstInt32>(index));
}

bool AEffGUIEditor::sizeWindow(int width, int height) {
    rect_.right = static_cast<VstInt16>(rect_.left + width);
    rect_.bottom = static_cast<VstInt16>(rect_.top + height);
    auto* fx = dynamic_cast<AudioEffectX*>(effect);
    return fx != nullptr && fx->sizeWindow(width, height);
}

void AEffGUIEditor::doIdleStuff() {
    if (inIdleStuff_) return;
    inIdleStuff_ = true;
    if (effect != nullptr) effect->masterIdle();
    inIdleStuff_ = false;
}

void AEffGUIEditor::wait(unsigned long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

unsigned long AEffGUIEditor::getTicks() {
    using namespace std::chrono;
    return static_cast<unsigned long>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
