#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "loopplayer/editions/Edition.h"
#include "loopplayer/engine/EventRing.h"
#include "loopplayer/engine/Norvik_MCPU_Handler.h"
#include "loopplayer/engine/OsProgram.h"
#include "loopplayer/engine/content/ContentIndex.h"
#include "loopplayer/engine/content/RamSample.h"
#include "loopplayer/engine/voice/OS_VOICE.h"
#include "loopplayer/engine/voice/VoiceBank.h"
#include "platform/rt/EventFifo.h"
#include "platform/vst/AudioEffectX.h"

class COSPreferences;
class CFileRequester;

// The loop player: a VST 2 instrument with 720 parameters (15 per key for 48 keys), one program kept as
// a 4064-byte chunk, 8 outputs in 4 stereo pairs, a content library file whose samples it maps onto
// the keys, 48 shared sample slots and 48 voices. Built once for both editions; the Edition gives the
// texts, identifiers and file names.
//
// Threads:
//  - audio side: process, processEvents (OSProcess.cpp). They never block, allocate or touch files.
//  - user-interface side: everything else. Content, samples and key records change only with the
//    process gate closed; content is read only in resume, setChunk and editor actions.
//  - setParameter and getParameter may come from any thread: each parameter is one float read and
//    written whole (atomically).
//  - keyChanged (the editor's audition) queues into its own lock-free queue, drained by process.
class OS : public AudioEffectX {
public:
    static constexpr int kNumOutputs = 8;
    static constexpr VstInt32 kChunkSize = sizeof(OS_PROGRAM);

    OS(audioMasterCallback audioMaster, const Edition& edition);
    ~OS() override;

    // ---- Host calls (OS.cpp) ----
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void setSampleRate(float rate) override;
    void resume() override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override;
    VstInt32 canDo(char* text) override;
    // Busy cursor around sample loads; OS shows none.
    virtual void showCursor(VstInt32 busy) {}

    // ---- Audio side (OSProcess.cpp) ----
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    VstInt32 processEvents(VstEvents* events) override;

    // ---- Content (OSContent.cpp), user-interface side ----
    int loadAllSampleInfos();
    int loadSampleInfos(int slot);
    void selectContentAlphabeticly();
    void selectContent(int category, int subCategory);
    void newPreset();
    void initKey(int key, int category, int subCategory, int sample);
    void initKey(int target, int source);
    // The editor's audition; any thread, never blocks. False when its queue is full.
    bool keyChanged(unsigned char note, float velocity);
    void stopVoice(OS_VOICE* voice);
    void stopAllVoices();
    EDITOR_INFO getEditorInfo() const { return editorInfo_; }
    void setEditorInfo(const EDITOR_INFO& info) { editorInfo_ = info; }

    // ---- Sample store (OSSamples.cpp), user-interface side; getRamSample also from idle ----
    RAM_SAMPLE* getRamSample(const RAM_SAMPLEPROPERTIES& record);
    RAM_SAMPLE* useSample(const RAM_SAMPLEPROPERTIES& record);
    void unuseSample(const RAM_SAMPLEPROPERTIES& record);
    void loadSampleData(RAM_SAMPLE* slot);
    void applySpeedPitch(RAM_SAMPLE* slot);

    // ---- Views for the editor and tests ----
    const Edition& edition() const { return edition_; }
    const OS_PROGRAM& program() const { return *currentProgram_; }
    const ContentIndex& content() const { return content_; }
    const RAM_SAMPLE& ramSample(int slot) const { return samples_[slot]; }
    const OS_VOICE& voice(int index) const { return voices_[index]; }
    Norvik_MCPU_Handler& gate() { return gate_; }
    const std::string& contentPath() const { return contentPath_; }
    bool contentLoaded() const { return contentLoaded_; }
    bool contentGaveUp() const { return contentGaveUp_; }
    int browseCategory() const { return browseCategory_; }
    int browseSubCategory() const { return browseSubCategory_; }
    float controller(int which, int channel) const { return controllers_[which][channel]; }
    int32_t loopChangeCounter() const { return loopChangeCounter_.load(std::memory_order_relaxed); }
    int32_t chunkCounter() const { return chunkCounter_.load(std::memory_order_relaxed); }
    float hostSampleRate() const { return hostSampleRate_; }
    float playbackStep() const { return playbackStep_; }
    void setEditorOpen(bool open) { editorOpen_.store(open, std::memory_order_relaxed); }

    // The controller arrays, in the order the voices read them.
    enum Controller : int {
        kCC7 = OS_VOICE::kCC7,
        kCC11 = OS_VOICE::kCC11,
        kCC74 = OS_VOICE::kCC74,
        kCC71 = OS_VOICE::kCC71,
        kCC73 = OS_VOICE::kCC73,
        kCC72 = OS_VOICE::kCC72,
        kControllerArrays = OS_VOICE::kControllers
    };

protected:
    bool noEditor_ = false;

private:
    // OSProcess.cpp
    void applyEvent(const EH_EVENT& event);
    void moveLoopPoint(int controller, float value);
    void drainUiNotes();
    void silenceVoicesNow();
    void renderVoices(float** outputs, int offset, int frames);
    void handleModulationSources();
    void noteOn(int channel, int note, float velocity);
    void noteOff(int channel, int note, float velocity);
    OS_VOICE* getVoice(int note);
    // The 15 values of a key, each read whole.
    void keyParameters(int key, float (&out)[kLoopKeyParams]) const;
    void clearVoices();
    void resetControllers();

    // OSContent.cpp
    std::string contentFilePath() const;
    void releaseKey(int key);
    bool keyRecordInIndex(const RAM_SAMPLEPROPERTIES& record) const;

    // Parameters are read and written whole from any thread.
    float loadParameter(int index) const;
    void storeParameter(int index, float value);

    const Edition& edition_;
    Norvik_MCPU_Handler gate_;
    OS_PROGRAM* currentProgram_;
    alignas(4) uint8_t chunkBuffer_[sizeof(OS_PROGRAM)];
    ContentIndex content_;
    int browseCategory_ = 0;
    int browseSubCategory_ = 0;
    std::atomic<int32_t> loopChangeCounter_{0};
    std::atomic<int32_t> chunkCounter_{0};
    EDITOR_INFO editorInfo_{1.0f, -1};
    RAM_SAMPLE samples_[kLoopKeys];
    OS_PROGRAM program_[1];
    OS_VOICE::Controllers controllers_;
    float hostSampleRate_ = 44100.0f;
    float playbackStep_ = 1.0f;
    OS_VOICE voices_[kLoopKeys];
    float stepCountdown_ = 0.0f;
    uint32_t filterSeed_ = CFilter::kNoiseSeedStart;  // audio side only
    VoiceBank voiceBank_;                             // audio side only
    bool voiceClearPending_ = false;                  // audio side only
    NORVIK_VST_EH events_;
    EventFifo<EH_EVENT, 256> uiNotes_;
    std::atomic<bool> editorOpen_{false};
    std::unique_ptr<COSPreferences> preferences_;
    std::unique_ptr<CFileRequester> fileRequester_;
    std::string contentPath_;
    bool contentLoaded_ = false;
    bool contentGaveUp_ = false;
};
