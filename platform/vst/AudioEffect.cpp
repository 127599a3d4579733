#include "platform/vst/AudioEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/vst/AEffEditor.h"

namespace {

AudioEffect* owner(AEffect* e) {
    return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// A host text reaches the plug-in as a terminated copy of at most kVstHostStringLen - 1 characters.
void copyHostText(char (&scratch)[AudioEffect::kScratchSize], const void* hostText) {
    AudioEffect::copyString(scratch, static_cast<const char*>(hostText), kVstHostStringLen);
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster),
      numPrograms(numPrograms < 0 ? 0 : numPrograms),
      numParams(numParams < 0 ? 0 : numParams) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffect::dispatchEffect;
    cEffect.process = &AudioEffect::processEffect;
    cEffect.setParameter = &AudioEffect::setParameterEffect;
    cEffect.getParameter = &AudioEffect::getParameterEffect;
    cEffect.processReplacing = &AudioEffect::processReplacingEffect;
    cEffect.processDoubleReplacing = &AudioEffect::processDoubleReplacingEffect;
    cEffect.numPrograms = this->numPrograms;
    cEffect.numParams = this->numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // processReplacing always works: by default it clears and calls the accumulating process.
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
}

AudioEffect::~AudioEffect() {
    AEffEditor* attached = editor;
    if (attached != nullptr) attached->attachedTo_ = nullptr;
    editor = nullptr;
    delete attached;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
    if (editor != nullptr && editor != newEditor) editor->attachedTo_ = nullptr;
    editor = newEditor;
    if (newEditor != nullptr) newEditor->attachedTo_ = this;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::copyString(char* dst, const char* src, int maxLen) {
    if (dst == nullptr || maxLen < 1) return;
    size_t n = 0;
    if (src != nullptr) {
        const size_t limit = static_cast<size_t>(maxLen - 1);
        while (n < limit && src[n] != 0)
            ++n;
        std::memcpy(dst, src, n);
    }
    dst[n] = 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    const bool paramInRange = index >= 0 && index < numParams;
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            // The caller (dispatchEffect) deletes the object afterwards.
            close();
            return 1;
        case effSetProgram:
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName: {
            if (ptr == nullptr) return 0;
            char scratch[kScratchSize];
            copyHostText(scratch, ptr);
            setProgramName(scratch);
            return 0;
        }
        case effGetProgramName:
            return answerText(ptr, [&](char* s) {
                getProgramName(s);
                return VstIntPtr{0};
            });
        case effGetParamLabel:
            return answerText(ptr, [&](char* s) {
                if (paramInRange) getParameterLabel(index, s);
                return VstIntPtr{0};
            });
        case effGetParamDisplay:
            return answerText(ptr, [&](char* s) {
                if (paramInRange) getParameterDisplay(index, s);
                return VstIntPtr{0};
            });
        case effGetParamName:
            return answerText(ptr, [&](char* s) {
                if (paramInRange) getParameterName(index, s);
                return VstIntPtr{0};
            });
        case effSetSampleRate:
            if (std::isfinite(opt) && opt > 0.0f) setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            if (value > 0 && value <= INT32_MAX) setBlockSize(static_cast<VstInt32>(value));
            return 0;
        case effMainsChanged:
            if (value == 0)
                suspend();
            else
                resume();
            return 0;
        case effEditGetRect:
            if (editor == nullptr || ptr == nullptr) return 0;
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            if (editor == nullptr) return 0;
            return editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor != nullptr) editor->close();
            return 0;
        case effEditIdle:
            if (editor != nullptr) editor->idle();
            return 0;
        case effGetChunk:
            if (ptr == nullptr) return 0;
            *static_cast<void**>(ptr) = nullptr;
            return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk: {
            const bool sizeOk = ptr != nullptr && value > 0 && value <= INT32_MAX;
            return setChunk(sizeOk ? ptr : nullptr, sizeOk ? static_cast<VstInt32>(value) : 0, index != 0);
        }
        default:
            return 0;
    }
}

VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt) {
    AudioEffect* self = owner(e);
    if (self == nullptr) return 0;
    const VstIntPtr result = self->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) {
        e->object = nullptr;
        delete self;
    }
    return result;
}

float AudioEffect::getParameterEffect(AEffect* e, VstInt32 index) {
    AudioEffect* self = owner(e);
    if (self == nullptr || index < 0 || index >= self->numParams) return 0.0f;
    return self->getParameter(index);
}

void AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value) {
    AudioEffect* self = owner(e);
    if (self == nullptr || index < 0 || index >= self->numParams) return;
    self->setParameter(index, value);
}

void AudioEffect::processEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* self = owner(e);
    if (self == nullptr || frames < 0 || (outputs == nullptr && e->numOutputs > 0)) return;
    self->process(inputs, outputs, frames);
}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    AudioEffect* self = owner(e);
    if (self == nullptr || frames < 0 || (outputs == nullptr && e->numOutputs > 0)) return;
    self->processReplacing(inputs, outputs, frames);
}

void AudioEffect::processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs,
                                               VstInt32 frames) {
    AudioEffect* self = owner(e);
    if (self == nullptr || frames < 0 || (outputs == nullptr && e->numOutputs > 0)) return;
    self->processDoubleReplacing(inputs, outputs, frames);
}

void AudioEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c) {
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(sampleFrames));
    }
    process(inputs, outputs, sampleFrames);
}

void AudioEffect::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c) {
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(sampleFrames));
    }
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (audioMaster == nullptr) return 0;
    return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstInt32 AudioEffect::getMasterVersion() {
    const VstIntPtr version = callHost(audioMasterVersion);
    return version > 0 ? static_cast<VstInt32>(version) : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle() {
    callHost(audioMasterIdle);
}

bool AudioEffect::isInputConnected(VstInt32 input) {
    // The host answers 0 for a connected pin.
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

namespace {

void boundedPrint(char* text, VstInt32 maxLen, const char* format, double value) {
    if (text == nullptr) return;
    if (maxLen < 0) maxLen = 0;
    char scratch[64];
    std::snprintf(scratch, sizeof scratch, format, value);
    AudioEffect::copyString(text, scratch, maxLen + 1);
}

}  // namespace

void AudioEffect::dB2string(float value, char* text, VstInt32 maxLen) {
    if (value <= 0.0f || !std::isfinite(value)) {
        if (text != nullptr) copyString(text, "-oo", (maxLen < 0 ? 0 : maxLen) + 1);
        return;
    }
    boundedPrint(text, maxLen, "%.2f", 20.0 * std::log10(value));
}

void AudioEffect::Hz2string(float samples, char* text, VstInt32 maxLen) {
    boundedPrint(text, maxLen, "%.2f", samples != 0.0f ? sampleRate / samples : 0.0);
}

void AudioEffect::ms2string(float samples, char* text, VstInt32 maxLen) {
    boundedPrint(text, maxLen, "%.2f", sampleRate != 0.0f ? samples * 1000.0 / sampleRate : 0.0);
}

void AudioEffect::float2string(float value, char* text, VstInt32 maxLen) {
    boundedPrint(text, maxLen, "%.2f", std::isfinite(value) ? value : 0.0);
}

void AudioEffect::int2string(VstInt32 value, char* text, VstInt32 maxLen) {
    if (text == nullptr) return;
    if (maxLen < 0) maxLen = 0;
    char scratch[32];
    if (value >= 100000000 || value <= -10000000)
        std::snprintf(scratch, sizeof scratch, " Huge!  ");
    else
        std::snprintf(scratch, sizeof scratch, "%d", value);
    copyString(text, scratch, maxLen + 1);
}
