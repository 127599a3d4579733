#pragma once
// An Audio Unit host for development: it resolves a bundle's component entries and drives them as a
// host application does (open, properties, host callbacks, stream format, initialise, MIDI with
// frame offsets, render with time stamps into two non-interleaved buffers, parameters with
// listeners, the class-info state, reset, uninitialise, close). The main loop runs on a virtual
// clock that advances with the rendered audio.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/au/AudioUnitCalls.h"
#include "platform/au/EventLoop.h"
#include "tools/vsthost/MidiFile.h"

class AuHost {
public:
    static constexpr ComponentDescription kUnitDescription = {
        kAudioUnitType_MusicDevice, fourCC('F', 'r', 'F', 'n'), fourCC('T', 'a', 'r', 'A'), 0, 0};

    struct Transport {
        bool callbacks = false;  // install the host callbacks at all
        double tempo = 120.0;
        float timeSigNumerator = 4.0f;
        uint32_t timeSigDenominator = 4;
        bool failTempo = false;  // the beat-and-tempo callback reports an error
    };

    struct RenderResult {
        int64_t frames = 0;
        double peak[2] = {0, 0};
        double rms[2] = {0, 0};
    };

    AuHost();
    ~AuHost();
    AuHost(const AuHost&) = delete;
    AuHost& operator=(const AuHost&) = delete;

    // Loads the shared object and resolves CVST2AUPluginEntry (and CVST2AUViewEntry when present).
    bool load(const std::string& path, std::string* error);
    // Uses entries linked into this program instead.
    void useEntries(ComponentEntryProc unitEntry, ComponentEntryProc viewEntry);
    ComponentEntryProc viewEntry() const { return viewEntry_; }

    bool open(std::string* error);
    // Closes the unit (a no-op when none is open).
    void close();
    AudioUnit unit() const { return unit_; }
    EventLoop& mainLoop() { return loop_; }
    const AUHostContext& context() const { return context_; }

    // Installs (or, with callbacks false, removes) the host callbacks.
    OSStatus setTransport(const Transport& transport);
    OSStatus setSampleRate(double rate);
    // The largest slice the host will ask for (before initialize).
    OSStatus setMaximumFrames(uint32_t frames);
    OSStatus initialize();

    // A readable account of the unit's description, elements, format, parameters, presets and views.
    std::string describe();

    // Renders frames (all when frames < 0: the song plus one second) in blocks, sending the song's
    // MIDI with frame offsets; writes a 2-channel float WAV when path is not empty.
    bool render(const MidiFile& song, int64_t frames, uint32_t block, const std::string& path,
                RenderResult* result, std::string* error);
    // One render call at sampleTime into left and right (frames each).
    OSStatus renderBlock(double sampleTime, uint32_t frames, float* left, float* right);

    // The class-info state as an XML property-list file.
    bool saveState(const std::string& path, std::string* error);
    bool loadState(const std::string& path, std::string* error);

    // Parameter changes the unit reported through AUParameterSet since the last call.
    struct Notice {
        AudioUnitParameterID id;
        AudioUnitParameterValue value;
    };
    std::vector<Notice> takeNotices();

private:
    static void parameterChanged(void* host, const AudioUnitParameter* parameter,
                                 AudioUnitParameterValue value);
    static OSStatus beatAndTempo(void* host, double* beat, double* tempo);
    static OSStatus musicalTime(void* host, uint32_t* toNextBeat, float* numerator, uint32_t* denominator,
                                double* downBeat);

    void* library_ = nullptr;
    ComponentEntryProc unitEntry_ = nullptr;
    ComponentEntryProc viewEntry_ = nullptr;
    EventLoop loop_;
    AUHostContext context_;
    AudioUnit unit_ = nullptr;
    Transport transport_;
    double renderedSeconds_ = 0.0;
    uint64_t hostTime_ = 0;
    std::vector<Notice> notices_;
};
