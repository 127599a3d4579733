#include "synth/engine/PlayingNote.h"

#include <algorithm>
#include <cmath>

#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseScratch.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/Voice.h"

namespace {

constexpr float kMinAttack = 0.000001f;  // the shortest attack the Attack mapping gives
constexpr float kEnvelopeHold = 1000000.0f;
constexpr float kKillTime = 0.001f;
constexpr float kMinSlewStep = 0.0001f;

// NaN and values below lo become lo.
float atLeast(float v, float lo) {
    return v >= lo ? v : lo;
}

float bilinear(float x, float y, float a, float b, float c, float d) {
    return (a * (1.0f - x) + b * x) * (1.0f - y) + (c * (1.0f - x) + d * x) * y;
}

// Moves value toward target by |value - target| / 100, held to kMinSlewStep..maxStep (maxStep wins
// when the block is so short that it lies below the minimum), never past the target.
void slew(float& value, float target, float maxStep) {
    float step = std::fabs(value - target) / 100.0f;
    step = std::min(std::max(step, kMinSlewStep), maxStep);
    if (value < target)
        value = std::min(value + step, target);
    else if (value > target)
        value = std::max(value - step, target);
}

}  // namespace

PlayingNote::PlayingNote()
    : harmonics_(std::make_unique<HarmonicSpectrum[]>(4)),
      noise_(std::make_unique<NoiseSpectrum[]>(4)),
      amplitudeEnvelope_(std::make_unique<BreakpointCurve>()),
      phases_(std::make_unique<float[]>(kPartials)),
      noiseBufferA_(std::make_unique<float[]>(kNoiseBufferLength)),
      noiseBufferB_(std::make_unique<float[]>(kNoiseBufferLength)),
      pitchCurve_(std::make_unique<BreakpointCurve>()),
      amplitudeCurve_(std::make_unique<BreakpointCurve>()),
      formantCurve_(std::make_unique<BreakpointCurve>()),
      shiftedFormant_(std::make_unique<BreakpointCurve>()) {
    static_assert(kNoiseBufferLength == NoiseSpectrum::kFrameBufferLength);
    static_assert(kPartials == HarmonicSpectrum::kPartials);
    std::fill(formantTable_, formantTable_ + kFormantBins, 1.0f);
    reset();
}

PlayingNote::~PlayingNote() = default;

const HarmonicSpectrum& PlayingNote::harmonicSpectrum(int slot) const {
    return harmonics_[std::clamp(slot, 0, 3)];
}

const NoiseSpectrum& PlayingNote::noiseSpectrum(int slot) const {
    return noise_[std::clamp(slot, 0, 3)];
}

void PlayingNote::reset() {
    for (Voice*& s : slots_)
        s = nullptr;
    amplitudeEnvelope_->clear();
    std::fill(phases_.get(), phases_.get() + kPartials, 0.0f);
    envelopeTime_ = noteTime_ = 0.0f;
    held_ = active_ = killed_ = false;
    frequency_ = 0.0f;
    noiseStateA_ = noiseStateB_ = 0;
    key_ = -1;
    velocity_ = 0.0f;
    bend_ = 0.0f;
    timelineCount_ = 0;
    filter_.setSampleRate(sampleRate_);
    gliding_ = false;
}

void PlayingNote::setSampleRate(float rate) {
    sampleRate_ = rate;
    filter_.setSampleRate(rate);
}

void PlayingNote::noteOn(const NoteOnSettings& s) {
    for (Voice* slot : s.slots) {
        if (!slot) {
            active_ = false;
            key_ = -1;
            return;
        }
    }

    harmX_ = s.harmX;
    harmY_ = s.harmY;
    stretch_ = s.stretch;
    cutoff_ = s.cutoff;
    resonance_ = s.resonance;
    ampX_ = s.ampX;
    ampY_ = s.ampY;
    // Per-note modulation hands attack and release over as raw seconds. An attack of 0 would put
    // the peak before the start point (a note that stays near silent), so it gets the mapped
    // minimum; a release of 0 simply ends the note, only a negative one (or NaN) becomes 0.
    attack_ = atLeast(s.attack, kMinAttack);
    release_ = atLeast(s.release, 0.0f);
    formant_ = 0.5f;
    lastCutoff_ = lastResonance_ = -1.0f;
    std::fill(formantTable_, formantTable_ + kFormantBins, 1.0f);
    fixedHarmX_ = s.fixedHarmX;
    fixedHarmY_ = s.fixedHarmY;
    fixedFormant_ = s.fixedFormant;
    fixedStretch_ = s.fixedStretch;
    fixedCutoff_ = s.fixedCutoff;
    fixedResonance_ = s.fixedResonance;
    loopOn_ = s.loopOn;

    if (s.formantCurve) {
        formantCurve_->copyFrom(*s.formantCurve);
    } else {
        formantCurve_->clear();
        formantCurve_->addPoint(0.0f, 1.0f);
        formantCurve_->addPoint(1.0f, 1.0f);
    }
    shiftedFormant_->copyFrom(*formantCurve_);

    filterOn_ = s.filterOn;
    filter_.reset();
    filter_.setMode(s.filterMode);
    filter_.setSaturate(s.saturate);
    filter_.setEnvAmount(s.filterEnv);
    cutoffFollows_ = resonanceFollows_ = true;
    if (fixedCutoff_) {
        filter_.setCutoff(cutoff_);
        cutoffFollows_ = false;
        lastCutoff_ = cutoff_;
    }
    if (fixedResonance_) {
        filter_.setResonance(resonance_);
        resonanceFollows_ = false;
        lastResonance_ = resonance_;
    }

    if (fixedFormant_) {
        formant_ = s.formant;
        rebuildFormantTable();
    } else {
        formantBuiltFor_ = -1.0f;
    }

    std::fill(phases_.get(), phases_.get() + kPartials, 0.0f);
    envelopeTime_ = noteTime_ = 0.0f;
    noiseStateA_ = noiseStateB_ = 0;
    active_ = held_ = true;
    killed_ = false;
    // A reused player must not carry the glide of its previous note into this one.
    gliding_ = false;
    frequency_ = s.frequency;
    key_ = s.key;
    velocity_ = s.velocity;
    harmonicCount_ = std::clamp(s.harmonicCount, 1, kPartials);
    sustain_ = s.sustain;
    renderHarmonics_ = s.renderHarmonics;
    renderNoise_ = s.renderNoise;
    timelineCount_ = 0;

    for (int i = 0; i < 4; ++i) {
        Voice* slot = s.slots[i];
        slots_[i] = slot;
        if (s.soloed[i]) {
            // The chosen multisample is used as given (the slot holds it to its zones 0..7): a
            // choice beyond the slot's count plays that unused zone.
            slot->selectZone(s.soloMultisample[i], s.soloLoud[i] ? 1 : 0, harmonics_[i], noise_[i],
                             s.harmonize[i], harmonicCount_);
            // A copied zone keeps whatever partial count the spectrum had; this note's counts.
            harmonics_[i].setPartialCount(harmonicCount_);
        } else {
            slot->selectMultisample(frequency_, velocity_, harmonics_[i], noise_[i], harmonicCount_,
                                    s.harmonize[i]);
        }
    }

    BreakpointCurve& env = *amplitudeEnvelope_;
    env.clear();
    env.addPoint(0.0f, 0.0f);
    env.addPoint(attack_, 1.0f);
    env.addPoint(std::max(kEnvelopeHold, attack_), 1.0f);
    env.normalize(velocity_ * velocity_);
}

void PlayingNote::rebuildFormantTable() {
    formantBuiltFor_ = formant_;
    shiftedFormant_->copyFrom(*formantCurve_);
    shiftedFormant_->shiftPositions((formant_ - 0.5f) * 0.25f);
    for (int i = 0; i < kFormantBins; ++i)
        formantTable_[i] = shiftedFormant_->valueAt(static_cast<float>(i) / kFormantBins);
}

void PlayingNote::buildTimeline() {
    const BreakpointCurve& a = slots_[0]->envelope();
    const BreakpointCurve& b = slots_[1]->envelope();
    const BreakpointCurve& c = slots_[2]->envelope();
    const BreakpointCurve& d = slots_[3]->envelope();
    timelineCount_ = std::min(a.count(), kMaxMarkers);
    for (int i = 0; i < timelineCount_; ++i) {
        timeline_[i] = stretch_ * bilinear(ampX_, ampY_, a.positionAtIndex(i), b.positionAtIndex(i),
                                           c.positionAtIndex(i), d.positionAtIndex(i));
    }
}

// The index of the marker that starts the segment holding t: 0 at or before the first marker,
// count - 1 beyond the last (the scan is bounded even if morphing made the markers unordered).
int PlayingNote::timelineSegment(float t) const {
    const int n = timelineCount_;
    if (n == 0 || t <= timeline_[0]) return 0;
    if (t > timeline_[n - 1]) return n - 1;
    int i = 1;
    while (i < n - 1 && timeline_[i] < t)
        ++i;
    return i - 1;
}

float PlayingNote::segmentFraction(int k, float t) const {
    const float start = timelineMarker(k);
    const float length = timelineMarker(k + 1) - start;
    if (t == start || length == 0.0f) return 0.0f;
    return (t - start) / length;
}

void PlayingNote::slotTimes(int k, float f, float out[4]) const {
    for (int s = 0; s < 4; ++s) {
        const BreakpointCurve& markers = slots_[s]->envelope();
        out[s] = (1.0f - f) * markers.positionAtIndex(k) + f * markers.positionAtIndex(k + 1);
    }
}

float PlayingNote::glidedFrequency(float t) const {
    if (!gliding_ || !slots_[0] || !slots_[0]->glideOn()) return frequency_;
    if (t >= glideEnd_ || glideFrom_ <= 0.0f) return glideTo_;
    const float span = glideEnd_ - glideStart_;
    return glideFrom_ * std::pow(glideTo_ / glideFrom_, (t - glideStart_) / span);
}

float PlayingNote::pitchAt(float t) const {
    const Voice& a = *slots_[0];
    return glidedFrequency(t) * std::exp2((bend_ + a.detune()) / 1200.0f) *
           std::exp2(100.0f * a.lfo1Value(t) / 1200.0f);
}

float PlayingNote::amplitudeAt(float t) const {
    return amplitudeEnvelope_->valueAt(t) * (1.0f + slots_[0]->lfo2Value(t));
}

void PlayingNote::render(float* buffer, int n, float hx, float hy, float nx, float ny, float st, float co,
                         float re, float fo, bool formantOn) {
    if (renderUnfiltered(buffer, n, hx, hy, nx, ny, st, co, re, fo, formantOn)) filter_.process(buffer, n);
}

bool PlayingNote::renderUnfiltered(float* buffer, int n, float hx, float hy, float nx, float ny, float st,
                                   float co, float re, float fo, bool formantOn) {
    if (!active_ || n <= 0 || sampleRate_ <= 0.0f || !slots_[0]) return false;
    const float dt = static_cast<float>(n) / sampleRate_;
    const float maxStep = 2.0f * dt;

    if (!fixedHarmX_) slew(harmX_, hx, maxStep);
    if (!fixedHarmY_) slew(harmY_, hy, maxStep);
    if (!fixedFormant_) slew(formant_, fo, maxStep);
    if (!fixedStretch_) slew(stretch_, st, maxStep);
    if (!fixedCutoff_) slew(cutoff_, co, maxStep);
    if (!fixedResonance_) slew(resonance_, re, maxStep);

    if (formantOn && !fixedFormant_ && formant_ != formantBuiltFor_) rebuildFormantTable();

    buildTimeline();

    const float t0 = envelopeTime_;
    float t1 = t0 + dt;
    const bool sustained = sustain_ && *sustain_ > 0.5f;
    if (loopOn_ && (held_ || sustained) && t1 >= timelineMarker(3)) t1 = timelineMarker(2);

    const int last = timelineCount_ - 1;
    const int k0 = timelineSegment(t0);
    int k1 = timelineSegment(t1);
    if (k0 >= last) {
        envelopeTime_ = t1;
        noteTime_ += dt;
        return false;
    }
    const float f0 = segmentFraction(k0, t0);
    float f1;
    if (k1 >= last) {
        k1 = timelineCount_ - 2;
        f1 = 1.0f;
    } else {
        f1 = segmentFraction(k1, t1);
    }
    float s0[4];
    float s1[4];
    slotTimes(k0, f0, s0);
    slotTimes(k1, f1, s1);

    const float a0 = amplitudeAt(noteTime_);
    const float a1 = amplitudeAt(noteTime_ + dt);

    if (renderHarmonics_) {
        amplitudeCurve_->clear();
        amplitudeCurve_->addPoint(t0, a0);
        amplitudeCurve_->addPoint(t0 + dt, a1);
        pitchCurve_->clear();
        pitchCurve_->addPoint(t0, pitchAt(noteTime_));
        pitchCurve_->addPoint(t0 + dt, pitchAt(noteTime_ + dt));
        const float levels[4] = {slots_[0]->harmonicVolume(), slots_[1]->harmonicVolume(),
                                 slots_[2]->harmonicVolume(), slots_[3]->harmonicVolume()};
        harmonics_[0].render(buffer, n, t0, t0 + dt, harmX_, harmY_, levels, s0, s1, *pitchCurve_,
                             *amplitudeCurve_, phases_.get(), harmonics_[1], harmonics_[2], harmonics_[3],
                             formantOn ? shiftedFormant_.get() : nullptr);
    }

    if (renderNoise_ && scratch_) {
        const float g = bilinear(nx, ny, slots_[0]->noiseVolume(), slots_[1]->noiseVolume(),
                                 slots_[2]->noiseVolume(), slots_[3]->noiseVolume());
        amplitudeCurve_->clear();
        amplitudeCurve_->addPoint(t0, a0 * g);
        amplitudeCurve_->addPoint(t0 + dt, a1 * g);
        noise_[0].render(buffer, n, t0, nx, ny, s0, *amplitudeCurve_, noiseBufferA_.get(), noiseStateA_,
                         noiseBufferB_.get(), noiseStateB_, noise_[1], noise_[2], noise_[3], formantTable_,
                         *scratch_);
    }

    if (filterOn_) {
        if (cutoffFollows_ && cutoff_ != lastCutoff_) {
            filter_.setCutoff(cutoff_);
            lastCutoff_ = cutoff_;
        }
        if (resonanceFollows_ && resonance_ != lastResonance_) {
            filter_.setResonance(resonance_);
            lastResonance_ = resonance_;
        }
    }

    // The filter reads neither clock, so its pass may follow.
    envelopeTime_ = t1;
    noteTime_ += dt;
    return filterOn_;
}

void PlayingNote::endEnvelope(const float* offsets, const float* levels, int points) {
    BreakpointCurve& env = *amplitudeEnvelope_;
    const float c = env.valueAt(noteTime_);
    env.truncateAfter(noteTime_);
    // A point left exactly at note time carries c already; replace it so the positions stay
    // strictly ordered (addPoint would put an equal position before it).
    if (env.count() > 0 && env.positionAtIndex(env.count() - 1) == noteTime_)
        env.removePoint(env.count() - 1);
    env.addPoint(noteTime_, c);
    for (int i = 0; i < points; ++i)
        env.addPoint(noteTime_ + offsets[i], levels[i] * c);
}

void PlayingNote::noteOff() {
    held_ = false;
    if (sustain_ && *sustain_ >= 0.5f) return;
    // A note in fast release stays there: a later note off must not give it a full release.
    if (killed_) return;
    const float r = release_;
    const float offsets[4] = {0.049999997f * r, 0.2283333f * r, 0.6066666f * r, r};
    const float levels[4] = {0.8f, 0.4f, 0.07f, 0.0f};
    endEnvelope(offsets, levels, 4);
}

void PlayingNote::kill() {
    killed_ = true;
    held_ = false;
    const float offsets[1] = {kKillTime};
    const float levels[1] = {0.0f};
    endEnvelope(offsets, levels, 1);
}

void PlayingNote::glideTo(float frequency) {
    glideFrom_ = glidedFrequency(noteTime_);
    glideTo_ = frequency;
    glideStart_ = noteTime_;
    glideEnd_ = noteTime_ + (slots_[0] ? slots_[0]->glideRate() : 0.0f);
    gliding_ = true;
}

bool PlayingNote::isActive() {
    if (!active_) return false;
    const BreakpointCurve& env = *amplitudeEnvelope_;
    bool ended = env.count() == 0 || env.positionAtIndex(env.count() - 1) <= noteTime_;
    if (!ended && slots_[0]) {
        ended = true;
        for (const Voice* slot : slots_) {
            if (!slot || !slot->isFinished(envelopeTime_, stretch_)) {
                ended = false;
                break;
            }
        }
    }
    if (ended) {
        active_ = false;
        key_ = -1;
        return false;
    }
    return true;
}
