// The transform for CPUs with AVX2: eight butterflies per vector in the split stages, and the last
// level with the 8-point kernels done across eight blocks at once, one block per lane, so that the
// bit-reversed output is written eight contiguous values at a time. Every value goes through the
// same operations in the same order as in the reference kernel (no fused multiply-add), so the
// two agree to the bit. Compiled on its own and only called when the CPU runs it.
#include "synth/engine/dsp/InverseRealFFT.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "synth/engine/dsp/Transpose8Avx2.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

// v[j] lane l becomes v[l] lane j.
AVX2 inline void transpose8(__m256 v[8]) {
    ::transpose8(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// The 8-point kernel of s[0..7] and the last butterflies, lane by lane; value i of the block goes
// to out[i].
AVX2 inline void finish8(const __m256 s[8], __m256 hr2, __m256 out[8]) {
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 p = _mm256_sub_ps(s[1], s[3]);
    const __m256 q = _mm256_add_ps(s[5], s[7]);
    const __m256 t0 = _mm256_add_ps(s[0], s[4]);
    const __m256 t4 = _mm256_sub_ps(s[0], s[4]);
    const __m256 t2 = _mm256_mul_ps(two, s[2]);
    const __m256 t6 = _mm256_mul_ps(two, s[6]);
    const __m256 t1 = _mm256_mul_ps(two, _mm256_add_ps(s[1], s[3]));
    const __m256 t3 = _mm256_mul_ps(two, _mm256_sub_ps(s[5], s[7]));
    const __m256 t5 = _mm256_mul_ps(two, _mm256_mul_ps(hr2, _mm256_add_ps(p, q)));
    const __m256 t7 = _mm256_mul_ps(two, _mm256_mul_ps(hr2, _mm256_sub_ps(q, p)));
    const __m256 a0 = _mm256_add_ps(t0, t2), d0 = _mm256_sub_ps(t0, t2);
    const __m256 a1 = _mm256_add_ps(t4, t6), d1 = _mm256_sub_ps(t4, t6);
    out[0] = _mm256_add_ps(a0, t1);
    out[1] = _mm256_sub_ps(a0, t1);
    out[2] = _mm256_add_ps(d0, t3);
    out[3] = _mm256_sub_ps(d0, t3);
    out[4] = _mm256_add_ps(a1, t5);
    out[5] = _mm256_sub_ps(a1, t5);
    out[6] = _mm256_add_ps(d1, t7);
    out[7] = _mm256_sub_ps(d1, t7);
}

// One split level across the lanes (one block per lane): r[0..C-1] and e[0..C-1] become o and d,
// with the level's cosine table.
template <int C>
AVX2 inline void splitLanes(const __m256* r, const __m256* e, __m256* o, __m256* d, const float* table) {
    constexpr int H = C / 2;
    const __m256 two = _mm256_set1_ps(2.0f);
    o[0] = _mm256_add_ps(r[0], e[0]);
    d[0] = _mm256_sub_ps(r[0], e[0]);
    o[H] = _mm256_mul_ps(two, r[H]);
    d[H] = _mm256_mul_ps(two, e[H]);
    for (int j = 1; j < H; ++j) {
        const __m256 cosine = _mm256_set1_ps(table[j]);
        const __m256 sine = _mm256_set1_ps(table[H - j]);
        const __m256 diff = _mm256_sub_ps(r[j], r[C - j]);
        const __m256 sum = _mm256_add_ps(e[j], e[C - j]);
        o[j] = _mm256_add_ps(r[j], r[C - j]);
        o[H + j] = _mm256_sub_ps(e[j], e[C - j]);
        d[j] = _mm256_add_ps(_mm256_mul_ps(diff, cosine), _mm256_mul_ps(sum, sine));
        d[H + j] = _mm256_sub_ps(_mm256_mul_ps(sum, cosine), _mm256_mul_ps(diff, sine));
    }
}

// Level 3, the 8-point kernels and the last butterflies of the 16-blocks s[0..15] (one per lane);
// value i of the blocks goes to out[rev4(i) * stride], rev4(i) being i with its 4 bits reversed.
AVX2 inline void emitBlock(const __m256 s[16], const float* level3, __m256 hr2, float* out, int stride) {
    static constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    __m256 o[8], d[8], y[8];
    splitLanes<8>(s, s + 8, o, d, level3);
    finish8(o, hr2, y);
    for (int i = 0; i < 8; ++i)
        _mm256_storeu_ps(out + kRev4[i] * stride, y[i]);
    finish8(d, hr2, y);
    for (int i = 0; i < 8; ++i)
        _mm256_storeu_ps(out + kRev4[8 + i] * stride, y[i]);
}

}  // namespace

AVX2 void InverseRealFFT::transformAvx2(const float* input, float* output, float* scratch) const {
    const int m = log2Size_;
    // The split stages down to the level the last pass starts from, whose result lands in the
    // scratch; the last pass writes only the output.
    const int last = m >= 8 ? 5 : 4;
    const float* src = input;
    for (int level = m - 1; level >= last; --level) {
        float* dst = ((level - last) & 1) ? output : scratch;
        splitStageAvx2(src, dst, level);
        src = dst;
    }
    lastStagesAvx2(src, output);
}

AVX2 void InverseRealFFT::splitStageAvx2(const float* src, float* dst, int level) const {
    const int n = size_;
    const int c = 1 << level;
    const int h = c / 2;
    const float* cosines = cosTables_.get() + h - 4;
    const float* sines = sineTables_.get() + h - 4;
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // For j = 0..7 the mirrored e operand would reach one past the block: the window shifts by
    // one and lane 0 takes any value of the block, since lane 0 of what it feeds is replaced.
    const __m256i mirrorFirst = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
    for (int base = 0; base < n; base += 2 * c) {
        const float* r = src + base;
        const float* e = r + c;
        float* o = dst + base;
        float* d = o + c;
        for (int j = 0; j < h; j += 8) {
            // r[c - j] is e[0] at j = 0, which makes o[0] = r[0] + e[0] of itself.
            const __m256 rm = _mm256_permutevar8x32_ps(_mm256_loadu_ps(r + c - j - 7), reverse);
            const __m256 em = j == 0 ? _mm256_permutevar8x32_ps(_mm256_loadu_ps(e + c - 8), mirrorFirst)
                                     : _mm256_permutevar8x32_ps(_mm256_loadu_ps(e + c - j - 7), reverse);
            const __m256 rj = _mm256_loadu_ps(r + j);
            const __m256 ej = _mm256_loadu_ps(e + j);
            const __m256 cosine = _mm256_loadu_ps(cosines + j);
            const __m256 sine = _mm256_loadu_ps(sines + j);
            const __m256 diff = _mm256_sub_ps(rj, rm);
            const __m256 sum = _mm256_add_ps(ej, em);
            __m256 oh = _mm256_sub_ps(ej, em);
            __m256 dj = _mm256_add_ps(_mm256_mul_ps(diff, cosine), _mm256_mul_ps(sum, sine));
            __m256 dh = _mm256_sub_ps(_mm256_mul_ps(sum, cosine), _mm256_mul_ps(diff, sine));
            if (j == 0) {
                // Lane 0 of the first vector: d[0] = r[0] - e[0], o[h] = 2 r[h], d[h] = 2 e[h],
                // blended in before the stores, so later loads never meet a part-written vector.
                dj = _mm256_blend_ps(dj, diff, 1);
                oh = _mm256_blend_ps(oh, _mm256_set1_ps(2.0f * r[h]), 1);
                dh = _mm256_blend_ps(dh, _mm256_set1_ps(2.0f * e[h]), 1);
            }
            _mm256_storeu_ps(o + j, _mm256_add_ps(rj, rm));
            _mm256_storeu_ps(o + h + j, oh);
            _mm256_storeu_ps(d + j, dj);
            _mm256_storeu_ps(d + h + j, dh);
        }
    }
}

AVX2 void InverseRealFFT::lastStagesAvx2(const float* src, float* output) const {
    const int n = size_;
    const int blocks = n / 16;
    const int* rev = bitReverse_.get();
    const float* level3 = cosTables_.get();
    const __m256 hr2 = _mm256_set1_ps(halfRoot2_);
    // The lanes take the blocks whose bit-reversed index runs p .. p + 7 (rev(p + l) over m bits
    // is the block's start), so each value of a block is one contiguous store.
    if (n >= 256) {
        // Level 4 as well, on blocks of 32: their two halves are the 16-blocks 2w and 2w + 1,
        // whose reversed indices are rev(w) and rev(w) + blocks / 2.
        for (int p = 0; p < n / 32; p += 8) {
            __m256 r[16], e[16];
            for (int part = 0; part < 4; ++part) {
                __m256* v = part < 2 ? r + 8 * part : e + 8 * (part - 2);
                for (int l = 0; l < 8; ++l)
                    v[l] = _mm256_loadu_ps(src + rev[p + l] + 8 * part);
                transpose8(v);
            }
            __m256 o[16], d[16];
            splitLanes<16>(r, e, o, d, cosTables_.get() + 4);
            emitBlock(o, level3, hr2, output + p, blocks);
            emitBlock(d, level3, hr2, output + blocks / 2 + p, blocks);
        }
        return;
    }
    for (int p = 0; p < blocks; p += 8) {
        __m256 s[16];
        for (int l = 0; l < 8; ++l) {
            s[l] = _mm256_loadu_ps(src + rev[p + l]);
            s[8 + l] = _mm256_loadu_ps(src + rev[p + l] + 8);
        }
        transpose8(s);
        transpose8(s + 8);
        emitBlock(s, level3, hr2, output + p, blocks);
    }
}

#endif
