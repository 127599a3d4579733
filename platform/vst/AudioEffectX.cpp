#include "platform/vst/AudioEffectX.h"

#include <cstring>

#include "platform/vst/AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams), forwarded_(new ForwardedEvents{}) {}

AudioEffectX::~AudioEffectX() {
    delete forwarded_;
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::forwardEvents(VstEvents* events) {
    if (events == nullptr) return 0;
    const VstInt32 count = events->numEvents < 0 ? 0 : events->numEvents;
    // The record declares two entries; the host's list runs on past them.
    VstEvent* const* list = events->events;
    bool clean = true;
    for (VstInt32 i = 0; i < count && clean; ++i)
        clean = list[i] != nullptr;
    if (clean && count == events->numEvents) return processEvents(events);
    // A host list with null entries or a negative count: hand over a clean copy (no allocation).
    forwarded_->numEvents = 0;
    forwarded_->reserved = 0;
    for (VstInt32 i = 0; i < count && forwarded_->numEvents < kMaxForwardedEvents; ++i) {
        if (list[i] != nullptr) forwarded_->events[forwarded_->numEvents++] = list[i];
    }
    return processEvents(reinterpret_cast<VstEvents*>(forwarded_));
}

VstIntPtr AudioEffectX::answerPins(VstInt32 index, void* hostPins, bool input) {
    if (hostPins == nullptr || index < 0) return 0;
    VstPinProperties scratch{};
    const bool ok = input ? getInputProperties(index, &scratch) : getOutputProperties(index, &scratch);
    if (!ok) return 0;
    auto* out = static_cast<VstPinProperties*>(hostPins);
    scratch.label[sizeof scratch.label - 1] = 0;
    scratch.shortLabel[sizeof scratch.shortLabel - 1] = 0;
    *out = scratch;
    return 1;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case effProcessEvents:
            return forwardEvents(static_cast<VstEvents*>(ptr));
        case effCanBeAutomated:
            if (index < 0 || index >= numParams) return 0;
            return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter: {
            if (ptr == nullptr || index < 0 || index >= numParams) return 0;
            char scratch[kScratchSize];
            copyString(scratch, static_cast<const char*>(ptr), kVstHostStringLen);
            return string2parameter(index, scratch) ? 1 : 0;
        }
        case effGetProgramNameIndexed:
            if (index < 0 || index >= numPrograms) {
                if (ptr != nullptr) static_cast<char*>(ptr)[0] = 0;
                return 0;
            }
            return answerText(ptr, [&](char* s) {
                return VstIntPtr{getProgramNameIndexed(static_cast<VstInt32>(value), index, s) ? 1 : 0};
            });
        case effCopyProgram:
            if (index < 0 || index >= numPrograms) return 0;
            return copyProgram(index) ? 1 : 0;
        case effGetInputProperties:
            return answerPins(index, ptr, true);
        case effGetOutputProperties:
            return answerPins(index, ptr, false);
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName:
            return answerText(ptr, [&](char* s) { return VstIntPtr{getEffectName(s) ? 1 : 0}; });
        case effGetVendorString:
            return answerText(ptr, [&](char* s) { return VstIntPtr{getVendorString(s) ? 1 : 0}; });
        case effGetProductString:
            return answerText(ptr, [&](char* s) { return VstIntPtr{getProductString(s) ? 1 : 0}; });
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo: {
            if (ptr == nullptr) return 0;
            char scratch[kScratchSize];
            copyString(scratch, static_cast<const char*>(ptr), kVstHostStringLen);
            return canDo(scratch);
        }
        case effGetTailSize:
            return getGetTailSize();
        case effIdle:
            return fxIdle();
        case effGetParameterProperties: {
            if (ptr == nullptr || index < 0 || index >= numParams) return 0;
            VstParameterProperties scratch{};
            if (!getParameterProperties(index, &scratch)) return 0;
            scratch.label[sizeof scratch.label - 1] = 0;
            scratch.shortLabel[sizeof scratch.shortLabel - 1] = 0;
            scratch.categoryLabel[sizeof scratch.categoryLabel - 1] = 0;
            *static_cast<VstParameterProperties*>(ptr) = scratch;
            return 1;
        }
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp: {
            if (editor == nullptr) return 0;
            VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
            const bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return used ? 1 : 0;
        }
        case effSetEditKnobMode:
            if (editor == nullptr) return 0;
            return editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
        case effBeginSetProgram:
            return beginSetProgram() ? 1 : 0;
        case effEndSetProgram:
            return endSetProgram() ? 1 : 0;
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effSetProcessPrecision:
            return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels:
            return getNumMidiOutputChannels();
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::tempoAt(VstInt32 pos) {
    return static_cast<VstInt32>(callHost(audioMasterTempoAt, 0, pos));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    if (events == nullptr) return false;
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

VstInt32 AudioEffectX::getNumAutomatableParameters() {
    return static_cast<VstInt32>(callHost(audioMasterGetNumAutomatableParameters));
}

VstInt32 AudioEffectX::getParameterQuantization() {
    return static_cast<VstInt32>(callHost(audioMasterGetParameterQuantization));
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::needIdle() {
    return callHost(audioMasterNeedIdle) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate() {
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    if (rate > 0) sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    if (size > 0 && size <= INT32_MAX) blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetInputLatency));
}

VstInt32 AudioEffectX::getOutputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetOutputLatency));
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

VstInt32 AudioEffectX::getAutomationState() {
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}

namespace {

// Host texts arrive in a scratch buffer the host may fill up to its 64-byte convention.
template <typename Call>
bool hostText(char* text, Call call) {
    if (text == nullptr) return false;
    char scratch[AudioEffect::kScratchSize] = {};
    const bool ok = call(scratch) != 0;
    scratch[AudioEffect::kScratchSize - 1] = 0;
    AudioEffect::copyString(text, ok ? scratch : "", kVstHostStringLen);
    return ok;
}

}  // namespace

bool AudioEffectX::getHostVendorString(char* text) {
    return hostText(text, [&](char* s) { return callHost(audioMasterGetVendorString, 0, 0, s); });
}

bool AudioEffectX::getHostProductString(char* text) {
    return hostText(text, [&](char* s) { return callHost(audioMasterGetProductString, 0, 0, s); });
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg) {
    return callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg);
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    if (text == nullptr) return 0;
    return callHost(audioMasterCanDo, 0, 0, text) == 1 ? 1 : 0;
}

VstInt32 AudioEffectX::getHostLanguage() {
    return static_cast<VstInt32>(callHost(audioMasterGetLanguage));
}

void* AudioEffectX::getDirectory() {
    return reinterpret_cast<void*>(callHost(audioMasterGetDirectory));
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}
