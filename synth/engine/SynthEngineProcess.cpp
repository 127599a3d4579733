// The engine's units and host-facing state (rate, tempo, resume), note
// allocation and the block loop.

#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/rt/ScopedFlushDenormals.h"
#include "synth/engine/SynthEngine.h"

namespace {

constexpr float kSilence = 3e-5f;
constexpr float kInitialSampleRate = 44100.0f;

float mapStretch(float v) {
    if (v < 0.5f)
        return 0.2f + 2.0f * v * 0.8f;
    if (v > 0.5f)
        return 1.0f + 2.0f * (v - 0.5f) * 4.0f;
    return 1.0f;
}

bool isAudible(float x) { return x > kSilence || x < -kSilence; }

// Appends every event of from to to, at frame 0 when atStart is set, else at
// its own time, and empties from. Each pass keeps its own order, and the queue
// keeps equal times in insertion order, so what to held comes first.
void moveEvents(EventQueue& from, EventQueue& to, bool atStart) {
    bool isMidi = false;
    bool store = false;
    int32_t parameter = 0;
    float value = 0.0f;
    uint8_t bytes[3] = {0, 0, 0};
    from.rewind();
    for (int32_t time = from.nextOtherTime(); time != -1; time = from.nextOtherTime()) {
        from.popOther(isMidi, parameter, value, store, bytes);
        const int32_t at = atStart ? 0 : time;
        if (isMidi)
            to.addMidi(at, bytes);
        else
            to.addParameter(at, parameter, value, store);
    }
    from.rewind();
    for (int32_t time = from.nextGlobalTime(); time != -1; time = from.nextGlobalTime()) {
        from.popGlobal(parameter, value, store);
        to.addParameter(atStart ? 0 : time, parameter, value, store);
    }
    from.clear();
}

// Matrix values that become envelope times: NaN and negative times would
// make the note's envelope run backwards.
float nonNegative(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }

}  // namespace

// ----- construction, rate, tempo ------------------------------------------

void SynthEngine::buildUnits() {
    slots_ = std::make_unique<Voice[]>(kNumSlots);
    notes_ = std::make_unique<PlayingNote[]>(kNumNotes);
    noiseScratch_ = std::make_unique<NoiseScratch>();
    for (int32_t i = 0; i < kNumNotes; ++i)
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
    for (int32_t k = 0; k < kNumMidiNotes; ++k) {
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
    for (int32_t& entry : learnTable_)
        entry = -1;
    for (int32_t i = 0; i < kNumParameters; ++i) {
        current_[i] = 0.0f;
        base_[i] = 0.0f;
    }
    // The host sets its rate before the first block; until then every unit
    // runs at a plausible one instead of dividing by 0.
    applySampleRate(kInitialSampleRate);
}

void SynthEngine::applySampleRate(float rate) {
    sampleRate_ = rate;
    for (int32_t s = 0; s < kNumSlots; ++s)
        slots_[s].setSampleRate(rate);
    for (int32_t i = 0; i < kNumNotes; ++i)
        notes_[i].setSampleRate(rate);
    drive_.setSampleRate(rate);
    chorus_.setSampleRate(rate);
    tempoDelay_.setSampleRate(rate);
    reverb_.setSampleRate(rate);
}

void SynthEngine::setSampleRate(float rate) {
    // A rate of 0, a negative one or NaN would divide every time by zero.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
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

void SynthEngine::setBarStartPosition(float quarterNotes) { barStart_ = quarterNotes; }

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

// ----- accessors ------------------------------------------------------------

Voice* SynthEngine::getVoiceSlot(int32_t i) {
    return &slots_[i < 0 ? 0 : (i >= kNumSlots ? kNumSlots - 1 : i)];
}

const PlayingNote& SynthEngine::playingNote(int32_t i) const {
    return notes_[i < 0 ? 0 : (i >= kNumNotes ? kNumNotes - 1 : i)];
}

float SynthEngine::noteFrequency(int32_t n) const {
    return (n >= 0 && n < kNumMidiNotes) ? noteFrequency_[n] : 0.0f;
}

const char* SynthEngine::noteName(int32_t n) const {
    return (n >= 0 && n < kNumMidiNotes) ? noteName_[n] : "";
}

BreakpointCurve& SynthEngine::morphCurve(int32_t which) {
    return morphCurves_[which < 0 ? 0 : (which >= kNumMorphCurves ? kNumMorphCurves - 1 : which)];
}

int nearestMidiNote(const SynthEngine& engine, float frequency) {
    if (!(frequency >= engine.noteFrequency(0)))
        return 0;
    if (frequency >= engine.noteFrequency(127))
        return 127;
    int upper = 1;
    while (upper < 127 && engine.noteFrequency(upper) <= frequency)
        ++upper;
    const float below = frequency - engine.noteFrequency(upper - 1);
    const float above = engine.noteFrequency(upper) - frequency;
    return above <= below ? upper : upper - 1;
}

// ----- notes ----------------------------------------------------------------

int32_t SynthEngine::countFreeNotes() {
    int32_t count = 0;
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (!notes_[i].isActive())
            ++count;
    }
    return count;
}

int32_t SynthEngine::findFreeNote(int32_t key) {
    // A repeated key ends its old note first.
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (notes_[i].key() == key && notes_[i].isActive())
            notes_[i].kill();
    }
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (!notes_[i].isActive())
            return i;
    }
    return -1;
}

void SynthEngine::limitPolyphony() {
    int32_t sounding = 0;
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive() && !notes_[i].isKilled())
            ++sounding;
    }
    const int32_t limit = clampToInt(12.0 * current_[LoopSync1], 0, 11) + 1;
    while (sounding > limit) {
        int32_t longest = -1;
        for (int32_t i = 0; i < kNumNotes; ++i) {
            const PlayingNote& note = notes_[i];
            if (!notes_[i].isActive() || note.isKilled())
                continue;
            if (longest < 0 || note.envelopeTime() > notes_[longest].envelopeTime())
                longest = i;
        }
        if (longest < 0)
            break;
        notes_[longest].kill();
        --sounding;
    }
}

void SynthEngine::noteOn(int32_t key, float velocity) {
    if (key < 0 || key >= kNumMidiNotes)
        return;
    const float frequency = noteFrequency_[key];
    lastNoteKey_ = key;

    int32_t held = 0;
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive() && notes_[i].isHeld())
            ++held;
    }
    if (current_[PortamentoRate] != 0.0f && held > 0) {
        // Legato: the held notes glide to the new key; nothing starts.
        for (int32_t i = 0; i < kNumNotes; ++i) {
            if (notes_[i].isActive())
                notes_[i].glideTo(frequency);
        }
        return;
    }

    NoteOnSettings settings;
    for (int32_t s = 0; s < kNumSlots; ++s) {
        settings.soloed[s] = current_[SoloButtonA + s] > 0.5f;
        settings.soloMultisample[s] = valueToStep(current_[MultisampleA + s], 8);
        settings.soloLoud[s] = current_[SoftLoudButtonA + s] > 0.5f;
    }

    if (countFreeNotes() == 0)
        return;

    settings.frequency = frequency;
    settings.velocity = velocity;
    settings.key = key;
    settings.harmonicCount = clampToInt(64.0 * current_[LoopSync2], 0, 63) + 1;
    settings.formant = current_[FormantFreq];
    settings.harmX = base_[MorphHarmX];
    settings.harmY = base_[MorphHarmY];
    settings.noiseX = base_[MorphNoiseX];
    settings.noiseY = base_[MorphNoiseY];
    settings.ampX = base_[MorphAmpX];
    settings.ampY = base_[MorphAmpY];
    settings.attack = 4.999999f * current_[Attack] + 0.000001f;
    settings.release = 2.994f * current_[Release] + 0.006f;
    settings.stretch = mapStretch(current_[Stretch]);
    settings.cutoff = current_[FilterCutoff];
    settings.resonance = current_[FilterRes];

    int32_t parameters[kMaxModulations];
    float values[kMaxModulations];
    const int32_t n = collectModulations(key, velocity, false, parameters, values);
    for (int32_t i = 0; i < n; ++i) {
        const float v = values[i];
        switch (parameters[i]) {
        case MorphHarmX: settings.harmX = v; settings.fixedHarmX = true; break;
        case MorphHarmY: settings.harmY = v; settings.fixedHarmY = true; break;
        case MorphNoiseX: settings.noiseX = v; break;
        case MorphNoiseY: settings.noiseY = v; break;
        case MorphAmpX: settings.ampX = v; break;
        case MorphAmpY: settings.ampY = v; break;
        case Attack: settings.attack = nonNegative(v); break;
        case Release: settings.release = nonNegative(v); break;
        case Stretch: settings.stretch = mapStretch(v); settings.fixedStretch = true; break;
        case FilterCutoff: settings.cutoff = v; settings.fixedCutoff = true; break;
        case FilterRes: settings.resonance = v; settings.fixedResonance = true; break;
        case FormantFreq: settings.formant = v; settings.fixedFormant = true; break;
        default: break;
        }
    }

    const int32_t index = findFreeNote(key);
    if (index < 0)
        return;
    for (int32_t s = 0; s < kNumSlots; ++s) {
        settings.slots[s] = &slots_[s];
        settings.harmonize[s] = base_[HarmonizeAOn + s] > 0.5f;
    }
    settings.sustain = &current_[SustainOn];
    settings.loopOn = current_[GlobalLoopOn] > 0.5f;
    settings.renderHarmonics = current_[HarmAmount] != 0.0f;
    settings.renderNoise = current_[NoiseAmount] != 0.0f;
    settings.formantCurve = &formantCurve_;
    settings.filterOn = current_[FilterOn] > 0.5f;
    settings.filterMode = current_[FilterMode];
    settings.filterEnv = current_[FilterEnv];
    settings.saturate = current_[Spare162];
    notes_[index].noteOn(settings);

    limitPolyphony();
}

// ----- block loop -----------------------------------------------------------

void SynthEngine::process(float* left, float* right, int32_t frames) {
    if (frames <= 0 || !left || !right)
        return;
    ScopedFlushDenormals denormals;
    std::unique_lock<SpinLock> lock(editLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The sound data is being changed: this block is silent and the
        // queued events wait for the next one. They are past by then, so they
        // happen at its start, before anything the host stamps for it (a note
        // off there must not overtake its note on from here). Song time runs
        // on, so the tempo LFOs stay in phase with the host.
        moveEvents(eventQueue_, deferredEvents_, true);
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
        std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
        songTime_ += static_cast<float>(frames) / sampleRate_;
        return;
    }
    if (deferredEvents_.count() > 0) {
        moveEvents(eventQueue_, deferredEvents_, false);
        eventQueue_ = deferredEvents_;
        deferredEvents_.clear();
    }
    publishSlotBrightness();
    drainUiEvents();
    renderBlock(left, right, frames);
}

void SynthEngine::reloadState() {
    for (int32_t i = 0; i < kNumParameters; ++i)
        setParameter(i, base_[i], false);
    setParameter(FormantFreq, 0.5f, true);
    for (int32_t k = 0; k < 4; ++k) {
        morphTargetFlags_[k] = false;
        for (int32_t row = 0; row < kMatrixRows; ++row) {
            if (matrixTarget(row) == MorphHarmX + k)
                morphTargetFlags_[k] = true;
        }
    }
}

void SynthEngine::applyOtherEvent() {
    bool isMidi = false;
    bool store = false;
    int32_t parameter = 0;
    float value = 0.0f;
    uint8_t bytes[3] = {0, 0, 0};
    if (!eventQueue_.popOther(isMidi, parameter, value, store, bytes))
        return;
    if (isMidi) {
        handleMidiMessage(bytes, 3);
    } else {
        setParameter(parameter, value, store);
        if (store)
            markParameterChanged(parameter);
    }
}

void SynthEngine::applyGlobalEvent() {
    bool store = false;
    int32_t parameter = 0;
    float value = 0.0f;
    if (!eventQueue_.popGlobal(parameter, value, store))
        return;
    setParameter(parameter, value, store);
    if (store)
        markParameterChanged(parameter);
}

void SynthEngine::renderNotes(float* left, int32_t position, int32_t length) {
    float hx = morphTargetFlags_[0] ? current_[MorphHarmX] : base_[MorphHarmX];
    float hy = morphTargetFlags_[1] ? current_[MorphHarmY] : base_[MorphHarmY];
    float nx = morphTargetFlags_[2] ? current_[MorphNoiseX] : base_[MorphNoiseX];
    float ny = morphTargetFlags_[3] ? current_[MorphNoiseY] : base_[MorphNoiseY];
    const float stretch = mapStretch(current_[Stretch]);
    const bool formantOn = current_[FormantFilterOn] > 0.5f;
    const bool envelopeMorph = current_[EnvelopeMorphOn] > 0.5f;
    const float dt = static_cast<float>(length) / sampleRate_;

    for (int32_t i = 0; i < kNumNotes; ++i) {
        PlayingNote& note = notes_[i];
        if (!note.isActive())
            continue;
        float cutoff = current_[FilterCutoff];
        float resonance = current_[FilterRes];
        float formant = current_[FormantFreq];
        const float e = envelopeCurve_.valueAt(note.noteTime());
        if (envelopeFlags_[0])
            cutoff = envelopeMin_[0] + e * envelopeRange_[0];
        if (envelopeFlags_[1])
            resonance = envelopeMin_[1] + e * envelopeRange_[1];
        if (envelopeFlags_[2])
            formant = envelopeMin_[2] + e * envelopeRange_[2];

        if (envelopeMorph) {
            float d = note.noteTime();
            float start = 60.0f * current_[GlobalLoopStartTime];
            float end = 60.0f * current_[GlobalLoopEndTime];
            if (current_[GlobalSyncOn] > 0.5f) {
                const float scale = tempo_ / 120.0f;
                d *= scale;
                start *= scale;
                end *= scale;
            }
            float d2 = d + dt;
            if (current_[GlobalLoopOn] > 0.5f && start < d2) {
                if (end - start <= 0.01f) {
                    if (d > start)
                        d = d2 = start;
                } else {
                    d = start + std::fmod(d - start, end - start);
                    d2 = d + dt;
                }
                if (end < d2)
                    d2 = start;
            }
            hx = 0.5f * (morphCurves_[HarmXCurve].valueAt(d2) + morphCurves_[HarmXCurve].valueAt(d));
            hy = 0.5f * (morphCurves_[HarmYCurve].valueAt(d2) + morphCurves_[HarmYCurve].valueAt(d));
            nx = 0.5f * (morphCurves_[NoiseXCurve].valueAt(d2) + morphCurves_[NoiseXCurve].valueAt(d));
            ny = 0.5f * (morphCurves_[NoiseYCurve].valueAt(d2) + morphCurves_[NoiseYCurve].valueAt(d));
        }

        std::memset(scratch_, 0, sizeof(float) * static_cast<size_t>(length));
        note.render(scratch_, length, hx, hy, nx, ny, stretch, cutoff, resonance, formant, formantOn);
        float* out = left + position;
        for (int32_t j = 0; j < length; ++j)
            out[j] += scratch_[j];
    }
}

void SynthEngine::runEffectChain(float* left, float* right, int32_t length) {
    const float b = current_[Brightness];
    if (b != 0.5f) {
        masterFilter_.flushState();
        float wet;
        float dry;
        if (b < 0.5f) {
            wet = 2.0f * (0.5f - b);
            dry = 1.0f - wet;
        } else {
            wet = 4.0f * (b - 0.5f);
            dry = 1.0f;
        }
        for (int32_t j = 0; j < length; ++j)
            left[j] = dry * left[j] + wet * masterFilter_.process(left[j]);
    }
    if (current_[DistortionOn] > 0.5f)
        drive_.process(left, length);
    const float gain = 2.0f * current_[Volume];
    for (int32_t j = 0; j < length; ++j)
        left[j] *= gain;
    if (current_[ChorusOn] > 0.5f)
        chorus_.process(left, right, length);
    else
        std::memcpy(right, left, sizeof(float) * static_cast<size_t>(length));
    if (current_[DelayOn] > 0.5f)
        tempoDelay_.process(left, right, length);
    if (current_[ReverbOn] > 0.5f)
        reverb_.process(left, right, length);
    const float w = current_[StereoWidth];
    if (w < 0.99f) {
        for (int32_t j = 0; j < length; ++j) {
            const float m = (1.0f - w) * 0.5f * (left[j] + right[j]);
            left[j] = w * left[j] + m;
            right[j] = w * right[j] + m;
        }
    }
}

void SynthEngine::renderBlock(float* left, float* right, int32_t frames) {
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));

    if (stateReloaded_.exchange(false, std::memory_order_acq_rel))
        reloadState();
    applyTempoLfos(frames);

    // Pass 1: notes, in sub-blocks of at most 256 cut at the non-global events.
    eventQueue_.rewind();
    int32_t remaining = frames;
    while (remaining > 0) {
        const int32_t position = frames - remaining;
        int32_t length = remaining < kMaxSubBlock ? remaining : kMaxSubBlock;
        int32_t next = eventQueue_.nextOtherTime();
        if (next != -1) {
            if (next == position) {
                applyOtherEvent();
                next = eventQueue_.nextOtherTime();
            }
            // Event times are never negative, and an event at position
            // gives a step of length 0 before the next one is taken.
            if (next != -1 && next < position + length)
                length = next - position;
        }
        if (length > 0)
            renderNotes(left, position, length);
        remaining -= length;
    }
    // Late events, stamped at or after the block's end.
    while (eventQueue_.nextOtherTime() != -1)
        applyOtherEvent();

    const int32_t threshold = static_cast<int32_t>(2.0f * sampleRate_);
    if (silentFrames_ > threshold && (isAudible(left[0]) || isAudible(left[frames - 1])))
        silentFrames_ = 0;
    const bool bypass = silentFrames_ > threshold;
    if (bypass)
        std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));

    // Pass 2: the effect chain, in segments cut at the global events.
    eventQueue_.rewind();
    remaining = frames;
    while (remaining > 0) {
        const int32_t position = frames - remaining;
        int32_t length = remaining;
        if (eventQueue_.nextGlobalTime() == position)
            applyGlobalEvent();
        const int32_t next = eventQueue_.nextGlobalTime();
        if (next != -1 && next < position + length)
            length = next - position;
        if (!bypass && length > 0)
            runEffectChain(left + position, right + position, length);
        remaining -= length;
    }

    if (!isAudible(left[0]) && !isAudible(left[frames - 1])) {
        // Counting stops once past the threshold, so it never overflows.
        if (silentFrames_ <= threshold)
            silentFrames_ += frames;
    }

    while (eventQueue_.nextGlobalTime() == frames)
        applyGlobalEvent();
    songTime_ += static_cast<float>(frames) / sampleRate_;
    eventQueue_.clear();
}

void SynthEngine::seedNoise(uint32_t seed) { noiseScratch_->random.seed(seed); }
