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

// Lane l advances a state by l + 1 steps of s -> 1103515245 s + 12345: s -> mul[l] s + add[l].
struct Jumps {
    uint32_t mul[8];
    uint32_t add[8];
};

constexpr Jumps makeJumps() {
    Jumps j{};
    uint32_t mul = 1, add = 0;
    for (int l = 0; l < 8; ++l) {
        mul *= 1103515245u;
        add = add * 1103515245u + 12345u;
        j.mul[l] = mul;
        j.add[l] = add;
    }
    return j;
}

constexpr Jumps kJumps = makeJumps();

}  // namespace

AVX2 void NoiseFrame::loadPhasesAvx2(const float* weights, NoiseScratch& scratch) const {
    const __m256i mul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps.mul));
    const __m256i add = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps.add));
    // Eight steps at once: every lane moves on by the jump of lane 7.
    const __m256i mul8 = _mm256_set1_epi32(static_cast<int>(kJumps.mul[7]));
    const __m256i add8 = _mm256_set1_epi32(static_cast<int>(kJumps.add[7]));
    const __m256i mask = _mm256_set1_epi32(NoiseScratch::kPhases - 1);
    __m256i state = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(scratch.random.state())), mul), add);
    __m256i last = state;
    float* input = scratch.input;
    for (int i = 0; i < kBins; i += 8) {
        // (next() >> 9) & 63 of the generator's 15-bit value is bits 25..30 of its state.
        const __m256i k = _mm256_and_si256(_mm256_srli_epi32(state, 25), mask);
        const __m256 sine = _mm256_i32gather_ps(scratch.phaseSin, k, 4);
        const __m256 cosine = _mm256_i32gather_ps(scratch.phaseCos, k, 4);
        __m256 m = _mm256_loadu_ps(grid_ + i);
        if (weights != nullptr) m = _mm256_mul_ps(m, _mm256_loadu_ps(weights + i));
        _mm256_storeu_ps(input + 1 + i, _mm256_mul_ps(m, sine));
        _mm256_storeu_ps(input + 257 + i, _mm256_mul_ps(m, cosine));
        last = state;
        state = _mm256_add_epi32(_mm256_mullo_epi32(state, mul8), add8);
    }
    scratch.random.seed(static_cast<uint32_t>(_mm256_extract_epi32(last, 7)));
}

#endif
