// Construction, units, sample rate, tempo, transport and read-only views.

#include "synth/engine/SynthEngine.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr float kInitialSampleRate = 44100.0f;

}  // namespace

SynthEngine::SynthEngine() {
    // Member units first (slots, note players, effects, tables), then the
    // parameter defaults, which are applied to them.
    supportFolder_[0] = '\0';
    eventQueue_.clear();
    buildUnits();
    applyDefaults();
}

SynthEngine::~SynthEngine() = default;

void SynthEngine::setSupportFolder(const char* path) {
    supportFolder_[0] = '\0';
    if (!path || std::strlen(path) >= sizeof(supportFolder_)) return;
    std::memcpy(supportFolder_, path, std::strlen(path) + 1);
}

void SynthEngine::buildUnits() {
    slots_ = std::make_unique<Voice[]>(kNumSlots);
    notes_ = std::make_unique<PlayingNote[]>(kNumNotes);
    noiseScratch_ = std::make_unique<NoiseScratch>();
    for (int i = 0; i < kNumNotes; ++i)
        notes_[i].setNoiseScratch(noiseScratch_.get());
    silentFrames_ = 1;
    formantCurve_.clear();
    formantCurve_.addPoint(0.0f, 1.0f);
    formantCurve_.addPoint(1.0f, 1.0f);
    tempo_ = 0.0f;
    barStart_ = 0.0f;

    static const char* const kPitchNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                                "F#", "G ", "G#", "A ", "A#", "B "};
    double frequency = 6.875 * std::pow(1.059463094359, 3.0);
    for (int k = 0; k < kNumMidiNotes; ++k) {
        noteFrequency_[k] = static_cast<float>(frequency);
        frequency *= 1.059463094359;
        noteName_[k][0] = kPitchNames[k % 12][0];
        noteName_[k][1] = kPitchNames[k % 12][1];
        noteName_[k][2] = k < 12 ? 'N' : static_cast<char>('0' + (k / 12 - 1));
        noteName_[k][3] = '\0';
    }

    buildLfoTables();
    learnMode_.store(false);
    learnTarget_.store(-1);
    for (int& entry : learnTable_)
        entry = -1;
    for (int i = 0; i < kNumParameters; ++i) {
        current_[i] = 0.0f;
        base_[i] = 0.0f;
    }
    // The host sets its rate before the first block; until then every unit
    // runs at a plausible one instead of dividing by 0.
    applySampleRate(kInitialSampleRate);
}

void SynthEngine::applySampleRate(float rate) {
    sampleRate_ = rate;
    for (int s = 0; s < kNumSlots; ++s)
        slots_[s].setSampleRate(rate);
    for (int i = 0; i < kNumNotes; ++i)
        notes_[i].setSampleRate(rate);
    drive_.setSampleRate(rate);
    chorus_.setSampleRate(rate);
    tempoDelay_.setSampleRate(rate);
    reverb_.setSampleRate(rate);
}

void SynthEngine::setSampleRate(float rate) {
    // The plug-in refuses a rate of 0, a negative one or NaN, which would
    // divide every time by zero.
    assert(rate > 0.0f && std::isfinite(rate));
    // The effects reallocate their lines: keep the audio thread out meanwhile.
    std::lock_guard<SpinLock> lock(editLock_);
    applySampleRate(rate);
}

void SynthEngine::setTempo(float tempo, float position) {
    // Stored as given (the editor shows it); the units see 120 for a tempo
    // of 0 or less. Called on the audio thread, so no diagnostic is printed.
    tempo_ = tempo;
    updateLfoRates();
    tempoDelay_.setTempo(effectiveTempo());
}

void SynthEngine::setBarStartPosition(float quarterNotes) {
    barStart_ = quarterNotes;
}

void SynthEngine::resume() {
    std::lock_guard<SpinLock> lock(editLock_);
    eventQueue_.clear();
    deferredEvents_.clear();
    stateReloaded_.store(false, std::memory_order_release);
    setParameter(SustainOn, 0.0f, true);
    chorus_.reset();
    tempoDelay_.reset();
    reverb_.mute();
    stateReloaded_.store(true, std::memory_order_release);
    const float t = 60.0f * barStart_ / effectiveTempo();
    songTime_ = (t > 0.0f && std::isfinite(t)) ? t : 0.0f;
}

void SynthEngine::suspend() {
    std::lock_guard<SpinLock> lock(editLock_);
    allNotesOff();
}

Voice* SynthEngine::getVoiceSlot(int i) {
    return &slots_[i < 0 ? 0 : (i >= kNumSlots ? kNumSlots - 1 : i)];
}

const PlayingNote& SynthEngine::playingNote(int i) const {
    return notes_[i < 0 ? 0 : (i >= kNumNotes ? kNumNotes - 1 : i)];
}

float SynthEngine::noteFrequency(int n) const {
    return (n >= 0 && n < kNumMidiNotes) ? noteFrequency_[n] : 0.0f;
}

const char* SynthEngine::noteName(int n) const {
    return (n >= 0 && n < kNumMidiNotes) ? noteName_[n] : "";
}

BreakpointCurve& SynthEngine::morphCurve(int which) {
    return morphCurves_[which < 0 ? 0 : (which >= kNumMorphCurves ? kNumMorphCurves - 1 : which)];
}

int nearestMidiNote(const SynthEngine& engine, float frequency) {
    if (!(frequency >= engine.noteFrequency(0))) return 0;
    if (frequency >= engine.noteFrequency(127)) return 127;
    int upper = 1;
    while (upper < 127 && engine.noteFrequency(upper) <= frequency)
        ++upper;
    const float below = frequency - engine.noteFrequency(upper - 1);
    const float above = engine.noteFrequency(upper) - frequency;
    return above <= below ? upper : upper - 1;
}

void SynthEngine::seedNoise(uint32_t seed) {
    noiseScratch_->random.seed(seed);
}

float SynthEngine::stretchFactor(float v) {
    if (v < 0.5f) return 0.2f + 2.0f * v * 0.8f;
    if (v > 0.5f) return 1.0f + 2.0f * (v - 0.5f) * 4.0f;
    return 1.0f;
}
