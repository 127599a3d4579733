#include "synth/analysis/CRealFFT.h"

#include "synth/analysis/CRealFFTPass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <mutex>
#include <utility>

CRealFFT::~CRealFFT() = default;

void CRealFFT::transform(double* f, const double* x) {
    transform(f, x, scratch_.get());
}

namespace {

// Passes 1, 2 and 3, group of eight by group of eight. The group at 8q gathers x[rev[8q + k]],
// which is x[r + rev3(k) n/8] for q = rev[8r]: walking r in order reads eight steady streams.
void firstPasses(double* s, const double* x, const int32_t* rev, double halfSqrt2, int32_t n) {
    const int32_t stride = n / 8;
    for (int32_t r = 0; r < stride; ++r) {
        const int32_t c = 8 * rev[8 * r];
        const double* column = x + r;
        double d[8];
        for (int g = 0; g < 8; g += 4) {
            // rev3 of k = g .. g + 3: 0 4 2 6 | 1 5 3 7
            const int32_t o = g / 4;
            const double x0 = column[o * stride], x1 = column[(o + 4) * stride];
            const double x2 = column[(o + 2) * stride], x3 = column[(o + 6) * stride];
            d[g + 1] = x0 - x1;
            d[g + 3] = x2 - x3;
            const double a = x0 + x1;
            const double b = x2 + x3;
            d[g] = a + b;
            d[g + 2] = a - b;
        }
        double* out = s + c;
        out[0] = d[0] + d[4];
        out[4] = d[0] - d[4];
        out[2] = d[2];
        out[6] = d[6];
        double v = (d[5] - d[7]) * halfSqrt2;
        out[1] = d[1] + v;
        out[3] = d[1] - v;
        v = (d[5] + d[7]) * halfSqrt2;
        out[5] = v + d[3];
        out[7] = v - d[3];
    }
}

// One pass of blocks of 2n = 2^(p+1) values over [from, to); cosines T[i] = cos(pi i / n) and
// their mirror S[i] = T[h - i], the sines.
void passSse2(double* __restrict d, const double* __restrict s, const double* cosines, const double* sines,
              int32_t n, int32_t from, int32_t to) {
    const int32_t h = n / 2;
    for (int32_t c = from; c < to; c += 2 * n) {
        realFftBlockEdges(d + c, d + c + n, s + c, s + c + n, n);
        int32_t i = 1;
#ifdef __SSE2__
        // Two butterflies at a time with the same operations, so the same roundings.
        for (; i + 1 < h; i += 2)
            realFftButterflyPair(d + c, d + c + n, s + c, s + c + n, cosines, sines, n, i);
#endif
        realFftButterflies(d + c, d + c + n, s + c, s + c + n, cosines, sines, n, i);
    }
}

void passPairPlain(double* __restrict d, const double* __restrict s, const double* cosP, const double* sinP,
                   const double* cosQ, const double* sinQ, int32_t n, int32_t from, int32_t to) {
    for (int32_t c = from; c < to; c += 4 * n) {
        realFftPairEdges(d + c, s + c, cosQ, sinQ, n);
        realFftPairButterflies(d + c, s + c, cosP, sinP, cosQ, sinQ, n, 1);
    }
}

void passScalar(double* __restrict d, const double* __restrict s, const double* cosines, const double* sines,
                int32_t n, int32_t from, int32_t to) {
    for (int32_t c = from; c < to; c += 2 * n) {
        realFftBlockEdges(d + c, d + c + n, s + c, s + c + n, n);
        realFftButterflies(d + c, d + c + n, s + c, s + c + n, cosines, sines, n, 1);
    }
}

// Steps whose blocks fit this many values run chunk by chunk while the chunk is in cache.
constexpr int32_t kChunk = 1024;

}  // namespace

CRealFFT::CRealFFT(int32_t length, Kernels kernels) {
    assert(isPowerOfTwo(length) && length <= (1 << kMaxBits));
    length_ = length;
    bits_ = static_cast<int32_t>(0.5 + std::log(static_cast<double>(length)) / std::log(2.0));
    halfSqrt2_ = 0.5 * std::sqrt(2.0);

    bitReversal_ = std::make_unique<int32_t[]>(length);
    bitReversal_[0] = 0;
    int32_t r = 0;
    for (int32_t i = 1; i < length; ++i) {
        int32_t bit = length / 2;
        r ^= bit;
        while (bit > 0 && (r & bit) == 0) {
            bit /= 2;
            r ^= bit;
        }
        bitReversal_[i] = r;
    }

    if (bits_ > 3) {
        cosTable_ = std::make_unique<double[]>((static_cast<size_t>(1) << (bits_ - 1)) - 4);
        const double pi = std::acos(-1.0);
        for (int p = 3; p < bits_; ++p) {
            const int32_t h = 1 << (p - 1);
            double* table = cosTable_.get() + (h - 4);
            for (int32_t j = 0; j < h; ++j)
                table[j] = std::cos(pi * j / static_cast<double>(1 << p));
        }
        // The sines in the order the passes read them: entry i of pass p is cosine h - i.
        sinTable_ = std::make_unique<double[]>((static_cast<size_t>(1) << (bits_ - 1)) - 4);
        for (int p = 3; p < bits_; ++p) {
            const int32_t h = 1 << (p - 1);
            for (int32_t i = 0; i < h; ++i)
                sinTable_[h - 4 + i] = cosTable_[h - 4 + (h - i) % h];
        }
    }
    if (bits_ > 2) scratch_ = std::make_unique<double[]>(length);

    pass_ = kernels == Kernels::Scalar ? passScalar : passSse2;
    passPair_ = passPairPlain;
    if (kernels == Kernels::Fastest) {
        if (const RealFftPass avx = realFftPassAvx()) pass_ = avx;
        if (const RealFftPassPair avx = realFftPassPairAvx()) passPair_ = avx;
    }
}

void CRealFFT::transform(double* f, const double* x, double* scratch) const {
    const int32_t n = length_;
    const int m = bits_;
    if (m == 0) {
        f[0] = x[0];
        return;
    }
    if (m == 1) {
        f[0] = x[0] + x[1];
        f[1] = x[0] - x[1];
        return;
    }
    if (m == 2) {
        f[1] = x[0] - x[2];
        f[3] = x[1] - x[3];
        const double b0 = x[0] + x[2];
        const double b2 = x[1] + x[3];
        f[0] = b0 + b2;
        f[2] = b0 - b2;
        return;
    }
    // Passes 3 .. m - 1 run in pairs while they can, each step writing the other buffer; the
    // first buffer is chosen so that the last step ends in f. Every step works within its
    // blocks, so the steps whose blocks fit a chunk run chunk by chunk, in cache.
    struct Step {
        int p;
        bool pair;
    };
    Step steps[kMaxBits];
    int count = 0;
    for (int p = 3; p < m; p += 2)
        steps[count++] = {p, p + 1 < m};
    const int writes = 1 + count;
    double* const first = (writes % 2 == 1) ? f : scratch;
    double* const second = (writes % 2 == 1) ? scratch : f;
    auto blockOf = [](const Step& st) { return 1 << (st.p + (st.pair ? 2 : 1)); };
    auto run = [&](const Step& st, double* d, const double* s, int32_t from, int32_t to) {
        const int32_t h = 1 << (st.p - 1);
        const double* cosP = cosTable_.get() + (h - 4);
        const double* sinP = sinTable_.get() + (h - 4);
        if (st.pair)
            passPair_(d, s, cosP, sinP, cosP + h, sinP + h, 1 << st.p, from, to);
        else
            pass_(d, s, cosP, sinP, 1 << st.p, from, to);
    };
    const int32_t chunk = std::min(n, kChunk);
    int chunked = 0;
    while (chunked < count && blockOf(steps[chunked]) <= chunk)
        ++chunked;
    firstPasses(first, x, bitReversal_.get(), halfSqrt2_, n);
    for (int32_t from = 0; from < n; from += chunk) {
        double* d = second;
        double* s = first;
        for (int k = 0; k < chunked; ++k) {
            run(steps[k], d, s, from, from + chunk);
            std::swap(d, s);
        }
    }
    double* d = second;
    double* s = first;
    if (chunked % 2 == 1) std::swap(d, s);
    for (int k = chunked; k < count; ++k) {
        run(steps[k], d, s, 0, n);
        std::swap(d, s);
    }
}

const CRealFFT& CRealFFT::shared(int32_t length) {
    assert(isPowerOfTwo(length) && length <= (1 << kMaxBits));
    static std::array<std::atomic<const CRealFFT*>, kMaxBits + 1> instances{};
    static std::mutex building;
    const int bit = static_cast<int>(std::log2(static_cast<double>(length)) + 0.5);
    if (const CRealFFT* ready = instances[bit].load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::mutex> lock(building);
    const CRealFFT* made = instances[bit].load(std::memory_order_relaxed);
    if (made == nullptr) {
        // Kept for the life of the process, like the other shared tables.
        made = new CRealFFT(length);
        instances[bit].store(made, std::memory_order_release);
    }
    return *made;
}
