// The general pass of CRealFFT four butterflies at a time, for processors with AVX. The same
// operations in the same order as the plain pass (no fused multiply-add), so the same roundings.
#include <cstdint>

#include "synth/analysis/CRealFFTPass.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"), always_inline)) inline __m256d reversed(__m256d x) {
    return _mm256_permute_pd(_mm256_permute2f128_pd(x, x, 1), 0b0101);
}

struct Quad {
    __m256d lowPlus, lowMinus, highPlus, highMinus;  // lowMinus and highMinus in the order of i
};

__attribute__((target("avx"), always_inline)) inline Quad butterflies(const double* in, __m256d co,
                                                                      __m256d si, int32_t n, int32_t i) {
    const int32_t h = n / 2;
    const __m256d a = _mm256_loadu_pd(in + i);
    const __m256d b = _mm256_loadu_pd(in + n + i);
    const __m256d ai = _mm256_loadu_pd(in + h + i);
    const __m256d bi = _mm256_loadu_pd(in + n + h + i);
    const __m256d v = _mm256_sub_pd(_mm256_mul_pd(b, co), _mm256_mul_pd(bi, si));
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(b, si), _mm256_mul_pd(bi, co));
    return {_mm256_add_pd(a, v), _mm256_sub_pd(a, v), _mm256_add_pd(w, ai), _mm256_sub_pd(w, ai)};
}

__attribute__((target("avx"))) void passAvx(double* __restrict d, const double* __restrict s,
                                            const double* cosines, const double* sines, int32_t n,
                                            int32_t from, int32_t to) {
    const int32_t h = n / 2;
    for (int32_t c = from; c < to; c += 2 * n) {
        double* da = d + c;
        double* db = d + c + n;
        realFftBlockEdges(da, db, s + c, s + c + n, n);
        int32_t i = 1;
        for (; i + 3 < h; i += 4) {
            const Quad q = butterflies(s + c, _mm256_loadu_pd(cosines + i), _mm256_loadu_pd(sines + i), n, i);
            _mm256_storeu_pd(da + i, q.lowPlus);
            _mm256_storeu_pd(db + i, q.highPlus);
            _mm256_storeu_pd(da + n - i - 3, reversed(q.lowMinus));
            _mm256_storeu_pd(db + n - i - 3, reversed(q.highMinus));
        }
        // Every block ends in three butterflies: two together, then one.
        if (i + 1 < h) {
            realFftButterflyPair(da, db, s + c, s + c + n, cosines, sines, n, i);
            i += 2;
        }
        realFftButterflies(da, db, s + c, s + c + n, cosines, sines, n, i);
    }
}

// Writes out[j], out[2n - j], out[2n + j], out[4n - j] for j = i .. i + 3 (forward) or for
// j = n - i .. n - i - 3 (mirrored, the vectors then in the order of i).
__attribute__((target("avx"), always_inline)) inline void outer(double* out, __m256d a, __m256d b, __m256d ai,
                                                                __m256d bi, __m256d co, __m256d si, int32_t n,
                                                                int32_t i, bool mirrored) {
    const __m256d v = _mm256_sub_pd(_mm256_mul_pd(b, co), _mm256_mul_pd(bi, si));
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(b, si), _mm256_mul_pd(bi, co));
    const __m256d p0 = _mm256_add_pd(a, v), p1 = _mm256_sub_pd(a, v);
    const __m256d p2 = _mm256_add_pd(w, ai), p3 = _mm256_sub_pd(w, ai);
    if (!mirrored) {
        _mm256_storeu_pd(out + i, p0);
        _mm256_storeu_pd(out + 2 * n - i - 3, reversed(p1));
        _mm256_storeu_pd(out + 2 * n + i, p2);
        _mm256_storeu_pd(out + 4 * n - i - 3, reversed(p3));
    } else {
        // j = n - i: out[n - i] .. descending, out[n + i] .. ascending.
        _mm256_storeu_pd(out + n - i - 3, reversed(p0));
        _mm256_storeu_pd(out + n + i, p1);
        _mm256_storeu_pd(out + 3 * n - i - 3, reversed(p2));
        _mm256_storeu_pd(out + 3 * n + i, p3);
    }
}

__attribute__((target("avx"))) void passPairAvx(double* __restrict d, const double* __restrict s,
                                                const double* cosP, const double* sinP, const double* cosQ,
                                                const double* sinQ, int32_t n, int32_t from, int32_t to) {
    const int32_t h = n / 2;
    for (int32_t c = from; c < to; c += 4 * n) {
        const double* in = s + c;
        double* out = d + c;
        realFftPairEdges(out, in, cosQ, sinQ, n);
        int32_t i = 1;
        for (; i + 3 < h; i += 4) {
            const __m256d cp = _mm256_loadu_pd(cosP + i), sp = _mm256_loadu_pd(sinP + i);
            const Quad a = butterflies(in, cp, sp, n, i);
            const Quad b = butterflies(in + 2 * n, cp, sp, n, i);
            const __m256d cq = _mm256_loadu_pd(cosQ + i), sq = _mm256_loadu_pd(sinQ + i);
            outer(out, a.lowPlus, b.lowPlus, a.highPlus, b.highPlus, cq, sq, n, i, false);
            outer(out, a.lowMinus, b.lowMinus, a.highMinus, b.highMinus, sq, cq, n, i, true);
        }
        realFftPairButterflies(out, in, cosP, sinP, cosQ, sinQ, n, i);
    }
}

}  // namespace

RealFftPass realFftPassAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? passAvx : nullptr;
}

RealFftPassPair realFftPassPairAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? passPairAvx : nullptr;
}

#else

RealFftPass realFftPassAvx() {
    return nullptr;
}
RealFftPassPair realFftPassPairAvx() {
    return nullptr;
}

#endif
