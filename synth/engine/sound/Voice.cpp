#include "synth/engine/sound/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseSpectrum.h"

namespace {

constexpr int32_t kVersionWithoutBrightness = 0x10001;
constexpr int32_t kVersionZeroBrightnessIsOne = 0x10002;
constexpr float kNoShortest = 1e10f;
constexpr double kSustainStep = 0.001;
// Far more than any real sound needs (the search skips flat stretches), but bounded.
constexpr int kMaxSustainSteps = 1 << 22;

// Adds (x, y) after the existing points: unlike addPoint, a point at the position of the last
// one goes after it, so a curve built in order keeps that order.
void appendPoint(BreakpointCurve& curve, float x, float y) {
    const int n = curve.count();
    if (n == 0 || x != curve.positionAtIndex(n - 1)) {
        curve.addPoint(x, y);
        return;
    }
    // addPoint puts it before the run of equal positions at the end: restore the run's values
    // in their order and give the new last point y.
    int first = n - 1;
    while (first > 0 && curve.positionAtIndex(first - 1) == x) {
        --first;
    }
    float run[BreakpointCurve::kMaxPoints];
    for (int i = first; i < n; ++i) {
        run[i - first] = curve.valueAtIndex(i);
    }
    if (!curve.addPoint(x, y)) {
        return;
    }
    for (int i = first; i < n; ++i) {
        curve.setValueAt(i, run[i - first]);
    }
    curve.setValueAt(n, y);
}

// The first t = end - 0.001 k (k = 0, 1, ...) above peakTime with S(t) > half. Stretches where
// the piecewise-linear S cannot exceed half are skipped whole, so the cost follows the points of
// S and not the length of the sound.
bool findSustainPoint(const BreakpointCurve& s, float end, float peakTime, float half, float& out) {
    const int n = s.count();
    if (n == 0 || !std::isfinite(end) || !std::isfinite(peakTime) || !(half >= 0.0f)) {
        return false;
    }
    const double endD = end;
    const float lastPosition = s.positionAtIndex(n - 1);
    double k = 0.0;
    for (int guard = 0; guard < kMaxSustainSteps; ++guard) {
        const float t = static_cast<float>(endD - kSustainStep * k);
        if (!(t > peakTime)) {
            return false;
        }
        if (s.valueAt(t) > half) {
            out = t;
            return true;
        }
        // Lower end of the linear piece that holds t, and whether the piece can rise above half
        // anywhere below t.
        double jumpTo = k + 1.0;
        if (t > lastPosition) {
            // S holds its last value (not above half) up to the last point.
            jumpTo = std::floor((endD - lastPosition) / kSustainStep) - 1.0;
        } else {
            const int seg = s.findSegment(t);
            if (seg < 0) {
                return false;  // at or before the first point: nothing earlier rises above half
            }
            const float a = s.positionAtIndex(seg);
            const float va = std::max(s.valueAtIndex(seg), s.valueAt(a));
            if (va <= half) {
                jumpTo = std::floor((endD - a) / kSustainStep) - 1.0;
            } else {
                // S falls from va (above half) at a to S(t) (not above half): jump near the crossing.
                const float vt = s.valueAt(t);
                const double cross =
                    a + (static_cast<double>(va) - half) / (static_cast<double>(va) - vt) * (t - a);
                jumpTo = std::floor((endD - cross) / kSustainStep) - 2.0;
            }
        }
        const double next = std::isfinite(jumpTo) ? std::max(k + 1.0, jumpTo) : k + 1.0;
        if (!(next > k)) {
            return false;  // steps below the precision of k: no further time can be told apart
        }
        k = next;
    }
    return false;
}

float finiteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

Voice::Voice()
    : envelope_(std::make_unique<BreakpointCurve>()),
      mergePositions_(std::make_unique<float[]>(static_cast<size_t>(kMaxMultisamples) *
                                                HarmonicSpectrum::kMergePositions)),
      mergeRecords_(
          std::make_unique<float[]>(static_cast<size_t>(kMaxMultisamples) * HarmonicSpectrum::kMergeRecords)),
      mergeCounts_(
          std::make_unique<int[]>(static_cast<size_t>(kMaxMultisamples) * HarmonicSpectrum::kMergeCounts)) {
    for (int i = 0; i < kMaxMultisamples * kLayers; ++i) {
        harmonicZones_[i] = std::make_unique<HarmonicSpectrum>();
        noiseZones_[i] = std::make_unique<NoiseSpectrum>();
    }
    prepare();
}

Voice::~Voice() = default;

int Voice::clampMultisample(int m) {
    return std::clamp(m, 0, kMaxMultisamples - 1);
}
int Voice::clampLayer(int layer) {
    return std::clamp(layer, 0, kLayers - 1);
}

HarmonicSpectrum& Voice::harmonicZone(int multisample, int layer) {
    return *harmonicZones_[index(multisample, layer)];
}

const HarmonicSpectrum& Voice::harmonicZone(int multisample, int layer) const {
    return *harmonicZones_[index(multisample, layer)];
}

NoiseSpectrum& Voice::noiseZone(int multisample, int layer) {
    return *noiseZones_[index(multisample, layer)];
}

const NoiseSpectrum& Voice::noiseZone(int multisample, int layer) const {
    return *noiseZones_[index(multisample, layer)];
}

void Voice::setName(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    std::strncpy(name_, text, kNameSize - 1);
    name_[kNameSize - 1] = '\0';
}

void Voice::setMultisampleCount(int n) {
    multisampleCount_ = std::clamp(n, 1, kMaxMultisamples);
}

void Voice::setLayerCount(int n) {
    layerCount_ = std::clamp(n, 1, kLayers);
}

void Voice::setMultisamplePitch(int m, float hz) {
    if (m < 0 || m >= kMaxMultisamples) {
        return;
    }
    harmonicZone(m, 0).setBasePitch(hz);
    harmonicZone(m, 1).setBasePitch(hz);
}

float Voice::multisamplePitch(int m) const {
    if (m < 0 || m >= multisampleCount_) {
        return 0.0f;
    }
    const float soft = harmonicZone(m, 0).basePitch();
    return soft > 0.0f ? soft : harmonicZone(m, 1).basePitch();
}

void Voice::setSampleRate(float hz) {
    sampleRate_ = hz;
    for (int i = 0; i < kMaxMultisamples * kLayers; ++i) {
        harmonicZones_[i]->setSampleRate(hz);
        noiseZones_[i]->setSampleRate(hz);
    }
}

void Voice::setBrightness(float b) {
    brightness_ = std::isnan(b) ? 1.0f : std::clamp(b, 0.0f, 1.0f);
}

void Voice::setLoop(float start, float end) {
    loopStart_ = finiteOrZero(start);
    loopEnd_ = finiteOrZero(end);
}

void Voice::setLfo1(float rate, float depth, int shape) {
    lfo1Rate_ = rate;
    lfo1Depth_ = depth;
    lfo1Shape_ = shape;
}

void Voice::setLfo2(float rate, float depth, int shape) {
    lfo2Rate_ = rate;
    lfo2Depth_ = depth;
    lfo2Shape_ = shape;
}

void Voice::setLfoOn(bool on) {
    lfo1On_ = on;
    lfo2On_ = on;
}

int Voice::mergeCount(int m, int track) const {
    if (m < 0 || m >= kMaxMultisamples || track < 0 || track >= HarmonicSpectrum::kMergeCounts) {
        return 0;
    }
    return mergeCounts_[static_cast<size_t>(m) * HarmonicSpectrum::kMergeCounts + track];
}

// ---- Files -------------------------------------------------------------------------------------

bool Voice::readZone(DataStream& stream, int multisample, int layer) {
    if (multisample < 0 || multisample >= kMaxMultisamples || layer < 0 || layer >= kLayers) {
        return false;
    }
    if (!harmonicZone(multisample, layer).read(stream)) {
        return false;
    }
    return noiseZone(multisample, layer).read(stream) && !stream.failed();
}

bool Voice::writeZone(DataStream& stream, int multisample, int layer) const {
    if (multisample < 0 || multisample >= kMaxMultisamples || layer < 0 || layer >= kLayers) {
        return false;
    }
    if (!harmonicZone(multisample, layer).write(stream)) {
        return false;
    }
    return noiseZone(multisample, layer).write(stream) && !stream.failed();
}

bool Voice::write(DataStream& stream) const {
    stream.writeInt(kFileVersion);
    stream.writeString(name_);
    stream.writeInt(flag_ ? 1 : 0);
    stream.writeFloat(loopStart_);
    stream.writeFloat(loopEnd_);
    stream.writeInt(multisampleCount_);
    stream.writeInt(layerCount_);
    stream.writeFloat(brightness_);
    if (stream.failed()) {
        return false;
    }
    for (int m = 0; m < multisampleCount_; ++m) {
        if (layerCount_ == 2) {
            if (!writeZone(stream, m, 0) || !writeZone(stream, m, 1)) {
                return false;
            }
        } else if (!writeZone(stream, m, 1)) {
            // A one-layer slot stores its master, layer 1.
            return false;
        }
    }
    return !stream.failed();
}

bool Voice::read(DataStream& stream) {
    const int32_t version = stream.readInt();
    char name[kNameSize];
    if (!stream.readString(name)) {
        return false;
    }
    const bool flag = stream.readInt() != 0;
    const float loopStart = stream.readFloat();
    const float loopEnd = stream.readFloat();
    const int32_t multisamples = stream.readInt();
    const int32_t layers = stream.readInt();
    if (stream.failed() || multisamples < 1 || multisamples > kMaxMultisamples || layers < 1 ||
        layers > kLayers) {
        return false;
    }
    float brightness = 1.0f;
    if (version > kVersionWithoutBrightness) {
        brightness = stream.readFloat();
        if (stream.failed()) {
            return false;
        }
        if (version == kVersionZeroBrightnessIsOne && brightness == 0.0f) {
            brightness = 1.0f;
        }
    }

    std::memcpy(name_, name, sizeof name_);
    flag_ = flag;
    // A non-finite sustain region counts as none; prepare finds one.
    setLoop(loopStart, loopEnd);
    multisampleCount_ = multisamples;
    layerCount_ = layers;
    setBrightness(brightness);

    clearZones();
    bool ok = true;
    for (int m = 0; m < multisampleCount_ && ok; ++m) {
        for (int layer = 0; layer < layerCount_ && ok; ++layer) {
            ok = readZone(stream, m, layer);
        }
        if (ok && layerCount_ == 1) {
            harmonicZone(m, 1).copyFrom(harmonicZone(m, 0));
            noiseZone(m, 1).copyFrom(noiseZone(m, 0));
        }
    }
    // Also after a failure, so the derived data matches the partly loaded zones.
    prepare();
    return ok;
}

void Voice::clearZones() {
    for (int i = 0; i < kMaxMultisamples * kLayers; ++i) {
        harmonicZones_[i]->clear();
        noiseZones_[i]->clear();
    }
}

void Voice::swapContent(Voice& other) {
    if (&other == this) {
        return;
    }
    std::swap(name_, other.name_);
    for (int i = 0; i < kMaxMultisamples * kLayers; ++i) {
        harmonicZones_[i].swap(other.harmonicZones_[i]);
        noiseZones_[i].swap(other.noiseZones_[i]);
    }
    std::swap(flag_, other.flag_);
    std::swap(loopStart_, other.loopStart_);
    std::swap(loopEnd_, other.loopEnd_);
    std::swap(multisampleCount_, other.multisampleCount_);
    std::swap(layerCount_, other.layerCount_);
    std::swap(brightness_, other.brightness_);
    envelope_.swap(other.envelope_);
    mergePositions_.swap(other.mergePositions_);
    mergeRecords_.swap(other.mergeRecords_);
    mergeCounts_.swap(other.mergeCounts_);
    // Every zone plays at its slot's rate.
    if (sampleRate_ != other.sampleRate_) {
        setSampleRate(sampleRate_);
        other.setSampleRate(other.sampleRate_);
    }
}

// ---- Preparation -------------------------------------------------------------------------------

void Voice::prepare() {
    // Every zone is tidied before any pair is merged, so a pair never merges a neighbour that
    // this preparation has not reached yet.
    tidyZones();
    mergeZones();
    buildEnvelope();
}

void Voice::tidyZones() {
    const float rollOff = brightnessFrequency(brightness_);
    for (int m = 0; m < multisampleCount_; ++m) {
        HarmonicSpectrum& softHarmonics = harmonicZone(m, 0);
        HarmonicSpectrum& loudHarmonics = harmonicZone(m, 1);
        NoiseSpectrum& softNoise = noiseZone(m, 0);
        NoiseSpectrum& loudNoise = noiseZone(m, 1);
        if (layerCount_ == 1) {
            // Layer 1 is the master; layer 0 is its playing copy, rolled off for soft notes.
            loudHarmonics.normalize();
            loudNoise.normalize();
            softHarmonics.copyFrom(loudHarmonics);
            softNoise.copyFrom(loudNoise);
            if (brightness_ < 0.99f) {
                softHarmonics.applyBrightness(rollOff);
                softNoise.applyBrightness(rollOff);
            }
        } else {
            softHarmonics.normalize();
            loudHarmonics.normalize();
            softNoise.normalize();
            loudNoise.normalize();
        }
        softNoise.updateGrids();
        loudNoise.updateGrids();
    }
}

void Voice::mergeZones() {
    for (int m = 0; m < multisampleCount_; ++m) {
        const int next = std::min(m + 1, multisampleCount_ - 1);
        const size_t mm = static_cast<size_t>(m);
        HarmonicSpectrum::merge(harmonicZone(m, 0), harmonicZone(next, 0), harmonicZone(m, 1),
                                harmonicZone(next, 1),
                                mergePositions_.get() + mm * HarmonicSpectrum::kMergePositions,
                                mergeRecords_.get() + mm * HarmonicSpectrum::kMergeRecords,
                                mergeCounts_.get() + mm * HarmonicSpectrum::kMergeCounts);
        harmonicZone(m, 0).duration();
        harmonicZone(m, 1).duration();
    }
}

void Voice::buildEnvelope() {
    const BreakpointCurve& sum = harmonicZone(multisampleCount_ / 2, 1).sumCurve();
    const int n = sum.count();

    float end = n > 0 ? sum.positionAtIndex(n - 1) : 0.0f;
    float shortest = kNoShortest;
    for (int m = 0; m < multisampleCount_; ++m) {
        for (int layer = 0; layer < layerCount_; ++layer) {
            const float d = harmonicZone(m, layer).duration();
            if (d > end) {
                end = d;
            }
            if (d > 0.0f && d < shortest) {
                shortest = d;
            }
        }
    }

    float peakTime = 0.0f;
    float peakLevel = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (sum.valueAtIndex(i) > peakLevel) {
            peakLevel = sum.valueAtIndex(i);
            peakTime = sum.positionAtIndex(i);
        }
    }
    if (peakTime > shortest / 4.0f) {
        peakTime = shortest / 4.0f;
        peakLevel = sum.valueAt(peakTime);
    }

    BreakpointCurve& envelope = *envelope_;
    envelope.clear();
    appendPoint(envelope, 0.0f, 0.0f);
    appendPoint(envelope, peakTime, peakLevel);
    appendPoint(envelope, end, 0.0f);

    float start = finiteOrZero(loopStart_);
    float stop = finiteOrZero(loopEnd_);
    if (start <= peakTime || stop >= end) {
        float t = 0.0f;
        if (findSustainPoint(sum, end, peakTime, peakLevel / 2.0f, t)) {
            start = stop = t;
            loopStart_ = loopEnd_ = t;
        } else {
            start = stop = (peakTime + end) / 2.0f;  // for this envelope only
        }
    }
    if (stop > shortest) {
        float point = shortest - 0.2f;
        if (point < peakTime) {
            point = (peakTime + shortest) / 2.0f;
        }
        start = stop = point;
        loopStart_ = loopEnd_ = point;
    }
    envelope.addPoint(start, sum.valueAt(start));
    envelope.addPoint(stop + 0.0001f, sum.valueAt(stop));
}

// ---- Notes (audio thread) ----------------------------------------------------------------------

void Voice::selectMultisample(float frequency, float velocity, HarmonicSpectrum& harmonics,
                              NoiseSpectrum& noise, int partialCount, bool flatten) const {
    harmonics.setSampleRate(sampleRate_);
    noise.setSampleRate(sampleRate_);

    int i = 0;
    while (i < multisampleCount_ && !(harmonicZone(i, 0).basePitch() > frequency)) {
        ++i;
    }
    const int lower = std::max(i - 1, 0);
    const int upper = std::min(i, multisampleCount_ - 1);

    const float lowerPitch = harmonicZone(lower, 0).basePitch();
    const float upperPitch = harmonicZone(upper, 0).basePitch();
    float x = 0.0f;
    // A zone without pitch (never recorded) gives no position to morph by: play the lower one.
    if (lowerPitch != upperPitch && lowerPitch > 0.0f && upperPitch > 0.0f) {
        const float lowerLog = std::log2(lowerPitch);
        x = (std::log2(frequency) - lowerLog) / (std::log2(upperPitch) - lowerLog);
    }
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);

    float y = (velocity - 32.0f / 127.0f) / (95.0f / 127.0f);
    y = std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, 1.0f);

    const size_t mm = static_cast<size_t>(lower);
    harmonics.morph4(mergePositions_.get() + mm * HarmonicSpectrum::kMergePositions,
                     mergeRecords_.get() + mm * HarmonicSpectrum::kMergeRecords,
                     mergeCounts_.get() + mm * HarmonicSpectrum::kMergeCounts, x, y, frequency,
                     std::clamp(partialCount, 0, HarmonicSpectrum::kPartials));
    if (flatten) {
        harmonics.flatten();
    }
    noise.morph4(noiseZone(lower, 0), noiseZone(upper, 0), noiseZone(lower, 1), noiseZone(upper, 1), x, y);
}

void Voice::selectZone(int multisample, int layer, HarmonicSpectrum& harmonics, NoiseSpectrum& noise,
                       bool flatten, int partialCount) const {
    harmonics.copyFrom(harmonicZone(multisample, layer));
    harmonics.setSampleRate(sampleRate_);
    harmonics.setPartialCount(std::clamp(partialCount, 0, HarmonicSpectrum::kPartials));
    if (flatten) {
        harmonics.flatten();
    }
    noise.copyFrom(noiseZone(multisample, layer));
    noise.setSampleRate(sampleRate_);
}

bool Voice::isFinished(float time, float scale) const {
    const float t = time / scale;
    for (int m = 0; m < multisampleCount_; ++m) {
        for (int layer = 0; layer < layerCount_; ++layer) {
            if (!harmonicZone(m, layer).isPastEnd(t)) {
                return false;
            }
        }
    }
    return true;
}

// ---- LFOs --------------------------------------------------------------------------------------

float Voice::lfoValue(int shape, float time, float rate, float depth) const {
    const float period = 1.0f / rate;
    float phase = 2.0f * 3.141592f * std::fmod(time, period) / period;
    // Negative times or rates would give a phase below 0, outside the period.
    if (std::isnan(phase)) {
        phase = 0.0f;
    } else if (phase < 0.0f) {
        phase += 6.283184f;
        if (phase < 0.0f) {
            phase = 0.0f;
        }
    }
    switch (shape) {
        case kLfoSaw:
            return (1.0f - 2.0f * phase / 6.283184f) * depth;
        case kLfoSquare:
            return phase > 3.141592f ? depth : -depth;
        default:
            return depth * sineTable_.lookup(phase * 200.0f / 6.283184f);
    }
}

float Voice::lfo1Value(float time) const {
    return lfo1On_ ? lfoValue(lfo1Shape_, time, lfo1Rate_, lfo1Depth_) : 0.0f;
}

float Voice::lfo2Value(float time) const {
    return lfo2On_ ? lfoValue(lfo2Shape_, time, lfo2Rate_, lfo2Depth_) : 0.0f;
}

float Voice::brightnessFrequency(float brightness) {
    return 100.0f + 9900.0f * brightness;
}
