#include "synth/engine/plugin/SynthPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/os/Bundle.h"
#include "platform/os/Random.h"
#include "platform/vst/AEffEditor.h"
#include "synth/engine/SynthEngine.h"

namespace {

// Every text handed out holds at most 63 characters and the zero, the size
// Linux hosts give.
constexpr size_t kTextSize = SynthEngine::kMaxTextLength + 1;

constexpr VstInt32 kTimeFilterPoll = kVstPpqPosValid | kVstTempoValid;                    // 0x600
constexpr VstInt32 kTimeFilterResume = kVstPpqPosValid | kVstTempoValid | kVstBarsValid;  // 0xE00
constexpr VstInt32 kWheelVendor = vstFourCC('s', 't', 'C', 'A');
constexpr VstIntPtr kWheelMessage = vstFourCC('W', 'h', 'e', 'e');

void copyText(char* text, const char* source) {
    if (text) std::snprintf(text, kTextSize, "%s", source);
}

bool isFinite(double value) {
    return std::isfinite(value);
}

}  // namespace

bool SynthPlugin::supportFolderFor(const char* resourcePath, char* text, size_t size) {
    if (!text || size == 0) return false;
    text[0] = '\0';
    const char* path = resourcePath ? resourcePath : "";
    size_t length = std::strlen(path);
    if (const char* cut = std::strstr(path, "/FR7700.component")) length = static_cast<size_t>(cut - path);
    const size_t suffixLength = std::strlen(kSupportSuffix);
    if (length + suffixLength >= size) return false;
    std::memcpy(text, path, length);
    std::memcpy(text + length, kSupportSuffix, suffixLength + 1);
    return true;
}

SynthPlugin::SynthPlugin(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumHostParameters) {
    // The support folder is found relative to the bundle: the folder holding
    // the component, then the suffix.
    Bundle bundle;
    bundle.locate(kBundleIdentifier);

    fileBuffer_ = new char[kFileBufferSize];
    engine_ = new SynthEngine();

    char folder[Bundle::kMaxPath + 64];
    supportFolderFor(bundle.resourceFilePath(), folder, sizeof(folder));
    engine_->setSupportFolder(folder);

    programs_ = new PluginProgram[kNumPrograms];
    for (VstInt32 p = 0; p < kNumPrograms; ++p) {
        std::memset(programs_[p].values, 0, sizeof(programs_[p].values));
        std::snprintf(programs_[p].name, sizeof(programs_[p].name), "%s", "Init");
    }
    sampleRate_ = 0.0f;

    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    canMono(true);
    isSynth(true);
    setUniqueID(kUniqueId);

    // The editor's randomisers draw from it.
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));

    if (programs_) setProgram(0);
    suspend();
}

SynthPlugin::~SynthPlugin() {
    delete[] fileBuffer_;
    fileBuffer_ = nullptr;
    delete[] programs_;
    programs_ = nullptr;
    delete engine_;
    engine_ = nullptr;
    // The editor's destructor clears our pointer to it.
    delete editor;
    editor = nullptr;
}

SynthEditorLink* SynthPlugin::editorLink() const {
    return editor ? dynamic_cast<SynthEditorLink*>(editor) : nullptr;
}

// ---------------------------------------------------------------- parameters

void SynthPlugin::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= SynthEngine::kNumParameters) return;
    // Held to the parameter's range here, so the editor shows what plays.
    value = SynthParameters::holdToRange(index, value);
    // Stored at once; the unit follows at the start of the next block, so a
    // user-interface thread never reconfigures what the audio thread renders.
    engine_->postParameter(index, value);
    if (editor) editor->setParameter(index, value);
}

float SynthPlugin::getParameter(VstInt32 index) {
    return engine_->getParameter(index, false);
}

void SynthPlugin::getParameterLabel(VstInt32 index, char* label) {
    copyText(label, "%");
}

void SynthPlugin::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    // Product in float, rounding offset in double.
    const float value = engine_->getParameter(index, false);
    const double scaled = static_cast<double>(100.0f * value) + 0.5;
    const int shown = std::isnan(value) ? 0 : SynthEngine::clampToInt(scaled, INT32_MIN, INT32_MAX);
    std::snprintf(text, kTextSize, "%d", static_cast<int>(shown));
}

void SynthPlugin::getParameterName(VstInt32 index, char* text) {
    if (!text) return;
    text[0] = '\0';
    SynthEngine::getParameterName(index, text, kTextSize);
}

// ---------------------------------------------------------------- programs

void SynthPlugin::setProgram(VstInt32 program) {}

void SynthPlugin::setProgramName(char* name) {
    if (!name) return;
    std::snprintf(programs_[curProgram].name, kProgramNameSize, "%s", name);
}

void SynthPlugin::getProgramName(char* name) {
    if (!name) return;
    const char* own = programs_[curProgram].name;
    if (std::strcmp(own, "Init") == 0)
        std::snprintf(name, kTextSize, "%s %d", own, static_cast<int>(curProgram + 1));
    else
        copyText(name, own);
}

bool SynthPlugin::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    if (!text || index < 0 || index >= kNumPrograms) return false;
    copyText(text, programs_[index].name);
    return true;
}

bool SynthPlugin::copyProgram(VstInt32 destination) {
    if (destination < 0 || destination >= kNumPrograms) return false;
    if (destination != curProgram) programs_[destination] = programs_[curProgram];
    return true;
}

// ---------------------------------------------------------------- chunks

VstInt32 SynthPlugin::getChunk(void** data, bool isPreset) {
    if (data) *data = fileBuffer_;
    return 0;
}

VstInt32 SynthPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (byteSize > 0 && data) {
        if (SynthEditorLink* link = editorLink()) link->refreshAll();
    }
    return 0;
}

// ---------------------------------------------------------------- state

void SynthPlugin::setSampleRate(float newSampleRate) {
    // A rate no audio interface runs at (NaN included) is ignored and the
    // last good one kept: the units size their lines and filters from it.
    if (!(newSampleRate >= kMinSampleRate && newSampleRate <= kMaxSampleRate)) return;
    sampleRate_ = newSampleRate;
    AudioEffectX::setSampleRate(newSampleRate);
    if (engine_) engine_->setSampleRate(newSampleRate);
}

void SynthPlugin::suspend() {
    if (engine_) engine_->suspend();
}

void SynthPlugin::resume() {
    const VstTimeInfo* time = getTimeInfo(kTimeFilterResume);
    if (time && time->tempo != 0.0 && isFinite(time->tempo)) {
        const double position = isFinite(time->ppqPos) ? time->ppqPos : 0.0;
        const double barStart = isFinite(time->barStartPos) ? time->barStartPos : 0.0;
        engine_->setTempo(static_cast<float>(time->tempo), static_cast<float>(position));
        engine_->setBarStartPosition(static_cast<float>(barStart));
    } else {
        engine_->setTempo(120.0f, 0.0f);
        engine_->setBarStartPosition(0.0f);
    }
    engine_->resume();
    wantEvents(1);
}

// ---------------------------------------------------------------- audio

void SynthPlugin::pollHostTime() {
    --pollCountdown_;
    if (pollCountdown_ <= 0) {
        const VstTimeInfo* time = getTimeInfo(kTimeFilterPoll);
        // A record with a tempo or position that is no number counts as none.
        const float tempo = time ? static_cast<float>(time->tempo) : 0.0f;
        const float position = time ? static_cast<float>(time->ppqPos) : 0.0f;
        if (time && isFinite(tempo) && isFinite(position)) {
            polledTempo_ = tempo;
            // A standing transport is asked again only every kPollInterval calls.
            pollCountdown_ = std::fabs(position - polledPosition_) < 0.001f ? kPollInterval : 0;
            polledPosition_ = position;
        } else {
            pollCountdown_ = kPollInterval;
        }
    }
    if (polledTempo_ != reportedTempo_ || polledPosition_ != reportedPosition_) {
        reportedTempo_ = polledTempo_;
        reportedPosition_ = polledPosition_;
        if (SynthEditorLink* link = editorLink()) link->setTempo(polledTempo_);
        engine_->receiveTempo(polledTempo_, polledPosition_);
    }
}

VstInt32 SynthPlugin::processEvents(VstEvents* events) {
    pollHostTime();
    if (!events) return 1;
    // The record declares two entries; the host's list runs on past them.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (!event || event->type != kVstMidiType) continue;
        const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const uint8_t bytes[3] = {static_cast<uint8_t>(midi->midiData[0]),
                                  static_cast<uint8_t>(midi->midiData[1]),
                                  static_cast<uint8_t>(midi->midiData[2])};
        if (bytes[0] & 0xB0) engine_->receiveMidi(bytes, 3, midi->deltaFrames);
    }
    return 1;
}

void SynthPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!outputs || sampleFrames <= 0) return;
    if (!outputs[0] || !outputs[1]) {
        // A host that hands over one channel only still gets it written.
        for (float* channel : {outputs[0], outputs[1]}) {
            if (channel) std::memset(channel, 0, sizeof(float) * static_cast<size_t>(sampleFrames));
        }
        return;
    }
    engine_->process(outputs[0], outputs[1], sampleFrames);
    // The editor follows what the engine changed itself; the host is not told.
    if (editor) {
        for (int i = 0; i < SynthEngine::kNumParameters; ++i) {
            if (engine_->isParameterChanged(i)) editor->setParameter(i, engine_->getParameter(i, false));
        }
    }
    engine_->clearChangedFlags();
}

void SynthPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    processReplacing(inputs, outputs, sampleFrames);
}

// ---------------------------------------------------------------- identity

bool SynthPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (!properties || index < 0 || index > 1) return false;
    std::snprintf(properties->label, sizeof(properties->label), "FR %1d", static_cast<int>(index + 1));
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool SynthPlugin::getEffectName(char* name) {
    copyText(name, "Fennoray");
    return true;
}

bool SynthPlugin::getVendorString(char* text) {
    copyText(text, "Tarrow Audio");
    return true;
}

bool SynthPlugin::getProductString(char* text) {
    copyText(text, "Fennoray");
    return true;
}

VstInt32 SynthPlugin::getVendorVersion() {
    return 1;
}

VstIntPtr SynthPlugin::vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) {
    if (editor && lArg == kWheelVendor && lArg2 == kWheelMessage) return editor->onWheel(floatArg) ? 1 : 0;
    return 0;
}

VstInt32 SynthPlugin::canDo(char* text) {
    if (!text) return -1;
    for (const char* known : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"}) {
        if (std::strcmp(text, known) == 0) return 1;
    }
    return -1;
}
