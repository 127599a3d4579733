#include "synth/analysis/CVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

const double kNaN = kNotANumber;

CVector v(std::initializer_list<double> values) {
    std::vector<double> x(values);
    return CVector(x.data(), 0, static_cast<int32_t>(x.size()));
}

// Equal element by element, NaN matching NaN.
void expectVector(const CVector& got, std::initializer_list<double> want) {
    ASSERT_EQ(got.length(), static_cast<int32_t>(want.size()));
    int32_t i = 1;
    for (double w : want) {
        if (std::isnan(w))
            EXPECT_TRUE(std::isnan(got.at(i))) << "element " << i;
        else
            EXPECT_DOUBLE_EQ(got.at(i), w) << "element " << i;
        ++i;
    }
}

struct VectorCase {
    const char* name;
    std::function<CVector()> result;
    std::vector<double> want;
};

void runCases(const std::vector<VectorCase>& cases) {
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CVector got = c.result();
        ASSERT_EQ(got.length(), static_cast<int32_t>(c.want.size()));
        for (int32_t i = 1; i <= got.length(); ++i) {
            const double w = c.want[i - 1];
            if (std::isnan(w))
                EXPECT_TRUE(std::isnan(got.at(i))) << "element " << i;
            else
                EXPECT_DOUBLE_EQ(got.at(i), w) << "element " << i;
        }
    }
}

}  // namespace

TEST(CVector, ConstructionAndAssignment) {
    const float floats[] = {9.0f, 0.5f, -2.0f, 7.0f};
    const double doubles[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    runCases({
        {"Zeros", [] { return CVector(3); }, {0, 0, 0}},
        {"Ones", [] { return CVector(Fill::Ones, 2); }, {1, 1}},
        {"NaN", [] { return CVector(Fill::NaN, 2); }, {kNaN, kNaN}},
        {"Empty", [] { return CVector(0); }, {}},
        {"SubRange", [&] { return CVector(CVector(doubles, 0, 5), 2, 4); }, {2, 3, 4}},
        {"SubRangeBackwards", [&] { return CVector(CVector(doubles, 0, 5), 4, 3); }, {}},
        {"FromFloats", [&] { return CVector(floats, 1, 2); }, {0.5, -2.0}},
        {"FromDoubles", [&] { return CVector(doubles, 3, 2); }, {4, 5}},
    });

    CVector a = v({1, 2, 3});
    const double* storage = a.data();
    const CVector other = v({7, 8, 9});
    a = other;
    EXPECT_EQ(a.data(), storage) << "same count keeps the storage";
    expectVector(a, {7, 8, 9});
    a = a;
    expectVector(a, {7, 8, 9});
    a.setLength(2);
    expectVector(a, {7, 8});
    CVector copy(a);
    copy.at(1) = 0.0;
    EXPECT_EQ(a.at(1), 7.0) << "copies never share storage";
    a.clear();
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(a.data(), nullptr);
}

TEST(CVector, Ranges) {
    runCases({
        {"Unit", [] { return range(2, 5); }, {2, 3, 4, 5}},
        {"Backwards", [] { return range(3, 1); }, {}},
        {"Single", [] { return range(4, 4); }, {4}},
        {"Stepped", [] { return range(5, 2, 12); }, {5, 7, 9, 11}},
        {"SteppedDown", [] { return range(10, -3, 2); }, {10, 7, 4}},
        {"SteppedWrongWay", [] { return range(1, -1, 3); }, {}},
        {"ZeroStep", [] { return range(1, 0, 3); }, {}},
        // The count's division truncates: (2 - 3) / 2 is 0, not negative.
        {"StepPastLast", [] { return range(3, 2, 2); }, {3}},
    });
}

TEST(CVector, ElementWise) {
    const CVector a = v({1, -2, 0, kNaN});
    const CVector b = v({1, 3, 0, 5});
    runCases({
        {"Abs", [&] { return abs(a); }, {1, 2, 0, kNaN}},
        {"Floor",
         [] {
             return floor(v({1.5, -1.5, 2}));
         },
         {1, -2, 2}},
        {"ExpLog",
         [] {
             return log(exp(v({0, 1})));
         },
         {0, 1}},
        {"Cos", [] { return cos(v({0})); }, {1}},
        {"IsNaN", [&] { return isnan(a); }, {0, 0, 0, 1}},
        {"LogicalNot", [&] { return logicalNot(a); }, {0, 0, 1, 0}},
        {"LogicalAnd", [&] { return logicalAnd(a, b); }, {1, 1, 0, 1}},
        {"Greater", [&] { return a > b; }, {0, 0, 0, 0}},
        {"GreaterEqual", [&] { return a >= b; }, {1, 0, 1, 0}},
        {"ScalarGreater", [&] { return a > 0.0; }, {1, 0, 0, 0}},
        {"ScalarGreaterEqual", [&] { return a >= 0.0; }, {1, 0, 1, 0}},
        {"ScalarLessEqual", [&] { return a <= 0.0; }, {0, 1, 1, 0}},
        {"ScalarEqual", [&] { return a == 0.0; }, {0, 0, 1, 0}},
        {"ScalarNotEqual", [&] { return a != 0.0; }, {1, 1, 0, 1}},
        {"Negate", [&] { return -b; }, {-1, -3, 0, -5}},
        {"Add", [&] { return a + b; }, {2, 1, 0, kNaN}},
        {"Subtract", [&] { return a - b; }, {0, -5, 0, kNaN}},
        {"Times", [&] { return times(a, b); }, {1, -6, 0, kNaN}},
        {"PlusScalar", [&] { return b + 1.0; }, {2, 4, 1, 6}},
        {"MinusScalar", [&] { return b - 1.0; }, {0, 2, -1, 4}},
        {"ScalarMinus", [&] { return 1.0 - b; }, {0, -2, 1, -4}},
        {"TimesScalar", [&] { return b * 2.0; }, {2, 6, 0, 10}},
        {"DivideScalar", [&] { return b / 2.0; }, {0.5, 1.5, 0, 2.5}},
        {"Magnitude",
         [] {
             return magnitude(v({3, 0}), v({4, -2}));
         },
         {5, 2}},
        {"LongerSecondOperand",
         [] {
             return v({1, 2}) + v({1, 1, 1});
         },
         {2, 3}},
        {"InPlace",
         [&] {
             CVector x = v({1, 2, 3});
             x += v({1, 1, 1});
             x -= v({0, 1, 0});
             x *= v({2, 2, 3});
             x *= 2.0;
             x /= 4.0;
             return x;
         },
         {2, 2, 6}},
    });
}

TEST(CVector, IndexAndSetOperations) {
    runCases({
        {"SelectTruncatesPositions",
         [] {
             return select(v({10, 20, 30}), v({3, 1.9, 3}));
         },
         {30, 10, 30}},
        {"AssignAt",
         [] {
             CVector x(3);
             x.assignAt(v({2, 2, 3}), v({5, 6, 7}));
             return x;
         },
         {0, 6, 7}},
        {"Find",
         [] {
             return find(v({0, 2, 0, -1}));
         },
         {2, 4}},
        {"FindNaNIsTrue",
         [] {
             return find(v({kNaN, 0}));
         },
         {1}},
        {"FindNone",
         [] {
             return find(v({0, 0}));
         },
         {}},
        {"FindEmpty", [] { return find(CVector()); }, {}},
        {"Append", [] { return append(v({1}), 2); }, {1, 2}},
        {"AppendToEmpty", [] { return append(CVector(), 2); }, {2}},
        {"Concat",
         [] {
             return concat(v({1, 2}), v({3}));
         },
         {1, 2, 3}},
        {"FftshiftOdd",
         [] {
             return fftshift(v({1, 2, 3, 4, 5}));
         },
         {4, 5, 1, 2, 3}},
        {"FftshiftEven",
         [] {
             return fftshift(v({1, 2, 3, 4}));
         },
         {3, 4, 1, 2}},
        {"FftshiftEmpty", [] { return fftshift(CVector()); }, {}},
    });
    EXPECT_TRUE(contains(v({1, 2}), 2.0));
    EXPECT_FALSE(contains(v({1, kNaN}), kNaN));
    EXPECT_FALSE(contains(CVector(), 0.0));
}

TEST(CVector, SortIsStableWithSourcePositions) {
    struct Case {
        const char* name;
        CVector in;
        std::vector<double> sorted, order;
    };
    const Case cases[] = {
        {"Ties", v({3, 1, 2, 1}), {1, 1, 2, 3}, {2, 4, 3, 1}},
        {"Empty", CVector(), {}, {}},
        {"Sorted", v({1, 2}), {1, 2}, {1, 2}},
        // NaN never moves and so splits the exchange sort's passes.
        {"NaNStaysPut", v({3, kNaN, 2, 1}), {3, kNaN, 1, 2}, {1, 2, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVector sorted, order;
        sort(c.in, sorted, order);
        ASSERT_EQ(sorted.length(), static_cast<int32_t>(c.sorted.size()));
        for (int32_t i = 1; i <= sorted.length(); ++i) {
            if (std::isnan(c.sorted[i - 1]))
                EXPECT_TRUE(std::isnan(sorted.at(i)));
            else
                EXPECT_EQ(sorted.at(i), c.sorted[i - 1]);
            EXPECT_EQ(order.at(i), c.order[i - 1]);
        }
    }
}

TEST(CVector, Reductions) {
    struct Case {
        const char* name;
        CVector in;
        double sum, min, max;
    };
    const Case cases[] = {
        {"Plain", v({2, -1, 7}), 8, -1, 7},
        {"NaNNeverChosen", v({kNaN, 2, 7}), kNaN, 2, 7},
        {"Empty", CVector(), 0, 1e308, -1e308},
        {"Infinite", v({-INFINITY}), -INFINITY, -INFINITY, -1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::isnan(c.sum))
            EXPECT_TRUE(std::isnan(sum(c.in)));
        else
            EXPECT_EQ(sum(c.in), c.sum);
        EXPECT_EQ(min(c.in), c.min);
        EXPECT_EQ(max(c.in), c.max);
    }
}
