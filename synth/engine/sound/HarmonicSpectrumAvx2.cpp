// The block morph eight partials per vector for CPUs with AVX2 but not AVX-512, compiled for
// AVX2 on its own and only called when the CPU runs it; lane masks are held in vectors. Built
// without contraction of multiplies and adds, so every lane rounds as the per-partial code does.
#include "synth/engine/dsp/CpuFeatures.h"
#include "synth/engine/sound/HarmonicSpectrumMorph.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define MORPH_TARGET __attribute__((target("avx2")))

namespace harmonic_morph {
namespace {

struct Ops {
    using V = __m256;
    using M = __m256;
    static constexpr int kWidth = 8;

    MORPH_TARGET static V zero() { return _mm256_setzero_ps(); }
    MORPH_TARGET static V set1(float v) { return _mm256_set1_ps(v); }
    MORPH_TARGET static V load(const float* p) { return _mm256_loadu_ps(p); }
    MORPH_TARGET static void store(float* p, V v) { _mm256_store_ps(p, v); }
    MORPH_TARGET static V add(V a, V b) { return _mm256_add_ps(a, b); }
    MORPH_TARGET static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    MORPH_TARGET static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    MORPH_TARGET static V div(V a, V b) { return _mm256_div_ps(a, b); }
    MORPH_TARGET static V abs(V v) {
        return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    }
    MORPH_TARGET static M lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    MORPH_TARGET static M gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    MORPH_TARGET static M ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    MORPH_TARGET static M eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    MORPH_TARGET static M neq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    MORPH_TARGET static M nlt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
    MORPH_TARGET static M unordered(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
    MORPH_TARGET static M both(M a, M b) { return _mm256_and_ps(a, b); }
    MORPH_TARGET static M either(M a, M b) { return _mm256_or_ps(a, b); }
    MORPH_TARGET static V select(M m, V a, V b) { return _mm256_blendv_ps(a, b, m); }
    MORPH_TARGET static V keep(M m, V v) { return _mm256_and_ps(v, m); }
    MORPH_TARGET static M fromBits(uint64_t bits) {
        const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i set = _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits & 0xff)), lane);
        return _mm256_castsi256_ps(_mm256_cmpeq_epi32(set, lane));
    }
    MORPH_TARGET static uint64_t bitsOf(M m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
};

}  // namespace
}  // namespace harmonic_morph

#include "synth/engine/sound/HarmonicSpectrumMorphKernel.h"

namespace harmonic_morph {

bool avx2Runs() {
    return cpuRunsAvx2();
}

MORPH_TARGET void morphAvx2(const Block& block, Result& result) {
    morphLanes<Ops>(block, result);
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
