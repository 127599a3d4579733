// The kernel for CPUs with AVX2 but without AVX-512: eight partials per vector, the (value, slope)
// pairs of the whole table gathered, compiled on its own and only called when the CPU runs it.
#include <cstring>

#include "synth/engine/dsp/OscillatorBank.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's gather intrinsics start from an undefined register, which it then reports as
// maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define AVX2 __attribute__((target("avx2,fma")))

namespace {

// Samples per pass; the lane sums of a pass live on the stack.
constexpr int kChunk = 256;

// G vectors of eight partials from phases on, lane sums added into acc (eight per sample).
template <int G>
AVX2 void renderPass(float* acc, int n, float* phases, float* incs, const float* incSteps, float* amps,
                     const float* ampSteps, const double* pairs) {
    const __m256 period = _mm256_set1_ps(static_cast<float>(SineTable::kSize));
    const __m256 highest = _mm256_set1_ps(199.99998f);  // largest float below 200
    const __m256 zero = _mm256_setzero_ps();
    // Lanes 0, 1, 4, 5 gather into the low vector and 2, 3, 6, 7 into the high one, so that the
    // in-lane shuffles below give the values and slopes in lane order.
    const __m256i split = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    __m256 phase[G], inc[G], amp[G];
    for (int g = 0; g < G; ++g) {
        phase[g] = _mm256_load_ps(phases + 8 * g);
        inc[g] = _mm256_load_ps(incs + 8 * g);
        amp[g] = _mm256_load_ps(amps + 8 * g);
    }
    for (int i = 0; i < n; ++i) {
        __m256 sum = _mm256_load_ps(acc + 8 * i);
        for (int g = 0; g < G; ++g) {
            __m256 p = _mm256_add_ps(phase[g], inc[g]);
            p = _mm256_sub_ps(p, _mm256_and_ps(_mm256_cmp_ps(p, period, _CMP_GE_OQ), period));
            phase[g] = p;
            inc[g] = _mm256_add_ps(inc[g], _mm256_load_ps(incSteps + 8 * g));
            amp[g] = _mm256_add_ps(amp[g], _mm256_load_ps(ampSteps + 8 * g));
            // The clamp guards the gathers; phases are in [0, 200) already.
            const __m256i k = _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(p, highest), zero));
            const __m256 fraction = _mm256_sub_ps(p, _mm256_cvtepi32_ps(k));
            const __m256i order = _mm256_permutevar8x32_epi32(k, split);
            const __m256 lo = _mm256_castpd_ps(_mm256_i32gather_pd(pairs, _mm256_castsi256_si128(order), 8));
            const __m256 hi =
                _mm256_castpd_ps(_mm256_i32gather_pd(pairs, _mm256_extracti128_si256(order, 1), 8));
            const __m256 t = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 slope = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            sum = _mm256_fmadd_ps(amp[g], _mm256_fmadd_ps(fraction, slope, t), sum);
        }
        _mm256_store_ps(acc + 8 * i, sum);
    }
    for (int g = 0; g < G; ++g) {
        _mm256_store_ps(phases + 8 * g, phase[g]);
        _mm256_store_ps(incs + 8 * g, inc[g]);
        _mm256_store_ps(amps + 8 * g, amp[g]);
    }
}

}  // namespace

AVX2 void OscillatorBank::renderAvx2(float* out, int n, const SineTable& sine, int count) {
    const int padded = padTo(count, 8);
    // Each pair is one 8-byte gather element.
    const double* pairs = reinterpret_cast<const double*>(sine.pairs());
    alignas(32) float acc[8 * kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int length = n - start < kChunk ? n - start : kChunk;
        std::memset(acc, 0, sizeof(float) * 8 * static_cast<size_t>(length));
        for (int first = 0; first < padded; first += 16) {
            if (padded - first >= 16)
                renderPass<2>(acc, length, phase_ + first, inc_ + first, incStep_ + first, amp_ + first,
                              ampStep_ + first, pairs);
            else
                renderPass<1>(acc, length, phase_ + first, inc_ + first, incStep_ + first, amp_ + first,
                              ampStep_ + first, pairs);
        }
        float* o = out + start;
        for (int i = 0; i < length; ++i) {
            const __m256 row = _mm256_load_ps(acc + 8 * i);
            __m128 s = _mm_add_ps(_mm256_castps256_ps128(row), _mm256_extractf128_ps(row, 1));
            s = _mm_add_ps(s, _mm_movehl_ps(s, s));
            s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
            o[i] += _mm_cvtss_f32(s);
        }
    }
}

#pragma GCC diagnostic pop

#else

// Never chosen here (runs is false); the baseline serves.
void OscillatorBank::renderAvx2(float* out, int n, const SineTable& sine, int count) {
    renderSse2(out, n, sine, count);
}

#endif
