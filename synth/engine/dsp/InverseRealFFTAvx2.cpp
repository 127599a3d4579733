// The transform for CPUs with AVX2: eight butterflies per vector in the split stages, and the last
// level with the 8-point kernels done across eight blocks at once, one block per lane, so that the
// bit-reversed output is written eight contiguous values at a time. Every value goes through the
// same operations in the same order as in the reference kernel (no fused multiply-add), so the
// two agree to the bit. Compiled on its own and only called when the CPU runs it.
#include "synth/engine/dsp/InverseRealFFT.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace {

// v[j] lane l becomes v[l] lane j.
AVX2 inline void transpose8(__m256 v[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
    const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    v[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    v[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    v[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    v[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    v[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    v[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    v[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    v[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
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

}  // namespace

AVX2 void InverseRealFFT::transformAvx2(const float* input, float* output, float* scratch) const {
    const int m = log2Size_;
    // The same buffer order as the reference: the level-4 result lands in the scratch.
    const float* src = input;
    for (int level = m - 1; level >= 4; --level) {
        float* dst = (level & 1) ? output : scratch;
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
    const float* table = cosTables_.get();  // level 3
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 hr2 = _mm256_set1_ps(halfRoot2_);
    // Value i of block q goes to rev(16 q + i) = rev4(i) * blocks + rev(q). The lanes take the
    // blocks whose reversed index runs p .. p + 7, so each value index is one contiguous store.
    static constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int p = 0; p < blocks; p += 8) {
        __m256 r[8], e[8];
        for (int l = 0; l < 8; ++l) {
            // rev(p + l) over m bits is 16 times its reversal over m - 4 bits.
            const float* block = src + rev[p + l];
            r[l] = _mm256_loadu_ps(block);
            e[l] = _mm256_loadu_ps(block + 8);
        }
        transpose8(r);
        transpose8(e);
        __m256 o[8], d[8];
        o[0] = _mm256_add_ps(r[0], e[0]);
        d[0] = _mm256_sub_ps(r[0], e[0]);
        o[4] = _mm256_mul_ps(two, r[4]);
        d[4] = _mm256_mul_ps(two, e[4]);
        for (int j = 1; j < 4; ++j) {
            const __m256 cosine = _mm256_set1_ps(table[j]);
            const __m256 sine = _mm256_set1_ps(table[4 - j]);
            const __m256 diff = _mm256_sub_ps(r[j], r[8 - j]);
            const __m256 sum = _mm256_add_ps(e[j], e[8 - j]);
            o[j] = _mm256_add_ps(r[j], r[8 - j]);
            o[4 + j] = _mm256_sub_ps(e[j], e[8 - j]);
            d[j] = _mm256_add_ps(_mm256_mul_ps(diff, cosine), _mm256_mul_ps(sum, sine));
            d[4 + j] = _mm256_sub_ps(_mm256_mul_ps(sum, cosine), _mm256_mul_ps(diff, sine));
        }
        __m256 y[8];
        finish8(o, hr2, y);
        for (int i = 0; i < 8; ++i)
            _mm256_storeu_ps(output + kRev4[i] * blocks + p, y[i]);
        finish8(d, hr2, y);
        for (int i = 0; i < 8; ++i)
            _mm256_storeu_ps(output + kRev4[8 + i] * blocks + p, y[i]);
    }
}

#endif
