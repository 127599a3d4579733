// The kernel for CPUs with AVX2: every comb in one vector, eight samples per pass, compiled on its
// own and only called when the CPU runs it.
#include "synth/engine/dsp/CReverbModel.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "synth/engine/dsp/Transpose8Avx2.h"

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
    static constexpr int kLanes = 8;

    static F set1(float x) { return _mm256_set1_ps(x); }
    static F loadu(const float* p) { return _mm256_loadu_ps(p); }
    static void storeu(float* p, F x) { _mm256_storeu_ps(p, x); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }

    using Combs = F;
    static Combs loadCombs(const float* p) { return _mm256_loadu_ps(p); }
    static void storeCombs(float* p, Combs c) { _mm256_storeu_ps(p, c); }

    static void transpose(F& r0, F& r1, F& r2, F& r3, F& r4, F& r5, F& r6, F& r7) {
        transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
    }

    // One damping step of the eight combs at sample k of the pass: v holds their line outputs and
    // becomes what goes back in.
    template <int k>
    static void step(F& v, F& state, F input, F damp1, F damp2, F feedback) {
        const F x =
            _mm256_permute_ps(_mm256_permute2f128_ps(input, input, k < 4 ? 0x00 : 0x11), (k % 4) * 0x55);
        state = add(mul(v, damp2), mul(state, damp1));
        v = add(x, mul(state, feedback));
    }

    // Eight samples of each comb, summed along the combs in order, then turned into one vector per
    // sample, stepped, turned back and stored where they were read.
    static F combs(float* const* line, int t, F input, Combs& state, F damp1, F damp2, F feedback) {
        F v0 = loadu(line[0] + t), v1 = loadu(line[1] + t), v2 = loadu(line[2] + t), v3 = loadu(line[3] + t);
        F v4 = loadu(line[4] + t), v5 = loadu(line[5] + t), v6 = loadu(line[6] + t), v7 = loadu(line[7] + t);
        F s = add(_mm256_setzero_ps(), v0);
        s = add(add(add(s, v1), v2), v3);
        s = add(add(add(add(s, v4), v5), v6), v7);
        transpose(v0, v1, v2, v3, v4, v5, v6, v7);
        step<0>(v0, state, input, damp1, damp2, feedback);
        step<1>(v1, state, input, damp1, damp2, feedback);
        step<2>(v2, state, input, damp1, damp2, feedback);
        step<3>(v3, state, input, damp1, damp2, feedback);
        step<4>(v4, state, input, damp1, damp2, feedback);
        step<5>(v5, state, input, damp1, damp2, feedback);
        step<6>(v6, state, input, damp1, damp2, feedback);
        step<7>(v7, state, input, damp1, damp2, feedback);
        transpose(v0, v1, v2, v3, v4, v5, v6, v7);
        const F out[CReverbModel::kCombs] = {v0, v1, v2, v3, v4, v5, v6, v7};
        for (int i = 0; i < CReverbModel::kCombs; ++i)
            storeu(line[i] + t, out[i]);
        return s;
    }
};

}  // namespace

#include "synth/engine/dsp/CReverbModelVectors.h"

void CReverbModel::stepsAvx2(float* left, float* right, float* store, int from, int to) {
    stepsSse2(left, right, store, stepsVectors<Avx2>(left, right, store, from, to), to);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

void CReverbModel::stepsAvx2(float* left, float* right, float* store, int from, int to) {
    stepsSse2(left, right, store, from, to);
}

#endif
