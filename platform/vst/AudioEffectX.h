#pragma once
// The 2.x extension of AudioEffect: events, pins, identity texts, canDo and the 2.x host services.
// Every host service is virtual so that an adapter can answer it in place of a VST host.

#include "platform/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    // Offers a VstEvents copy without null entries for hosts that pass them.
    static constexpr int kMaxForwardedEvents = 1024;

    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- Called by the host ----
    // Audio thread. events is never null and holds no null entries; numEvents >= 0.
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }

    virtual bool canParameterBeAutomated(VstInt32 index) { return true; }
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) { return false; }
    virtual bool copyProgram(VstInt32 destination) { return false; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // Whether a pin is connected (hosts that tell); the plug-in may skip work for open pins.
    virtual void inputConnected(VstInt32 index, bool state) {}
    virtual void outputConnected(VstInt32 index, bool state) {}

    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* p) { return false; }
    // kPlugCategSynth when isSynth was declared, else kPlugCategUnknown.
    virtual VstPlugCategory getPlugCategory();

    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) {
        return 0;
    }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text) { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getGetTailSize() { return 0; }

    virtual bool setBypass(bool onOff) { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 precision) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    // effIdle (deprecated): the idle a plug-in asked for with needIdle.
    virtual VstInt32 fxIdle() { return 0; }

    // ---- Setup, called by the plug-in ----
    virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
    virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

    // ---- Host services ----
    // Asks the host for MIDI (audioMasterWantMidi); hosts that no longer need asking ignore it.
    virtual void wantEvents(VstInt32 filter = 1) {
        if (audioMaster) audioMaster(&cEffect, audioMasterWantMidi, 0, filter, nullptr, 0.0f);
    }
    // The host's time record with at least the fields the filter (VstTimeInfoFlags) asks for; null
    // when the host gives none.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual VstInt32 tempoAt(VstInt32 pos);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual VstInt32 getNumAutomatableParameters();
    virtual VstInt32 getParameterQuantization();
    virtual bool ioChanged();
    virtual bool needIdle();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg, float floatArg);
    // 1 when the host says yes, 0 otherwise.
    virtual VstInt32 canHostDo(char* text);
    virtual VstInt32 getHostLanguage();
    virtual void* getDirectory();
    virtual bool updateDisplay();
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

private:
    VstIntPtr forwardEvents(VstEvents* events);
    VstIntPtr answerPins(VstInt32 index, void* hostPins, bool input);

    // Per-instance copy of a host's event list when it holds null entries (audio thread only).
    struct ForwardedEvents {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kMaxForwardedEvents];
    };
    ForwardedEvents* forwarded_ = nullptr;
};
