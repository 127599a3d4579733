// The kernel for CPUs with AVX2 but without AVX-512: eight samples of both taps per pass, compiled
// on its own and only called when the CPU runs it.
#include <algorithm>

#include "synth/engine/dsp/CChorus.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's gather intrinsics start from an undefined register, which it then reports as
// maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Everything from here to the matching pop is compiled for the instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

struct Avx2 {
    using F = __m256;
    using I = __m256i;
    using Mask = __m256i;
    static constexpr int kLanes = 8;

    static F set1(float x) { return _mm256_set1_ps(x); }
    static I set1i(int x) { return _mm256_set1_epi32(x); }
    static I lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    static I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I mini(I a, I b) { return _mm256_min_epi32(a, b); }
    static I truncate(F x) { return _mm256_cvttps_epi32(x); }
    static F toFloat(I x) { return _mm256_cvtepi32_ps(x); }
    static F atLeast(F x, F y, F z) { return _mm256_blendv_ps(z, x, _mm256_cmp_ps(x, y, _CMP_GE_OQ)); }
    static F atMost(F x, F y) { return _mm256_blendv_ps(x, y, _mm256_cmp_ps(x, y, _CMP_GT_OQ)); }
    static F wrapOnce(F x, F y) {
        return _mm256_blendv_ps(x, _mm256_sub_ps(x, y), _mm256_cmp_ps(x, y, _CMP_GE_OQ));
    }
    static I wrapBelow(I i, I n) {
        return _mm256_add_epi32(i, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), i), n));
    }
    static I wrapAt(I i, I n) { return _mm256_andnot_si256(_mm256_cmpeq_epi32(i, n), i); }
    static int first(I x) { return _mm_cvtsi128_si32(_mm256_castsi256_si128(x)); }
    static bool inWindow(I a, I b) {
        return _mm256_testz_si256(_mm256_or_si256(a, b), _mm256_set1_epi32(~(2 * kLanes - 1)));
    }
    // Where o has bit 3 set, the upper vector's lanes, else the lower one's, each permuted by o.
    static F fromWindow(const float* p, I o) {
        const F high = _mm256_castsi256_ps(_mm256_slli_epi32(o, 28));
        return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), o),
                                _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), o), high);
    }
    static F gather(const float* p, I i) { return _mm256_i32gather_ps(p, i, 4); }
    static Mask live(int count) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes()); }
    static F load(const float* p) { return _mm256_load_ps(p); }
    static F loadLive(Mask m, const float* p) { return _mm256_maskload_ps(p, m); }
    static void storeLive(float* p, Mask m, F x) { _mm256_maskstore_ps(p, m, x); }
};

}  // namespace

#include "synth/engine/dsp/CChorusVectors.h"

void CChorus::processAvx2(float* left, float* right, int n) {
    processVectors<Avx2>(left, right, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#pragma GCC diagnostic pop

#else

void CChorus::processAvx2(float* left, float* right, int n) {
    processReference(left, right, n);
}

#endif
