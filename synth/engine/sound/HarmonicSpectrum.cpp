#include "synth/engine/sound/HarmonicSpectrum.h"

#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "synth/engine/dsp/OscillatorBank.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/HarmonicSpectrumMorph.h"

namespace {

static_assert(HarmonicSpectrum::kPartials == OscillatorBank::kMaxPartials);
static_assert(HarmonicSpectrum::kPartials == harmonic_morph::kLanes);

float flush(float v) {
    return std::fabs(v) < 1e-11f ? 0.0f : v;
}

// One track position on one shared axis: the tracks of a spectrum mostly have the axis's own
// count, so the segment search runs once per count seen rather than once per track.
struct AxisPoint {
    float x = 0.0f;
    int count = -1;
    BreakpointCurve::Segment segment;

    float valueOf(const BreakpointCurve& track) {
        if (track.count() != count) {
            count = track.count();
            segment = track.segmentAt(x);
        }
        return track.readSegment(segment, x);
    }
};

// weight * axis.valueOf(track), reading the track only when the weight counts: a zero weight adds
// a zero to the sum, as it would with any finite value.
inline float weighted(float weight, AxisPoint& axis, const BreakpointCurve& track) {
    return weight != 0.0f ? weight * axis.valueOf(track) : 0.0f;
}

// blendNonZero(a(), b(), t), reading a side only when the result depends on it: at t = 0 or 1 a
// non-zero kept side is the result whatever the other (finite) side holds.
template <class A, class B>
inline float blendReading(A a, B b, float t) {
    if (t == 0.0f) {
        const float kept = a();
        return kept != 0.0f ? kept : b();
    }
    if (t == 1.0f) {
        const float kept = b();
        return kept != 0.0f ? kept : a();
    }
    return blendNonZero(a(), b(), t);
}

// The four-slot frequency morph of morph4At, read at one set of axis points.
inline float morphFrequency(AxisPoint* axes, const BreakpointCurve& a, const BreakpointCurve& b,
                            const BreakpointCurve& c, const BreakpointCurve& d, float x, float y) {
    return blendReading(
        [&] {
            return blendReading([&] { return axes[0].valueOf(a); }, [&] { return axes[1].valueOf(b); }, x);
        },
        [&] {
            return blendReading([&] { return axes[2].valueOf(c); }, [&] { return axes[3].valueOf(d); }, x);
        },
        y);
}

}  // namespace

HarmonicSpectrum::HarmonicSpectrum() {
    constexpr std::align_val_t kAlign{alignof(BreakpointCurve)};
    auto* block = static_cast<BreakpointCurve*>(::operator new(sizeof(BreakpointCurve) * kTracks, kAlign));
    int built = 0;
    try {
        for (; built < kTracks; ++built) {
            // Tracks 0 and kPartials own the two axes; the others read them.
            const int owner = built < kPartials ? 0 : kPartials;
            if (built == owner)
                new (block + built) BreakpointCurve();
            else
                new (block + built) BreakpointCurve(block[owner].positions());
        }
    } catch (...) {
        while (built > 0)
            block[--built].~BreakpointCurve();
        ::operator delete(block, kAlign);
        throw;
    }
    amplitude_ = block;
    frequency_ = block + kPartials;
    try {
        // Left unwritten: a point is copied whole before it is first read, and the spectra that
        // never render (a slot's zones) never touch these pages.
        pointValues_ = new (std::align_val_t{64}) float[2 * kPoints * kPartials];
    } catch (...) {
        for (int i = kTracks - 1; i >= 0; --i)
            block[i].~BreakpointCurve();
        ::operator delete(block, kAlign);
        throw;
    }
    // No stamp is ~0 (the count stays below 2^32 - 1), so every track is copied before its first use.
    for (auto& kind : rowEdits_)
        for (uint64_t& edits : kind)
            edits = ~uint64_t{0};
    laneEdits_[0] = amplitude_[0].axisEdits() - 1;
    laneEdits_[1] = frequency_[0].axisEdits() - 1;
    clear();
}

HarmonicSpectrum::~HarmonicSpectrum() {
    // Tracks on shared positions go before their owners.
    for (int i = kTracks - 1; i >= 0; --i)
        amplitude_[i].~BreakpointCurve();
    ::operator delete (amplitude_, std::align_val_t{alignof(BreakpointCurve)});
    ::operator delete[](pointValues_, std::align_val_t{64});
}

void HarmonicSpectrum::clear() {
    for (int i = 0; i < kPartials; ++i) {
        amplitude_[i].clear();
        frequency_[i].clear();
    }
    basePitch_ = 0.0f;
    duration_ = 0.0f;
}

void HarmonicSpectrum::copyFrom(const HarmonicSpectrum& other) {
    if (&other == this) return;
    for (int i = 0; i < kPartials; ++i) {
        amplitude_[i].copyFrom(other.amplitude_[i]);
        frequency_[i].copyFrom(other.frequency_[i]);
    }
    basePitch_ = other.basePitch_;
    sampleRate_ = other.sampleRate_;
    duration_ = other.duration_;
}

BreakpointCurve* HarmonicSpectrum::amplitudeCurve(int h) {
    return h >= 1 && h <= kPartials ? &amplitude_[h - 1] : nullptr;
}

const BreakpointCurve* HarmonicSpectrum::amplitudeCurve(int h) const {
    return h >= 1 && h <= kPartials ? &amplitude_[h - 1] : nullptr;
}

BreakpointCurve* HarmonicSpectrum::frequencyCurve(int h) {
    return h >= 1 && h <= kPartials ? &frequency_[h - 1] : nullptr;
}

const BreakpointCurve* HarmonicSpectrum::frequencyCurve(int h) const {
    return h >= 1 && h <= kPartials ? &frequency_[h - 1] : nullptr;
}

float HarmonicSpectrum::duration() {
    float longest = 0.0f;
    for (const BreakpointCurve& track : std::span<BreakpointCurve>(amplitude_, kPartials)) {
        const int n = track.count();
        const float end = n > 0 ? track.positionAtIndex(n - 1) : 0.0f;
        if (end > longest) longest = end;
    }
    duration_ = longest;
    return duration_;
}

void HarmonicSpectrum::setPartialCount(int n) {
    partialCount_ = n < 0 ? 0 : (n > kPartials ? kPartials : n);
}

void HarmonicSpectrum::computeSum() {
    sumCurve_.clear();
    const BreakpointCurve& axis = amplitude_[0];
    const int n = axis.count();
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (const BreakpointCurve& track : std::span<BreakpointCurve>(amplitude_, kPartials))
            if (i < track.count()) sum += track.valueAtIndex(i);
        sumCurve_.addPoint(axis.positionAtIndex(i), sum);
    }
}

void HarmonicSpectrum::normalize() {
    BreakpointCurve& ampAxis = amplitude_[0];
    BreakpointCurve& freqAxis = frequency_[0];
    const int n = ampAxis.count();
    computeSum();
    if (n == 0) return;
    bool changed = false;

    if (sumCurve_.valueAt(0.0f) != 0.0f) {
        if (ampAxis.positionAtIndex(0) < 0.01f) {
            ampAxis.movePoint(0, 0.01f, 1);
            if (freqAxis.count() > 0) freqAxis.movePoint(0, 0.01f, 1);
        }
        if (ampAxis.addPoint(0.0f, 0.0f)) {
            for (int i = 1; i < kPartials; ++i)
                amplitude_[i].addPoint(0.0f, 0.0f);
        } else {
            // A full axis takes no lead-in point: the first point of every partial is muted instead.
            for (BreakpointCurve& track : std::span<BreakpointCurve>(amplitude_, kPartials))
                if (track.count() > 0) track.setValueAt(0, 0.0f);
        }
        float firstFrequency[kPartials];
        for (int i = 0; i < kPartials; ++i) {
            const BreakpointCurve& track = frequency_[i];
            firstFrequency[i] = track.count() > 0 ? track.valueAtIndex(0) : static_cast<float>(i + 1);
        }
        if (freqAxis.addPoint(0.0f, firstFrequency[0]))
            for (int i = 1; i < kPartials; ++i)
                frequency_[i].addPoint(0.0f, firstFrequency[i]);
        changed = true;
    }
    if (sumCurve_.valueAtIndex(n - 1) != 0.0f) {
        for (BreakpointCurve& track : std::span<BreakpointCurve>(amplitude_, kPartials)) {
            const int count = track.count();
            if (count > 0) track.setValueAt(count - 1, 0.0f);
        }
        changed = true;
    }
    if (changed) computeSum();
    duration();
}

void HarmonicSpectrum::applyBrightness(float frequency) {
    const double c = std::log2(static_cast<double>(frequency)) - 0.125;
    const double threshold = std::exp2(c);
    for (int h = 1; h <= kPartials; ++h) {
        const double nominal = static_cast<double>(basePitch_ * static_cast<float>(h));
        if (!(nominal > threshold)) continue;
        const double d = std::log2(nominal) - c;
        amplitude_[h - 1].scaleValues(d >= 1.0 ? 0.0f : static_cast<float>(std::pow(0.125, d)));
    }
}

void HarmonicSpectrum::flatten() {
    const float end = duration();
    for (int h = 1; h <= kPartials; ++h) {
        BreakpointCurve& track = frequency_[h - 1];
        track.clear();
        track.addPoint(0.0f, static_cast<float>(h));
        track.addPoint(end, static_cast<float>(h));
    }
}

void HarmonicSpectrum::merge(const HarmonicSpectrum& pSoft, const HarmonicSpectrum& qSoft,
                             const HarmonicSpectrum& pLoud, const HarmonicSpectrum& qLoud, float* positions,
                             float* records, int* counts) {
    constexpr int kRecord = kPoints * BreakpointCurve::kMergeSources;
    for (int p = 0; p < kPartials; ++p) {
        BreakpointCurve::merge4(pSoft.amplitude_[p], qSoft.amplitude_[p], pLoud.amplitude_[p],
                                qLoud.amplitude_[p], positions + p * kPoints, records + p * kRecord,
                                counts[p], true);
        const int t = kPartials + p;
        BreakpointCurve::merge4(pSoft.frequency_[p], qSoft.frequency_[p], pLoud.frequency_[p],
                                qLoud.frequency_[p], positions + t * kPoints, records + t * kRecord,
                                counts[t], false);
    }
}

void HarmonicSpectrum::morph4(const float* positions, const float* records, const int* counts, float x,
                              float y, float pitch, int partialCount) {
    constexpr int kRecord = kPoints * BreakpointCurve::kMergeSources;
    auto clampCount = [](int n) { return n < 0 ? 0 : (n > kPoints ? kPoints : n); };
    setPartialCount(partialCount);
    for (int p = 0; p < partialCount_; ++p) {
        amplitude_[p].setMorph4(positions + p * kPoints, records + p * kRecord, clampCount(counts[p]), x, y);
        const int t = kPartials + p;
        frequency_[p].setMorph4(positions + t * kPoints, records + t * kRecord, clampCount(counts[t]), x, y);
    }
    basePitch_ = pitch;
    duration();
}

// What render's per-partial morph and its adding into the bank share over one block.
struct HarmonicSpectrum::RenderContext {
    const HarmonicSpectrum* slots[4];
    float kA, kB, kC, kD;
    float e0, e1, i0, i1, x, y;
    float nyquist, fadeStart, highestEnd;
    // Per slot, the amplitude and frequency axes at the block start and end.
    AxisPoint ampStart[4], ampEnd[4], freqStart[4], freqEnd[4];
};

bool HarmonicSpectrum::morphPartial(RenderContext& c, int j, float& a0, float& a1, float& f0,
                                    float& f1) const {
    const BreakpointCurve& ampA = c.slots[0]->amplitude_[j];
    const BreakpointCurve& ampB = c.slots[1]->amplitude_[j];
    const BreakpointCurve& ampC = c.slots[2]->amplitude_[j];
    const BreakpointCurve& ampD = c.slots[3]->amplitude_[j];
    if (ampA.isCleared() != 0.0f && ampB.isCleared() != 0.0f && ampC.isCleared() != 0.0f &&
        ampD.isCleared() != 0.0f)
        return false;
    // The same sums as morphFourCurves, term by term.
    a0 = c.e0 * (weighted(c.kA, c.ampStart[0], ampA) + weighted(c.kB, c.ampStart[1], ampB) +
                 weighted(c.kC, c.ampStart[2], ampC) + weighted(c.kD, c.ampStart[3], ampD));
    a1 = c.e1 * (weighted(c.kA, c.ampEnd[0], ampA) + weighted(c.kB, c.ampEnd[1], ampB) +
                 weighted(c.kC, c.ampEnd[2], ampC) + weighted(c.kD, c.ampEnd[3], ampD));
    if (a0 < 3e-5f && a1 < 3e-5f) return false;
    const BreakpointCurve& freqA = c.slots[0]->frequency_[j];
    const BreakpointCurve& freqB = c.slots[1]->frequency_[j];
    const BreakpointCurve& freqC = c.slots[2]->frequency_[j];
    const BreakpointCurve& freqD = c.slots[3]->frequency_[j];
    // And as morph4At.
    f0 = c.i0 * basePitch_ * morphFrequency(c.freqStart, freqA, freqB, freqC, freqD, c.x, c.y);
    if (!(f0 > 0.0f && f0 < c.nyquist)) return false;  // also drops a frequency that is not a number
    if (f0 > c.fadeStart) {
        const float fade = 1.0f - (f0 - c.fadeStart) / (c.nyquist - c.fadeStart);
        a0 *= fade;
        a1 *= fade;
    }
    f1 = c.i1 * basePitch_ * morphFrequency(c.freqEnd, freqA, freqB, freqC, freqD, c.x, c.y);
    if (f1 == 0.0f || f1 != f1) f1 = f0;
    if (f1 < 0.0f) f1 = 0.0f;
    if (f1 > c.highestEnd) f1 = c.highestEnd;
    return true;
}

namespace {

// The vector morph's read of the tracks that share axis's count at x on segment: readSegment
// for all of them at once. row(k): point k of these tracks, partial by partial.
template <class Row>
harmonic_morph::Read axisRead(const BreakpointCurve& axis, const BreakpointCurve::Segment& segment, float x,
                              Row row) {
    using harmonic_morph::Read;
    Read read{nullptr, nullptr, 0.0f, Read::Zero};
    const int i = segment.index;
    const int n = axis.count();
    if (i < 0) return read;
    if (i == 0) {
        if (x == axis.positions()[0]) {
            read.mode = Read::Row;
            read.hi = row(0);
        }
        return read;
    }
    if (i >= n) {
        read.mode = Read::Row;
        read.hi = row(n - 1);
        return read;
    }
    read.hi = row(i);
    if (segment.emptySpan) {
        read.mode = Read::Row;
    } else {
        read.mode = Read::Lerp;
        read.lo = row(i - 1);
        read.fraction = segment.fraction;
    }
    return read;
}

// Whether the axis's positions never fall (none is not a number). On an axis out of order (a
// stretch can leave one) a position may lie in two segments, and the one a read finds depends on
// where its search starts, so only the per-partial morph reads such tracks as it always has.
bool inOrder(const BreakpointCurve& axis) {
    const float* p = axis.positions();
    for (int k = 1; k < axis.count(); ++k)
        if (!(p[k] >= p[k - 1])) return false;
    return axis.count() == 0 || p[0] == p[0];
}

}  // namespace

void HarmonicSpectrum::refreshLanes(uint64_t ampEdits, uint64_t freqEdits) const {
    const int ampCount = amplitude_[0].count();
    const int freqCount = frequency_[0].count();
    uint64_t usable = 0, cleared = 0, ampEmpty = 0, freqEmpty = 0;
    for (int p = 0; p < kPartials; ++p) {
        const uint64_t bit = uint64_t{1} << p;
        const int na = amplitude_[p].count();
        const int nf = frequency_[p].count();
        if ((na == ampCount || na == 0) && (nf == freqCount || nf == 0)) usable |= bit;
        if (na == 0) ampEmpty |= bit;
        if (nf == 0) freqEmpty |= bit;
        if (amplitude_[p].isCleared() != 0.0f) cleared |= bit;
    }
    usableLanes_ = inOrder(amplitude_[0]) && inOrder(frequency_[0]) ? usable : 0;
    clearedLanes_ = cleared;
    ampEmptyLanes_ = ampEmpty;
    freqEmptyLanes_ = freqEmpty;
    laneEdits_[0] = ampEdits;
    laneEdits_[1] = freqEdits;
}

const float* HarmonicSpectrum::pointRow(int kind, int k, uint64_t edits) const {
    float* row = pointValues_ + (kind * kPoints + k) * kPartials;
    if (rowEdits_[kind][k] != edits) {
        // Past a track's own count the value array holds what it last held: those lanes are
        // empty or morphed one by one, never read from here.
        const BreakpointCurve* tracks = kind == 0 ? amplitude_ : frequency_;
        for (int p = 0; p < kPartials; ++p)
            row[p] = tracks[p].values()[k];
        rowEdits_[kind][k] = edits;
    }
    return row;
}

void HarmonicSpectrum::prepareMorph(harmonic_morph::Slot& slot, float start, float end, uint64_t& usable,
                                    uint64_t& cleared) const {
    const BreakpointCurve& ampAxis = amplitude_[0];
    const BreakpointCurve& freqAxis = frequency_[0];
    const uint64_t ampEdits = ampAxis.axisEdits();
    const uint64_t freqEdits = freqAxis.axisEdits();
    if (ampEdits != laneEdits_[0] || freqEdits != laneEdits_[1]) refreshLanes(ampEdits, freqEdits);
    usable = usableLanes_;
    cleared = clearedLanes_;
    slot.ampEmpty = ampEmptyLanes_;
    slot.freqEmpty = freqEmptyLanes_;
    const auto ampRow = [&](int k) { return pointRow(0, k, ampEdits); };
    const auto freqRow = [&](int k) { return pointRow(1, k, freqEdits); };
    // Blocks advance a little at a time: each search starts where the last one ended.
    const BreakpointCurve::Segment ampStart = ampAxis.segmentAt(start, axisHints_[0]);
    const BreakpointCurve::Segment ampEnd = ampAxis.segmentAt(end, ampStart.index);
    const BreakpointCurve::Segment freqStart = freqAxis.segmentAt(start, axisHints_[1]);
    const BreakpointCurve::Segment freqEnd = freqAxis.segmentAt(end, freqStart.index);
    axisHints_[0] = ampEnd.index;
    axisHints_[1] = freqEnd.index;
    slot.ampStart = axisRead(ampAxis, ampStart, start, ampRow);
    slot.ampEnd = axisRead(ampAxis, ampEnd, end, ampRow);
    slot.freqStart = axisRead(freqAxis, freqStart, start, freqRow);
    slot.freqEnd = axisRead(freqAxis, freqEnd, end, freqRow);
}

void HarmonicSpectrum::render(float* out, int n, float t0, float t1, float x, float y, const float levels[4],
                              const float startPositions[4], const float endPositions[4],
                              const BreakpointCurve& pitch, const BreakpointCurve& envelope, float* phases,
                              const HarmonicSpectrum& b, const HarmonicSpectrum& c, const HarmonicSpectrum& d,
                              const BreakpointCurve* shapingCurve) const {
    const float rate = sampleRate_;
    if (n <= 0 || !(rate > 0.0f)) return;
    RenderContext context;
    context.slots[0] = this;
    context.slots[1] = &b;
    context.slots[2] = &c;
    context.slots[3] = &d;
    context.nyquist = 0.5f * rate;
    context.fadeStart = 0.3f * rate;
    context.kA = levels[0] * (1.0f - x) * (1.0f - y);
    context.kB = levels[1] * x * (1.0f - y);
    context.kC = levels[2] * (1.0f - x) * y;
    context.kD = levels[3] * x * y;
    context.i0 = pitch.valueAt(t0) / basePitch_;
    context.i1 = pitch.valueAt(t1) / basePitch_;
    context.e0 = envelope.valueAt(t0);
    context.e1 = envelope.valueAt(t1);
    context.x = x;
    context.y = y;
    // The end increment stays below one period per sample so the single wrap keeps the phase in
    // the table; this only touches end frequencies at or above the sample rate, or below 0.
    context.highestEnd = 0.995f * rate;
    for (int s = 0; s < 4; ++s) {
        context.ampStart[s].x = context.freqStart[s].x = startPositions[s];
        context.ampEnd[s].x = context.freqEnd[s].x = endPositions[s];
    }
    const int count = partialCount_;
    const float step = static_cast<float>(SineTable::kSize) / rate;
    const float samples = static_cast<float>(n);
    const uint64_t partials = count == kPartials ? ~uint64_t{0} : (uint64_t{1} << count) - 1;

    // Partials whose tracks all sit on their axes' segments are morphed many at a time; the
    // others (edited tracks of their own count) one by one below.
    uint64_t vectored = 0;
    harmonic_morph::Result morphed;
    morphed.sounding = 0;
    MorphKernel kernel = morphKernel_;
    if (kernel == MorphKernel::Avx512 && !harmonic_morph::avx512Runs()) kernel = MorphKernel::Avx2;
    if (kernel == MorphKernel::Avx2 && !harmonic_morph::avx2Runs()) kernel = MorphKernel::PerPartial;
    if (kernel != MorphKernel::PerPartial && count > 0) {
        harmonic_morph::Block block;
        const float weights[4] = {context.kA, context.kB, context.kC, context.kD};
        uint64_t usable = partials;
        uint64_t allCleared = partials;
        for (int s = 0; s < 4; ++s) {
            uint64_t slotUsable = 0, slotCleared = 0;
            context.slots[s]->prepareMorph(block.slots[s], startPositions[s], endPositions[s], slotUsable,
                                           slotCleared);
            block.slots[s].weight = weights[s];
            usable &= slotUsable;
            allCleared &= slotCleared;
        }
        block.lanes = usable & ~allCleared;
        block.e0 = context.e0;
        block.e1 = context.e1;
        block.x = x;
        block.y = y;
        block.pitch0 = context.i0 * basePitch_;
        block.pitch1 = context.i1 * basePitch_;
        block.nyquist = context.nyquist;
        block.fadeStart = context.fadeStart;
        block.highestEnd = context.highestEnd;
        block.phases = phases;
        block.step = step;
        block.samples = samples;
        block.shaped = shapingCurve != nullptr;
        if (kernel == MorphKernel::Avx512)
            harmonic_morph::morphAvx512(block, morphed);
        else
            harmonic_morph::morphAvx2(block, morphed);
        vectored = usable;
    }

    OscillatorBank bank;
    if (vectored == partials && shapingCurve == nullptr) {
        bank.addPartials(morphed.sounding, morphed.phase, morphed.inc, morphed.incStep, morphed.a0,
                         morphed.ampStep);
        bank.render(out, n, sineTable_, phases, wideKernel_);
        return;
    }
    // In partial order, as the bank sums them.
    uint64_t left = partials & ~(vectored & ~morphed.sounding);
    while (left != 0) {
        const int j = __builtin_ctzll(left);
        left &= left - 1;
        float a0, a1, f0, f1;
        if ((vectored >> j) & 1u) {
            a0 = morphed.a0[j];
            a1 = morphed.a1[j];
            if (shapingCurve == nullptr) {
                bank.add(j, morphed.phase[j], morphed.inc[j], morphed.incStep[j], a0, morphed.ampStep[j]);
                continue;
            }
            a0 *= shapingCurve->valueAt(morphed.f0[j] * 4.5351473e-5f);
            a1 *= shapingCurve->valueAt(morphed.f1[j] * 4.5351473e-5f);
            bank.add(j, morphed.phase[j], morphed.inc[j], morphed.incStep[j], a0, flush((a1 - a0) / samples));
            continue;
        }
        if (!morphPartial(context, j, a0, a1, f0, f1)) continue;
        if (shapingCurve != nullptr) {
            a0 *= shapingCurve->valueAt(f0 * 4.5351473e-5f);
            a1 *= shapingCurve->valueAt(f1 * 4.5351473e-5f);
        }
        float phase = phases[j];
        if (!(phase >= 0.0f && phase < static_cast<float>(SineTable::kSize))) phase = 0.0f;
        const float inc = flush(f0 * step);
        bank.add(j, phase, inc, flush((f1 * step - inc) / samples), a0, flush((a1 - a0) / samples));
    }
    bank.render(out, n, sineTable_, phases, wideKernel_);
}

bool HarmonicSpectrum::write(DataStream& stream) const {
    bool ok = stream.writeFloat(basePitch_);
    for (int i = 0; i < kPartials && ok; ++i)
        ok = amplitude_[i].write(stream);
    for (int i = 0; i < kPartials && ok; ++i)
        ok = frequency_[i].write(stream);
    return ok && !stream.failed();
}

namespace {

// A track on a shared axis has no positions of its own beyond the owner's count.
void limitToAxis(BreakpointCurve& track, int axisCount) {
    while (track.count() > axisCount)
        track.removePoint(track.count() - 1);
}

}  // namespace

bool HarmonicSpectrum::read(DataStream& stream) {
    basePitch_ = stream.readFloat();
    if (stream.failed()) return false;
    // 0 means "not analysed"; a pitch that is not a finite number is as good as none.
    if (basePitch_ == 0.0f || !std::isfinite(basePitch_)) basePitch_ = kDefaultBasePitch;

    for (int i = 0; i < kPartials; ++i) {
        BreakpointCurve& track = amplitude_[i];
        if (!track.read(stream)) return false;
        if (i > 0) limitToAxis(track, amplitude_[0].count());
        track.limitValues();  // NaN would pass the "too quiet to play" test and sound
        const int n = track.count();
        if (n > 0) track.setValueAt(n - 1, 0.0f);  // every partial ends silent
    }
    for (int i = 0; i < kPartials; ++i) {
        BreakpointCurve& track = frequency_[i];
        if (!track.read(stream)) return false;
        if (i > 0) limitToAxis(track, frequency_[0].count());
        const float h = static_cast<float>(i + 1);
        BreakpointCurve& amplitude = amplitude_[i];
        const int n = track.count();
        for (int k = 0; k < n; ++k) {
            const float v = track.valueAtIndex(k);
            // A partial straying into a neighbour's range (or not a number) is held and muted.
            if (!(v >= h - 1.0f && v <= h + 1.0f)) {
                track.setValueAt(k, h);
                if (k < amplitude.count()) amplitude.setValueAt(k, 0.0f);
            }
        }
    }
    duration();
    return true;
}
