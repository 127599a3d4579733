// The overlap-add mix of the noise renderer for CPUs with AVX2, eight samples at a time. Compiled
// on its own and only called when the CPU runs it.
#include "synth/engine/sound/NoiseSpectrum.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

AVX2 void NoiseSpectrum::mixAvx2(float* out, int k, int run, const float* a1, const float* a2, float gain,
                                 float gainStep, float fade, float fadeStep) {
    const __m256 ramp = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 vGain = _mm256_set1_ps(gain), vGainStep = _mm256_set1_ps(gainStep);
    const __m256 vFade = _mm256_set1_ps(fade), vFadeStep = _mm256_set1_ps(fadeStep);
    float* o = out + k;
    int i = 0;
    for (; i + 8 <= run; i += 8) {
        const __m256 index = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), ramp);
        const __m256 sample = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k + i)), ramp);
        const __m256 g = _mm256_add_ps(vGain, _mm256_mul_ps(sample, vGainStep));
        const __m256 c = _mm256_add_ps(vFade, _mm256_mul_ps(index, vFadeStep));
        const __m256 mix = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, c), _mm256_loadu_ps(a1 + i)),
                                         _mm256_mul_ps(c, _mm256_loadu_ps(a2 + i)));
        _mm256_storeu_ps(o + i, _mm256_add_ps(_mm256_loadu_ps(o + i), _mm256_mul_ps(g, mix)));
    }
    for (; i < run; ++i) {
        const float g = gain + static_cast<float>(k + i) * gainStep;
        const float c = fade + static_cast<float>(i) * fadeStep;
        o[i] += g * ((1.0f - c) * a1[i] + c * a2[i]);
    }
}

#endif
