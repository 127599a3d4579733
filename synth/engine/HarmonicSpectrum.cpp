#include "synth/engine/HarmonicSpectrum.h"

#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "synth/engine/DataStream.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The partials of one block that passed the skip tests, in the form the bank loops over.
// Padding lanes (amplitude and increment 0) add exact zeros.
struct BankPartials {
    static constexpr int kLanes = 16;  // partials per pass over the block
    alignas(64) float phase[HarmonicSpectrum::kPartials];
    alignas(64) float inc[HarmonicSpectrum::kPartials];
    alignas(64) float incStep[HarmonicSpectrum::kPartials];
    alignas(64) float amp[HarmonicSpectrum::kPartials];
    alignas(64) float ampStep[HarmonicSpectrum::kPartials];
    int slot[HarmonicSpectrum::kPartials];
    int count = 0;

    void add(int partial, float p, float i, float is, float a, float as)
    {
        phase[count] = p;
        inc[count] = i;
        incStep[count] = is;
        amp[count] = a;
        ampStep[count] = as;
        slot[count] = partial;
        ++count;
    }
    int padToLanes()
    {
        int padded = count;
        while (padded % kLanes != 0) {
            phase[padded] = inc[padded] = incStep[padded] = amp[padded] = ampStep[padded] = 0.0f;
            slot[padded] = -1;
            ++padded;
        }
        return padded;
    }
};

float flush(float v) { return std::fabs(v) < 1e-11f ? 0.0f : v; }

// Samples per pass; the lane sums of a pass live on the stack.
constexpr int kChunk = 256;

#if defined(__x86_64__)
// Four partials per vector, two vectors per pass. Per partial and sample exactly:
//   phase += inc; if (phase >= 200) phase -= 200; inc += incStep; amp += ampStep;
//   value = amp * (t[i] + (phase - i) * (t[i+1] - t[i])), i = int(phase).
// The table pair (t[i], t[i+1] - t[i]) comes in one 8-byte load per lane.
void renderPass(float* acc, int n, BankPartials& set, int first, const float* pairs)
{
    const __m128 period = _mm_set1_ps(static_cast<float>(SineTable::kSize));
    const __m128 highest = _mm_set1_ps(199.99998f);  // largest float below 200
    const __m128 zero = _mm_setzero_ps();
    __m128 phase[2], inc[2], incStep[2], amp[2], ampStep[2];
    for (int g = 0; g < 2; ++g) {
        const int at = first + 4 * g;
        phase[g] = _mm_load_ps(set.phase + at);
        inc[g] = _mm_load_ps(set.inc + at);
        incStep[g] = _mm_load_ps(set.incStep + at);
        amp[g] = _mm_load_ps(set.amp + at);
        ampStep[g] = _mm_load_ps(set.ampStep + at);
    }
    // __m64 may alias the floats, so each (t[i], slope) pair comes in through it.
    const __m64* table = reinterpret_cast<const __m64*>(pairs);
    alignas(16) int index[4];
    for (int i = 0; i < n; ++i) {
        __m128 sum = _mm_load_ps(acc + 4 * i);
        for (int g = 0; g < 2; ++g) {
            __m128 p = _mm_add_ps(phase[g], inc[g]);
            p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, period), period));
            phase[g] = p;
            inc[g] = _mm_add_ps(inc[g], incStep[g]);
            amp[g] = _mm_add_ps(amp[g], ampStep[g]);
            // The clamp only guards the table; phases are in [0, 200) already.
            const __m128i k = _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(p, highest), zero));
            const __m128 fraction = _mm_sub_ps(p, _mm_cvtepi32_ps(k));
            _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
            const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(zero, table + index[0]), table + index[1]);
            const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(zero, table + index[2]), table + index[3]);
            const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 slope = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            sum = _mm_add_ps(sum, _mm_mul_ps(amp[g], _mm_add_ps(t, _mm_mul_ps(fraction, slope))));
        }
        _mm_store_ps(acc + 4 * i, sum);
    }
    for (int g = 0; g < 2; ++g) {
        const int at = first + 4 * g;
        _mm_store_ps(set.phase + at, phase[g]);
        _mm_store_ps(set.inc + at, inc[g]);
        _mm_store_ps(set.amp + at, amp[g]);
    }
}
#else
void renderPass(float* acc, int n, BankPartials& set, int first, const float* pairs)
{
    for (int l = 0; l < 8; ++l) {
        const int at = first + l;
        float phase = set.phase[at], inc = set.inc[at], amp = set.amp[at];
        const float incStep = set.incStep[at], ampStep = set.ampStep[at];
        for (int i = 0; i < n; ++i) {
            phase += inc;
            if (phase >= 200.0f) phase -= 200.0f;
            inc += incStep;
            amp += ampStep;
            float c = phase < 199.99998f ? phase : 199.99998f;
            if (!(c >= 0.0f)) c = 0.0f;
            const int k = static_cast<int>(c);
            acc[4 * i + (l & 3)] += amp * (pairs[2 * k] + (phase - static_cast<float>(k)) * pairs[2 * k + 1]);
        }
        set.phase[at] = phase;
        set.inc[at] = inc;
        set.amp[at] = amp;
    }
}
#endif

#if defined(__x86_64__)
// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same arithmetic sixteen partials per vector. The table lives in registers: seven
// two-register permutes cover entries 0..223 by the index's low five bits, and a blend tree on
// bits 5..7 picks the right one, for the values and for the slopes.
__attribute__((target("avx512f"))) inline __m512 lookup512(const __m512* table, __m512i index, __mmask16 bit5,
                                                             __mmask16 bit6, __mmask16 bit7)
{
    const __m512 r0 = _mm512_permutex2var_ps(table[0], index, table[1]);
    const __m512 r1 = _mm512_permutex2var_ps(table[2], index, table[3]);
    const __m512 r2 = _mm512_permutex2var_ps(table[4], index, table[5]);
    const __m512 r3 = _mm512_permutex2var_ps(table[6], index, table[7]);
    const __m512 r4 = _mm512_permutex2var_ps(table[8], index, table[9]);
    const __m512 r5 = _mm512_permutex2var_ps(table[10], index, table[11]);
    const __m512 r6 = _mm512_permutex2var_ps(table[12], index, table[13]);
    const __m512 low = _mm512_mask_blend_ps(bit6, _mm512_mask_blend_ps(bit5, r0, r1), _mm512_mask_blend_ps(bit5, r2, r3));
    const __m512 high = _mm512_mask_blend_ps(bit6, _mm512_mask_blend_ps(bit5, r4, r5), r6);
    return _mm512_mask_blend_ps(bit7, low, high);
}

constexpr int kChunk512 = 128;

__attribute__((target("avx512f"))) void renderBank512(float* out, int n, BankPartials& set, const SineTable& sine,
                                                      int padded)
{
    static_assert(SineTable::kPaddedEntries == 14 * 16, "seven register pairs");
    __m512 values[14], slopes[14];
    for (int r = 0; r < 14; ++r) {
        values[r] = _mm512_load_ps(sine.padded() + 16 * r);
        slopes[r] = _mm512_load_ps(sine.paddedSlopes() + 16 * r);
    }
    const __m512 period = _mm512_set1_ps(static_cast<float>(SineTable::kSize));
    const __m512 highest = _mm512_set1_ps(199.99998f);
    const __m512 zero = _mm512_setzero_ps();
    const __m512i b5 = _mm512_set1_epi32(32), b6 = _mm512_set1_epi32(64), b7 = _mm512_set1_epi32(128);
    alignas(64) float acc[16 * kChunk512];
    for (int start = 0; start < n; start += kChunk512) {
        const int length = n - start < kChunk512 ? n - start : kChunk512;
        std::memset(acc, 0, sizeof(float) * 16 * static_cast<size_t>(length));
        for (int first = 0; first < padded; first += 16) {
            __m512 phase = _mm512_load_ps(set.phase + first);
            __m512 inc = _mm512_load_ps(set.inc + first);
            const __m512 incStep = _mm512_load_ps(set.incStep + first);
            __m512 amp = _mm512_load_ps(set.amp + first);
            const __m512 ampStep = _mm512_load_ps(set.ampStep + first);
            for (int i = 0; i < length; ++i) {
                __m512 p = _mm512_add_ps(phase, inc);
                p = _mm512_mask_sub_ps(p, _mm512_cmp_ps_mask(p, period, _CMP_GE_OQ), p, period);
                phase = p;
                inc = _mm512_add_ps(inc, incStep);
                amp = _mm512_add_ps(amp, ampStep);
                const __m512i k = _mm512_cvttps_epi32(_mm512_max_ps(_mm512_min_ps(p, highest), zero));
                const __m512 fraction = _mm512_sub_ps(p, _mm512_cvtepi32_ps(k));
                const __mmask16 m5 = _mm512_test_epi32_mask(k, b5);
                const __mmask16 m6 = _mm512_test_epi32_mask(k, b6);
                const __mmask16 m7 = _mm512_test_epi32_mask(k, b7);
                const __m512 t = lookup512(values, k, m5, m6, m7);
                const __m512 slope = lookup512(slopes, k, m5, m6, m7);
                float* row = acc + 16 * i;
                _mm512_store_ps(row, _mm512_add_ps(_mm512_load_ps(row),
                                                   _mm512_mul_ps(amp, _mm512_add_ps(t, _mm512_mul_ps(fraction, slope)))));
            }
            _mm512_store_ps(set.phase + first, phase);
            _mm512_store_ps(set.inc + first, inc);
            _mm512_store_ps(set.amp + first, amp);
        }
        float* o = out + start;
        for (int i = 0; i < length; ++i) o[i] += _mm512_reduce_add_ps(_mm512_load_ps(acc + 16 * i));
    }
}

#pragma GCC diagnostic pop

bool hasAvx512()
{
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
}
#endif

// Adds the bank into out and saves the phases back.
void renderBank(float* out, int n, BankPartials& set, const SineTable& sine, float* phases, bool wide)
{
    if (set.count == 0) return;
#if defined(__x86_64__)
    if (wide && hasAvx512()) {
        renderBank512(out, n, set, sine, set.padToLanes());
        for (int j = 0; j < set.count; ++j) phases[set.slot[j]] = set.phase[j];
        return;
    }
#endif
    const int padded = set.padToLanes();
    alignas(16) float acc[4 * kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int length = n - start < kChunk ? n - start : kChunk;
        std::memset(acc, 0, sizeof(float) * 4 * static_cast<size_t>(length));
        for (int first = 0; first < padded; first += 8) renderPass(acc, length, set, first, sine.pairs());
        float* o = out + start;
        for (int i = 0; i < length; ++i) o[i] += (acc[4 * i] + acc[4 * i + 1]) + (acc[4 * i + 2] + acc[4 * i + 3]);
    }
    for (int j = 0; j < set.count; ++j) phases[set.slot[j]] = set.phase[j];
}

// One track position on one shared axis: the tracks of a spectrum mostly have the axis's own
// count, so the segment search runs once per count seen rather than once per track.
struct AxisPoint {
    float x = 0.0f;
    int count = -1;
    BreakpointCurve::Segment segment;

    float valueOf(const BreakpointCurve& track)
    {
        if (track.count() != count) {
            count = track.count();
            segment = track.segmentAt(x);
        }
        return track.valueInSegment(segment, x);
    }
};

}  // namespace

HarmonicSpectrum::HarmonicSpectrum()
{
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
        while (built > 0) block[--built].~BreakpointCurve();
        ::operator delete(block, kAlign);
        throw;
    }
    amplitude_ = block;
    frequency_ = block + kPartials;
    clear();
}

HarmonicSpectrum::~HarmonicSpectrum()
{
    // Tracks on shared positions go before their owners.
    for (int i = kTracks - 1; i >= 0; --i) amplitude_[i].~BreakpointCurve();
    ::operator delete(amplitude_, std::align_val_t{alignof(BreakpointCurve)});
}

void HarmonicSpectrum::clear()
{
    for (int i = 0; i < kPartials; ++i) {
        amplitude_[i].clear();
        frequency_[i].clear();
    }
    basePitch_ = 0.0f;
    duration_ = 0.0f;
}

void HarmonicSpectrum::copyFrom(const HarmonicSpectrum& other)
{
    if (&other == this) return;
    for (int i = 0; i < kPartials; ++i) {
        amplitude_[i].copyFrom(other.amplitude_[i]);
        frequency_[i].copyFrom(other.frequency_[i]);
    }
    basePitch_ = other.basePitch_;
    sampleRate_ = other.sampleRate_;
    duration_ = other.duration_;
}

BreakpointCurve* HarmonicSpectrum::amplitudeCurve(int h)
{
    return h >= 1 && h <= kPartials ? &amplitude_[h - 1] : nullptr;
}

const BreakpointCurve* HarmonicSpectrum::amplitudeCurve(int h) const
{
    return h >= 1 && h <= kPartials ? &amplitude_[h - 1] : nullptr;
}

BreakpointCurve* HarmonicSpectrum::frequencyCurve(int h)
{
    return h >= 1 && h <= kPartials ? &frequency_[h - 1] : nullptr;
}

const BreakpointCurve* HarmonicSpectrum::frequencyCurve(int h) const
{
    return h >= 1 && h <= kPartials ? &frequency_[h - 1] : nullptr;
}

float HarmonicSpectrum::duration()
{
    float longest = 0.0f;
    for (const BreakpointCurve& track : std::span<BreakpointCurve>(amplitude_, kPartials)) {
        const int n = track.count();
        const float end = n > 0 ? track.positionAtIndex(n - 1) : 0.0f;
        if (end > longest) longest = end;
    }
    duration_ = longest;
    return duration_;
}

void HarmonicSpectrum::setPartialCount(int n) { partialCount_ = n < 0 ? 0 : (n > kPartials ? kPartials : n); }

void HarmonicSpectrum::computeSum()
{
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

void HarmonicSpectrum::normalize()
{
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
            for (int i = 1; i < kPartials; ++i) amplitude_[i].addPoint(0.0f, 0.0f);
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
            for (int i = 1; i < kPartials; ++i) frequency_[i].addPoint(0.0f, firstFrequency[i]);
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

void HarmonicSpectrum::applyBrightness(float frequency)
{
    const double c = std::log2(static_cast<double>(frequency)) - 0.125;
    const double threshold = std::exp2(c);
    for (int h = 1; h <= kPartials; ++h) {
        const double nominal = static_cast<double>(basePitch_ * static_cast<float>(h));
        if (!(nominal > threshold)) continue;
        const double d = std::log2(nominal) - c;
        amplitude_[h - 1].scaleValues(d >= 1.0 ? 0.0f : static_cast<float>(std::pow(0.125, d)));
    }
}

void HarmonicSpectrum::flatten()
{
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
                             float* records, int* counts)
{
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

void HarmonicSpectrum::morph4(const float* positions, const float* records, const int* counts, float x, float y,
                              float pitch, int partialCount)
{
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

void HarmonicSpectrum::render(float* out, int n, float t0, float t1, float x, float y, const float levels[4],
                              const float startPositions[4], const float endPositions[4],
                              const BreakpointCurve& pitch, const BreakpointCurve& envelope, float* phases,
                              const HarmonicSpectrum& b, const HarmonicSpectrum& c, const HarmonicSpectrum& d,
                              const BreakpointCurve* shapingCurve) const
{
    const float rate = sampleRate_;
    if (n <= 0 || !(rate > 0.0f)) return;
    const float nyquist = 0.5f * rate;
    const float fadeStart = 0.3f * rate;
    const float kA = levels[0] * (1.0f - x) * (1.0f - y);
    const float kB = levels[1] * x * (1.0f - y);
    const float kC = levels[2] * (1.0f - x) * y;
    const float kD = levels[3] * x * y;
    const float i0 = pitch.valueAt(t0) / basePitch_;
    const float i1 = pitch.valueAt(t1) / basePitch_;
    const float e0 = envelope.valueAt(t0);
    const float e1 = envelope.valueAt(t1);
    const HarmonicSpectrum* slots[4] = {this, &b, &c, &d};

    BankPartials bank;
    const float step = static_cast<float>(SineTable::kSize) / rate;
    const float samples = static_cast<float>(n);
    // The end increment stays below one period per sample so the single wrap keeps the phase in
    // the table; this only touches end frequencies at or above the sample rate, or below 0.
    const float highestEnd = 0.995f * rate;
    // Per slot, the amplitude and frequency axes at the block start and end.
    AxisPoint ampStart[4], ampEnd[4], freqStart[4], freqEnd[4];
    for (int s = 0; s < 4; ++s) {
        ampStart[s].x = freqStart[s].x = startPositions[s];
        ampEnd[s].x = freqEnd[s].x = endPositions[s];
    }
    const int count = partialCount_;
    for (int j = 0; j < count; ++j) {
        const BreakpointCurve& ampA = slots[0]->amplitude_[j];
        const BreakpointCurve& ampB = slots[1]->amplitude_[j];
        const BreakpointCurve& ampC = slots[2]->amplitude_[j];
        const BreakpointCurve& ampD = slots[3]->amplitude_[j];
        if (ampA.isCleared() != 0.0f && ampB.isCleared() != 0.0f && ampC.isCleared() != 0.0f &&
            ampD.isCleared() != 0.0f)
            continue;
        // The same sums as morphFourCurves, term by term.
        float a0 = e0 * (kA * ampStart[0].valueOf(ampA) + kB * ampStart[1].valueOf(ampB) +
                         kC * ampStart[2].valueOf(ampC) + kD * ampStart[3].valueOf(ampD));
        float a1 = e1 * (kA * ampEnd[0].valueOf(ampA) + kB * ampEnd[1].valueOf(ampB) +
                         kC * ampEnd[2].valueOf(ampC) + kD * ampEnd[3].valueOf(ampD));
        if (a0 < 3e-5f && a1 < 3e-5f) continue;
        const BreakpointCurve& freqA = slots[0]->frequency_[j];
        const BreakpointCurve& freqB = slots[1]->frequency_[j];
        const BreakpointCurve& freqC = slots[2]->frequency_[j];
        const BreakpointCurve& freqD = slots[3]->frequency_[j];
        // And as morph4At.
        const float f0 = i0 * basePitch_ *
                         blendNonZero(blendNonZero(freqStart[0].valueOf(freqA), freqStart[1].valueOf(freqB), x),
                                      blendNonZero(freqStart[2].valueOf(freqC), freqStart[3].valueOf(freqD), x), y);
        if (!(f0 > 0.0f && f0 < nyquist)) continue;  // also drops a frequency that is not a number
        if (f0 > fadeStart) {
            const float fade = 1.0f - (f0 - fadeStart) / (nyquist - fadeStart);
            a0 *= fade;
            a1 *= fade;
        }
        float f1 = i1 * basePitch_ *
                   blendNonZero(blendNonZero(freqEnd[0].valueOf(freqA), freqEnd[1].valueOf(freqB), x),
                                blendNonZero(freqEnd[2].valueOf(freqC), freqEnd[3].valueOf(freqD), x), y);
        if (f1 == 0.0f || f1 != f1) f1 = f0;
        if (f1 < 0.0f) f1 = 0.0f;
        if (f1 > highestEnd) f1 = highestEnd;
        if (shapingCurve != nullptr) {
            a0 *= shapingCurve->valueAt(f0 * 4.5351473e-5f);
            a1 *= shapingCurve->valueAt(f1 * 4.5351473e-5f);
        }
        float phase = phases[j];
        if (!(phase >= 0.0f && phase < static_cast<float>(SineTable::kSize))) phase = 0.0f;
        const float inc = flush(f0 * step);
        bank.add(j, phase, inc, flush((f1 * step - inc) / samples), a0,
                 flush((a1 - a0) / samples));
    }
    renderBank(out, n, bank, sineTable_, phases, wideKernel_);
}

bool HarmonicSpectrum::write(DataStream& stream) const
{
    bool ok = stream.writeFloat(basePitch_);
    for (int i = 0; i < kPartials && ok; ++i) ok = amplitude_[i].write(stream);
    for (int i = 0; i < kPartials && ok; ++i) ok = frequency_[i].write(stream);
    return ok && !stream.failed();
}

namespace {

// A track on a shared axis has no positions of its own beyond the owner's count.
void limitToAxis(BreakpointCurve& track, int axisCount)
{
    while (track.count() > axisCount) track.removePoint(track.count() - 1);
}

}  // namespace

bool HarmonicSpectrum::read(DataStream& stream)
{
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
