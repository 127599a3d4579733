#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// One general pass of CRealFFT: blocks of 2n values over [from, to) from s into d, with the
// pass's cosines T[i] = cos(pi i / n) and sines S[i] = T[n/2 - i].
using RealFftPass = void (*)(double* __restrict d, const double* __restrict s, const double* cosines,
                             const double* sines, int32_t n, int32_t from, int32_t to);

// The values of a block of one pass that are no butterfly: i = 0 and i = n/2.
inline void realFftBlockEdges(double* da, double* db, const double* sa, const double* sb, int32_t n) {
    const int32_t h = n / 2;
    da[0] = sa[0] + sb[0];
    db[0] = sa[0] - sb[0];
    da[h] = sa[h];
    db[h] = sb[h];
}

#ifdef __SSE2__
// Butterflies i and i + 1 of one block together.
inline void realFftButterflyPair(double* da, double* db, const double* sa, const double* sb,
                                 const double* cosines, const double* sines, int32_t n, int32_t i) {
    const int32_t h = n / 2;
    const __m128d co = _mm_loadu_pd(cosines + i);
    const __m128d si = _mm_loadu_pd(sines + i);
    const __m128d a = _mm_loadu_pd(sa + i);
    const __m128d b = _mm_loadu_pd(sb + i);
    const __m128d ai = _mm_loadu_pd(sa + h + i);
    const __m128d bi = _mm_loadu_pd(sb + h + i);
    const __m128d v = _mm_sub_pd(_mm_mul_pd(b, co), _mm_mul_pd(bi, si));
    const __m128d w = _mm_add_pd(_mm_mul_pd(b, si), _mm_mul_pd(bi, co));
    _mm_storeu_pd(da + i, _mm_add_pd(a, v));
    _mm_storeu_pd(db + i, _mm_add_pd(w, ai));
    const __m128d down = _mm_sub_pd(a, v);
    const __m128d up = _mm_sub_pd(w, ai);
    _mm_storeu_pd(da + n - i - 1, _mm_shuffle_pd(down, down, 1));
    _mm_storeu_pd(db + n - i - 1, _mm_shuffle_pd(up, up, 1));
}
#endif

// The butterflies i = first .. n/2 - 1 of one block, one at a time.
inline void realFftButterflies(double* da, double* db, const double* sa, const double* sb,
                               const double* cosines, const double* sines, int32_t n, int32_t first) {
    const int32_t h = n / 2;
    for (int32_t i = first; i < h; ++i) {
        const double co = cosines[i];
        const double si = sines[i];
        const double a = sa[i];
        const double b = sb[i];
        const double ai = sa[h + i];
        const double bi = sb[h + i];
        const double v = b * co - bi * si;
        const double w = b * si + bi * co;
        da[i] = a + v;
        da[n - i] = a - v;
        db[i] = w + ai;
        db[n - i] = w - ai;
    }
}

// Passes p and p + 1 in one sweep over blocks of 4n values (n = 2^p) from s into d: the
// outputs of pass p stay in registers and feed pass p + 1 with the same operations, so the
// result equals the two passes run one after the other. cosP/sinP are pass p's tables,
// cosQ/sinQ pass p + 1's.
using RealFftPassPair = void (*)(double* __restrict d, const double* __restrict s, const double* cosP,
                                 const double* sinP, const double* cosQ, const double* sinQ, int32_t n,
                                 int32_t from, int32_t to);

struct RealFftHalf {
    double lowPlus, lowMinus, highPlus, highMinus;  // outputs i, n - i, n + i and 2n - i of a block
};

// Butterfly i of one pass on a block of 2n values.
inline RealFftHalf realFftButterfly(const double* in, double co, double si, int32_t n, int32_t i) {
    const int32_t h = n / 2;
    const double a = in[i];
    const double b = in[n + i];
    const double ai = in[h + i];
    const double bi = in[n + h + i];
    const double v = b * co - bi * si;
    const double w = b * si + bi * co;
    return {a + v, a - v, w + ai, w - ai};
}

// The second pass's butterfly j of a block of 4n values, from its inputs.
inline void realFftOuterButterfly(double* out, double a, double b, double ai, double bi, double co, double si,
                                  int32_t n, int32_t j) {
    const double v = b * co - bi * si;
    const double w = b * si + bi * co;
    out[j] = a + v;
    out[2 * n - j] = a - v;
    out[2 * n + j] = w + ai;
    out[4 * n - j] = w - ai;
}

// Butterflies i = first .. n/2 - 1 of a fused block, one at a time; the pass p + 1 twiddles of
// j = n - i are those of i swapped.
inline void realFftPairButterflies(double* out, const double* in, const double* cosP, const double* sinP,
                                   const double* cosQ, const double* sinQ, int32_t n, int32_t first) {
    const int32_t h = n / 2;
    for (int32_t i = first; i < h; ++i) {
        const RealFftHalf a = realFftButterfly(in, cosP[i], sinP[i], n, i);
        const RealFftHalf b = realFftButterfly(in + 2 * n, cosP[i], sinP[i], n, i);
        realFftOuterButterfly(out, a.lowPlus, b.lowPlus, a.highPlus, b.highPlus, cosQ[i], sinQ[i], n, i);
        realFftOuterButterfly(out, a.lowMinus, b.lowMinus, a.highMinus, b.highMinus, sinQ[i], cosQ[i], n,
                              n - i);
    }
}

// The parts of a fused block that are no butterfly of pass p: its i = 0 and i = h values, and
// pass p + 1's j = 0, h and n.
inline void realFftPairEdges(double* out, const double* in, const double* cosQ, const double* sinQ,
                             int32_t n) {
    const int32_t h = n / 2;
    const double* inB = in + 2 * n;
    const double a0 = in[0] + in[n], an = in[0] - in[n];
    const double b0 = inB[0] + inB[n], bn = inB[0] - inB[n];
    out[0] = a0 + b0;
    out[2 * n] = a0 - b0;
    out[n] = an;
    out[3 * n] = bn;
    realFftOuterButterfly(out, in[h], inB[h], in[n + h], inB[n + h], cosQ[h], sinQ[h], n, h);
}

// The AVX pass and pass pair when the processor has AVX, else null.
RealFftPass realFftPassAvx();
RealFftPassPair realFftPassPairAvx();
