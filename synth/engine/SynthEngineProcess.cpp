// The block loop: the edit-lock check, the note pass in sub-blocks cut at
// events, the effect chain in segments cut at the global events.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/rt/ScopedFlushDenormals.h"
#include "synth/engine/SynthEngine.h"

namespace {

constexpr float kSilence = 3e-5f;

bool isAudible(float x) {
    return x > kSilence || x < -kSilence;
}

// Loops over whole groups of kGroup samples, which the compiler turns into vector code.
constexpr int kGroup = 8;
typedef float Quad __attribute__((vector_size(16)));

// No sample is NaN or infinite: x * 0 is 0 for every other float, and a sum of zeros stays 0.
bool allFinite(const float* x, int n) {
    Quad low = {}, high = {};
    int i = 0;
    for (; i + kGroup <= n; i += kGroup) {
        Quad a, b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, x + i + 4, sizeof b);
        low += a * 0.0f;
        high += b * 0.0f;
    }
    float sum = 0.0f;
    for (; i < n; ++i)
        sum += x[i] * 0.0f;
    const Quad both = low + high;
    return sum + both[0] + both[1] + both[2] + both[3] == 0.0f;
}

// out[j] += in[j], j < n.
void addInto(float* __restrict out, const float* __restrict in, int n) {
    int j = 0;
    for (; j + kGroup <= n; j += kGroup) {
        for (int k = 0; k < kGroup; ++k)
            out[j + k] += in[j + k];
    }
    for (; j < n; ++j)
        out[j] += in[j];
}

// Appends every event of from to to, at frame 0 when atStart is set, else at
// its own time, and empties from. Each pass keeps its own order, and the queue
// keeps equal times in insertion order, so what to held comes first.
void moveEvents(EventQueue& from, EventQueue& to, bool atStart) {
    bool isMidi = false;
    bool store = false;
    int parameter = 0;
    float value = 0.0f;
    uint8_t bytes[3] = {0, 0, 0};
    from.rewind();
    for (int time = from.nextOtherTime(); time != -1; time = from.nextOtherTime()) {
        from.popOther(isMidi, parameter, value, store, bytes);
        const int at = atStart ? 0 : time;
        if (isMidi)
            to.addMidi(at, bytes);
        else
            to.addParameter(at, parameter, value, store);
    }
    from.rewind();
    for (int time = from.nextGlobalTime(); time != -1; time = from.nextGlobalTime()) {
        from.popGlobal(parameter, value, store);
        to.addParameter(atStart ? 0 : time, parameter, value, store);
    }
    from.clear();
}

}  // namespace

void SynthEngine::process(float* left, float* right, int frames) {
    // The plug-in hands over only real blocks.
    assert(left && right && frames > 0);
    ScopedFlushDenormals denormals;
    std::unique_lock<SpinLock> lock(editLock_, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The sound data is being changed: this block is silent and the
        // queued events wait for the next one. They are past by then, so they
        // happen at its start, before anything the host stamps for it (a note
        // off there must not overtake its note on from here). Song time runs
        // on, so the tempo LFOs stay in phase with the host.
        moveEvents(eventQueue_, deferredEvents_, true);
        for (int i = 0; i < hostMidiCount_; ++i)
            hostMidi_[i].time = 0;
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
        std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
        songTime_ += static_cast<float>(frames) / sampleRate_;
        return;
    }
    routeHostInput();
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
    for (int i = 0; i < kNumParameters; ++i)
        setParameter(i, base_[i], false);
    setParameter(FormantFreq, 0.5f, true);
    for (int k = 0; k < 4; ++k) {
        morphTargetFlags_[k] = false;
        for (int row = 0; row < kMatrixRows; ++row) {
            if (matrixTarget(row) == MorphHarmX + k) morphTargetFlags_[k] = true;
        }
    }
}

void SynthEngine::applyOtherEvent() {
    bool isMidi = false;
    bool store = false;
    int parameter = 0;
    float value = 0.0f;
    uint8_t bytes[3] = {0, 0, 0};
    if (!eventQueue_.popOther(isMidi, parameter, value, store, bytes)) return;
    if (isMidi) {
        handleMidiMessage(bytes, 3);
    } else {
        setParameter(parameter, value, store);
        if (store) markParameterChanged(parameter);
    }
}

void SynthEngine::applyGlobalEvent() {
    bool store = false;
    int parameter = 0;
    float value = 0.0f;
    if (!eventQueue_.popGlobal(parameter, value, store)) return;
    setParameter(parameter, value, store);
    if (store) markParameterChanged(parameter);
}

void SynthEngine::renderNotes(float* left, int position, int length) {
    float hx = morphTargetFlags_[0] ? current_[MorphHarmX] : base_[MorphHarmX];
    float hy = morphTargetFlags_[1] ? current_[MorphHarmY] : base_[MorphHarmY];
    float nx = morphTargetFlags_[2] ? current_[MorphNoiseX] : base_[MorphNoiseX];
    float ny = morphTargetFlags_[3] ? current_[MorphNoiseY] : base_[MorphNoiseY];
    const float stretch = stretchFactor(current_[Stretch]);
    const bool formantOn = current_[FormantFilterOn] > 0.5f;
    const bool envelopeMorph = current_[EnvelopeMorphOn] > 0.5f;
    const float dt = static_cast<float>(length) / sampleRate_;

    // Every note renders into its own block; then the filters of all of them run side by side,
    // and the blocks are checked and mixed in note order, as one note after the other would.
    int rendered[kNumNotes];
    int renderedCount = 0;
    CEnvelopeFilter* filters[kNumNotes];
    float* filterBlocks[kNumNotes];
    int filterCount = 0;
    for (int i = 0; i < kNumNotes; ++i) {
        PlayingNote& note = notes_[i];
        if (!note.isActive()) continue;
        float cutoff = current_[FilterCutoff];
        float resonance = current_[FilterRes];
        float formant = current_[FormantFreq];
        const float e = envelopeCurve_.valueAt(note.noteTime());
        if (envelopeFlags_[0]) cutoff = envelopeMin_[0] + e * envelopeRange_[0];
        if (envelopeFlags_[1]) resonance = envelopeMin_[1] + e * envelopeRange_[1];
        if (envelopeFlags_[2]) formant = envelopeMin_[2] + e * envelopeRange_[2];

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
                    if (d > start) d = d2 = start;
                } else {
                    d = start + std::fmod(d - start, end - start);
                    d2 = d + dt;
                }
                if (end < d2) d2 = start;
            }
            hx = 0.5f * (morphCurves_[HarmXCurve].valueAt(d2) + morphCurves_[HarmXCurve].valueAt(d));
            hy = 0.5f * (morphCurves_[HarmYCurve].valueAt(d2) + morphCurves_[HarmYCurve].valueAt(d));
            nx = 0.5f * (morphCurves_[NoiseXCurve].valueAt(d2) + morphCurves_[NoiseXCurve].valueAt(d));
            ny = 0.5f * (morphCurves_[NoiseYCurve].valueAt(d2) + morphCurves_[NoiseYCurve].valueAt(d));
        }

        float* block = note.block();
        std::memset(block, 0, sizeof(float) * static_cast<size_t>(length));
        if (note.renderUnfiltered(block, length, hx, hy, nx, ny, stretch, cutoff, resonance, formant,
                                  formantOn)) {
            filters[filterCount] = &note.filterForBlock();
            filterBlocks[filterCount++] = block;
        }
        rendered[renderedCount++] = i;
    }
    CEnvelopeFilter::processMany(filters, filterBlocks, filterCount, length, filterKernel_);

    float* out = left + position;
    for (int k = 0; k < renderedCount; ++k) {
        PlayingNote& note = notes_[rendered[k]];
        const float* block = note.block();
        // A note that plays no number would keep the effects' lines from ever
        // sounding again: it ends here, unheard.
        if (!allFinite(block, length)) {
            const float bend = note.bend();
            note.reset();
            note.setBend(bend);
            continue;
        }
        addInto(out, block, length);
    }
}

void SynthEngine::resetEffectStates() {
    masterFilter_.reset();
    drive_.reset();
    chorus_.reset();
    tempoDelay_.reset();
    reverb_.mute();
}

void SynthEngine::runEffectChain(float* left, float* right, int length) {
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
        for (int j = 0; j < length; ++j)
            left[j] = dry * left[j] + wet * masterFilter_.process(left[j]);
    }
    if (current_[DistortionOn] > 0.5f) drive_.process(left, length);
    const float gain = 2.0f * current_[Volume];
    for (int j = 0; j < length; ++j)
        left[j] *= gain;
    if (current_[ChorusOn] > 0.5f)
        chorus_.process(left, right, length);
    else
        std::memcpy(right, left, sizeof(float) * static_cast<size_t>(length));
    if (current_[DelayOn] > 0.5f) tempoDelay_.process(left, right, length);
    if (current_[ReverbOn] > 0.5f) reverb_.process(left, right, length);
    const float w = current_[StereoWidth];
    if (w < 0.99f) {
        for (int j = 0; j < length; ++j) {
            const float m = (1.0f - w) * 0.5f * (left[j] + right[j]);
            left[j] = w * left[j] + m;
            right[j] = w * right[j] + m;
        }
    }
}

void SynthEngine::renderBlock(float* left, float* right, int frames) {
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));

    if (stateReloaded_.exchange(false, std::memory_order_acq_rel)) reloadState();
    applyTempoLfos(frames);

    // Pass 1: notes, in sub-blocks of at most 256 cut at the non-global events.
    eventQueue_.rewind();
    int remaining = frames;
    while (remaining > 0) {
        const int position = frames - remaining;
        int length = remaining < kMaxSubBlock ? remaining : kMaxSubBlock;
        int next = eventQueue_.nextOtherTime();
        if (next != -1) {
            if (next == position) {
                applyOtherEvent();
                next = eventQueue_.nextOtherTime();
            }
            // Event times are never negative, and an event at position
            // gives a step of length 0 before the next one is taken.
            if (next != -1 && next < position + length) length = next - position;
        }
        if (length > 0) renderNotes(left, position, length);
        remaining -= length;
    }
    // Late events, stamped at or after the block's end.
    while (eventQueue_.nextOtherTime() != -1)
        applyOtherEvent();

    const int threshold = static_cast<int>(2.0f * sampleRate_);
    if (silentFrames_ > threshold && (isAudible(left[0]) || isAudible(left[frames - 1]))) silentFrames_ = 0;
    const bool bypass = silentFrames_ > threshold;
    if (bypass) std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));

    // Pass 2: the effect chain, in segments cut at the global events.
    eventQueue_.rewind();
    remaining = frames;
    while (remaining > 0) {
        const int position = frames - remaining;
        int length = remaining;
        if (eventQueue_.nextGlobalTime() == position) applyGlobalEvent();
        const int next = eventQueue_.nextGlobalTime();
        if (next != -1 && next < position + length) length = next - position;
        if (!bypass && length > 0) runEffectChain(left + position, right + position, length);
        remaining -= length;
    }

    if (!isAudible(left[0]) && !isAudible(left[frames - 1])) {
        // Counting stops once past the threshold, so it never overflows.
        if (silentFrames_ <= threshold) silentFrames_ += frames;
    }

    if (!allFinite(left, frames) || !allFinite(right, frames)) {
        // Never hand a host a sample that is no number; the units that hold
        // it start afresh, so the next block sounds again.
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
        std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
        resetEffectStates();
    }

    while (eventQueue_.nextGlobalTime() == frames)
        applyGlobalEvent();
    songTime_ += static_cast<float>(frames) / sampleRate_;
    eventQueue_.clear();
}
