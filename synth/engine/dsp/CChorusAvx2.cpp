// The kernel for CPUs with AVX2 but without AVX-512: eight samples of both taps per pass, compiled
// on its own and only called when the CPU runs it.
#include <algorithm>

#include "synth/engine/dsp/CChorus.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's gather intrinsics start from an undefined register, which it then reports as
// maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define AVX2 __attribute__((target("avx2")))

namespace {

struct TapConstants {
    __m256 depth, rate, zero, half, period, last;
    __m256i lastIndex, length, ahead;
    const float* values;
    const float* slopes;
    const float* history;
    int historyWindows;  // the last start of a 16-value window in the history
};

// Where x (a vector of indices below 16) has bit 3 set, hi's lanes, else lo's, each permuted by x.
AVX2 inline __m256 pick(__m256 lo, __m256 hi, __m256i x) {
    const __m256 high = _mm256_castsi256_ps(_mm256_slli_epi32(x, 28));
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(lo, x), _mm256_permutevar8x32_ps(hi, x), high);
}

// Eight values of a and of b at the indices ia and ib (for one table, or two tables of the same
// length). The LFO and the taps move slowly, so the eight samples of a pass nearly always fall into
// 16 values from a little before the first lane's: two loads and two permutes each. Otherwise
// (a wrapping phase, fast rates) gathers.
AVX2 inline void readBoth(const float* a, const float* b, __m256i ia, __m256i ib, int lastWindow, __m256& va,
                          __m256& vb) {
    const int first = std::clamp(_mm_cvtsi128_si32(_mm256_castsi256_si128(ia)) - 4, 0, lastWindow);
    const __m256i start = _mm256_set1_epi32(first);
    const __m256i oa = _mm256_sub_epi32(ia, start), ob = _mm256_sub_epi32(ib, start);
    if (_mm256_testz_si256(_mm256_or_si256(oa, ob), _mm256_set1_epi32(~15))) {
        va = pick(_mm256_loadu_ps(a + first), _mm256_loadu_ps(a + first + 8), oa);
        vb = pick(_mm256_loadu_ps(b + first), _mm256_loadu_ps(b + first + 8), ob);
        return;
    }
    va = _mm256_i32gather_ps(a, ia, 4);
    vb = _mm256_i32gather_ps(b, ib, 4);
}

// Where mask, y, else x.
AVX2 inline __m256 where(__m256 mask, __m256 y, __m256 x) {
    return _mm256_blendv_ps(x, y, mask);
}

// One tap of eight samples starting at t (lanes t + k) at the phases p, as readTap and
// SineTable::lookup compute it.
AVX2 inline __m256 tap(const TapConstants& k, __m256 p, __m256i t) {
    constexpr int kTableWindows = SineTable::kPaddedEntries - 16;
    p = where(_mm256_cmp_ps(p, k.zero, _CMP_GE_OQ), p, k.zero);
    p = where(_mm256_cmp_ps(p, k.period, _CMP_GT_OQ), k.period, p);
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(p), k.lastIndex);
    __m256 value, slope;
    readBoth(k.values, k.slopes, i, i, kTableWindows, value, slope);
    const __m256 s = _mm256_add_ps(value, _mm256_mul_ps(_mm256_sub_ps(p, _mm256_cvtepi32_ps(i)), slope));
    __m256 d = _mm256_mul_ps(_mm256_mul_ps(k.depth, _mm256_add_ps(k.half, _mm256_mul_ps(k.half, s))), k.rate);
    d = where(_mm256_cmp_ps(d, k.zero, _CMP_GE_OQ), d, k.zero);
    d = where(_mm256_cmp_ps(d, k.last, _CMP_GT_OQ), k.last, d);
    const __m256i c = _mm256_cvttps_epi32(d);
    const __m256 a = _mm256_sub_ps(d, _mm256_cvtepi32_ps(c));
    // Slots as distances ahead of the write position, then as places in the history.
    __m256i u = _mm256_sub_epi32(k.ahead, c);
    u = _mm256_add_epi32(u, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), u), k.length));
    __m256i next = _mm256_add_epi32(u, _mm256_set1_epi32(1));
    next = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, k.length), next);
    __m256 here, after;
    readBoth(k.history, k.history, _mm256_add_epi32(u, t), _mm256_add_epi32(next, t), k.historyWindows, here,
             after);
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_add_ps(_mm256_mul_ps(a, here), _mm256_mul_ps(_mm256_sub_ps(one, a), after));
}

}  // namespace

AVX2 void CChorus::processAvx2(float* left, float* right, int n) {
    alignas(32) float phases[kRun];
    TapConstants k;
    k.depth = _mm256_set1_ps(depth_);
    k.rate = _mm256_set1_ps(sampleRate_);
    k.zero = _mm256_setzero_ps();
    k.half = _mm256_set1_ps(0.5f);
    k.period = _mm256_set1_ps(static_cast<float>(SineTable::kSize));
    k.last = _mm256_set1_ps(static_cast<float>(length_ - 1));
    k.lastIndex = _mm256_set1_epi32(SineTable::kSize - 1);
    k.length = _mm256_set1_epi32(length_);
    k.values = sineTable_.padded();
    k.slopes = sineTable_.paddedSlopes();
    k.history = history_.data();
    k.historyWindows = static_cast<int>(history_.size()) - 16;
    const __m256 quarter = _mm256_set1_ps(static_cast<float>(SineTable::kSize / 4));
    const __m256 mix = _mm256_set1_ps(mix_), dry = _mm256_set1_ps(1.0f - mix_);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    while (n > 0) {
        const int frames = std::min(n, kRun);
        k.ahead = _mm256_set1_epi32(beginRun(left, frames));
        nextPhases(phases, frames);
        for (int t = 0; t < frames; t += 8) {
            const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(frames - t), lanes);
            const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(t), lanes);
            const __m256 phase = _mm256_load_ps(phases + t);
            __m256 rightPhase = _mm256_add_ps(phase, quarter);
            rightPhase = where(_mm256_cmp_ps(rightPhase, k.period, _CMP_GE_OQ),
                               _mm256_sub_ps(rightPhase, k.period), rightPhase);
            const __m256 tapLeft = tap(k, phase, at);
            const __m256 tapRight = tap(k, rightPhase, at);
            const __m256 x = _mm256_maskload_ps(left + t, live);
            _mm256_maskstore_ps(left + t, live,
                                _mm256_add_ps(_mm256_mul_ps(mix, tapLeft), _mm256_mul_ps(dry, x)));
            _mm256_maskstore_ps(right + t, live,
                                _mm256_add_ps(_mm256_mul_ps(mix, tapRight), _mm256_mul_ps(dry, x)));
        }
        endRun(history_.data() + length_, frames);
        left += frames;
        right += frames;
        n -= frames;
    }
}

#pragma GCC diagnostic pop

#else

void CChorus::processAvx2(float* left, float* right, int n) {
    processReference(left, right, n);
}

#endif
