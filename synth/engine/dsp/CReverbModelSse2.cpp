// The baseline vector kernel: the combs in two vectors of four, four samples per pass. SSE2 belongs
// to every x86-64 CPU, so it needs no flags of its own.
#include "synth/engine/dsp/CReverbModel.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// One damping step of four combs: v holds their line outputs and becomes what goes back in.
inline void combStep(__m128& v, __m128& store, __m128 input, __m128 damp1, __m128 damp2, __m128 feedback) {
    store = _mm_add_ps(_mm_mul_ps(v, damp2), _mm_mul_ps(store, damp1));
    v = _mm_add_ps(input, _mm_mul_ps(store, feedback));
}

// Four samples of one all-pass: x in, the all-pass output back in x.
inline void allPassStep(float* line, __m128& x, __m128 feedback) {
    const __m128 b = _mm_loadu_ps(line);
    _mm_storeu_ps(line, _mm_add_ps(x, _mm_mul_ps(b, feedback)));
    x = _mm_sub_ps(b, x);
}

template <int k>
inline __m128 broadcast(__m128 x) {
    return _mm_shuffle_ps(x, x, k * 0x55);
}

}  // namespace

void CReverbModel::stepsSse2(float* left, float* right, float* store, int from, int to) {
    const int vectors = from + ((to - from) & ~3);
    if (vectors > from) {
        // update gives every comb the same coefficients, and every all-pass the same feedback.
        const __m128 damp1 = _mm_set1_ps(combs_[0].damp1), damp2 = _mm_set1_ps(combs_[0].damp2);
        const __m128 feedback = _mm_set1_ps(combs_[0].feedback);
        const __m128 passFeedback = _mm_set1_ps(allPassLeft_[0].feedback);
        const __m128 gain = _mm_set1_ps(gain_);
        const __m128 dry = _mm_set1_ps(dry_), wet1 = _mm_set1_ps(wet1_), wet2 = _mm_set1_ps(wet2_);
        const __m128 rightWetGain = _mm_set1_ps(rightWetGain_);
        float* comb[kCombs];
        for (int i = 0; i < kCombs; ++i)
            comb[i] = combs_[i].buffer.data() + combs_[i].index;
        float* passLeft[kAllPasses];
        float* passRight[kAllPasses];
        for (int i = 0; i < kAllPasses; ++i) {
            passLeft[i] = allPassLeft_[i].buffer.data() + allPassLeft_[i].index;
            passRight[i] = allPassRight_[i].buffer.data() + allPassRight_[i].index;
        }

        __m128 storeA = _mm_loadu_ps(store), storeB = _mm_loadu_ps(store + 4);
        for (int t = from; t < vectors; t += 4) {
            const __m128 inL = _mm_loadu_ps(left + t), inR = _mm_loadu_ps(right + t);
            const __m128 input = _mm_mul_ps(gain, _mm_add_ps(inL, inR));
            // Four samples of each comb, summed along the combs in order, then turned into one
            // vector per sample, stepped, turned back and stored where they were read.
            __m128 a0 = _mm_loadu_ps(comb[0] + t), a1 = _mm_loadu_ps(comb[1] + t);
            __m128 a2 = _mm_loadu_ps(comb[2] + t), a3 = _mm_loadu_ps(comb[3] + t);
            __m128 b0 = _mm_loadu_ps(comb[4] + t), b1 = _mm_loadu_ps(comb[5] + t);
            __m128 b2 = _mm_loadu_ps(comb[6] + t), b3 = _mm_loadu_ps(comb[7] + t);
            __m128 s = _mm_add_ps(_mm_setzero_ps(), a0);
            s = _mm_add_ps(_mm_add_ps(_mm_add_ps(s, a1), a2), a3);
            s = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(s, b0), b1), b2), b3);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            combStep(a0, storeA, broadcast<0>(input), damp1, damp2, feedback);
            combStep(b0, storeB, broadcast<0>(input), damp1, damp2, feedback);
            combStep(a1, storeA, broadcast<1>(input), damp1, damp2, feedback);
            combStep(b1, storeB, broadcast<1>(input), damp1, damp2, feedback);
            combStep(a2, storeA, broadcast<2>(input), damp1, damp2, feedback);
            combStep(b2, storeB, broadcast<2>(input), damp1, damp2, feedback);
            combStep(a3, storeA, broadcast<3>(input), damp1, damp2, feedback);
            combStep(b3, storeB, broadcast<3>(input), damp1, damp2, feedback);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            _mm_storeu_ps(comb[0] + t, a0);
            _mm_storeu_ps(comb[1] + t, a1);
            _mm_storeu_ps(comb[2] + t, a2);
            _mm_storeu_ps(comb[3] + t, a3);
            _mm_storeu_ps(comb[4] + t, b0);
            _mm_storeu_ps(comb[5] + t, b1);
            _mm_storeu_ps(comb[6] + t, b2);
            _mm_storeu_ps(comb[7] + t, b3);

            // The all-passes read only what was written before this run, so their samples are
            // independent along it.
            __m128 eL = s, eR = s;
            for (int i = 0; i < kAllPasses; ++i) {
                allPassStep(passLeft[i] + t, eL, passFeedback);
                allPassStep(passRight[i] + t, eR, passFeedback);
            }
            _mm_storeu_ps(left + t, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dry, inL), _mm_mul_ps(wet1, eL)),
                                               _mm_mul_ps(wet2, eR)));
            _mm_storeu_ps(
                right + t,
                _mm_add_ps(_mm_mul_ps(dry, inR),
                           _mm_mul_ps(rightWetGain, _mm_add_ps(_mm_mul_ps(wet1, eR), _mm_mul_ps(wet2, eL)))));
        }
        _mm_storeu_ps(store, storeA);
        _mm_storeu_ps(store + 4, storeB);
    }
    runSteps(left, right, store, vectors, to);
}

#else

void CReverbModel::stepsSse2(float* left, float* right, float* store, int from, int to) {
    runSteps(left, right, store, from, to);
}

#endif
