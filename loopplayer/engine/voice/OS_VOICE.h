#pragma once

#include <cstdint>

#include "loopplayer/engine/content/RamSample.h"
#include "loopplayer/engine/voice/CFilter.h"

// One of the 48 voices: loops a key's fitted sample between its Start and End points, forwards or
// in reverse, with an attack-sustain-release envelope, a smoothed gain, an optional filter and one
// output pair. The render routine is chosen once at note-on.
//
// Audio thread: start, release, stop, clear, controlStep (once per 1 ms step) and the routines.
// The editor may read held, note, sample and position from its idle; it never writes a voice.
struct OS_VOICE {
    // The 15 values of a key, in program order.
    enum KeyParameter {
        kStart,
        kEnd,
        kAttack,
        kVolume,
        kRelease,
        kPlayMode,
        kReverse,
        kFilterOn,
        kFilterType,
        kFilterSlope,
        kCutoff,
        kResonance,
        kLock,
        kQuantise,
        kOutput,
        kKeyParameters
    };
    // Rows of the engine's controller table, each indexed by MIDI channel.
    enum Controller { kCC7, kCC11, kCC74, kCC71, kCC73, kCC72, kControllers };
    using Controllers = float[kControllers][16];

    enum State { kIdle = 0, kReleasing = 1, kSustaining = 2, kAttacking = 3 };

    // Adds frames output frames at offset into outputs[0] and outputs[1] (the voice's pair).
    // step is the source frames per output frame (44100 / host rate); seed is the engine's filter noise.
    using RenderRoutine = void (OS_VOICE::*)(float** outputs, long offset, long frames, float step,
                                             uint32_t& seed);

    int32_t channel;
    int32_t key;
    int32_t note;
    float velocity;
    float attackStep;
    float releaseStep;
    float volume;
    float level;
    float phase;
    float releaseLevel;
    int32_t state;
    uint8_t held;
    float gain;
    float smoothGain;
    RAM_SAMPLE* sample;
    double position;
    float dataEnd;
    float dataStart;
    float loopEnd;
    float loopStart;
    uint8_t oneShot;
    int32_t output;  // first output of the pair, 0 to 6
    uint8_t filterOn;
    CFilter filter;
    RenderRoutine render;

    OS_VOICE() { clear(); }

    // A slot a voice can play: loaded, with at least two frames so the guard words are real frames.
    static bool playable(const RAM_SAMPLE* s) { return s && s->data && s->info.frames >= 2; }

    // Note-on on this voice; params are the key's 15 values. Does nothing unless playable(s).
    void start(int32_t keyIndex, int32_t midiNote, float noteVelocity, const float* params, RAM_SAMPLE* s,
               float hostSampleRate);
    // Note-off: release from the level reached.
    void release();
    // Idle at once, no sample (the fields keep their values until the next start).
    void stop();
    // Every field zero.
    void clear();
    // One 1 ms control step: envelope, gain, filter settings. params as for start.
    void controlStep(const float* params, const Controllers& controllers);

    bool sounding() const { return state != kIdle && playable(sample); }
    void renderInto(float** outputs, long offset, long frames, float step, uint32_t& seed) {
        (this->*render)(outputs, offset, frames, step, seed);
    }

    // Selection index: reverse x 8 + stereo x 4 + cubic x 2 + filter.
    static RenderRoutine routine(int index);
    int routineIndex() const;

    // The voice's gained samples before its filter, added into left and right (a mono voice adds
    // the same value to both), advancing the voice as its render routine does but
    // drawing no filter noise. Answers the frames rendered: fewer than frames when it stopped.
    long renderSource(float* left, float* right, long frames, float step);

    void processMonoDirectNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processMonoDirectFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processMonoCubicNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processMonoCubicFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processStereoDirectNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processStereoDirectFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processStereoCubicNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processStereoCubicFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseMonoDirectNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseMonoDirectFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseMonoCubicNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseMonoCubicFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseStereoDirectNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseStereoDirectFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseStereoCubicNoFilter(float** o, long off, long n, float st, uint32_t& sd);
    void processReverseStereoCubicFilter(float** o, long off, long n, float st, uint32_t& sd);

private:
    template <bool kReverse, bool kStereo, bool kCubic, bool kFilter>
    long renderLoop(float** outputs, long offset, long frames, float step, uint32_t& seed);
};

// The voice a note-on takes: the first voice not held (voice 0 when all are), replaced by every
// later voice whose state is lower or, failing that, whose phase is greater.
OS_VOICE* getVoice(OS_VOICE* voices, int count);
// Note-off: the first held voice of the note is released; others of the same note stay held.
void releaseNote(OS_VOICE* voices, int count, int32_t note);
