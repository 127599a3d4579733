#pragma once

#include <cstdint>

#include "platform/vst/AudioEffectX.h"
#include "synth/engine/plugin/SynthEditorLink.h"

class SynthEngine;

// The synth's VST 2 plug-in: 1 program, 173 parameters, no input, 2 outputs.
// It keeps no sound data of its own; values live in the engine, the sound in
// the engine's slots. No chunks are offered.
//
// Threads: processEvents, process and processReplacing on the audio thread
// (one call at a time, as hosts make them); setParameter, getParameter and the
// parameter texts from any thread; everything else on the user-interface
// thread.
class SynthPlugin : public AudioEffectX {
public:
    static constexpr VstInt32 kNumPrograms = 1;
    static constexpr VstInt32 kNumHostParameters = 173;
    static constexpr VstInt32 kUniqueId = vstFourCC('F', 'r', 'F', 'n');
    static constexpr int kFileBufferSize = 1536000;
    static constexpr int kProgramNameSize = 24;
    // processEvents calls between host-time polls while the transport stands.
    static constexpr int kPollInterval = 20;
    static constexpr const char* kBundleIdentifier = "FR7700";
    static constexpr const char* kSupportSuffix = "/../../../Application Support/Tarrow Audio";
    // Sample rates taken from a host, in Hz; others are ignored.
    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;

    struct PluginProgram {
        float values[kNumHostParameters];
        char name[kProgramNameSize];
    };

    explicit SynthPlugin(audioMasterCallback audioMaster);
    ~SynthPlugin() override;
    SynthPlugin(const SynthPlugin&) = delete;
    SynthPlugin& operator=(const SynthPlugin&) = delete;

    SynthEngine* engine() { return engine_; }

    // The support folder for a bundle resource file path: the path cut at the
    // first "/FR7700.component", then kSupportSuffix. An empty or null path
    // gives the suffix alone. False (text empty) when it does not fit.
    static bool supportFolderFor(const char* resourcePath, char* text, size_t size);

    // ---- AudioEffect ----
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void setSampleRate(float newSampleRate) override;
    void suspend() override;
    void resume() override;

    // ---- AudioEffectX ----
    VstInt32 processEvents(VstEvents* events) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) override;
    VstInt32 canDo(char* text) override;

private:
    SynthEditorLink* editorLink() const;
    void pollHostTime();

    PluginProgram* programs_ = nullptr;
    float sampleRate_ = 0.0f;
    char* fileBuffer_ = nullptr;
    SynthEngine* engine_ = nullptr;

    // Host-time poll state, one copy per instance so each instance hears of
    // every tempo change.
    float polledTempo_ = 120.0f;
    float polledPosition_ = 10.0f;
    int pollCountdown_ = 0;
    float reportedTempo_ = 0.0f;
    float reportedPosition_ = 0.0f;
};
