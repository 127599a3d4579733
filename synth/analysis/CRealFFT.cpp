#include "synth/analysis/CRealFFT.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <mutex>
#include <utility>

CRealFFT::CRealFFT(int32_t length) {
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
    }
    if (bits_ > 2) scratch_ = std::make_unique<double[]>(length);
}

CRealFFT::~CRealFFT() = default;

void CRealFFT::transform(double* f, const double* x) {
    transform(f, x, scratch_.get());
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
    // Each pass writes the other buffer; the parity of m makes the last one end in f.
    double* d = (m % 2 == 0) ? f : scratch;
    double* s = (m % 2 == 0) ? scratch : f;
    const int32_t* rev = bitReversal_.get();

    for (int32_t c = 0; c < n; c += 4) {
        const double x0 = x[rev[c]], x1 = x[rev[c + 1]], x2 = x[rev[c + 2]], x3 = x[rev[c + 3]];
        d[c + 1] = x0 - x1;
        d[c + 3] = x2 - x3;
        const double a = x0 + x1;
        const double b = x2 + x3;
        d[c] = a + b;
        d[c + 2] = a - b;
    }

    for (int32_t c = 0; c < n; c += 8) {
        s[c] = d[c] + d[c + 4];
        s[c + 4] = d[c] - d[c + 4];
        s[c + 2] = d[c + 2];
        s[c + 6] = d[c + 6];
        double v = (d[c + 5] - d[c + 7]) * halfSqrt2_;
        s[c + 1] = d[c + 1] + v;
        s[c + 3] = d[c + 1] - v;
        v = (d[c + 5] + d[c + 7]) * halfSqrt2_;
        s[c + 5] = v + d[c + 3];
        s[c + 7] = v - d[c + 3];
    }

    for (int p = 3; p < m; ++p) {
        const int32_t blockHalf = 1 << p;  // n of the pass: blocks of 2n values
        const int32_t h = blockHalf / 2;
        const double* table = cosTable_.get() + (h - 4);
        for (int32_t c = 0; c < n; c += 2 * blockHalf) {
            const double* sa = s + c;
            const double* sb = s + c + blockHalf;
            double* da = d + c;
            double* db = d + c + blockHalf;
            da[0] = sa[0] + sb[0];
            db[0] = sa[0] - sb[0];
            da[h] = sa[h];
            db[h] = sb[h];
            for (int32_t i = 1; i < h; ++i) {
                const double co = table[i];
                const double si = table[h - i];
                const double a = sa[i];
                const double b = sb[i];
                const double ai = sa[h + i];
                const double bi = sb[h + i];
                const double v = b * co - bi * si;
                const double w = b * si + bi * co;
                da[i] = a + v;
                da[blockHalf - i] = a - v;
                db[i] = w + ai;
                db[blockHalf - i] = w - ai;
            }
        }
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
