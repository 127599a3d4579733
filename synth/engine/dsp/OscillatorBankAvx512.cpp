// The wide kernel: sixteen partials per vector, compiled for AVX-512 on its own and only
// called when the CPU runs it.
#include <cstring>

#include "synth/engine/dsp/OscillatorBank.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

constexpr int kChunk512 = 128;

// The table lives in registers: seven two-register permutes cover entries 0..223 by the
// index's low five bits, and a blend tree on bits 5..7 picks the right one, for the values and
// for the slopes.
__attribute__((target("avx512f"))) inline __m512 lookup512(const __m512* table, __m512i index,
                                                             __mmask16 bit5, __mmask16 bit6,
                                                             __mmask16 bit7) {
    const __m512 r0 = _mm512_permutex2var_ps(table[0], index, table[1]);
    const __m512 r1 = _mm512_permutex2var_ps(table[2], index, table[3]);
    const __m512 r2 = _mm512_permutex2var_ps(table[4], index, table[5]);
    const __m512 r3 = _mm512_permutex2var_ps(table[6], index, table[7]);
    const __m512 r4 = _mm512_permutex2var_ps(table[8], index, table[9]);
    const __m512 r5 = _mm512_permutex2var_ps(table[10], index, table[11]);
    const __m512 r6 = _mm512_permutex2var_ps(table[12], index, table[13]);
    const __m512 low = _mm512_mask_blend_ps(bit6, _mm512_mask_blend_ps(bit5, r0, r1),
                                            _mm512_mask_blend_ps(bit5, r2, r3));
    const __m512 high = _mm512_mask_blend_ps(bit6, _mm512_mask_blend_ps(bit5, r4, r5), r6);
    return _mm512_mask_blend_ps(bit7, low, high);
}

}  // namespace

__attribute__((target("avx512f"))) void OscillatorBank::renderAvx512(float* out, int n,
                                                                     const SineTable& sine,
                                                                     int padded) {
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
            __m512 phase = _mm512_load_ps(phase_ + first);
            __m512 inc = _mm512_load_ps(inc_ + first);
            const __m512 incStep = _mm512_load_ps(incStep_ + first);
            __m512 amp = _mm512_load_ps(amp_ + first);
            const __m512 ampStep = _mm512_load_ps(ampStep_ + first);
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
            _mm512_store_ps(phase_ + first, phase);
            _mm512_store_ps(inc_ + first, inc);
            _mm512_store_ps(amp_ + first, amp);
        }
        float* o = out + start;
        for (int i = 0; i < length; ++i)
            o[i] += _mm512_reduce_add_ps(_mm512_load_ps(acc + 16 * i));
    }
}

#pragma GCC diagnostic pop

#else

// Never chosen here (hasWideKernel is false); the baseline serves.
void OscillatorBank::renderAvx512(float* out, int n, const SineTable& sine, int padded) {
    renderSse2(out, n, sine, padded);
}

#endif
