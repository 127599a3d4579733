// The wide kernel: sixteen samples of both taps per pass, compiled for AVX-512 on its own and only
// called when the CPU runs it.
#include <algorithm>

#include "synth/engine/dsp/CChorus.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define AVX512 __attribute__((target("avx512f")))

namespace {

struct TapConstants {
    __m512 depth, rate, zero, half, period, last;
    __m512i lastIndex, length, ahead;
    const float* values;
    const float* slopes;
    const float* history;
    int historyWindows;  // the last start of a 32-value window in the history
};

// Sixteen values of a and of b at the indices ia and ib (for one table, or two tables of the same
// length). The LFO and the taps move slowly, so the sixteen samples of a pass nearly always fall
// into 32 values from a little before the first lane's: two loads and a permute each. Otherwise
// (a wrapping phase, fast rates) gathers.
AVX512 inline void readBoth(const float* a, const float* b, __m512i ia, __m512i ib, int lastWindow,
                            __m512& va, __m512& vb) {
    const int first = std::clamp(_mm_cvtsi128_si32(_mm512_castsi512_si128(ia)) - 4, 0, lastWindow);
    const __m512i start = _mm512_set1_epi32(first), window = _mm512_set1_epi32(32);
    const __m512i oa = _mm512_sub_epi32(ia, start), ob = _mm512_sub_epi32(ib, start);
    if ((_mm512_cmplt_epu32_mask(oa, window) & _mm512_cmplt_epu32_mask(ob, window)) == 0xffff) {
        va = _mm512_permutex2var_ps(_mm512_loadu_ps(a + first), oa, _mm512_loadu_ps(a + first + 16));
        vb = _mm512_permutex2var_ps(_mm512_loadu_ps(b + first), ob, _mm512_loadu_ps(b + first + 16));
        return;
    }
    va = _mm512_i32gather_ps(ia, a, 4);
    vb = _mm512_i32gather_ps(ib, b, 4);
}

// One tap of sixteen samples starting at t (lanes t + k) at the phases p, as readTap and
// SineTable::lookup compute it.
AVX512 inline __m512 tap(const TapConstants& k, __m512 p, __m512i t) {
    constexpr int kTableWindows = SineTable::kPaddedEntries - 32;
    p = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(p, k.zero, _CMP_GE_OQ), k.zero, p);
    p = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(p, k.period, _CMP_GT_OQ), p, k.period);
    const __m512i i = _mm512_min_epi32(_mm512_cvttps_epi32(p), k.lastIndex);
    __m512 value, slope;
    readBoth(k.values, k.slopes, i, i, kTableWindows, value, slope);
    const __m512 s = _mm512_add_ps(value, _mm512_mul_ps(_mm512_sub_ps(p, _mm512_cvtepi32_ps(i)), slope));
    __m512 d = _mm512_mul_ps(_mm512_mul_ps(k.depth, _mm512_add_ps(k.half, _mm512_mul_ps(k.half, s))), k.rate);
    d = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(d, k.zero, _CMP_GE_OQ), k.zero, d);
    d = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(d, k.last, _CMP_GT_OQ), d, k.last);
    const __m512i c = _mm512_cvttps_epi32(d);
    const __m512 a = _mm512_sub_ps(d, _mm512_cvtepi32_ps(c));
    // Slots as distances ahead of the write position, then as places in the history.
    __m512i u = _mm512_sub_epi32(k.ahead, c);
    u = _mm512_mask_add_epi32(u, _mm512_cmplt_epi32_mask(u, _mm512_setzero_si512()), u, k.length);
    __m512i next = _mm512_add_epi32(u, _mm512_set1_epi32(1));
    next = _mm512_mask_mov_epi32(next, _mm512_cmpge_epi32_mask(next, k.length), _mm512_setzero_si512());
    __m512 here, after;
    readBoth(k.history, k.history, _mm512_add_epi32(u, t), _mm512_add_epi32(next, t), k.historyWindows, here,
             after);
    const __m512 one = _mm512_set1_ps(1.0f);
    return _mm512_add_ps(_mm512_mul_ps(a, here), _mm512_mul_ps(_mm512_sub_ps(one, a), after));
}

}  // namespace

AVX512 void CChorus::processAvx512(float* left, float* right, int n) {
    alignas(64) float phases[kRun];
    TapConstants k;
    k.depth = _mm512_set1_ps(depth_);
    k.rate = _mm512_set1_ps(sampleRate_);
    k.zero = _mm512_setzero_ps();
    k.half = _mm512_set1_ps(0.5f);
    k.period = _mm512_set1_ps(static_cast<float>(SineTable::kSize));
    k.last = _mm512_set1_ps(static_cast<float>(length_ - 1));
    k.lastIndex = _mm512_set1_epi32(SineTable::kSize - 1);
    k.length = _mm512_set1_epi32(length_);
    k.values = sineTable_.padded();
    k.slopes = sineTable_.paddedSlopes();
    k.history = history_.data();
    k.historyWindows = static_cast<int>(history_.size()) - 32;
    const __m512 quarter = _mm512_set1_ps(static_cast<float>(SineTable::kSize / 4));
    const __m512 mix = _mm512_set1_ps(mix_), dry = _mm512_set1_ps(1.0f - mix_);
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    while (n > 0) {
        const int frames = std::min(n, kRun);
        k.ahead = _mm512_set1_epi32(beginRun(left, frames));
        nextPhases(phases, frames);
        for (int t = 0; t < frames; t += 16) {
            const __mmask16 live =
                frames - t >= 16 ? 0xffff : static_cast<__mmask16>((1u << (frames - t)) - 1u);
            const __m512i at = _mm512_add_epi32(_mm512_set1_epi32(t), lanes);
            const __m512 phase = _mm512_load_ps(phases + t);
            __m512 rightPhase = _mm512_add_ps(phase, quarter);
            rightPhase = _mm512_mask_sub_ps(rightPhase, _mm512_cmp_ps_mask(rightPhase, k.period, _CMP_GE_OQ),
                                            rightPhase, k.period);
            const __m512 tapLeft = tap(k, phase, at);
            const __m512 tapRight = tap(k, rightPhase, at);
            const __m512 x = _mm512_maskz_loadu_ps(live, left + t);
            _mm512_mask_storeu_ps(left + t, live,
                                  _mm512_add_ps(_mm512_mul_ps(mix, tapLeft), _mm512_mul_ps(dry, x)));
            _mm512_mask_storeu_ps(right + t, live,
                                  _mm512_add_ps(_mm512_mul_ps(mix, tapRight), _mm512_mul_ps(dry, x)));
        }
        endRun(history_.data() + length_, frames);
        left += frames;
        right += frames;
        n -= frames;
    }
}

#pragma GCC diagnostic pop

#else

void CChorus::processAvx512(float* left, float* right, int n) {
    processReference(left, right, n);
}

#endif
