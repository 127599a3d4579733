// The wide kernel: sixteen samples of both taps per pass, compiled for AVX-512 on its own and only
// called when the CPU runs it.
#include <algorithm>

#include "synth/engine/dsp/CChorus.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Everything from here to the matching pop is compiled for the instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

namespace {

struct Avx512 {
    using F = __m512;
    using I = __m512i;
    using Mask = __mmask16;
    static constexpr int kLanes = 16;

    static F set1(float x) { return _mm512_set1_ps(x); }
    static I set1i(int x) { return _mm512_set1_epi32(x); }
    static I lanes() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static I addi(I a, I b) { return _mm512_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I mini(I a, I b) { return _mm512_min_epi32(a, b); }
    static I truncate(F x) { return _mm512_cvttps_epi32(x); }
    static F toFloat(I x) { return _mm512_cvtepi32_ps(x); }
    static F atLeast(F x, F y, F z) {
        return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, y, _CMP_GE_OQ), z, x);
    }
    static F atMost(F x, F y) { return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, y, _CMP_GT_OQ), x, y); }
    static F wrapOnce(F x, F y) { return _mm512_mask_sub_ps(x, _mm512_cmp_ps_mask(x, y, _CMP_GE_OQ), x, y); }
    static I wrapBelow(I i, I n) {
        return _mm512_mask_add_epi32(i, _mm512_cmplt_epi32_mask(i, _mm512_setzero_si512()), i, n);
    }
    static I wrapAt(I i, I n) {
        return _mm512_mask_mov_epi32(i, _mm512_cmpeq_epi32_mask(i, n), _mm512_setzero_si512());
    }
    static int first(I x) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(x)); }
    static bool inWindow(I a, I b) {
        const I window = _mm512_set1_epi32(2 * kLanes);
        return (_mm512_cmplt_epu32_mask(a, window) & _mm512_cmplt_epu32_mask(b, window)) == 0xffff;
    }
    static F fromWindow(const float* p, I o) {
        return _mm512_permutex2var_ps(_mm512_loadu_ps(p), o, _mm512_loadu_ps(p + 16));
    }
    static F gather(const float* p, I i) { return _mm512_i32gather_ps(i, p, 4); }
    static Mask live(int count) { return count >= kLanes ? 0xffff : static_cast<Mask>((1u << count) - 1u); }
    static F load(const float* p) { return _mm512_load_ps(p); }
    static F loadLive(Mask m, const float* p) { return _mm512_maskz_loadu_ps(m, p); }
    static void storeLive(float* p, Mask m, F x) { _mm512_mask_storeu_ps(p, m, x); }
};

}  // namespace

#include "synth/engine/dsp/CChorusVectors.h"

void CChorus::processAvx512(float* left, float* right, int n) {
    processVectors<Avx512>(left, right, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#pragma GCC diagnostic pop

#else

void CChorus::processAvx512(float* left, float* right, int n) {
    processReference(left, right, n);
}

#endif
