// The block morph eight partials per vector for CPUs with AVX2 but not AVX-512, compiled for
// AVX2 on its own and only called when the CPU runs it. The same steps as the AVX-512 kernel,
// with lane masks held in vectors; built without contraction of multiplies and adds.
#include "synth/engine/sound/HarmonicSpectrumMorph.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace harmonic_morph {
namespace {

// All ones in the lanes whose bit is set in bits (lane i: bit i).
AVX2 inline __m256 laneMask(uint64_t bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits & 0xff)), lane);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(set, lane));
}

AVX2 inline unsigned bitsOf(__m256 mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(mask));
}

AVX2 inline __m256 lerp(__m256 a, __m256 d, float fraction) {
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_set1_ps(fraction), d));
}

// One slot's tracks read at one axis point, lanes [offset, offset + 8); empty tracks read 0.
AVX2 inline __m256 read(const Read& r, int offset, __m256 empty) {
    __m256 v;
    switch (r.mode) {
        case Read::Row:
            v = _mm256_loadu_ps(r.hi + offset);
            break;
        case Read::Lerp: {
            const __m256 a = _mm256_loadu_ps(r.lo + offset);
            v = lerp(a, _mm256_sub_ps(_mm256_loadu_ps(r.hi + offset), a), r.fraction);
            break;
        }
        default:
            return _mm256_setzero_ps();
    }
    return _mm256_andnot_ps(empty, v);
}

struct Ends {
    __m256 start, end;
};

// One slot's tracks at both block ends, sharing a segment's difference when both lie on it.
AVX2 inline Ends readEnds(const Read& start, const Read& end, int offset, uint64_t emptyBits) {
    const __m256 empty = laneMask(emptyBits >> offset);
    if (start.mode == Read::Lerp && end.mode == Read::Lerp && start.lo == end.lo && start.hi == end.hi) {
        const __m256 a = _mm256_loadu_ps(start.lo + offset);
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(start.hi + offset), a);
        return {_mm256_andnot_ps(empty, lerp(a, d, start.fraction)),
                _mm256_andnot_ps(empty, lerp(a, d, end.fraction))};
    }
    return {read(start, offset, empty), read(end, offset, empty)};
}

// blendNonZero(a, b, t) with the per-partial code's shortcuts at t = 0 and 1.
AVX2 inline __m256 blend(__m256 a, __m256 b, float t) {
    const __m256 zero = _mm256_setzero_ps();
    if (t == 0.0f) return _mm256_blendv_ps(b, a, _mm256_cmp_ps(a, zero, _CMP_NEQ_UQ));
    if (t == 1.0f) return _mm256_blendv_ps(a, b, _mm256_cmp_ps(b, zero, _CMP_NEQ_UQ));
    __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1.0f - t), a), _mm256_mul_ps(_mm256_set1_ps(t), b));
    r = _mm256_blendv_ps(r, a, _mm256_cmp_ps(b, zero, _CMP_EQ_OQ));
    return _mm256_blendv_ps(r, b, _mm256_cmp_ps(a, zero, _CMP_EQ_OQ));
}

AVX2 inline Ends frequency(const Block& b, int offset) {
    Ends v[4];
    for (int s = 0; s < 4; ++s)
        v[s] = readEnds(b.slots[s].freqStart, b.slots[s].freqEnd, offset, b.slots[s].freqEmpty);
    return {blend(blend(v[0].start, v[1].start, b.x), blend(v[2].start, v[3].start, b.x), b.y),
            blend(blend(v[0].end, v[1].end, b.x), blend(v[2].end, v[3].end, b.x), b.y)};
}

AVX2 inline Ends amplitude(const Block& b, int offset) {
    const __m256 zero = _mm256_setzero_ps();
    Ends sum = {zero, zero};
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = b.slots[s];
        Ends term = {zero, zero};
        if (slot.weight != 0.0f) {
            const Ends v = readEnds(slot.ampStart, slot.ampEnd, offset, slot.ampEmpty);
            const __m256 weight = _mm256_set1_ps(slot.weight);
            term = {_mm256_mul_ps(weight, v.start), _mm256_mul_ps(weight, v.end)};
        }
        sum = s == 0 ? term : Ends{_mm256_add_ps(sum.start, term.start), _mm256_add_ps(sum.end, term.end)};
    }
    return {_mm256_mul_ps(_mm256_set1_ps(b.e0), sum.start), _mm256_mul_ps(_mm256_set1_ps(b.e1), sum.end)};
}

// 0 for |v| < 1e-11, else v (also not a number).
AVX2 inline __m256 flush(__m256 v) {
    const __m256 magnitude = _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    return _mm256_and_ps(v, _mm256_cmp_ps(magnitude, _mm256_set1_ps(1e-11f), _CMP_NLT_UQ));
}

}  // namespace

bool avx2Runs() {
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
}

AVX2 void morphAvx2(const Block& b, Result& result) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 quietLevel = _mm256_set1_ps(3e-5f);
    const __m256 nyquist = _mm256_set1_ps(b.nyquist);
    const __m256 fadeStart = _mm256_set1_ps(b.fadeStart);
    const __m256 fadeWidth = _mm256_set1_ps(b.nyquist - b.fadeStart);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 highestEnd = _mm256_set1_ps(b.highestEnd);
    const __m256 period = _mm256_set1_ps(200.0f);
    const __m256 step = _mm256_set1_ps(b.step);
    const __m256 samples = _mm256_set1_ps(b.samples);
    uint64_t sounding = 0;
    for (int offset = 0; offset < kLanes; offset += 8) {
        const unsigned lanes = static_cast<unsigned>(b.lanes >> offset) & 0xffu;
        if (lanes == 0) continue;
        const Ends a = amplitude(b, offset);
        __m256 a0 = a.start;
        __m256 a1 = a.end;
        const unsigned quiet = bitsOf(_mm256_cmp_ps(a0, quietLevel, _CMP_LT_OQ)) &
                               bitsOf(_mm256_cmp_ps(a1, quietLevel, _CMP_LT_OQ));
        const Ends morphed = frequency(b, offset);
        const __m256 f0 = _mm256_mul_ps(_mm256_set1_ps(b.pitch0), morphed.start);
        // Not a number is outside the band too.
        const unsigned inBand = bitsOf(
            _mm256_and_ps(_mm256_cmp_ps(f0, zero, _CMP_GT_OQ), _mm256_cmp_ps(f0, nyquist, _CMP_LT_OQ)));
        const __m256 fading = _mm256_cmp_ps(f0, fadeStart, _CMP_GT_OQ);
        const __m256 fade = _mm256_sub_ps(one, _mm256_div_ps(_mm256_sub_ps(f0, fadeStart), fadeWidth));
        a0 = _mm256_blendv_ps(a0, _mm256_mul_ps(a0, fade), fading);
        a1 = _mm256_blendv_ps(a1, _mm256_mul_ps(a1, fade), fading);
        __m256 f1 = _mm256_mul_ps(_mm256_set1_ps(b.pitch1), morphed.end);
        const __m256 noEnd =
            _mm256_or_ps(_mm256_cmp_ps(f1, zero, _CMP_EQ_OQ), _mm256_cmp_ps(f1, f1, _CMP_UNORD_Q));
        f1 = _mm256_blendv_ps(f1, f0, noEnd);
        f1 = _mm256_blendv_ps(f1, zero, _mm256_cmp_ps(f1, zero, _CMP_LT_OQ));
        f1 = _mm256_blendv_ps(f1, highestEnd, _mm256_cmp_ps(f1, highestEnd, _CMP_GT_OQ));
        _mm256_store_ps(result.a0 + offset, a0);
        _mm256_store_ps(result.a1 + offset, a1);
        _mm256_store_ps(result.f0 + offset, f0);
        _mm256_store_ps(result.f1 + offset, f1);
        // A saved phase outside the table starts at 0.
        const __m256 saved = _mm256_loadu_ps(b.phases + offset);
        const __m256 inTable =
            _mm256_and_ps(_mm256_cmp_ps(saved, zero, _CMP_GE_OQ), _mm256_cmp_ps(saved, period, _CMP_LT_OQ));
        _mm256_store_ps(result.phase + offset, _mm256_and_ps(saved, inTable));
        const __m256 inc = flush(_mm256_mul_ps(f0, step));
        _mm256_store_ps(result.inc + offset, inc);
        _mm256_store_ps(result.incStep + offset,
                        flush(_mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(f1, step), inc), samples)));
        if (!b.shaped)
            _mm256_store_ps(result.ampStep + offset, flush(_mm256_div_ps(_mm256_sub_ps(a1, a0), samples)));
        sounding |= static_cast<uint64_t>(lanes & ~quiet & inBand) << offset;
    }
    result.sounding = sounding;
}

}  // namespace harmonic_morph

#else

namespace harmonic_morph {

// Never chosen here (avx2Runs is false); the per-partial code serves.
bool avx2Runs() {
    return false;
}
void morphAvx2(const Block&, Result& result) {
    result.sounding = 0;
}

}  // namespace harmonic_morph

#endif
