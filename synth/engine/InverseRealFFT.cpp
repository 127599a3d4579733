#include "synth/engine/InverseRealFFT.h"

#include <cmath>

namespace {

bool isPowerOfTwo(int n) { return n >= 1 && n <= (1 << 24) && (n & (n - 1)) == 0; }

}  // namespace

InverseRealFFT::InverseRealFFT(int size)
{
    if (!isPowerOfTwo(size)) return;  // size 0: transform does nothing
    size_ = size;
    log2Size_ = static_cast<int32_t>(std::floor(0.5 + std::log(static_cast<double>(size)) / std::log(2.0)));
    halfRoot2_ = static_cast<float>(0.5 * std::sqrt(2.0));

    const int m = log2Size_;
    bitReverse_ = std::make_unique<int32_t[]>(size_);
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
        for (int level = 3; level <= m - 1; ++level) {
            const int count = 1 << (level - 1);
            float* table = cosTables_.get() + count - 4;
            for (int j = 0; j < count; ++j)
                table[j] = static_cast<float>(std::cos(pi * j / static_cast<double>(1 << level)));
        }
        scratch_ = std::make_unique<float[]>(size_);
    }
}

InverseRealFFT::~InverseRealFFT() = default;

void InverseRealFFT::transform(const float* input, float* output) { transform(input, output, scratch_.get()); }

void InverseRealFFT::transform(const float* input, float* output, float* scratch) const
{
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
    // even, so that the 8-point stage always lands in the scratch and the permutation in the output.
    const float* src = input;
    for (int level = m - 1; level >= 3; --level) {
        float* dst = (level & 1) ? output : scratch;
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
            for (int j = 1; j < h; ++j) {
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
        src = dst;
    }

    // 8-point kernels into the scratch.
    const float hr2 = halfRoot2_;
    for (int b = 0; b < n; b += 8) {
        const float* s = src + b;
        float* t = scratch + b;
        const float s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
        const float s4 = s[4], s5 = s[5], s6 = s[6], s7 = s[7];
        const float p = s1 - s3;
        const float q = s5 + s7;
        t[0] = s0 + s4;
        t[4] = s0 - s4;
        t[2] = 2.0f * s2;
        t[6] = 2.0f * s6;
        t[1] = s1 + s3;
        t[3] = s5 - s7;
        t[5] = hr2 * (p + q);
        t[7] = hr2 * (q - p);
    }

    // Last butterflies, written through the bit reversal.
    const int32_t* rev = bitReverse_.get();
    for (int b = 0; b < n; b += 8) {
        const float* t = scratch + b;
        const float a0 = t[0] + t[2], d0 = t[0] - t[2];
        const float a1 = t[4] + t[6], d1 = t[4] - t[6];
        output[rev[b + 0]] = a0 + 2.0f * t[1];
        output[rev[b + 1]] = a0 - 2.0f * t[1];
        output[rev[b + 2]] = d0 + 2.0f * t[3];
        output[rev[b + 3]] = d0 - 2.0f * t[3];
        output[rev[b + 4]] = a1 + 2.0f * t[5];
        output[rev[b + 5]] = a1 - 2.0f * t[5];
        output[rev[b + 6]] = d1 + 2.0f * t[7];
        output[rev[b + 7]] = d1 - 2.0f * t[7];
    }
}

const InverseRealFFT* InverseRealFFT::shared(int size)
{
    // Immutable once built; only the callers' scratch buffers change.
    static const InverseRealFFT k256(256);
    static const InverseRealFFT k512(512);
    static const InverseRealFFT k1024(1024);
    switch (size) {
    case 256: return &k256;
    case 512: return &k512;
    case 1024: return &k1024;
    default: return nullptr;
    }
}
