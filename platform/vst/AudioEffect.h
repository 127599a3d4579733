#pragma once
// Plug-in base of the VST 2 ABI, shaped like the SDK's 1.0 class. Owns the AEffect record the host
// sees and turns dispatcher calls into virtual members. Host input is checked once here:
//  - null pointers are refused (the opcode answers 0);
//  - names, labels, displays and texts are produced into a zeroed scratch buffer of
//    kScratchSize bytes and copied to the host with at most kVstHostStringLen - 1 characters plus
//    the terminator; texts from the host reach the plug-in as a bounded, terminated copy;
//  - parameter indices outside 0..numParams-1 never reach get/setParameter or the name getters
//    (getParameter answers 0, names answer empty); program numbers outside 0..numPrograms-1 are
//    ignored; sample rates that are not finite and positive and block sizes below 1 are ignored;
//  - parameter values are passed through unchanged, NaN and infinity included: the plug-in clamps.
// Threads: process, processReplacing, processDoubleReplacing (and AudioEffectX::processEvents) run on
// the audio thread; everything else on the user-interface thread.

#include "platform/vst/VstAbi.h"

class AEffEditor;

class AudioEffect {
public:
    static constexpr int kScratchSize = 256;

    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    // Deletes an editor still attached.
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &cEffect; }
    virtual void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }

    // ---- Called by the host (through the dispatcher) ----
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    virtual void getParameterLabel(VstInt32 index, char* label) { label[0] = 0; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32 index, char* text) { text[0] = 0; }

    // data receives a pointer owned by the plug-in; answers the size in bytes.
    virtual VstInt32 getChunk(void** data, bool isPreset = false) { return 0; }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) { return 0; }

    virtual void setParameter(VstInt32 index, float value) {}
    virtual float getParameter(VstInt32 index) { return 0.0f; }

    // Accumulating process (deprecated in 2.4); the default does nothing.
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {}
    // Default: clears the outputs, then calls process, so an accumulating plug-in is offered as replacing.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    // Default: clears the outputs.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    virtual void setSampleRate(float newSampleRate) { sampleRate = newSampleRate; }
    virtual void setBlockSize(VstInt32 newBlockSize) { blockSize = newBlockSize; }
    // The rate last given to setSampleRate (44100 before the first call).
    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }

    // ---- Setup, called by the plug-in ----
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    virtual void hasEditor(bool state = true) { setFlag(effFlagsHasEditor, state); }
    // Deprecated flags, kept for plug-ins that still declare them.
    virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }

    // ---- Host services (virtual: an adapter may answer them itself) ----
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool isInputConnected(VstInt32 input);
    virtual bool isOutputConnected(VstInt32 output);
    // setParameter, then audioMasterAutomate.
    virtual void setParameterAutomated(VstInt32 index, float value);

    // Text helpers writing at most kVstMaxParamStrLen characters plus the terminator.
    virtual void dB2string(float value, char* text, VstInt32 maxLen = kVstMaxParamStrLen);
    virtual void Hz2string(float samples, char* text, VstInt32 maxLen = kVstMaxParamStrLen);
    virtual void ms2string(float samples, char* text, VstInt32 maxLen = kVstMaxParamStrLen);
    virtual void float2string(float value, char* text, VstInt32 maxLen = kVstMaxParamStrLen);
    virtual void int2string(VstInt32 value, char* text, VstInt32 maxLen = kVstMaxParamStrLen);
    void long2string(VstInt32 value, char* text, VstInt32 maxLen = kVstMaxParamStrLen) {
        int2string(value, text, maxLen);
    }

    // Copies at most maxLen - 1 characters and always terminates (nothing when maxLen < 1).
    static void copyString(char* dst, const char* src, int maxLen);

protected:
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state) {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }
    // Runs getter into a scratch buffer and copies the result to the host's text, bounded.
    template <typename Getter>
    static VstIntPtr answerText(void* hostText, Getter getter);

    float sampleRate = 44100.0f;
    AEffEditor* editor = nullptr;
    audioMasterCallback audioMaster;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect{};

private:
    static VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt);
    static float getParameterEffect(AEffect* e, VstInt32 index);
    static void setParameterEffect(AEffect* e, VstInt32 index, float value);
    static void processEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void processReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, VstInt32 frames);
};

template <typename Getter>
VstIntPtr AudioEffect::answerText(void* hostText, Getter getter) {
    if (hostText == nullptr) return 0;
    char scratch[kScratchSize] = {};
    const VstIntPtr result = getter(scratch);
    scratch[kScratchSize - 1] = 0;
    copyString(static_cast<char*>(hostText), scratch, kVstHostStringLen);
    return result;
}
