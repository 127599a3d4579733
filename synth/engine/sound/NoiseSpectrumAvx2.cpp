// The overlap-add mix of the noise renderer for CPUs with AVX2, eight samples at a time, with the
// same values as the one-by-one loop. Compiled on its own and only called when the CPU runs it.
#include "synth/engine/sound/NoiseSpectrum.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cmath>

#define AVX2 __attribute__((target("avx2")))

namespace {

// The gains of the loop's gain += step for n samples into gains, from gain; returns the gain
// after them. The increment is the same from step to step as long as the rounding is (within a
// binade, mostly), so the gains are guessed as gain + j d from the first increment d and each
// guess is checked to be the rounded sum of its predecessor and the step; from the first guess
// that fails, the walk goes on from the true value with a new increment. Checked guesses are the
// loop's values by induction, so the result is the loop's to the bit whatever the numbers.
AVX2 float stepGains(float* gains, int n, float gain, float step) {
    const __m256 ramp = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 vStep = _mm256_set1_ps(step);
    int k = 0;
    while (k < n) {
        const float d = (gain + step) - gain;
        if (!std::isfinite(d)) {
            // Out of range: one step at a time.
            gains[k++] = gain;
            gain += step;
            continue;
        }
        const __m256 vGain = _mm256_set1_ps(gain), vD = _mm256_set1_ps(d);
        int j = 0;
        for (;;) {
            // Lanes j .. j + 7 of the guesses and of their successors.
            const __m256 index = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(j)), ramp);
            __m256 guess = _mm256_add_ps(vGain, _mm256_mul_ps(index, vD));
            if (j == 0) guess = _mm256_blend_ps(guess, vGain, 1);  // the true value, zero's sign too
            const __m256 after = _mm256_add_ps(vGain, _mm256_mul_ps(_mm256_add_ps(index, one), vD));
            const __m256 held = _mm256_cmp_ps(_mm256_add_ps(guess, vStep), after, _CMP_EQ_OQ);
            _mm256_storeu_ps(gains + k + j, guess);  // gains has room for 8 past n
            const unsigned failed = ~static_cast<unsigned>(_mm256_movemask_ps(held)) & 0xffu;
            const int left = n - k - j;
            if (failed == 0 && left > 8) {
                j += 8;
                continue;
            }
            // Guess j + f is true (its predecessors held); the one after it is its rounded sum.
            int f = failed == 0 ? 7 : __builtin_ctz(failed);
            if (f >= left) f = left - 1;
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, guess);
            gain = lanes[f] + step;
            k += j + f + 1;
            break;
        }
    }
    return gain;
}

}  // namespace

AVX2 float NoiseSpectrum::mixAvx2(float* out, int run, const float* a1, const float* a2, float gain,
                                  float gainStep, float fade, float fadeStep) {
    constexpr int kChunk = 256;
    alignas(32) float gains[kChunk + 8];
    const __m256 ramp = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 vFadeStep = _mm256_set1_ps(fadeStep);
    for (int start = 0; start < run; start += kChunk) {
        const int n = run - start < kChunk ? run - start : kChunk;
        gain = stepGains(gains, n, gain, gainStep);
        // The fade steps by multiples of 1 / half (a power of two) from such a multiple, so
        // fade + i fadeStep is exact and the same as the loop's repeated addition.
        const float first = fade + static_cast<float>(start) * fadeStep;
        const __m256 vFade = _mm256_set1_ps(first);
        float* o = out + start;
        const float* b1 = a1 + start;
        const float* b2 = a2 + start;
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256 index = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), ramp);
            const __m256 c = _mm256_add_ps(vFade, _mm256_mul_ps(index, vFadeStep));
            const __m256 mix = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, c), _mm256_loadu_ps(b1 + i)),
                                             _mm256_mul_ps(c, _mm256_loadu_ps(b2 + i)));
            _mm256_storeu_ps(
                o + i, _mm256_add_ps(_mm256_loadu_ps(o + i), _mm256_mul_ps(_mm256_load_ps(gains + i), mix)));
        }
        for (; i < n; ++i) {
            const float c = first + static_cast<float>(i) * fadeStep;
            o[i] += gains[i] * ((1.0f - c) * b1[i] + c * b2[i]);
        }
    }
    return gain;
}

#endif
