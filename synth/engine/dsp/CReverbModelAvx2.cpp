// The kernel for CPUs with AVX2: every comb in one vector, eight samples per pass, compiled on its
// own and only called when the CPU runs it.
#include "synth/engine/dsp/CReverbModel.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace {

// Rows r0..r7 become columns: afterwards rk holds what was lane k of each row, in row order. Named
// values throughout, so that everything stays in registers.
AVX2 inline void transpose(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4, __m256& r5, __m256& r6,
                           __m256& r7) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r0 = _mm256_permute2f128_ps(u0, u4, 0x20);
    r1 = _mm256_permute2f128_ps(u1, u5, 0x20);
    r2 = _mm256_permute2f128_ps(u2, u6, 0x20);
    r3 = _mm256_permute2f128_ps(u3, u7, 0x20);
    r4 = _mm256_permute2f128_ps(u0, u4, 0x31);
    r5 = _mm256_permute2f128_ps(u1, u5, 0x31);
    r6 = _mm256_permute2f128_ps(u2, u6, 0x31);
    r7 = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// One damping step of the eight combs at sample k of the pass: v holds their line outputs and
// becomes what goes back in.
template <int k>
AVX2 inline void combStep(__m256& v, __m256& state, __m256 input, __m256 damp1, __m256 damp2,
                          __m256 feedback) {
    const __m256 x =
        _mm256_permute_ps(_mm256_permute2f128_ps(input, input, k < 4 ? 0x00 : 0x11), (k % 4) * 0x55);
    state = _mm256_add_ps(_mm256_mul_ps(v, damp2), _mm256_mul_ps(state, damp1));
    v = _mm256_add_ps(x, _mm256_mul_ps(state, feedback));
}

// Eight samples of one all-pass: x in, the all-pass output back in x.
AVX2 inline void allPassStep(float* line, __m256& x, __m256 feedback) {
    const __m256 b = _mm256_loadu_ps(line);
    _mm256_storeu_ps(line, _mm256_add_ps(x, _mm256_mul_ps(b, feedback)));
    x = _mm256_sub_ps(b, x);
}

}  // namespace

AVX2 void CReverbModel::stepsAvx2(float* left, float* right, float* store, int from, int to) {
    const int vectors = from + ((to - from) & ~7);
    if (vectors > from) {
        // update gives every comb the same coefficients, and every all-pass the same feedback.
        const __m256 damp1 = _mm256_set1_ps(combs_[0].damp1), damp2 = _mm256_set1_ps(combs_[0].damp2);
        const __m256 feedback = _mm256_set1_ps(combs_[0].feedback);
        const __m256 passFeedback = _mm256_set1_ps(allPassLeft_[0].feedback);
        const __m256 gain = _mm256_set1_ps(gain_);
        const __m256 dry = _mm256_set1_ps(dry_), wet1 = _mm256_set1_ps(wet1_), wet2 = _mm256_set1_ps(wet2_);
        const __m256 rightWetGain = _mm256_set1_ps(rightWetGain_);
        float* comb[kCombs];
        for (int i = 0; i < kCombs; ++i)
            comb[i] = combs_[i].buffer.data() + combs_[i].index;
        float* passLeft[kAllPasses];
        float* passRight[kAllPasses];
        for (int i = 0; i < kAllPasses; ++i) {
            passLeft[i] = allPassLeft_[i].buffer.data() + allPassLeft_[i].index;
            passRight[i] = allPassRight_[i].buffer.data() + allPassRight_[i].index;
        }

        __m256 state = _mm256_loadu_ps(store);
        for (int t = from; t < vectors; t += 8) {
            const __m256 inL = _mm256_loadu_ps(left + t), inR = _mm256_loadu_ps(right + t);
            const __m256 input = _mm256_mul_ps(gain, _mm256_add_ps(inL, inR));
            // Eight samples of each comb, summed along the combs in order, then turned into one
            // vector per sample, stepped, turned back and stored where they were read.
            __m256 v0 = _mm256_loadu_ps(comb[0] + t), v1 = _mm256_loadu_ps(comb[1] + t);
            __m256 v2 = _mm256_loadu_ps(comb[2] + t), v3 = _mm256_loadu_ps(comb[3] + t);
            __m256 v4 = _mm256_loadu_ps(comb[4] + t), v5 = _mm256_loadu_ps(comb[5] + t);
            __m256 v6 = _mm256_loadu_ps(comb[6] + t), v7 = _mm256_loadu_ps(comb[7] + t);
            __m256 s = _mm256_add_ps(_mm256_setzero_ps(), v0);
            s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(s, v1), v2), v3);
            s = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(s, v4), v5), v6), v7);
            transpose(v0, v1, v2, v3, v4, v5, v6, v7);
            combStep<0>(v0, state, input, damp1, damp2, feedback);
            combStep<1>(v1, state, input, damp1, damp2, feedback);
            combStep<2>(v2, state, input, damp1, damp2, feedback);
            combStep<3>(v3, state, input, damp1, damp2, feedback);
            combStep<4>(v4, state, input, damp1, damp2, feedback);
            combStep<5>(v5, state, input, damp1, damp2, feedback);
            combStep<6>(v6, state, input, damp1, damp2, feedback);
            combStep<7>(v7, state, input, damp1, damp2, feedback);
            transpose(v0, v1, v2, v3, v4, v5, v6, v7);
            _mm256_storeu_ps(comb[0] + t, v0);
            _mm256_storeu_ps(comb[1] + t, v1);
            _mm256_storeu_ps(comb[2] + t, v2);
            _mm256_storeu_ps(comb[3] + t, v3);
            _mm256_storeu_ps(comb[4] + t, v4);
            _mm256_storeu_ps(comb[5] + t, v5);
            _mm256_storeu_ps(comb[6] + t, v6);
            _mm256_storeu_ps(comb[7] + t, v7);

            // The all-passes read only what was written before this run, so their samples are
            // independent along it.
            __m256 eL = s, eR = s;
            for (int i = 0; i < kAllPasses; ++i) {
                allPassStep(passLeft[i] + t, eL, passFeedback);
                allPassStep(passRight[i] + t, eR, passFeedback);
            }
            _mm256_storeu_ps(left + t,
                             _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dry, inL), _mm256_mul_ps(wet1, eL)),
                                           _mm256_mul_ps(wet2, eR)));
            _mm256_storeu_ps(right + t, _mm256_add_ps(_mm256_mul_ps(dry, inR),
                                                      _mm256_mul_ps(rightWetGain,
                                                                    _mm256_add_ps(_mm256_mul_ps(wet1, eR),
                                                                                  _mm256_mul_ps(wet2, eL)))));
        }
        _mm256_storeu_ps(store, state);
    }
    stepsSse2(left, right, store, vectors, to);
}

#else

void CReverbModel::stepsAvx2(float* left, float* right, float* store, int from, int to) {
    stepsSse2(left, right, store, from, to);
}

#endif
