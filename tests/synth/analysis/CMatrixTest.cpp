#include "synth/analysis/CMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

const double kNaN = kNotANumber;
const double kPi = 3.141592653589793;

CVector v(std::initializer_list<double> values) {
    std::vector<double> x(values);
    return CVector(x.data(), 0, static_cast<int32_t>(x.size()));
}

// Rows given one after the other.
CMatrix m(int32_t rows, int32_t cols, std::initializer_list<double> values) {
    CMatrix out(rows, cols);
    std::vector<double> x(values);
    for (size_t i = 0; i < x.size(); ++i)
        out.data()[i] = x[i];
    return out;
}

void expectMatrix(const CMatrix& got, int32_t rows, int32_t cols, std::vector<double> want) {
    ASSERT_EQ(got.rows(), rows);
    ASSERT_EQ(got.cols(), cols);
    for (int32_t r = 1; r <= rows; ++r)
        for (int32_t c = 1; c <= cols; ++c) {
            const double w = want[(r - 1) * cols + (c - 1)];
            if (std::isnan(w))
                EXPECT_TRUE(std::isnan(got.at(r, c))) << r << "," << c;
            else
                EXPECT_NEAR(got.at(r, c), w, 1e-12) << r << "," << c;
        }
}

void expectVector(const CVector& got, std::vector<double> want) {
    ASSERT_EQ(got.length(), static_cast<int32_t>(want.size()));
    for (int32_t i = 1; i <= got.length(); ++i)
        EXPECT_NEAR(got.at(i), want[i - 1], 1e-12) << i;
}

struct MatrixCase {
    const char* name;
    std::function<CMatrix()> result;
    int32_t rows, cols;
    std::vector<double> want;
};

}  // namespace

TEST(CMatrix, ConstructionLayoutAndSize) {
    const CMatrix a = m(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(a.at(2, 1), 4.0);
    EXPECT_EQ(a.data()[5], a.at(2, 3)) << "row-major storage";
    EXPECT_EQ(a.size(1), 2);
    EXPECT_EQ(a.size(2), 3);

    const MatrixCase cases[] = {
        {"Zeros", [] { return CMatrix(2, 2); }, 2, 2, {0, 0, 0, 0}},
        {"FillNaN", [] { return CMatrix(Fill::NaN, 3, 4); }, 3, 4, std::vector<double>(12, kNaN)},
        {"IsNaNOfNaNFill", [] { return isnan(CMatrix(Fill::NaN, 3, 4)); }, 3, 4,
         std::vector<double>(12, 1.0)},
        {"Ones", [] { return CMatrix(Fill::Ones, 1, 2); }, 1, 2, {1, 1}},
        {"FromVector",
         [] {
             return CMatrix(v({4, 5}));
         },
         1,
         2,
         {4, 5}},
        {"Empty", [] { return CMatrix(); }, 0, 0, {}},
        {"Resize",
         [&] {
             CMatrix r(a);
             r.resize(3, 1);
             return r;
         },
         3,
         1,
         {0, 0, 0}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectMatrix(c.result(), c.rows, c.cols, c.want);
    }

    CMatrix b = m(3, 2, {0, 0, 0, 0, 0, 0});
    const double* storage = b.data();
    b = a;
    EXPECT_EQ(b.data(), storage) << "equal element count keeps the storage";
    expectMatrix(b, 2, 3, {1, 2, 3, 4, 5, 6});
    b.resize(1, 2);
    EXPECT_EQ(b.data(), storage) << "shrinking keeps the storage";
}

TEST(CMatrix, Structure) {
    const CMatrix a = m(2, 3, {1, 2, 3, 4, 5, 6});
    const MatrixCase cases[] = {
        {"Transpose", [&] { return transpose(a); }, 3, 2, {1, 4, 2, 5, 3, 6}},
        {"Submatrix",
         [&] {
             return submatrix(a, v({2, 1}), v({3, 3.7}));
         },
         2,
         2,
         {6, 6, 3, 3}},
        {"SelectRows",
         [&] {
             return selectRows(a, v({2, 2}));
         },
         2,
         3,
         {4, 5, 6, 4, 5, 6}},
        {"SetRowAndColumn",
         [&] {
             CMatrix x(a);
             x.setRow(1, v({7, 8, 9}));
             x.setColumn(3, v({0, -1}));
             return x;
         },
         2,
         3,
         {7, 8, 0, 4, 5, -1}},
        {"SetBlock",
         [&] {
             CMatrix x(a);
             x.setBlock(v({2, 1}), v({1, 3}), m(2, 2, {10, 11, 12, 13}));
             return x;
         },
         2,
         3,
         {12, 2, 13, 10, 5, 11}},
        {"SetRowBlock",
         [&] {
             CMatrix x(a);
             x.setRowBlock(2, v({3, 1}), m(1, 2, {8, 9}));
             return x;
         },
         2,
         3,
         {1, 2, 3, 9, 5, 8}},
        {"AppendRows",
         [&] {
             CMatrix x(a);
             x.appendRows(m(1, 3, {7, 8, 9}));
             return x;
         },
         3,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"AppendRowsToEmpty",
         [&] {
             CMatrix x;
             x.appendRows(a);
             return x;
         },
         2,
         3,
         {1, 2, 3, 4, 5, 6}},
        {"AppendColumns",
         [&] {
             CMatrix x(a);
             x.appendColumns(m(2, 1, {0, -1}));
             return x;
         },
         2,
         4,
         {1, 2, 3, 0, 4, 5, 6, -1}},
        {"AppendColumnsToEmpty",
         [&] {
             CMatrix x;
             x.appendColumns(m(2, 1, {0, -1}));
             return x;
         },
         2,
         1,
         {0, -1}},
        {"DeleteRow",
         [&] {
             CMatrix x(a);
             x.deleteRow(1);
             return x;
         },
         1,
         3,
         {4, 5, 6}},
        {"DeleteColumns",
         [&] {
             CMatrix x(a);
             x.deleteColumn(2);
             x.deleteColumn(2);
             return x;
         },
         2,
         1,
         {1, 4}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectMatrix(c.result(), c.rows, c.cols, c.want);
    }
    expectVector(row(a, 2), {4, 5, 6});
    expectVector(column(a, 2), {2, 5});
    expectVector(rowElements(a, 1, v({3, 1})), {3, 1});
    expectVector(columnElements(a, v({2, 1}), 3), {6, 3});
    expectVector(linearRange(a, 1, 4), {1, 4, 2, 5});
    expectVector(linearRange(a, 5, 6), {3, 6});
}

TEST(CMatrix, ElementWiseAndColumns) {
    const CMatrix a = m(2, 2, {1, 0, kNaN, -3});
    const MatrixCase cases[] = {
        {"IsNaN", [&] { return isnan(a); }, 2, 2, {0, 0, 1, 0}},
        {"IsZero", [&] { return iszero(a); }, 2, 2, {0, 1, 0, 0}},
        {"Negate", [&] { return -a; }, 2, 2, {-1, 0, kNaN, 3}},
        {"Times", [&] { return a * 2.0; }, 2, 2, {2, 0, kNaN, -6}},
        {"Divide", [&] { return a / 2.0; }, 2, 2, {0.5, 0, kNaN, -1.5}},
        {"Minus", [&] { return a - 1.0; }, 2, 2, {0, -1, kNaN, -4}},
        {"InPlace",
         [] {
             CMatrix x = m(1, 2, {2, 4});
             x *= 3.0;
             x /= 2.0;
             return x;
         },
         1,
         2,
         {3, 6}},
        {"Magnitude",
         [] {
             return magnitude(m(1, 2, {3, 0}), m(1, 2, {4, 1}));
         },
         1,
         2,
         {5, 1}},
        // -im of a zero imaginary part is -0, so the negative real axis gives -pi.
        {"Angle",
         [] {
             return angle(m(1, 3, {0, 1, -1}), m(1, 3, {1, 0, 0}));
         },
         1,
         3,
         {-kPi / 2, 0, -kPi}},
        {"Unwrap",
         [] {
             return unwrap(m(3, 1, {0, 3.5, 7.0}));
         },
         3,
         1,
         {0, 3.5 - 2 * kPi, 7.0 - 4 * kPi}},
        {"UnwrapExactlyPiStays",
         [] {
             return unwrap(m(2, 2, {0, 1, kPi, 1 - kPi}));
         },
         2,
         2,
         {0, 1, kPi, 1 - kPi}},
        {"UnwrapFarValue",
         [] {
             return unwrap(m(2, 1, {0, 1000 * 2 * kPi + 0.5}));
         },
         2,
         1,
         {0, 0.5}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectMatrix(c.result(), c.rows, c.cols, c.want);
    }
    CMatrix unchanged = m(1, 1, {5});
    (void)(unchanged - 1.0);
    EXPECT_EQ(unchanged.at(1, 1), 5.0) << "m - 1 leaves m unchanged";

    const CMatrix b = m(2, 3, {1, kNaN, 3, 4, 5, -6});
    const CVector sums = sumColumns(b);
    EXPECT_EQ(sums.at(1), 5.0);
    EXPECT_TRUE(std::isnan(sums.at(2)));
    expectVector(maxColumns(b), {4, 5, 3});
    expectVector(maxColumns(CMatrix(0, 2)), {-1e308, -1e308});
}
