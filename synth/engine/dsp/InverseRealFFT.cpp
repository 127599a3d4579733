#include "synth/engine/dsp/InverseRealFFT.h"
#include "synth/engine/dsp/CpuFeatures.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isPowerOfTwo(int n) {
    return n >= 1 && n <= (1 << 24) && (n & (n - 1)) == 0;
}

#if defined(__SSE2__)
__m128 reversed(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

}  // namespace

InverseRealFFT::InverseRealFFT(int size) {
    if (!isPowerOfTwo(size)) return;  // size 0: transform does nothing
    size_ = size;
    log2Size_ = static_cast<int>(std::floor(0.5 + std::log(static_cast<double>(size)) / std::log(2.0)));
    halfRoot2_ = static_cast<float>(0.5 * std::sqrt(2.0));

    const int m = log2Size_;
    bitReverse_ = std::make_unique<int[]>(size_);
    for (int i = 0; i < size_; ++i) {
        int r = 0;
        for (int b = 0; b < m; ++b)
            if (i & (1 << b)) r |= 1 << (m - 1 - b);
        bitReverse_[i] = r;
    }
    if (m > 2) {
        const int tableSize = (1 << (m - 1)) - 4;
        cosTables_ = std::make_unique<float[]>(tableSize > 0 ? tableSize : 1);
        const double pi = 4.0 * std::atan(1.0);
        sineTables_ = std::make_unique<float[]>(tableSize > 0 ? tableSize : 1);
        for (int level = 3; level <= m - 1; ++level) {
            const int count = 1 << (level - 1);
            float* table = cosTables_.get() + count - 4;
            for (int j = 0; j < count; ++j)
                table[j] = static_cast<float>(std::cos(pi * j / static_cast<double>(1 << level)));
            float* sines = sineTables_.get() + count - 4;
            sines[0] = 0.0f;
            for (int j = 1; j < count; ++j)
                sines[j] = table[count - j];
        }
        scratch_ = std::make_unique<float[]>(size_);
    }
}

InverseRealFFT::~InverseRealFFT() = default;

void InverseRealFFT::transform(const float* input, float* output) {
    transform(input, output, scratch_.get());
}

bool InverseRealFFT::runs(Kernel kernel) {
#if defined(__x86_64__)
    switch (kernel) {
        case Kernel::Reference:
            return true;
        case Kernel::Avx2:
            return cpuRunsAvx2();
        case Kernel::Avx512:
            return cpuRunsAvx2() && cpuRunsAvx512();
    }
    return false;
#else
    return kernel == Kernel::Reference;
#endif
}

InverseRealFFT::Kernel InverseRealFFT::widest() {
    if (runs(Kernel::Avx512)) return Kernel::Avx512;
    return runs(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Reference;
}

void InverseRealFFT::transform(const float* input, float* output, float* scratch) const {
    transform(input, output, scratch, widest());
}

void InverseRealFFT::transform(const float* input, float* output, float* scratch, Kernel kernel) const {
#if defined(__x86_64__)
    if (kernel != Kernel::Reference && size_ >= 128 && runs(kernel)) {
        transformAvx2(input, output, scratch);
        return;
    }
#endif
    transformReference(input, output, scratch);
}

void InverseRealFFT::transformReference(const float* input, float* output, float* scratch) const {
    const int n = size_;
    if (n == 0) return;
    if (n == 1) {
        output[0] = input[0];
        return;
    }
    if (n == 2) {
        output[0] = input[0] + input[1];
        output[1] = input[0] - input[1];
        return;
    }
    if (n == 4) {
        output[0] = input[0] + input[2] + 2.0f * input[1];
        output[1] = input[0] - input[2] + 2.0f * input[3];
        output[2] = input[0] + input[2] - 2.0f * input[1];
        output[3] = input[0] - input[2] - 2.0f * input[3];
        return;
    }

    const int m = log2Size_;
    // Split stages. Stage `level` writes the output when level is odd and the scratch when it is
    // even; level 3 (odd, always last) is done below together with the 8-point kernels and the
    // permutation, which then read the level-4 result (or the input) and write only the output.
    const float* src = input;
    for (int level = m - 1; level >= 4; --level) {
        float* dst = (level & 1) ? output : scratch;
        splitStage(src, dst, n, level);
        src = dst;
    }

    const float hr2 = halfRoot2_;
    const int* rev = bitReverse_.get();
    // 8-point kernel of s[0..7], then the last butterflies through the bit reversal at block b.
    auto finish = [&](const float* s, int b) __attribute__((always_inline)) {
        const float s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
        const float s4 = s[4], s5 = s[5], s6 = s[6], s7 = s[7];
        const float p = s1 - s3;
        const float q = s5 + s7;
        const float t0 = s0 + s4;
        const float t4 = s0 - s4;
        const float t2 = 2.0f * s2;
        const float t6 = 2.0f * s6;
        const float t1 = s1 + s3;
        const float t3 = s5 - s7;
        const float t5 = hr2 * (p + q);
        const float t7 = hr2 * (q - p);
        const float a0 = t0 + t2, d0 = t0 - t2;
        const float a1 = t4 + t6, d1 = t4 - t6;
        output[rev[b + 0]] = a0 + 2.0f * t1;
        output[rev[b + 1]] = a0 - 2.0f * t1;
        output[rev[b + 2]] = d0 + 2.0f * t3;
        output[rev[b + 3]] = d0 - 2.0f * t3;
        output[rev[b + 4]] = a1 + 2.0f * t5;
        output[rev[b + 5]] = a1 - 2.0f * t5;
        output[rev[b + 6]] = d1 + 2.0f * t7;
        output[rev[b + 7]] = d1 - 2.0f * t7;
    };

    if (m == 3) {
        finish(src, 0);
        return;
    }
    // Level 3 (c = 8, h = 4) on each block of 16 values, straight into the two 8-point kernels.
    const float* table = cosTables_.get();
    for (int base = 0; base < n; base += 16) {
        const float* r = src + base;
        const float* e = r + 8;
        float o[8];
        float d[8];
        o[0] = r[0] + e[0];
        d[0] = r[0] - e[0];
        o[4] = 2.0f * r[4];
        d[4] = 2.0f * e[4];
        for (int j = 1; j < 4; ++j) {
            const float cosine = table[j];
            const float sine = table[4 - j];
            const float diff = r[j] - r[8 - j];
            const float sum = e[j] + e[8 - j];
            o[j] = r[j] + r[8 - j];
            o[4 + j] = e[j] - e[8 - j];
            d[j] = diff * cosine + sum * sine;
            d[4 + j] = sum * cosine - diff * sine;
        }
        finish(o, base);
        finish(d, base + 8);
    }
}

void InverseRealFFT::splitStage(const float* src, float* dst, int n, int level) const {
    const int c = 1 << level;
    const int h = c / 2;
    const float* table = cosTables_.get() + h - 4;
    for (int base = 0; base < n; base += 2 * c) {
        const float* r = src + base;
        const float* e = r + c;
        float* o = dst + base;
        float* d = o + c;
        o[0] = r[0] + e[0];
        d[0] = r[0] - e[0];
        o[h] = 2.0f * r[h];
        d[h] = 2.0f * e[h];
        int j = 1;
#if defined(__SSE2__)
        // Four j at a time; the mirrored operands (index c - j, h - j) load reversed.
        for (; j + 3 < h; j += 4) {
            const __m128 rj = _mm_loadu_ps(r + j);
            const __m128 rm = reversed(_mm_loadu_ps(r + c - j - 3));
            const __m128 ej = _mm_loadu_ps(e + j);
            const __m128 em = reversed(_mm_loadu_ps(e + c - j - 3));
            const __m128 cosine = _mm_loadu_ps(table + j);
            const __m128 sine = reversed(_mm_loadu_ps(table + h - j - 3));
            const __m128 diff = _mm_sub_ps(rj, rm);
            const __m128 sum = _mm_add_ps(ej, em);
            _mm_storeu_ps(o + j, _mm_add_ps(rj, rm));
            _mm_storeu_ps(o + h + j, _mm_sub_ps(ej, em));
            _mm_storeu_ps(d + j, _mm_add_ps(_mm_mul_ps(diff, cosine), _mm_mul_ps(sum, sine)));
            _mm_storeu_ps(d + h + j, _mm_sub_ps(_mm_mul_ps(sum, cosine), _mm_mul_ps(diff, sine)));
        }
#endif
        for (; j < h; ++j) {
            const float cosine = table[j];
            const float sine = table[h - j];
            const float diff = r[j] - r[c - j];
            const float sum = e[j] + e[c - j];
            o[j] = r[j] + r[c - j];
            o[h + j] = e[j] - e[c - j];
            d[j] = diff * cosine + sum * sine;
            d[h + j] = sum * cosine - diff * sine;
        }
    }
}

const InverseRealFFT* InverseRealFFT::shared(int size) {
    // Immutable once built; only the callers' scratch buffers change.
    static const InverseRealFFT k256(256);
    static const InverseRealFFT k512(512);
    static const InverseRealFFT k1024(1024);
    switch (size) {
        case 256:
            return &k256;
        case 512:
            return &k512;
        case 1024:
            return &k1024;
        default:
            return nullptr;
    }
}
