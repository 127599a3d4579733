#include "loopplayer/engine/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "loopplayer/engine/content/LittleEndian.h"
#include "loopplayer/engine/content/SampleFit.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Preferences.h"
#include "platform/vst/AEffEditor.h"

namespace {

constexpr const char* kParmNameTab[kLoopKeyParams] = {"Start", "End",   "Attac", "Volum", "Relea",
                                                      "PbMde", "Rever", "FltAc", "FltTp", "FltSl",
                                                      "Cutof", "Reson", "Lock",  "Quant", "Outpu"};
constexpr const char* kContentPathKey = "ContentPath";

// The 32-bit fields of a key record that the chunk stores little-endian.
template <typename Convert>
void forEachRecordWord(RAM_SAMPLEPROPERTIES& record, Convert convert) {
    convert(&record.tempo);
    convert(&record.semitones);
    convert(&record.cents);
    convert(&record.mode);
}

}  // namespace

OS::OS(audioMasterCallback audioMaster, const Edition& edition)
    : AudioEffectX(audioMaster, 1, kLoopParams), edition_(edition), currentProgram_(&program_[0]) {
    std::memset(chunkBuffer_, 0, sizeof chunkBuffer_);
    std::memset(program_, 0, sizeof program_);
    std::memset(samples_, 0, sizeof samples_);
    for (RAM_SAMPLE& s : samples_)
        s.properties.category = 255;
    clearVoices();
    for (int key = 0; key < kLoopKeys; ++key)
        initKey(key, -1, -1, -1);

    if (audioMaster != nullptr) {
        setNumInputs(0);
        setNumOutputs(kNumOutputs);
        programsAreChunks(true);
        setUniqueID(edition_.uniqueId);
        isSynth(true);
    }

    fileRequester_ = std::make_unique<CFileRequester>(this);
    preferences_ = std::make_unique<COSPreferences>(edition_.bundleIdentifier);
    preferences_->getString(kContentPathKey, contentPath_, "");

    setSampleRate(44100.0f);
    Norvik_InitEvents(events_);
    resetControllers();
    stepCountdown_ = 0.0f;
    setProgram(0);
    suspend();
}

OS::~OS() {
    for (int key = 0; key < kLoopKeys; ++key) {
        if (currentProgram_->keys[key].category != 255) unuseSample(currentProgram_->keys[key]);
    }
    // Uses no key record accounts for any more (a copied key its caller never used) are freed too.
    for (RAM_SAMPLE& slot : samples_) {
        freeSampleData(slot.data);
        slot.data = nullptr;
    }
    content_.clear();
    if (contentLoaded_ && !contentGaveUp_) preferences_->setString(kContentPathKey, contentPath_.c_str());
}

float OS::loadParameter(int index) const {
    return std::atomic_ref<float>(currentProgram_->parameters[index]).load(std::memory_order_relaxed);
}

void OS::storeParameter(int index, float value) {
    std::atomic_ref<float>(currentProgram_->parameters[index]).store(value, std::memory_order_relaxed);
}

void OS::setParameter(VstInt32 index, float value) {
    if (index >= 0 && index < kLoopParams) storeParameter(index, value);
    // Even an index that stores nothing asks the editor to refresh.
    if (editor != nullptr) editor->postUpdate();
}

float OS::getParameter(VstInt32 index) {
    return index >= 0 && index < kLoopParams ? loadParameter(index) : 0.0f;
}

void OS::setProgram(VstInt32 program) {
    // Only program 0 exists.
    if (program != 0) return;
    curProgram = 0;
    currentProgram_ = &program_[0];
    for (int i = 0; i < kLoopParams; ++i)
        setParameter(i, loadParameter(i));
}

void OS::setProgramName(char* name) {
    // The name field keeps 31 characters and its terminator.
    copyString(currentProgram_->name, name, sizeof currentProgram_->name);
}

void OS::getProgramName(char* name) {
    getProgramNameIndexed(0, curProgram, name);
}

bool OS::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    if (index != 0) {
        text[0] = 0;
        return false;
    }
    // A chunk may hold a name that fills its field: read it bounded.
    char name[sizeof currentProgram_->name + 1] = {};
    std::memcpy(name, program_[0].name, sizeof program_[0].name);
    for (char* c = name; *c != 0; ++c) {
        if (*c == ':') *c = '-';
    }
    copyString(text, name, kVstMaxProgNameLen);
    return true;
}

void OS::getParameterLabel(VstInt32 index, char* label) {
    label[0] = 0;
}

void OS::getParameterDisplay(VstInt32 index, char* text) {
    text[0] = 0;
}

void OS::getParameterName(VstInt32 index, char* text) {
    if (index < 0 || index >= kLoopParams) {
        text[0] = 0;
        return;
    }
    std::snprintf(text, kVstMaxParamStrLen + 1, "%02d:%s", index / kLoopKeyParams + 1,
                  kParmNameTab[index % kLoopKeyParams]);
}

VstInt32 OS::getChunk(void** data, bool isPreset) {
    auto* chunk = reinterpret_cast<OS_PROGRAM*>(chunkBuffer_);
    std::memcpy(chunk->name, currentProgram_->name, sizeof chunk->name);
    std::memcpy(chunk->keys, currentProgram_->keys, sizeof chunk->keys);
    for (int i = 0; i < kLoopParams; ++i) {
        const float v = loadParameter(i);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        storeLE32(&chunk->parameters[i], bits);
    }
    for (RAM_SAMPLEPROPERTIES& record : chunk->keys)
        forEachRecordWord(record, toLittleEndian);
    *data = chunkBuffer_;
    return kChunkSize;
}

VstInt32 OS::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    gate_.disableProcess();
    loadAllSampleInfos();
    for (int key = 0; key < kLoopKeys; ++key)
        releaseKey(key);
    // A short chunk replaces only the bytes it holds; the rest of the program stays as it was.
    const size_t count = data != nullptr && byteSize > 0 ? std::min<size_t>(byteSize, sizeof(OS_PROGRAM)) : 0;
    if (count > 0) {
        OS_PROGRAM incoming;
        std::memcpy(&incoming, currentProgram_, sizeof incoming);
        std::memcpy(&incoming, data, count);
        for (float& p : incoming.parameters)
            fromLittleEndian(&p);
        for (RAM_SAMPLEPROPERTIES& record : incoming.keys)
            forEachRecordWord(record, fromLittleEndian);
        std::memcpy(currentProgram_->name, incoming.name, sizeof incoming.name);
        std::memcpy(currentProgram_->keys, incoming.keys, sizeof incoming.keys);
        for (int i = 0; i < kLoopParams; ++i)
            storeParameter(i, incoming.parameters[i]);
    }
    gate_.enableProcess();
    for (int key = 0; key < kLoopKeys; ++key) {
        const RAM_SAMPLEPROPERTIES& record = currentProgram_->keys[key];
        if (record.category != 255 && record.subCategory != 255 && record.sample != 255) useSample(record);
    }
    if (editorOpen_.load(std::memory_order_relaxed)) chunkCounter_.fetch_add(1, std::memory_order_relaxed);
    return byteSize;
}

void OS::setSampleRate(float rate) {
    // Below 1 kHz a control step would be shorter than a frame, and far above what hosts use its
    // frame count no longer fits the step loop's counters; such rates keep the previous one.
    if (!(rate >= 1000.0f && rate <= 768000.0f)) return;
    AudioEffectX::setSampleRate(rate);
    hostSampleRate_ = rate;
    playbackStep_ = 44100.0f / rate;
}

void OS::resume() {
    gate_.disableProcess();
    clearVoices();
    gate_.enableProcess();
    if (!contentLoaded_) {
        loadAllSampleInfos();
        // Without content the browse keys keep what a chunk gave them: clearing them at every resume
        // would lose them from the program the host saves next.
        if (contentLoaded_) selectContentAlphabeticly();
    }
    wantEvents(1);
}

bool OS::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index < 0 || index >= kNumOutputs) return false;
    std::snprintf(properties->label, sizeof properties->label, "%s-%d", edition_.product, index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool OS::getEffectName(char* name) {
    copyString(name, edition_.product, kVstMaxEffectNameLen);
    return true;
}

bool OS::getVendorString(char* text) {
    copyString(text, edition_.vendor, kVstMaxVendorStrLen);
    return true;
}

bool OS::getProductString(char* text) {
    copyString(text, edition_.product, kVstMaxProductStrLen);
    return true;
}

VstIntPtr OS::vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) {
    constexpr VstInt32 kMouseWheelFrom = editionFourCC('s', 't', 'C', 'A');
    constexpr VstIntPtr kMouseWheel = editionFourCC('W', 'h', 'e', 'e');
    if (editor != nullptr && a == kMouseWheelFrom && b == kMouseWheel) return editor->onWheel(f) ? 1 : 0;
    return 0;
}

VstInt32 OS::canDo(char* text) {
    if (text == nullptr) return -1;
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent"}) {
        if (std::strcmp(text, yes) == 0) return 1;
    }
    return -1;
}
