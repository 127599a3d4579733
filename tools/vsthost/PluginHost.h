#pragma once
// Loads one VST 2 shared object, or starts a plug-in linked into this program, and plays the
// host's part: answers the plug-in's callback (version 2400, transport and tempo, rate and block
// size, canDo), sets rate and block size before resume, and closes in order (mains off, effClose,
// dlclose). User-interface and audio calls both come from the one command-line thread.

#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

class MidiFile;

class PluginHost {
public:
    using EntryProc = AEffect* (*)(audioMasterCallback);

    static constexpr const char* kVendor = "Tarrow Audio";
    static constexpr const char* kProduct = "vsthost";
    static constexpr VstInt32 kVendorVersion = 1000;

    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // dlopen, entry lookup (VSTPluginMain, then main_macho), magic check, effOpen.
    bool load(const std::string& path, std::string* error);
    // A plug-in linked into this program: its entry is called with this host's callback, then the
    // effect is checked and opened as load does. directory answers audioMasterGetDirectory.
    bool loadEntry(EntryProc entry, const std::string& directory, std::string* error);
    // mains off when on, effClose, dlclose. Safe to call twice.
    void unload();

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    // A dispatcher text answer, read through a zeroed buffer larger than any plug-in should write.
    std::string text(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, VstIntPtr* result = nullptr);

    // Rate and block size go to the plug-in before resume.
    void setup(double sampleRate, int blockSize);
    void resume();
    void suspend();

    // Transport: tempo from the map when one is given, else the fixed tempo.
    void setTempo(double bpm) { tempo_ = bpm > 0.0 ? bpm : 120.0; }
    void setTempoMap(const MidiFile* map) { tempoMap_ = map; }
    void setTimeSignature(int numerator, int denominator);
    void setPlaying(bool playing);
    void setSamplePosition(double frames) { samplePos_ = frames; }
    void setProcessing(bool on) { processing_ = on; }

    // The record handed to the plug-in for audioMasterGetTime with this filter.
    VstTimeInfo* timeInfo(VstIntPtr filter);

    int automateCount() const { return automateCount_; }
    int eventsFromPlugin() const { return eventsFromPlugin_; }

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    static bool hostCanDo(const char* text);
    // Calls the entry, checks and opens the effect; unloads on failure.
    bool start(EntryProc entry, std::string* error);

    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    std::string directory_;
    double sampleRate_ = 44100.0;
    int blockSize_ = 512;
    bool resumed_ = false;
    bool opened_ = false;
    bool processing_ = false;
    double tempo_ = 120.0;
    const MidiFile* tempoMap_ = nullptr;
    int timeSigNumerator_ = 4;
    int timeSigDenominator_ = 4;
    bool playing_ = false;
    bool transportChanged_ = false;
    double samplePos_ = 0.0;
    VstTimeInfo time_{};
    int automateCount_ = 0;
    int eventsFromPlugin_ = 0;
};
