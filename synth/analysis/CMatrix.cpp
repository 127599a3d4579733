#include "synth/analysis/CMatrix.h"

#include "synth/analysis/ElementWise.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

template <typename F>
CMatrix mapped(const CMatrix& m, F f) {
    CMatrix out(Fill::Unset, m.rows(), m.cols());
    elementwise::map(out.data(), m.data(), static_cast<int64_t>(m.rows()) * m.cols(), f);
    return out;
}

template <typename F>
CMatrix zipped(const CMatrix& a, const CMatrix& b, F f) {
    const int64_t n = static_cast<int64_t>(a.rows()) * a.cols();
    assert(static_cast<int64_t>(b.rows()) * b.cols() >= n);
    CMatrix out(Fill::Unset, a.rows(), a.cols());
    elementwise::zip(out.data(), a.data(), b.data(), n, f);
    return out;
}

int32_t index0(double position) {
    return static_cast<int32_t>(position) - 1;
}

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

CMatrix::CMatrix(int32_t rows, int32_t cols) : CMatrix(Fill::Zeros, rows, cols) {}

CMatrix::CMatrix(Fill fill, int32_t rows, int32_t cols) {
    allocate(rows, cols);
    elementwise::fill(data_, capacity_, fill);
}

CMatrix::CMatrix(const CVector& v) {
    allocate(1, v.length());
    if (v.length() > 0) std::memcpy(data_, v.data(), sizeof(double) * v.length());
}

CMatrix::CMatrix(const CMatrix& other) {
    allocate(other.rows_, other.cols_);
    if (capacity_ > 0) std::memcpy(data_, other.data_, sizeof(double) * capacity_);
}

CMatrix::CMatrix(CMatrix&& other) noexcept
    : rows_(other.rows_), cols_(other.cols_), data_(other.data_), capacity_(other.capacity_) {
    other.rows_ = other.cols_ = 0;
    other.data_ = nullptr;
    other.capacity_ = 0;
}

CMatrix::~CMatrix() {
    delete[] data_;
}

void CMatrix::allocate(int32_t rows, int32_t cols) {
    rows_ = std::max(0, rows);
    cols_ = std::max(0, cols);
    capacity_ = static_cast<int64_t>(rows_) * cols_;
    data_ = capacity_ > 0 ? new double[capacity_] : nullptr;
}

CMatrix& CMatrix::operator=(const CMatrix& other) {
    if (this == &other) return *this;
    const int64_t n = static_cast<int64_t>(other.rows_) * other.cols_;
    if (n != static_cast<int64_t>(rows_) * cols_) {
        delete[] data_;
        allocate(other.rows_, other.cols_);
    }
    rows_ = other.rows_;
    cols_ = other.cols_;
    if (n > 0) std::memcpy(data_, other.data_, sizeof(double) * n);
    return *this;
}

CMatrix& CMatrix::operator=(CMatrix&& other) noexcept {
    if (this == &other) return *this;
    delete[] data_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.rows_ = other.cols_ = 0;
    other.data_ = nullptr;
    other.capacity_ = 0;
    return *this;
}

double& CMatrix::at(int32_t r, int32_t c) {
    assert(r >= 1 && r <= rows_ && c >= 1 && c <= cols_);
    return data_[static_cast<int64_t>(r - 1) * cols_ + (c - 1)];
}

double CMatrix::at(int32_t r, int32_t c) const {
    assert(r >= 1 && r <= rows_ && c >= 1 && c <= cols_);
    return data_[static_cast<int64_t>(r - 1) * cols_ + (c - 1)];
}

void CMatrix::fill(double x) {
    std::fill(data_, data_ + static_cast<int64_t>(rows_) * cols_, x);
}

void CMatrix::resize(int32_t rows, int32_t cols) {
    const int64_t n = static_cast<int64_t>(std::max(0, rows)) * std::max(0, cols);
    if (n > capacity_) {
        delete[] data_;
        allocate(rows, cols);
    } else {
        rows_ = std::max(0, rows);
        cols_ = std::max(0, cols);
    }
    zero();
}

void CMatrix::setRow(int32_t r, const CVector& v) {
    assert(r >= 1 && r <= rows_ && v.length() >= cols_);
    if (cols_ > 0) std::memcpy(data_ + static_cast<int64_t>(r - 1) * cols_, v.data(), sizeof(double) * cols_);
}

void CMatrix::setColumn(int32_t c, const CVector& v) {
    assert(c >= 1 && c <= cols_ && v.length() >= rows_);
    for (int32_t r = 0; r < rows_; ++r)
        data_[static_cast<int64_t>(r) * cols_ + (c - 1)] = v.data()[r];
}

void CMatrix::setBlock(const CVector& rowIdx, const CVector& colIdx, const CMatrix& s) {
    for (int32_t i = 1; i <= rowIdx.length(); ++i)
        for (int32_t j = 1; j <= colIdx.length(); ++j)
            at(static_cast<int32_t>(rowIdx.at(i)), static_cast<int32_t>(colIdx.at(j))) = s.at(i, j);
}

void CMatrix::setRowBlock(int32_t r, const CVector& colIdx, const CMatrix& s) {
    for (int32_t j = 1; j <= colIdx.length(); ++j)
        at(r, static_cast<int32_t>(colIdx.at(j))) = s.at(1, j);
}

void CMatrix::appendRows(const CMatrix& other) {
    assert(rows_ == 0 || cols_ == other.cols_);
    const int64_t mine = static_cast<int64_t>(rows_) * other.cols_;
    const int64_t theirs = static_cast<int64_t>(other.rows_) * other.cols_;
    double* grown = mine + theirs > 0 ? new double[mine + theirs] : nullptr;
    if (mine > 0) std::memcpy(grown, data_, sizeof(double) * mine);
    if (theirs > 0) std::memcpy(grown + mine, other.data_, sizeof(double) * theirs);
    delete[] data_;
    data_ = grown;
    rows_ += other.rows_;
    cols_ = other.cols_;
    capacity_ = mine + theirs;
}

void CMatrix::appendColumns(const CMatrix& other) {
    assert(cols_ == 0 || rows_ == other.rows_);
    const int32_t rows = other.rows_;
    const int32_t cols = cols_ + other.cols_;
    const int64_t n = static_cast<int64_t>(rows) * cols;
    double* grown = n > 0 ? new double[n] : nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        double* out = grown + static_cast<int64_t>(r) * cols;
        if (cols_ > 0) std::memcpy(out, data_ + static_cast<int64_t>(r) * cols_, sizeof(double) * cols_);
        if (other.cols_ > 0)
            std::memcpy(out + cols_, other.data_ + static_cast<int64_t>(r) * other.cols_,
                        sizeof(double) * other.cols_);
    }
    delete[] data_;
    data_ = grown;
    rows_ = rows;
    cols_ = cols;
    capacity_ = n;
}

void CMatrix::deleteRow(int32_t r) {
    assert(r >= 1 && r <= rows_);
    // Row-major: the later rows move up in place.
    const int64_t from = static_cast<int64_t>(r) * cols_;
    const int64_t total = static_cast<int64_t>(rows_) * cols_;
    std::memmove(data_ + from - cols_, data_ + from, sizeof(double) * (total - from));
    --rows_;
}

void CMatrix::deleteColumn(int32_t c) {
    assert(c >= 1 && c <= cols_);
    // Compacted in place, row by row; the storage keeps its size.
    const int32_t cols = cols_ - 1;
    for (int32_t r = 0; r < rows_; ++r) {
        const double* in = data_ + static_cast<int64_t>(r) * cols_;
        double* out = data_ + static_cast<int64_t>(r) * cols;
        std::memmove(out, in, sizeof(double) * (c - 1));
        std::memmove(out + (c - 1), in + c, sizeof(double) * (cols_ - c));
    }
    cols_ = cols;
}

CMatrix& CMatrix::operator*=(double x) {
    const int64_t n = static_cast<int64_t>(rows_) * cols_;
    for (int64_t i = 0; i < n; ++i)
        data_[i] *= x;
    return *this;
}

CMatrix& CMatrix::operator/=(double x) {
    const int64_t n = static_cast<int64_t>(rows_) * cols_;
    for (int64_t i = 0; i < n; ++i)
        data_[i] /= x;
    return *this;
}

CVector row(const CMatrix& m, int32_t r) {
    assert(r >= 1 && r <= m.rows());
    return CVector(m.data(), (r - 1) * m.cols(), m.cols());
}

CVector column(const CMatrix& m, int32_t c) {
    assert(c >= 1 && c <= m.cols());
    CVector out(Fill::Unset, m.rows());
    for (int32_t r = 0; r < m.rows(); ++r)
        out.data()[r] = m.data()[static_cast<int64_t>(r) * m.cols() + (c - 1)];
    return out;
}

CMatrix transpose(const CMatrix& m) {
    CMatrix out(Fill::Unset, m.cols(), m.rows());
    for (int32_t r = 0; r < m.rows(); ++r)
        for (int32_t c = 0; c < m.cols(); ++c)
            out.data()[static_cast<int64_t>(c) * m.rows() + r] =
                m.data()[static_cast<int64_t>(r) * m.cols() + c];
    return out;
}

CMatrix submatrix(const CMatrix& m, const CVector& rowIdx, const CVector& colIdx) {
    CMatrix out(Fill::Unset, rowIdx.length(), colIdx.length());
    for (int32_t i = 1; i <= rowIdx.length(); ++i)
        for (int32_t j = 1; j <= colIdx.length(); ++j)
            out.at(i, j) = m.at(static_cast<int32_t>(rowIdx.at(i)), static_cast<int32_t>(colIdx.at(j)));
    return out;
}

CMatrix selectRows(const CMatrix& m, const CVector& rowIdx) {
    CMatrix out(Fill::Unset, rowIdx.length(), m.cols());
    for (int32_t i = 0; i < rowIdx.length(); ++i) {
        const int32_t r = index0(rowIdx.data()[i]);
        assert(r >= 0 && r < m.rows());
        if (m.cols() > 0)
            std::memcpy(out.data() + static_cast<int64_t>(i) * m.cols(),
                        m.data() + static_cast<int64_t>(r) * m.cols(), sizeof(double) * m.cols());
    }
    return out;
}

CVector rowElements(const CMatrix& m, int32_t r, const CVector& colIdx) {
    CVector out(Fill::Unset, colIdx.length());
    for (int32_t j = 1; j <= colIdx.length(); ++j)
        out.at(j) = m.at(r, static_cast<int32_t>(colIdx.at(j)));
    return out;
}

CVector columnElements(const CMatrix& m, const CVector& rowIdx, int32_t c) {
    CVector out(Fill::Unset, rowIdx.length());
    for (int32_t i = 1; i <= rowIdx.length(); ++i)
        out.at(i) = m.at(static_cast<int32_t>(rowIdx.at(i)), c);
    return out;
}

CVector linearRange(const CMatrix& m, int32_t first, int32_t last) {
    CVector out(Fill::Unset, std::max(0, last - first + 1));
    for (int32_t k = first; k <= last; ++k)
        out.at(k - first + 1) = m.at((k - 1) % m.rows() + 1, (k - 1) / m.rows() + 1);
    return out;
}

CMatrix isnan(const CMatrix& m) {
    return mapped(m, [](double x) { return std::isnan(x) ? 1.0 : 0.0; });
}
CMatrix iszero(const CMatrix& m) {
    return mapped(m, [](double x) { return x == 0.0 ? 1.0 : 0.0; });
}
CMatrix operator-(const CMatrix& m) {
    return mapped(m, [](double x) { return -x; });
}
CMatrix operator*(const CMatrix& m, double s) {
    return mapped(m, [s](double x) { return x * s; });
}
CMatrix operator/(const CMatrix& m, double s) {
    return mapped(m, [s](double x) { return x / s; });
}
CMatrix operator-(const CMatrix& m, double s) {
    return mapped(m, [s](double x) { return x - s; });
}

CMatrix magnitude(const CMatrix& re, const CMatrix& im) {
    return zipped(re, im, [](double a, double b) { return std::sqrt(a * a + b * b); });
}

CMatrix angle(const CMatrix& re, const CMatrix& im) {
    return zipped(re, im, [](double a, double b) { return std::atan2(-b, a); });
}

CMatrix unwrap(const CMatrix& m) {
    CMatrix out(m);
    const int32_t cols = m.cols();
    for (int32_t c = 0; c < cols; ++c) {
        if (m.rows() == 0) break;
        double previous = out.data()[c];
        for (int32_t r = 1; r < m.rows(); ++r) {
            double& x = out.data()[static_cast<int64_t>(r) * cols + c];
            // Non-finite values would never come within pi.
            if (std::isfinite(x) && std::isfinite(previous)) {
                // Far-off values jump most of the way at once; the loops settle the rest.
                const double turns = std::trunc((x - previous) / kTwoPi);
                if (std::fabs(turns) > 64.0) x -= turns * kTwoPi;
                while (x - previous > kPi)
                    x -= kTwoPi;
                while (x - previous < -kPi)
                    x += kTwoPi;
            }
            previous = x;
        }
    }
    return out;
}

CVector sumColumns(const CMatrix& m) {
    CVector out(m.cols());
    for (int32_t r = 0; r < m.rows(); ++r)
        for (int32_t c = 0; c < m.cols(); ++c)
            out.data()[c] += m.data()[static_cast<int64_t>(r) * m.cols() + c];
    return out;
}

CVector maxColumns(const CMatrix& m) {
    CVector out(Fill::Unset, m.cols());
    out.fill(-1e308);
    for (int32_t r = 0; r < m.rows(); ++r)
        for (int32_t c = 0; c < m.cols(); ++c) {
            const double x = m.data()[static_cast<int64_t>(r) * m.cols() + c];
            if (x > out.data()[c]) out.data()[c] = x;
        }
    return out;
}
