#pragma once
// Plays a song through a loaded plug-in into a WAV file (32-bit float, libsndfile), block by block
// as a host's audio thread would: MIDI events go to effProcessEvents with their frame offsets inside
// the block they fall into, the transport runs, and every output channel's peak and RMS are
// measured. Buffers and the event list are made before the first block.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/vsthost/MidiFile.h"

class PluginHost;

class Renderer {
public:
    // Below this peak (-120 dBFS) a channel counts as silent.
    static constexpr double kSilencePeak = 1e-6;
    // Played after the last event when no length is given.
    static constexpr double kTailSeconds = 1.0;
    static constexpr int kMaxChannels = 64;

    struct Settings {
        double rate = 44100.0;
        int block = 512;
        // 0 or less: the song's length plus kTailSeconds.
        double seconds = -1.0;
        // A progress bar on stderr when it is a terminal.
        bool progress = true;
    };

    // What was written. A channel that carried NaN has an infinite peak.
    struct Result {
        int channels = 0;
        int sampleRate = 0;
        int block = 0;
        int64_t frames = 0;
        std::vector<double> peak;
        std::vector<double> rms;
        std::vector<int64_t> nanSamples;
    };

    // Before each block, on the rendering thread: host automation goes here.
    using BeforeBlock = std::function<void(int64_t firstFrame, int frames)>;
    // After each block with the plug-in's output channels (frames samples each).
    using AfterBlock = std::function<void(int64_t firstFrame, int frames, const float* const* outputs)>;

    explicit Renderer(PluginHost& host) : host_(host) {}

    void setBeforeBlock(BeforeBlock hook) { beforeBlock_ = std::move(hook); }
    void setAfterBlock(AfterBlock hook) { afterBlock_ = std::move(hook); }

    // Sets rate and block size, resumes with a playing transport, renders the song into path and
    // suspends again; the plug-in stays loaded. False with a message when the plug-in cannot be
    // played or the file cannot be written.
    bool render(const MidiFile& song, const std::string& path, const Settings& settings, std::string* error);

    const Result& result() const { return result_; }
    // True when no channel's peak reaches kSilencePeak.
    bool silent() const;
    // "wrote PATH: ..." and one peak/RMS line per channel.
    void printSummary(const std::string& path, std::FILE* out = stdout) const;

    // The phrase vsthost plays without --midi: a run of notes, a chord, a held note with pitch bend
    // and a controller sweep, all on channel 1.
    static std::vector<MidiFileEvent> builtInPhrase();

private:
    PluginHost& host_;
    BeforeBlock beforeBlock_;
    AfterBlock afterBlock_;
    Result result_;
};
