// The phase draws of a noise frame for CPUs with AVX2: the generator jumped ahead so that eight
// lanes hold eight consecutive states, the phase pairs gathered. The draws, their order and the
// products are those of the one-by-one loop, so the input is the same to the bit.
#include "synth/engine/sound/NoiseFrame.h"

#include <cstdint>

#include "synth/engine/sound/NoiseScratch.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace {

// Bins i .. i + 7 of a frame's grid.
struct GridBins {
    const float* grid;
    AVX2 __m256 operator()(int i) const { return _mm256_loadu_ps(grid + i); }
};

// Bins i .. i + 7 of the four-way morph of four blends, each value rounded as interpolate and
// setMorph4 round it.
struct MorphBins {
    const NoiseFrame::Blend* blends;
    __m256 u[4], t[4], w[4];
    AVX2 __m256 blend(int s, int i) const {
        const __m256 a = _mm256_loadu_ps(blends[s].a + i);
        if (blends[s].b == nullptr) return a;
        return _mm256_add_ps(_mm256_mul_ps(u[s], a), _mm256_mul_ps(t[s], _mm256_loadu_ps(blends[s].b + i)));
    }
    AVX2 __m256 operator()(int i) const {
        __m256 sum = _mm256_add_ps(_mm256_mul_ps(w[0], blend(0, i)), _mm256_mul_ps(w[1], blend(1, i)));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(w[2], blend(2, i)));
        return _mm256_add_ps(sum, _mm256_mul_ps(w[3], blend(3, i)));
    }
};

// The transform input from the bins (times the weights) at the generator's next 256 phases.
template <class Bins>
AVX2 inline void drawPhases(const Bins& bins, const float* weights, NoiseScratch& scratch) {
    const __m256i mul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kGeneratorJumps.mul));
    const __m256i add = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kGeneratorJumps.add));
    // Eight steps at once: every lane moves on by the jump of lane 7.
    const __m256i mul8 = _mm256_set1_epi32(static_cast<int>(kGeneratorJumps.mul[7]));
    const __m256i add8 = _mm256_set1_epi32(static_cast<int>(kGeneratorJumps.add[7]));
    const __m256i mask = _mm256_set1_epi32(NoiseScratch::kPhases - 1);
    __m256i state = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(scratch.random.state())), mul), add);
    __m256i last = state;
    float* input = scratch.input;
    for (int i = 0; i < NoiseFrame::kBins; i += 8) {
        // (next() >> 9) & 63 of the generator's 15-bit value is bits 25..30 of its state.
        const __m256i k = _mm256_and_si256(_mm256_srli_epi32(state, 25), mask);
        const __m256 sine = _mm256_i32gather_ps(scratch.phaseSin, k, 4);
        const __m256 cosine = _mm256_i32gather_ps(scratch.phaseCos, k, 4);
        __m256 m = bins(i);
        if (weights != nullptr) m = _mm256_mul_ps(m, _mm256_loadu_ps(weights + i));
        _mm256_storeu_ps(input + 1 + i, _mm256_mul_ps(m, sine));
        _mm256_storeu_ps(input + 257 + i, _mm256_mul_ps(m, cosine));
        last = state;
        state = _mm256_add_epi32(_mm256_mullo_epi32(state, mul8), add8);
    }
    scratch.random.seed(static_cast<uint32_t>(_mm256_extract_epi32(last, 7)));
}

}  // namespace

AVX2 void NoiseFrame::loadPhasesAvx2(const float* weights, NoiseScratch& scratch) const {
    drawPhases(GridBins{grid_}, weights, scratch);
}

AVX2 void NoiseFrame::loadMorphPhasesAvx2(const Blend blends[4], float x, float y, const float* weights,
                                          NoiseScratch& scratch) {
    // The corner weights as setMorph4 forms them.
    const float w[4] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};
    MorphBins bins{blends, {}, {}, {}};
    for (int s = 0; s < 4; ++s) {
        bins.u[s] = _mm256_set1_ps(1.0f - blends[s].t);
        bins.t[s] = _mm256_set1_ps(blends[s].t);
        bins.w[s] = _mm256_set1_ps(w[s]);
    }
    drawPhases(bins, weights, scratch);
}

#endif
