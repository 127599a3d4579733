#pragma once

#include <cstdint>
#include <limits>

// The vector of the analysis' numerical library: doubles with 1-based element access, in the
// manner of a numerical scripting language. Index vectors hold positions as doubles (cut
// towards zero when used), logical results are 0.0 and 1.0, and NaN marks missing data.
//
// Every object owns its storage; copies allocate, moves hand the storage over. Indices are
// checked only by assertions in debug builds: the analysis never passes invalid ones.
// Not thread-safe per object; distinct objects may be used on distinct threads.

inline constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Initial contents of a constructed vector or matrix.
enum class Fill { Zeros, Ones, NaN, Unset };

class CVector {
public:
    CVector() = default;
    explicit CVector(int32_t n);
    CVector(Fill fill, int32_t n);
    CVector(const CVector& other);
    CVector(CVector&& other) noexcept;
    // Elements first .. last (1-based) of other; empty when last < first.
    CVector(const CVector& other, int32_t first, int32_t last);
    CVector(const float* values, int32_t offset, int32_t n);
    CVector(const double* values, int32_t offset, int32_t n);
    ~CVector();

    // Reallocates only when the element count changes.
    CVector& operator=(const CVector& other);
    CVector& operator=(CVector&& other) noexcept;

    int32_t length() const { return length_; }
    // Shortens without reallocating.
    void setLength(int32_t n);
    void clear();

    double& at(int32_t i);
    double at(int32_t i) const;
    double* data() { return data_; }
    const double* data() const { return data_; }

    void fill(double x);
    void zero() { fill(0.0); }

    CVector& operator+=(const CVector& other);
    CVector& operator-=(const CVector& other);
    // Element by element.
    CVector& operator*=(const CVector& other);
    CVector& operator*=(double x);
    CVector& operator/=(double x);

    // v(idx(k)) = values(k) for every k, in order.
    void assignAt(const CVector& idx, const CVector& values);

private:
    void allocate(int32_t n);

    int32_t length_ = 0;
    double* data_ = nullptr;
};

// first, first + 1, .., last; empty when last < first.
CVector range(int32_t first, int32_t last);
// first + k * step for k = 0 .. (last - first) / step; empty when the quotient is negative or
// the step is 0.
CVector range(int32_t first, int32_t step, int32_t last);

CVector abs(const CVector& v);
CVector exp(const CVector& v);
CVector log(const CVector& v);
CVector cos(const CVector& v);
CVector floor(const CVector& v);
CVector isnan(const CVector& v);
CVector logicalNot(const CVector& v);
CVector logicalAnd(const CVector& a, const CVector& b);

CVector operator>(const CVector& a, const CVector& b);
CVector operator>=(const CVector& a, const CVector& b);
CVector operator>(const CVector& v, double x);
CVector operator>=(const CVector& v, double x);
CVector operator<=(const CVector& v, double x);
CVector operator==(const CVector& v, double x);
CVector operator!=(const CVector& v, double x);

CVector operator-(const CVector& v);
CVector operator+(const CVector& a, const CVector& b);
CVector operator-(const CVector& a, const CVector& b);
CVector times(const CVector& a, const CVector& b);
CVector operator+(const CVector& v, double x);
CVector operator-(const CVector& v, double x);
CVector operator-(double x, const CVector& v);
CVector operator*(const CVector& v, double x);
CVector operator/(const CVector& v, double x);
CVector magnitude(const CVector& a, const CVector& b);

// v(idx(1)), v(idx(2)), ..
CVector select(const CVector& v, const CVector& idx);
// 1-based positions of the elements that are not 0.
CVector find(const CVector& v);
bool contains(const CVector& v, double x);
CVector append(const CVector& v, double x);
CVector concat(const CVector& a, const CVector& b);
// With h = (length + 1) / 2: v(h + 1 .. length) followed by v(1 .. h).
CVector fftshift(const CVector& v);
// Ascending and stable (an exchange sort's result); order holds the 1-based source positions.
void sort(const CVector& v, CVector& sorted, CVector& order);
double sum(const CVector& v);
// +1e308 and -1e308 for an empty vector; NaN elements are never chosen.
double min(const CVector& v);
double max(const CVector& v);
// The forward transform of length N: re(k + 1) = Re X(k), im(k + 1) = Im X(k) for k = 0 .. N/2,
// with im(1) = 0 (and im(N/2 + 1) = 0 for even N). Powers of two take the fast transform; any
// other length (the analysis passes none) the direct sum; an empty x gives empty results.
void fft(const CVector& x, CVector& re, CVector& im);
