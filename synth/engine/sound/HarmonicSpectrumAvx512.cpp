// The block morph sixteen partials per vector, compiled for AVX-512 on its own and only called
// when the CPU runs it. Built without contraction of multiplies and adds, so every lane rounds
// as the per-partial code does.
#include "synth/engine/dsp/CpuFeatures.h"
#include "synth/engine/sound/HarmonicSpectrumMorph.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define MORPH_TARGET __attribute__((target("avx512f,avx512dq")))

namespace harmonic_morph {
namespace {

struct Ops {
    using V = __m512;
    using M = __mmask16;
    static constexpr int kWidth = 16;

    MORPH_TARGET static V zero() { return _mm512_setzero_ps(); }
    MORPH_TARGET static V set1(float v) { return _mm512_set1_ps(v); }
    MORPH_TARGET static V load(const float* p) { return _mm512_loadu_ps(p); }
    MORPH_TARGET static void store(float* p, V v) { _mm512_store_ps(p, v); }
    MORPH_TARGET static V add(V a, V b) { return _mm512_add_ps(a, b); }
    MORPH_TARGET static V sub(V a, V b) { return _mm512_sub_ps(a, b); }
    MORPH_TARGET static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    MORPH_TARGET static V div(V a, V b) { return _mm512_div_ps(a, b); }
    MORPH_TARGET static V abs(V v) {
        return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
    }
    MORPH_TARGET static M lt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    MORPH_TARGET static M gt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    MORPH_TARGET static M ge(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    MORPH_TARGET static M eq(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    MORPH_TARGET static M neq(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
    MORPH_TARGET static M nlt(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_NLT_UQ); }
    MORPH_TARGET static M unordered(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_UNORD_Q); }
    static M both(M a, M b) { return a & b; }
    static M either(M a, M b) { return a | b; }
    MORPH_TARGET static V select(M m, V a, V b) { return _mm512_mask_blend_ps(m, a, b); }
    MORPH_TARGET static V keep(M m, V v) { return _mm512_maskz_mov_ps(m, v); }
    static M fromBits(uint64_t bits) { return static_cast<M>(bits); }
    static uint64_t bitsOf(M m) { return m; }
};

}  // namespace
}  // namespace harmonic_morph

#include "synth/engine/sound/HarmonicSpectrumMorphKernel.h"

namespace harmonic_morph {

bool avx512Runs() {
    return cpuRunsAvx512Dq();
}

MORPH_TARGET void morphAvx512(const Block& block, Result& result) {
    morphLanes<Ops>(block, result);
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
