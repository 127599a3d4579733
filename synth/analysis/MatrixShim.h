#pragma once

// Stand-in for the matrix and vector library until it lands on this branch: only the subset
// the harmonic analysis uses, with the same names and 1-based access.

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

inline constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

enum class Fill { Zeros, Ones, NaN, Unset };

class CVector {
public:
    CVector() = default;
    explicit CVector(int n) : d_(n > 0 ? n : 0, 0.0) {}
    CVector(Fill fill, int n)
        : d_(n > 0 ? n : 0, fill == Fill::Ones  ? 1.0
                            : fill == Fill::NaN ? std::nan("")
                                                : 0.0) {}
    int length() const { return static_cast<int>(d_.size()); }
    double& at(int i) { return d_[i - 1]; }
    double at(int i) const { return d_[i - 1]; }
    void setLength(int n) { d_.resize(n > 0 ? n : 0); }
    double* data() { return d_.data(); }
    const double* data() const { return d_.data(); }

private:
    std::vector<double> d_;
};

class CMatrix {
public:
    CMatrix() = default;
    CMatrix(int rows, int cols)
        : r_(rows), c_(cols), d_(size_t(rows > 0 ? rows : 0) * (cols > 0 ? cols : 0)) {}
    CMatrix(Fill fill, int rows, int cols) : CMatrix(rows, cols) {
        if (fill == Fill::Ones) std::fill(d_.begin(), d_.end(), 1.0);
        if (fill == Fill::NaN) std::fill(d_.begin(), d_.end(), std::nan(""));
    }
    int rows() const { return r_; }
    int cols() const { return c_; }
    double& at(int r, int c) { return d_[size_t(r - 1) * c_ + (c - 1)]; }
    double at(int r, int c) const { return d_[size_t(r - 1) * c_ + (c - 1)]; }
    void deleteColumn(int c) {
        std::vector<double> n(size_t(r_) * (c_ - 1));
        for (int r = 0; r < r_; ++r)
            for (int k = 0, o = 0; k < c_; ++k)
                if (k != c - 1) n[size_t(r) * (c_ - 1) + o++] = d_[size_t(r) * c_ + k];
        d_ = std::move(n);
        --c_;
    }
    void deleteRow(int r) {
        d_.erase(d_.begin() + size_t(r - 1) * c_, d_.begin() + size_t(r) * c_);
        --r_;
    }
    double* data() { return d_.data(); }
    const double* data() const { return d_.data(); }

private:
    int r_ = 0, c_ = 0;
    std::vector<double> d_;
};

// Forward transform of a real power-of-two vector: re and im of bins 0 .. N/2.
inline void fft(const CVector& x, CVector& re, CVector& im) {
    const int n = x.length();
    std::vector<std::complex<double>> a(n);
    for (int i = 0; i < n; ++i)
        a[i] = x.at(i + 1);
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * M_PI / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, ang * k);
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    re = CVector(n / 2 + 1);
    im = CVector(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        re.at(k + 1) = a[k].real();
        im.at(k + 1) = (k == 0 || k == n / 2) ? 0.0 : a[k].imag();
    }
}
