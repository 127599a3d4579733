// The baseline kernel: two vectors of four partials per pass, on every x86-64 CPU (a plain loop
// of the same arithmetic elsewhere).
#include <cstring>

#include "synth/engine/dsp/OscillatorBank.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Samples per pass; the lane sums of a pass live on the stack.
constexpr int kChunk = 256;

#if defined(__x86_64__)
// Eight partials from first on, four lane sums per sample into acc. The table pair
// (t[i], t[i+1] - t[i]) comes in one 8-byte load per lane.
void renderPass(float* acc, int n, float* phases, float* incs, const float* incSteps, float* amps,
                const float* ampSteps, const float* pairs) {
    const __m128 period = _mm_set1_ps(static_cast<float>(SineTable::kSize));
    const __m128 highest = _mm_set1_ps(199.99998f);  // largest float below 200
    const __m128 zero = _mm_setzero_ps();
    __m128 phase[2], inc[2], incStep[2], amp[2], ampStep[2];
    for (int g = 0; g < 2; ++g) {
        phase[g] = _mm_load_ps(phases + 4 * g);
        inc[g] = _mm_load_ps(incs + 4 * g);
        incStep[g] = _mm_load_ps(incSteps + 4 * g);
        amp[g] = _mm_load_ps(amps + 4 * g);
        ampStep[g] = _mm_load_ps(ampSteps + 4 * g);
    }
    // __m64 may alias the floats, so each (t[i], slope) pair comes in through it.
    const __m64* table = reinterpret_cast<const __m64*>(pairs);
    alignas(16) int index[4];
    for (int i = 0; i < n; ++i) {
        __m128 sum = _mm_load_ps(acc + 4 * i);
        for (int g = 0; g < 2; ++g) {
            __m128 p = _mm_add_ps(phase[g], inc[g]);
            p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, period), period));
            phase[g] = p;
            inc[g] = _mm_add_ps(inc[g], incStep[g]);
            amp[g] = _mm_add_ps(amp[g], ampStep[g]);
            // The clamp only guards the table; phases are in [0, 200) already.
            const __m128i k = _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(p, highest), zero));
            const __m128 fraction = _mm_sub_ps(p, _mm_cvtepi32_ps(k));
            _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
            const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(zero, table + index[0]), table + index[1]);
            const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(zero, table + index[2]), table + index[3]);
            const __m128 t = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 slope = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            sum = _mm_add_ps(sum, _mm_mul_ps(amp[g], _mm_add_ps(t, _mm_mul_ps(fraction, slope))));
        }
        _mm_store_ps(acc + 4 * i, sum);
    }
    for (int g = 0; g < 2; ++g) {
        _mm_store_ps(phases + 4 * g, phase[g]);
        _mm_store_ps(incs + 4 * g, inc[g]);
        _mm_store_ps(amps + 4 * g, amp[g]);
    }
}
#else
void renderPass(float* acc, int n, float* phases, float* incs, const float* incSteps, float* amps,
                const float* ampSteps, const float* pairs) {
    for (int l = 0; l < 8; ++l) {
        float phase = phases[l], inc = incs[l], amp = amps[l];
        const float incStep = incSteps[l], ampStep = ampSteps[l];
        for (int i = 0; i < n; ++i) {
            phase += inc;
            if (phase >= 200.0f) phase -= 200.0f;
            inc += incStep;
            amp += ampStep;
            float c = phase < 199.99998f ? phase : 199.99998f;
            if (!(c >= 0.0f)) c = 0.0f;
            const int k = static_cast<int>(c);
            acc[4 * i + (l & 3)] += amp * (pairs[2 * k] + (phase - static_cast<float>(k)) * pairs[2 * k + 1]);
        }
        phases[l] = phase;
        incs[l] = inc;
        amps[l] = amp;
    }
}
#endif

}  // namespace

void OscillatorBank::renderSse2(float* out, int n, const SineTable& sine, int count) {
    const int padded = padTo(count, 8);
    alignas(16) float acc[4 * kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int length = n - start < kChunk ? n - start : kChunk;
        std::memset(acc, 0, sizeof(float) * 4 * static_cast<size_t>(length));
        for (int first = 0; first < padded; first += 8)
            renderPass(acc, length, phase_ + first, inc_ + first, incStep_ + first, amp_ + first,
                       ampStep_ + first, sine.pairs());
        float* o = out + start;
        for (int i = 0; i < length; ++i)
            o[i] += (acc[4 * i] + acc[4 * i + 1]) + (acc[4 * i + 2] + acc[4 * i + 3]);
    }
}
