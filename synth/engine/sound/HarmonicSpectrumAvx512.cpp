// The block morph sixteen partials per vector, compiled for AVX-512 on its own and only called
// when the CPU runs it. Built without contraction of multiplies and adds, so every lane rounds
// as the per-partial code does.
#include "synth/engine/sound/HarmonicSpectrumMorph.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define AVX512 __attribute__((target("avx512f,avx512dq")))

namespace harmonic_morph {
namespace {

// One slot's tracks read at one axis point, lanes [offset, offset + 16); empty tracks read 0.
AVX512 inline __m512 read(const Read& r, int offset, __mmask16 empty) {
    __m512 v;
    switch (r.mode) {
        case Read::Row:
            v = _mm512_loadu_ps(r.hi + offset);
            break;
        case Read::Lerp: {
            const __m512 a = _mm512_loadu_ps(r.lo + offset);
            const __m512 b = _mm512_loadu_ps(r.hi + offset);
            v = _mm512_add_ps(a, _mm512_mul_ps(_mm512_set1_ps(r.fraction), _mm512_sub_ps(b, a)));
            break;
        }
        default:
            return _mm512_setzero_ps();
    }
    return _mm512_maskz_mov_ps(static_cast<__mmask16>(~empty), v);
}

// One slot's tracks at both block ends. Mostly both ends lie on one segment and share its
// difference of values.
struct Ends {
    __m512 start, end;
};

AVX512 inline Ends readEnds(const Read& start, const Read& end, int offset, __mmask16 empty) {
    if (start.mode == Read::Lerp && end.mode == Read::Lerp && start.lo == end.lo && start.hi == end.hi) {
        const __m512 a = _mm512_loadu_ps(start.lo + offset);
        const __m512 d = _mm512_sub_ps(_mm512_loadu_ps(start.hi + offset), a);
        const __mmask16 live = static_cast<__mmask16>(~empty);
        return {_mm512_maskz_mov_ps(live, _mm512_add_ps(a, _mm512_mul_ps(_mm512_set1_ps(start.fraction), d))),
                _mm512_maskz_mov_ps(live, _mm512_add_ps(a, _mm512_mul_ps(_mm512_set1_ps(end.fraction), d)))};
    }
    return {read(start, offset, empty), read(end, offset, empty)};
}

// blendNonZero(a, b, t) with the shortcuts of the per-partial code at t = 0 and 1: there a
// non-zero kept side is the result.
AVX512 inline __m512 blend(__m512 a, __m512 b, float t) {
    const __m512 zero = _mm512_setzero_ps();
    if (t == 0.0f) return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(a, zero, _CMP_NEQ_UQ), b, a);
    if (t == 1.0f) return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(b, zero, _CMP_NEQ_UQ), a, b);
    __m512 r = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(1.0f - t), a), _mm512_mul_ps(_mm512_set1_ps(t), b));
    r = _mm512_mask_mov_ps(r, _mm512_cmp_ps_mask(b, zero, _CMP_EQ_OQ), a);
    return _mm512_mask_mov_ps(r, _mm512_cmp_ps_mask(a, zero, _CMP_EQ_OQ), b);
}

// The four-slot frequency morph at both block ends.
AVX512 inline Ends frequency(const Block& b, int offset) {
    Ends v[4];
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = b.slots[s];
        v[s] =
            readEnds(slot.freqStart, slot.freqEnd, offset, static_cast<__mmask16>(slot.freqEmpty >> offset));
    }
    return {blend(blend(v[0].start, v[1].start, b.x), blend(v[2].start, v[3].start, b.x), b.y),
            blend(blend(v[0].end, v[1].end, b.x), blend(v[2].end, v[3].end, b.x), b.y)};
}

// The four weighted amplitudes at both block ends, summed in slot order; a slot of weight 0
// adds 0 without being read.
AVX512 inline Ends amplitude(const Block& b, int offset) {
    const __m512 zero = _mm512_setzero_ps();
    Ends sum = {zero, zero};
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = b.slots[s];
        Ends term = {zero, zero};
        if (slot.weight != 0.0f) {
            const Ends v =
                readEnds(slot.ampStart, slot.ampEnd, offset, static_cast<__mmask16>(slot.ampEmpty >> offset));
            const __m512 weight = _mm512_set1_ps(slot.weight);
            term = {_mm512_mul_ps(weight, v.start), _mm512_mul_ps(weight, v.end)};
        }
        sum = s == 0 ? term : Ends{_mm512_add_ps(sum.start, term.start), _mm512_add_ps(sum.end, term.end)};
    }
    return {_mm512_mul_ps(_mm512_set1_ps(b.e0), sum.start), _mm512_mul_ps(_mm512_set1_ps(b.e1), sum.end)};
}

// 0 for |v| < 1e-11, else v (also not a number).
AVX512 inline __m512 flush(__m512 v) {
    const __m512 magnitude =
        _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
    return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(1e-11f), _CMP_NLT_UQ), v);
}

}  // namespace

bool avx512Runs() {
    static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return runs;
}

AVX512 void morphAvx512(const Block& b, Result& result) {
    const __m512 zero = _mm512_setzero_ps();
    const __m512 quietLevel = _mm512_set1_ps(3e-5f);
    const __m512 nyquist = _mm512_set1_ps(b.nyquist);
    const __m512 fadeStart = _mm512_set1_ps(b.fadeStart);
    const __m512 fadeWidth = _mm512_set1_ps(b.nyquist - b.fadeStart);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 highestEnd = _mm512_set1_ps(b.highestEnd);
    const __m512 period = _mm512_set1_ps(200.0f);
    const __m512 step = _mm512_set1_ps(b.step);
    const __m512 samples = _mm512_set1_ps(b.samples);
    uint64_t sounding = 0;
    for (int offset = 0; offset < kLanes; offset += 16) {
        const __mmask16 lanes = static_cast<__mmask16>(b.lanes >> offset);
        if (lanes == 0) continue;
        const Ends a = amplitude(b, offset);
        __m512 a0 = a.start;
        __m512 a1 = a.end;
        const __mmask16 quiet =
            _mm512_cmp_ps_mask(a0, quietLevel, _CMP_LT_OQ) & _mm512_cmp_ps_mask(a1, quietLevel, _CMP_LT_OQ);
        const Ends morphed = frequency(b, offset);
        const __m512 f0 = _mm512_mul_ps(_mm512_set1_ps(b.pitch0), morphed.start);
        // Not a number is outside the band too.
        const __mmask16 inBand =
            _mm512_cmp_ps_mask(f0, zero, _CMP_GT_OQ) & _mm512_cmp_ps_mask(f0, nyquist, _CMP_LT_OQ);
        const __mmask16 fading = _mm512_cmp_ps_mask(f0, fadeStart, _CMP_GT_OQ);
        const __m512 fade = _mm512_sub_ps(one, _mm512_div_ps(_mm512_sub_ps(f0, fadeStart), fadeWidth));
        a0 = _mm512_mask_mul_ps(a0, fading, a0, fade);
        a1 = _mm512_mask_mul_ps(a1, fading, a1, fade);
        __m512 f1 = _mm512_mul_ps(_mm512_set1_ps(b.pitch1), morphed.end);
        const __mmask16 noEnd =
            _mm512_cmp_ps_mask(f1, zero, _CMP_EQ_OQ) | _mm512_cmp_ps_mask(f1, f1, _CMP_UNORD_Q);
        f1 = _mm512_mask_mov_ps(f1, noEnd, f0);
        f1 = _mm512_mask_mov_ps(f1, _mm512_cmp_ps_mask(f1, zero, _CMP_LT_OQ), zero);
        f1 = _mm512_mask_mov_ps(f1, _mm512_cmp_ps_mask(f1, highestEnd, _CMP_GT_OQ), highestEnd);
        _mm512_store_ps(result.a0 + offset, a0);
        _mm512_store_ps(result.a1 + offset, a1);
        _mm512_store_ps(result.f0 + offset, f0);
        _mm512_store_ps(result.f1 + offset, f1);
        // A saved phase outside the table starts at 0.
        const __m512 saved = _mm512_loadu_ps(b.phases + offset);
        const __mmask16 inTable =
            _mm512_cmp_ps_mask(saved, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(saved, period, _CMP_LT_OQ);
        _mm512_store_ps(result.phase + offset, _mm512_maskz_mov_ps(inTable, saved));
        const __m512 inc = flush(_mm512_mul_ps(f0, step));
        _mm512_store_ps(result.inc + offset, inc);
        _mm512_store_ps(result.incStep + offset,
                        flush(_mm512_div_ps(_mm512_sub_ps(_mm512_mul_ps(f1, step), inc), samples)));
        if (!b.shaped)
            _mm512_store_ps(result.ampStep + offset, flush(_mm512_div_ps(_mm512_sub_ps(a1, a0), samples)));
        const __mmask16 kept = lanes & static_cast<__mmask16>(~quiet) & inBand;
        sounding |= static_cast<uint64_t>(kept) << offset;
    }
    result.sounding = sounding;
}

}  // namespace harmonic_morph

#pragma GCC diagnostic pop

#else

namespace harmonic_morph {

// Never chosen here (avx512Runs is false); the per-partial code serves.
bool avx512Runs() {
    return false;
}
void morphAvx512(const Block&, Result& result) {
    result.sounding = 0;
}

}  // namespace harmonic_morph

#endif
