#pragma once

#include <memory>

#include "synth/engine/dsp/CEnvelopeFilter.h"

class BreakpointCurve;
class HarmonicSpectrum;
class NoiseScratch;
class NoiseSpectrum;
class Voice;

// Everything a note takes at its start. The engine fills it from its parameters (base and current
// values, per-note modulation) and hands it to PlayingNote::noteOn.
struct NoteOnSettings {
    float frequency = 440.0f;  // Hz
    float velocity = 1.0f;     // 0..1, already shaped by VelocitySens
    int key = 60;
    Voice* slots[4] = {};            // the engine's four sound slots; all four must be set
    const float* sustain = nullptr;  // the engine's current `Sustain On`; null reads as 0
    bool soloed[4] = {};             // the slot plays one chosen zone only
    int soloMultisample[4] = {};     // multisample of a soloed slot, 0..7 (held to that range)
    bool soloLoud[4] = {};           // loud layer of a soloed slot, else soft
    float harmX = 0.5f, harmY = 0.5f;
    float noiseX = 0.5f, noiseY = 0.5f;  // carried for completeness; render takes them per block
    float ampX = 0.0f, ampY = 0.0f;
    float attack = 0.000001f;  // seconds
    float release = 3.0f;      // seconds
    float stretch = 1.0f;      // timeline scale
    float formant = 0.5f;
    float filterMode = 1.0f;  // raw `FilterMode` value (the filter maps it to 0, 1 or 2)
    bool loopOn = false;      // `GlobalLoopOn` above 0.5
    int harmonicCount = 1;    // partials taken into the note, 1..64
    bool renderHarmonics = true;
    bool renderNoise = true;
    bool harmonize[4] = {};                         // flatten each slot's frequency tracks
    const BreakpointCurve* formantCurve = nullptr;  // the engine's formant curve; null = flat
    bool filterOn = false;
    float filterEnv = 0.0f;  // `FilterEnv`
    float cutoff = 1.0f;
    float resonance = 0.0f;
    float saturate = 0.0f;  // index 162 value; above 0.5 turns the filter's saturation on
    // Values fixed by per-note modulation for the note's whole life.
    bool fixedHarmX = false, fixedHarmY = false, fixedFormant = false;
    bool fixedStretch = false, fixedCutoff = false, fixedResonance = false;
};

// One of the engine's note players. A note takes, at its start, each slot's harmonic and noise
// spectrum for its pitch and velocity into its own copies and then renders sub-blocks of at most
// 256 samples, the four slots aligned through their morphed time markers (the points of each slot's
// envelope).
//
// Threads: the constructor and destructor run on the owner's thread and do all allocation. Every
// other call (noteOn, render, noteOff, kill, glideTo, isActive, setBend, setSampleRate, reset) is
// the audio thread's and never allocates, blocks or touches files.
class PlayingNote {
public:
    static constexpr int kMaxBlock = 256;
    static constexpr int kPartials = 64;
    static constexpr int kNoiseBufferLength = 1024;
    static constexpr int kFormantBins = 256;

    PlayingNote();
    ~PlayingNote();
    PlayingNote(const PlayingNote&) = delete;
    PlayingNote& operator=(const PlayingNote&) = delete;

    // Idle state: slots null, envelope empty, times 0, key -1, bend 0, no glide; the filter reset.
    void reset();

    void noteOn(const NoteOnSettings& settings);

    // Adds n (1..256) samples into the caller's zeroed buffer. The morph positions, stretch, filter
    // values and formant are the engine's for this sub-block; the note slews towards them.
    void render(float* buffer, int n, float harmX, float harmY, float noiseX, float noiseY, float stretch,
                float cutoff, float resonance, float formant, bool formantOn);
    // render without the filter's pass over the samples: answers whether the note's filter
    // (filterForBlock) must still process the n samples to complete it. The engine renders every
    // note this way into its own block, then runs all their filters side by side.
    bool renderUnfiltered(float* buffer, int n, float harmX, float harmY, float noiseX, float noiseY,
                          float stretch, float cutoff, float resonance, float formant, bool formantOn);
    CEnvelopeFilter& filterForBlock() { return filter_; }
    // The note's own sub-block buffer, for the engine's note pass.
    float* block() { return block_; }

    // Ordinary release (nothing but held = 0 while `Sustain On` is 0.5 or above).
    void noteOff();
    // Fast release: 1 ms to silence.
    void kill();
    // Starts an exponential sweep from the current pitch to f over slot A's glide time.
    void glideTo(float frequency);
    // False when idle; ends the note (key -1) once its envelope or all four slots have run out.
    bool isActive();

    void setBend(float cents) { bend_ = cents; }
    // The engine's noise work data, set once after construction; without it no noise renders.
    void setNoiseScratch(NoiseScratch* scratch) { scratch_ = scratch; }
    // Stores the rate and resets the filter.
    void setSampleRate(float rate);

    int key() const { return key_; }
    bool isHeld() const { return held_; }
    bool isKilled() const { return killed_; }
    float noteTime() const { return noteTime_; }
    float envelopeTime() const { return envelopeTime_; }

    // Read-only views for the engine's checks and for tests.
    float bend() const { return bend_; }
    float frequency() const { return frequency_; }
    float velocity() const { return velocity_; }
    float sampleRate() const { return sampleRate_; }
    const BreakpointCurve& amplitudeEnvelope() const { return *amplitudeEnvelope_; }
    // The morphed time markers of the last render (stretch applied); index >= count reads 0.
    int timelineCount() const { return timelineCount_; }
    float timelineMarker(int i) const { return i >= 0 && i < timelineCount_ ? timeline_[i] : 0.0f; }
    const BreakpointCurve& shiftedFormant() const { return *shiftedFormant_; }
    const float* formantTable() const { return formantTable_; }
    const HarmonicSpectrum& harmonicSpectrum(int slot) const;
    const NoiseSpectrum& noiseSpectrum(int slot) const;
    const CEnvelopeFilter& filter() const { return filter_; }
    // The glide sweep without bend, detune or vibrato, at note time t.
    float glidedFrequency(float t) const;
    float harmX() const { return harmX_; }
    float harmY() const { return harmY_; }
    float formant() const { return formant_; }
    float stretch() const { return stretch_; }
    float cutoff() const { return cutoff_; }
    float resonance() const { return resonance_; }
    float release() const { return release_; }
    int harmonicCount() const { return harmonicCount_; }

private:
    static constexpr int kMaxMarkers = 128;

    void buildTimeline();
    int timelineSegment(float t) const;
    float segmentFraction(int segment, float t) const;
    void slotTimes(int segment, float fraction, float out[4]) const;
    void rebuildFormantTable();
    float amplitudeAt(float t) const;
    float pitchAt(float t) const;
    // Drops the envelope's points after note time and appends (noteTime + offset, level) points.
    void endEnvelope(const float* offsets, const float* levels, int points);

    Voice* slots_[4] = {};
    std::unique_ptr<HarmonicSpectrum[]> harmonics_;
    std::unique_ptr<NoiseSpectrum[]> noise_;
    std::unique_ptr<BreakpointCurve> amplitudeEnvelope_;
    std::unique_ptr<float[]> phases_;
    float envelopeTime_ = 0.0f;
    float noteTime_ = 0.0f;
    bool held_ = false;
    bool active_ = false;
    float frequency_ = 0.0f;
    float sampleRate_ = 0.0f;
    std::unique_ptr<float[]> noiseBufferA_;
    std::unique_ptr<float[]> noiseBufferB_;
    int noiseStateA_ = 0;
    int noiseStateB_ = 0;
    int key_ = -1;
    bool loopOn_ = false;
    float velocity_ = 0.0f;
    float bend_ = 0.0f;
    std::unique_ptr<BreakpointCurve> pitchCurve_;
    std::unique_ptr<BreakpointCurve> amplitudeCurve_;
    float timeline_[kMaxMarkers] = {};
    int timelineCount_ = 0;
    const float* sustain_ = nullptr;
    bool killed_ = false;
    int harmonicCount_ = 1;
    bool renderHarmonics_ = false;
    bool renderNoise_ = false;
    float formantBuiltFor_ = -1.0f;
    std::unique_ptr<BreakpointCurve> formantCurve_;
    std::unique_ptr<BreakpointCurve> shiftedFormant_;
    float formantTable_[kFormantBins] = {};
    CEnvelopeFilter filter_;
    float cutoff_ = 0.0f;
    float resonance_ = 0.0f;
    bool filterOn_ = false;
    bool cutoffFollows_ = true;
    bool resonanceFollows_ = true;
    float harmX_ = 0.0f, harmY_ = 0.0f, ampX_ = 0.0f, ampY_ = 0.0f;
    float attack_ = 0.0f, stretch_ = 1.0f, release_ = 0.0f, formant_ = 0.5f;
    bool fixedHarmX_ = false, fixedHarmY_ = false, fixedFormant_ = false;
    bool fixedStretch_ = false, fixedCutoff_ = false, fixedResonance_ = false;
    float lastCutoff_ = -1.0f;
    float lastResonance_ = -1.0f;
    float glideFrom_ = 0.0f, glideTo_ = 0.0f, glideStart_ = 0.0f, glideEnd_ = 0.0f;
    bool gliding_ = false;
    NoiseScratch* scratch_ = nullptr;
    alignas(64) float block_[kMaxBlock] = {};
};
