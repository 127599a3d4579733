// The baseline vector kernel: the combs in two vectors of four, four samples per pass. SSE2 belongs
// to every x86-64 CPU, so it needs no flags of its own.
#include "synth/engine/dsp/CReverbModel.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

struct Sse2 {
    using F = __m128;
    static constexpr int kLanes = 4;

    static F set1(float x) { return _mm_set1_ps(x); }
    static F loadu(const float* p) { return _mm_loadu_ps(p); }
    static void storeu(float* p, F x) { _mm_storeu_ps(p, x); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }

    // Combs 0-3 and 4-7.
    struct Combs {
        F a, b;
    };
    static Combs loadCombs(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    static void storeCombs(float* p, const Combs& c) {
        _mm_storeu_ps(p, c.a);
        _mm_storeu_ps(p + 4, c.b);
    }

    // One damping step of four combs at sample k of the pass: v holds their line outputs and
    // becomes what goes back in.
    template <int k>
    static void step(F& v, F& state, F input, F damp1, F damp2, F feedback) {
        state = add(mul(v, damp2), mul(state, damp1));
        v = add(_mm_shuffle_ps(input, input, k * 0x55), mul(state, feedback));
    }

    // Four samples of each comb, summed along the combs in order, then turned into one vector per
    // sample, stepped, turned back and stored where they were read.
    static F combs(float* const* line, int t, F input, Combs& state, F damp1, F damp2, F feedback) {
        F a0 = loadu(line[0] + t), a1 = loadu(line[1] + t), a2 = loadu(line[2] + t), a3 = loadu(line[3] + t);
        F b0 = loadu(line[4] + t), b1 = loadu(line[5] + t), b2 = loadu(line[6] + t), b3 = loadu(line[7] + t);
        F s = add(_mm_setzero_ps(), a0);
        s = add(add(add(s, a1), a2), a3);
        s = add(add(add(add(s, b0), b1), b2), b3);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        step<0>(a0, state.a, input, damp1, damp2, feedback);
        step<0>(b0, state.b, input, damp1, damp2, feedback);
        step<1>(a1, state.a, input, damp1, damp2, feedback);
        step<1>(b1, state.b, input, damp1, damp2, feedback);
        step<2>(a2, state.a, input, damp1, damp2, feedback);
        step<2>(b2, state.b, input, damp1, damp2, feedback);
        step<3>(a3, state.a, input, damp1, damp2, feedback);
        step<3>(b3, state.b, input, damp1, damp2, feedback);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const F out[CReverbModel::kCombs] = {a0, a1, a2, a3, b0, b1, b2, b3};
        for (int i = 0; i < CReverbModel::kCombs; ++i)
            storeu(line[i] + t, out[i]);
        return s;
    }
};

}  // namespace

#include "synth/engine/dsp/CReverbModelVectors.h"

void CReverbModel::stepsSse2(float* left, float* right, float* store, int from, int to) {
    runSteps(left, right, store, stepsVectors<Sse2>(left, right, store, from, to), to);
}

#else

void CReverbModel::stepsSse2(float* left, float* right, float* store, int from, int to) {
    runSteps(left, right, store, from, to);
}

#endif
