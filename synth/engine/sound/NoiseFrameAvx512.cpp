// The phase draws of a noise frame for CPUs with AVX-512: sixteen consecutive generator states per
// vector, and the 64 phase pairs held in registers and looked up by permutation instead of
// gathered. The draws, their order and the products are those of the one-by-one loop, so the
// input is the same to the bit. Compiled on its own and only called when the CPU runs it.
#include "synth/engine/sound/NoiseFrame.h"

#include <cstdint>

#include "synth/engine/sound/NoiseScratch.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's shift intrinsics start from an undefined register, which it then reports as
// uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// AVX-512 brings fused multiply-add, which would round the morph's sums once instead of twice.
#pragma GCC optimize("fp-contract=off")

#define AVX512 __attribute__((target("avx512f")))

namespace {

// Bins i .. i + 15 of a frame's grid.
struct GridBins16 {
    const float* grid;
    AVX512 __m512 operator()(int i) const { return _mm512_loadu_ps(grid + i); }
};

// Bins i .. i + 15 of the four-way morph of four blends, each value rounded as interpolate and
// setMorph4 round it.
struct MorphBins16 {
    const NoiseFrame::Blend* blends;
    __m512 u[4], t[4], w[4];
    AVX512 __m512 blend(int s, int i) const {
        const __m512 a = _mm512_loadu_ps(blends[s].a + i);
        if (blends[s].b == nullptr) return a;
        return _mm512_add_ps(_mm512_mul_ps(u[s], a), _mm512_mul_ps(t[s], _mm512_loadu_ps(blends[s].b + i)));
    }
    AVX512 __m512 operator()(int i) const {
        __m512 sum = _mm512_add_ps(_mm512_mul_ps(w[0], blend(0, i)), _mm512_mul_ps(w[1], blend(1, i)));
        sum = _mm512_add_ps(sum, _mm512_mul_ps(w[2], blend(2, i)));
        return _mm512_add_ps(sum, _mm512_mul_ps(w[3], blend(3, i)));
    }
};

// Entry k (0..63) of a 64-entry table held in four registers.
AVX512 inline __m512 lookup64(const __m512 table[4], __m512i k, __mmask16 high) {
    const __m512 low = _mm512_permutex2var_ps(table[0], k, table[1]);
    const __m512 top = _mm512_permutex2var_ps(table[2], k, table[3]);
    return _mm512_mask_blend_ps(high, low, top);
}

template <class Bins>
AVX512 inline void drawPhases16(const Bins& bins, const float* weights, NoiseScratch& scratch) {
    const __m512i mul = _mm512_loadu_si512(kGeneratorJumps.mul);
    const __m512i add = _mm512_loadu_si512(kGeneratorJumps.add);
    const __m512i mul16 = _mm512_set1_epi32(static_cast<int>(kGeneratorJumps.mul[15]));
    const __m512i add16 = _mm512_set1_epi32(static_cast<int>(kGeneratorJumps.add[15]));
    const __m512i mask = _mm512_set1_epi32(NoiseScratch::kPhases - 1);
    const __m512i bit5 = _mm512_set1_epi32(32);
    __m512 sines[4], cosines[4];
    for (int q = 0; q < 4; ++q) {
        sines[q] = _mm512_loadu_ps(scratch.phaseSin + 16 * q);
        cosines[q] = _mm512_loadu_ps(scratch.phaseCos + 16 * q);
    }
    __m512i state = _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(scratch.random.state())), mul), add);
    __m512i last = state;
    float* input = scratch.input;
    for (int i = 0; i < NoiseFrame::kBins; i += 16) {
        // (next() >> 9) & 63 of the generator's 15-bit value is bits 25..30 of its state.
        const __m512i k = _mm512_and_si512(_mm512_srli_epi32(state, 25), mask);
        const __mmask16 high = _mm512_test_epi32_mask(k, bit5);
        __m512 m = bins(i);
        if (weights != nullptr) m = _mm512_mul_ps(m, _mm512_loadu_ps(weights + i));
        _mm512_storeu_ps(input + 1 + i, _mm512_mul_ps(m, lookup64(sines, k, high)));
        _mm512_storeu_ps(input + 257 + i, _mm512_mul_ps(m, lookup64(cosines, k, high)));
        last = state;
        state = _mm512_add_epi32(_mm512_mullo_epi32(state, mul16), add16);
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, last);
    scratch.random.seed(lanes[15]);
}

}  // namespace

AVX512 void NoiseFrame::loadPhasesAvx512(const float* weights, NoiseScratch& scratch) const {
    drawPhases16(GridBins16{grid_}, weights, scratch);
}

AVX512 void NoiseFrame::loadMorphPhasesAvx512(const Blend blends[4], float x, float y, const float* weights,
                                              NoiseScratch& scratch) {
    // The corner weights as setMorph4 forms them.
    const float w[4] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};
    MorphBins16 bins{blends, {}, {}, {}};
    for (int s = 0; s < 4; ++s) {
        bins.u[s] = _mm512_set1_ps(1.0f - blends[s].t);
        bins.t[s] = _mm512_set1_ps(blends[s].t);
        bins.w[s] = _mm512_set1_ps(w[s]);
    }
    drawPhases16(bins, weights, scratch);
}

#pragma GCC diagnostic pop

#endif
