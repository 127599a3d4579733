#include "synth/analysis/CVector.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "synth/analysis/CRealFFT.h"
#include "synth/analysis/ElementWise.h"

namespace {

template <typename F>
CVector mapped(const CVector& v, F f) {
    CVector out(Fill::Unset, v.length());
    elementwise::map(out.data(), v.data(), v.length(), f);
    return out;
}

// Element i of the result is f(a(i), b(i)); b must be at least as long as a.
template <typename F>
CVector zipped(const CVector& a, const CVector& b, F f) {
    assert(b.length() >= a.length());
    CVector out(Fill::Unset, a.length());
    elementwise::zip(out.data(), a.data(), b.data(), a.length(), f);
    return out;
}

double truth(bool b) {
    return b ? 1.0 : 0.0;
}

int32_t index0(double position) {
    return static_cast<int32_t>(position) - 1;
}

}  // namespace

CVector::CVector(int32_t n) : CVector(Fill::Zeros, n) {}

CVector::CVector(Fill fill, int32_t n) {
    allocate(n);
    elementwise::fill(data_, length_, fill);
}

CVector::CVector(const CVector& other) : CVector(other.data_, 0, other.length_) {}

CVector::CVector(CVector&& other) noexcept : length_(other.length_), data_(other.data_) {
    other.length_ = 0;
    other.data_ = nullptr;
}

CVector::CVector(const CVector& other, int32_t first, int32_t last) {
    allocate(std::max(0, last - first + 1));
    if (length_ > 0) std::memcpy(data_, other.data_ + (first - 1), sizeof(double) * length_);
}

CVector::CVector(const float* values, int32_t offset, int32_t n) {
    allocate(n);
    for (int32_t i = 0; i < length_; ++i)
        data_[i] = values[offset + i];
}

CVector::CVector(const double* values, int32_t offset, int32_t n) {
    allocate(n);
    if (length_ > 0) std::memcpy(data_, values + offset, sizeof(double) * length_);
}

CVector::~CVector() {
    delete[] data_;
}

CVector& CVector::operator=(const CVector& other) {
    if (this == &other) return *this;
    if (other.length_ != length_) {
        delete[] data_;
        data_ = nullptr;
        length_ = 0;
        allocate(other.length_);
    }
    if (length_ > 0) std::memcpy(data_, other.data_, sizeof(double) * length_);
    return *this;
}

CVector& CVector::operator=(CVector&& other) noexcept {
    if (this == &other) return *this;
    delete[] data_;
    length_ = other.length_;
    data_ = other.data_;
    other.length_ = 0;
    other.data_ = nullptr;
    return *this;
}

void CVector::allocate(int32_t n) {
    length_ = std::max(0, n);
    data_ = length_ > 0 ? new double[length_] : nullptr;
}

void CVector::setLength(int32_t n) {
    assert(n <= length_);
    length_ = std::max(0, n);
}

void CVector::clear() {
    delete[] data_;
    data_ = nullptr;
    length_ = 0;
}

double& CVector::at(int32_t i) {
    assert(i >= 1 && i <= length_);
    return data_[i - 1];
}

double CVector::at(int32_t i) const {
    assert(i >= 1 && i <= length_);
    return data_[i - 1];
}

void CVector::fill(double x) {
    std::fill(data_, data_ + length_, x);
}

CVector& CVector::operator+=(const CVector& other) {
    assert(other.length_ >= length_);
    for (int32_t i = 0; i < length_; ++i)
        data_[i] += other.data_[i];
    return *this;
}

CVector& CVector::operator-=(const CVector& other) {
    assert(other.length_ >= length_);
    for (int32_t i = 0; i < length_; ++i)
        data_[i] -= other.data_[i];
    return *this;
}

CVector& CVector::operator*=(const CVector& other) {
    assert(other.length_ >= length_);
    for (int32_t i = 0; i < length_; ++i)
        data_[i] *= other.data_[i];
    return *this;
}

CVector& CVector::operator*=(double x) {
    for (int32_t i = 0; i < length_; ++i)
        data_[i] *= x;
    return *this;
}

CVector& CVector::operator/=(double x) {
    for (int32_t i = 0; i < length_; ++i)
        data_[i] /= x;
    return *this;
}

void CVector::assignAt(const CVector& idx, const CVector& values) {
    for (int32_t k = 0; k < idx.length_; ++k) {
        const int32_t i = index0(idx.data_[k]);
        assert(i >= 0 && i < length_);
        data_[i] = values.data_[k];
    }
}

CVector range(int32_t first, int32_t last) {
    return range(first, 1, last);
}

CVector range(int32_t first, int32_t step, int32_t last) {
    if (step == 0) return CVector();
    const int64_t quotient = (static_cast<int64_t>(last) - first) / step;
    if (quotient < 0) return CVector();
    CVector out(Fill::Unset, static_cast<int32_t>(quotient + 1));
    for (int32_t k = 0; k < out.length(); ++k)
        out.data()[k] = first + static_cast<double>(k) * step;
    return out;
}

CVector abs(const CVector& v) {
    return mapped(v, [](double x) { return std::fabs(x); });
}
CVector exp(const CVector& v) {
    return mapped(v, [](double x) { return std::exp(x); });
}
CVector log(const CVector& v) {
    return mapped(v, [](double x) { return std::log(x); });
}
CVector cos(const CVector& v) {
    return mapped(v, [](double x) { return std::cos(x); });
}
CVector floor(const CVector& v) {
    return mapped(v, [](double x) { return std::floor(x); });
}
CVector isnan(const CVector& v) {
    return mapped(v, [](double x) { return truth(std::isnan(x)); });
}
CVector logicalNot(const CVector& v) {
    return mapped(v, [](double x) { return truth(x == 0.0); });
}

CVector logicalAnd(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return truth(x != 0.0 && y != 0.0); });
}

CVector operator>(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return truth(x > y); });
}
CVector operator>=(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return truth(x >= y); });
}
CVector operator>(const CVector& v, double s) {
    return mapped(v, [s](double x) { return truth(x > s); });
}
CVector operator>=(const CVector& v, double s) {
    return mapped(v, [s](double x) { return truth(x >= s); });
}
CVector operator<=(const CVector& v, double s) {
    return mapped(v, [s](double x) { return truth(x <= s); });
}
CVector operator==(const CVector& v, double s) {
    return mapped(v, [s](double x) { return truth(x == s); });
}
CVector operator!=(const CVector& v, double s) {
    return mapped(v, [s](double x) { return truth(x != s); });
}

CVector operator-(const CVector& v) {
    return mapped(v, [](double x) { return -x; });
}
CVector operator+(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return x + y; });
}
CVector operator-(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return x - y; });
}
CVector times(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return x * y; });
}
CVector operator+(const CVector& v, double s) {
    return mapped(v, [s](double x) { return x + s; });
}
CVector operator-(const CVector& v, double s) {
    return mapped(v, [s](double x) { return x - s; });
}
CVector operator-(double s, const CVector& v) {
    return mapped(v, [s](double x) { return s - x; });
}
CVector operator*(const CVector& v, double s) {
    return mapped(v, [s](double x) { return x * s; });
}
CVector operator/(const CVector& v, double s) {
    return mapped(v, [s](double x) { return x / s; });
}

CVector magnitude(const CVector& a, const CVector& b) {
    return zipped(a, b, [](double x, double y) { return std::sqrt(x * x + y * y); });
}

CVector select(const CVector& v, const CVector& idx) {
    return mapped(idx, [&v](double position) {
        const int32_t i = index0(position);
        assert(i >= 0 && i < v.length());
        return v.data()[i];
    });
}

CVector find(const CVector& v) {
    int32_t n = 0;
    for (int32_t i = 0; i < v.length(); ++i)
        n += v.data()[i] != 0.0;
    CVector out(Fill::Unset, n);
    for (int32_t i = 0, k = 0; i < v.length(); ++i)
        if (v.data()[i] != 0.0) out.data()[k++] = i + 1;
    return out;
}

bool contains(const CVector& v, double x) {
    return std::find(v.data(), v.data() + v.length(), x) != v.data() + v.length();
}

CVector append(const CVector& v, double x) {
    CVector out(Fill::Unset, v.length() + 1);
    if (v.length() > 0) std::memcpy(out.data(), v.data(), sizeof(double) * v.length());
    out.data()[v.length()] = x;
    return out;
}

CVector concat(const CVector& a, const CVector& b) {
    CVector out(Fill::Unset, a.length() + b.length());
    if (a.length() > 0) std::memcpy(out.data(), a.data(), sizeof(double) * a.length());
    if (b.length() > 0) std::memcpy(out.data() + a.length(), b.data(), sizeof(double) * b.length());
    return out;
}

CVector fftshift(const CVector& v) {
    const int32_t n = v.length();
    const int32_t h = (n + 1) / 2;
    CVector out(Fill::Unset, n);
    for (int32_t i = 0; i < n - h; ++i)
        out.data()[i] = v.data()[h + i];
    for (int32_t i = 0; i < h; ++i)
        out.data()[n - h + i] = v.data()[i];
    return out;
}

void sort(const CVector& v, CVector& sorted, CVector& order) {
    const int32_t n = v.length();
    sorted = v;
    order = range(1, n);
    double* s = sorted.data();
    double* o = order.data();
    const bool hasNaN = std::any_of(v.data(), v.data() + n, [](double x) { return std::isnan(x); });
    if (!hasNaN) {
        // Without NaN, a stable sort gives exactly the exchange sort's result in n log n.
        std::vector<int32_t> perm(n);
        std::iota(perm.begin(), perm.end(), 0);
        const double* in = v.data();
        std::stable_sort(perm.begin(), perm.end(), [in](int32_t a, int32_t b) { return in[a] < in[b]; });
        for (int32_t i = 0; i < n; ++i) {
            s[i] = in[perm[i]];
            o[i] = perm[i] + 1;
        }
        return;
    }
    // NaN compares false both ways, so only the exchange sort itself says where it ends up.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (s[i + 1] < s[i]) {
                std::swap(s[i], s[i + 1]);
                std::swap(o[i], o[i + 1]);
                exchanged = true;
            }
        }
    }
}

double sum(const CVector& v) {
    double total = 0.0;
    for (int32_t i = 0; i < v.length(); ++i)
        total += v.data()[i];
    return total;
}

double min(const CVector& v) {
    double best = 1e308;
    for (int32_t i = 0; i < v.length(); ++i)
        if (v.data()[i] < best) best = v.data()[i];
    return best;
}

double max(const CVector& v) {
    double best = -1e308;
    for (int32_t i = 0; i < v.length(); ++i)
        if (v.data()[i] > best) best = v.data()[i];
    return best;
}

namespace {

// Any other length: the transform by its definition, slow but never outside its data.
void directTransform(const CVector& x, CVector& re, CVector& im) {
    const int32_t n = x.length();
    const int32_t bins = n > 0 ? n / 2 + 1 : 0;
    CVector outRe(bins), outIm(bins);
    const double pi = std::acos(-1.0);
    for (int32_t k = 0; k < bins; ++k) {
        double sumRe = 0.0, sumIm = 0.0;
        for (int32_t t = 0; t < n; ++t) {
            // The angle's turns reduced exactly before the trigonometry.
            const double turns = static_cast<double>((static_cast<int64_t>(k) * t) % n) / n;
            sumRe += x.data()[t] * std::cos(2.0 * pi * turns);
            sumIm -= x.data()[t] * std::sin(2.0 * pi * turns);
        }
        outRe.data()[k] = sumRe;
        outIm.data()[k] = (k == 0 || 2 * k == n) ? 0.0 : sumIm;
    }
    re = std::move(outRe);
    im = std::move(outIm);
}

}  // namespace

void fft(const CVector& x, CVector& re, CVector& im) {
    const int32_t n = x.length();
    if (!CRealFFT::isPowerOfTwo(n) || n > (1 << CRealFFT::kMaxBits)) {
        directTransform(x, re, im);
        return;
    }
    if (n == 1) {
        re = CVector(x);
        im = CVector(1);
        return;
    }
    // Each thread keeps its own output and scratch; the tables are shared read-only.
    thread_local std::vector<double> packed;
    thread_local std::vector<double> scratch;
    if (static_cast<int32_t>(packed.size()) < n) {
        packed.resize(n);
        scratch.resize(n);
    }
    CRealFFT::shared(n).transform(packed.data(), x.data(), scratch.data());
    const int32_t half = n / 2;
    re = CVector(packed.data(), 0, half + 1);
    CVector out(Fill::Unset, half + 1);
    out.data()[0] = 0.0;
    for (int32_t k = 1; k < half; ++k)
        out.data()[k] = -packed[half + k];
    out.data()[half] = 0.0;
    im = std::move(out);
}
