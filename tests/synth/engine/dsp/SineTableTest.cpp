#include "synth/engine/dsp/SineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

TEST(SineTable, HoldsOnePeriodPlusTheRepeatedStart) {
    SineTable sine;
    ASSERT_EQ(SineTable::size(), 200);
    const float* t = sine.data();
    for (int i = 0; i <= 200; ++i) {
        const float angle = static_cast<float>(8.0 * std::atan(1.0) * i / 200);
        EXPECT_EQ(t[i], static_cast<float>(std::sin(static_cast<double>(angle)))) << i;
    }
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[50], 1.0f);
    EXPECT_GT(t[200], 0.0f);  // sin of float(2 pi), not 0
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(sine.slopes()[i], t[i + 1] - t[i]);
        EXPECT_EQ(sine.pairs()[2 * i], t[i]);
        EXPECT_EQ(sine.pairs()[2 * i + 1], t[i + 1] - t[i]);
    }
}

TEST(SineTable, LookupInterpolatesAndStaysInTheTable) {
    SineTable sine;
    const float* t = sine.data();
    EXPECT_EQ(sine.lookup(12.25f), t[12] + 0.25f * (t[13] - t[12]));
    EXPECT_EQ(sine.lookup(0.0f), 0.0f);
    EXPECT_EQ(sine.lookup(199.5f), t[199] + 0.5f * (t[200] - t[199]));
    // Out-of-range phases are held at the table ends instead of reading past them.
    const float end = t[199] + 1.0f * (t[200] - t[199]);
    EXPECT_EQ(sine.lookup(200.0f), end);
    EXPECT_EQ(sine.lookup(1.0e9f), end);
    EXPECT_EQ(sine.lookup(-3.0f), t[0]);
    EXPECT_EQ(sine.lookup(std::numeric_limits<float>::quiet_NaN()), t[0]);
    EXPECT_EQ(sine.lookup(-std::numeric_limits<float>::infinity()), t[0]);
}

TEST(SineTable, SharedByAllHoldersAndFreedWithTheLast) {
    const int before = SineTable::holderCount();
    {
        SineTable a;
        SineTable b(a);
        EXPECT_EQ(a.data(), b.data());
        EXPECT_EQ(SineTable::holderCount(), before + 2);
    }
    EXPECT_EQ(SineTable::holderCount(), before);
    // Holders made and dropped on several threads at once never see a half-built table.
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                SineTable s;
                if (s.lookup(50.0f) != 1.0f) std::abort();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(SineTable::holderCount(), before);
}
