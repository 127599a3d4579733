#pragma once

#include <cstdint>

#include "synth/analysis/CVector.h"

// The matrix of the analysis' numerical library: doubles stored row by row, element (r, c) at
// data[(r - 1) * cols + (c - 1)], with 1-based access. Same conventions as CVector: index
// vectors hold positions as doubles, logical results are 0.0 and 1.0, NaN marks missing data,
// and indices are checked only by debug assertions.
class CMatrix {
public:
    CMatrix() = default;
    CMatrix(int32_t rows, int32_t cols);
    CMatrix(Fill fill, int32_t rows, int32_t cols);
    // A 1 x length matrix.
    explicit CMatrix(const CVector& v);
    CMatrix(const CMatrix& other);
    CMatrix(CMatrix&& other) noexcept;
    ~CMatrix();

    // Reallocates only when rows x cols changes.
    CMatrix& operator=(const CMatrix& other);
    CMatrix& operator=(CMatrix&& other) noexcept;

    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }
    // rows when d is 1, else cols.
    int32_t size(int d) const { return d == 1 ? rows_ : cols_; }

    double& at(int32_t r, int32_t c);
    double at(int32_t r, int32_t c) const;
    double* data() { return data_; }
    const double* data() const { return data_; }

    void fill(double x);
    void zero() { fill(0.0); }
    // New dimensions, all zeros; the storage grows but never shrinks.
    void resize(int32_t rows, int32_t cols);

    void setRow(int32_t r, const CVector& v);
    void setColumn(int32_t c, const CVector& v);
    // m(rowIdx(i), colIdx(j)) = s(i, j).
    void setBlock(const CVector& rowIdx, const CVector& colIdx, const CMatrix& s);
    // m(r, colIdx(j)) = s(1, j).
    void setRowBlock(int32_t r, const CVector& colIdx, const CMatrix& s);
    // [m; other]; cols becomes other's.
    void appendRows(const CMatrix& other);
    // [m, other]; rows becomes other's.
    void appendColumns(const CMatrix& other);
    void deleteRow(int32_t r);
    void deleteColumn(int32_t c);

    CMatrix& operator*=(double x);
    CMatrix& operator/=(double x);

private:
    void allocate(int32_t rows, int32_t cols);

    int32_t rows_ = 0;
    int32_t cols_ = 0;
    double* data_ = nullptr;
    int64_t capacity_ = 0;
};

CVector row(const CMatrix& m, int32_t r);
CVector column(const CMatrix& m, int32_t c);
CMatrix transpose(const CMatrix& m);
CMatrix submatrix(const CMatrix& m, const CVector& rowIdx, const CVector& colIdx);
CMatrix selectRows(const CMatrix& m, const CVector& rowIdx);
CVector rowElements(const CMatrix& m, int32_t r, const CVector& colIdx);
CVector columnElements(const CMatrix& m, const CVector& rowIdx, int32_t c);
// Elements first .. last counted down the columns.
CVector linearRange(const CMatrix& m, int32_t first, int32_t last);

CMatrix isnan(const CMatrix& m);
CMatrix iszero(const CMatrix& m);
CMatrix operator-(const CMatrix& m);
CMatrix operator*(const CMatrix& m, double x);
CMatrix operator/(const CMatrix& m, double x);
CMatrix operator-(const CMatrix& m, double x);
CMatrix magnitude(const CMatrix& re, const CMatrix& im);
// atan2(-im, re), in -pi .. pi.
CMatrix angle(const CMatrix& re, const CMatrix& im);
// Down every column: each element after the first moves by whole turns until it lies within
// pi of the corrected element above it.
CMatrix unwrap(const CMatrix& m);
CVector sumColumns(const CMatrix& m);
// -1e308 for a matrix without rows.
CVector maxColumns(const CMatrix& m);
