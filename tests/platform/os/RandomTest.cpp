#include "platform/os/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

TEST(Random, FollowsTheStandardExampleSequence) {
    // The C standard's sample generator seeded with 1.
    constexpr std::array<int, 10> kExpected = {16838, 5758,  10113, 17515, 31051,
                                               5627,  23010, 7419,  16212, 4086};
    Random rng(1);
    for (int expected : kExpected)
        EXPECT_EQ(rng.next(), expected);
}

TEST(Random, StaysWithinFifteenBitsAndFillsTheNoisePhaseTable) {
    // The noise takes next() >> 9 as an index into a 64-entry table.
    Random rng(12345);
    std::array<int, 64> hits{};
    int lowest = Random::kMax, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        int r = rng.next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, Random::kMax);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        ++hits[r >> 9];
    }
    EXPECT_LT(lowest, 16);
    EXPECT_GT(highest, Random::kMax - 16);
    for (int h : hits)
        EXPECT_GT(h, 2500);  // about 3125 each
}

TEST(Random, EachGeneratorKeepsItsOwnState) {
    Random a(7), b(7);
    int first = a.next();
    a.next();
    EXPECT_EQ(b.next(), first);  // a's draws do not move b
    b.seed(7);
    Random c(7);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.next(), c.next());
}

TEST(Random, ProcessSeedGivesReproducibleDistinctSeeds) {
    seedRandom(42);
    uint32_t s1 = nextRandomSeed();
    uint32_t s2 = nextRandomSeed();
    Random fromProcess;
    seedRandom(42);
    EXPECT_EQ(nextRandomSeed(), s1);
    EXPECT_EQ(nextRandomSeed(), s2);
    Random again;
    EXPECT_EQ(fromProcess.state(), again.state());
    EXPECT_NE(s1, s2);

    std::set<uint32_t> seeds;
    for (int i = 0; i < 1000; ++i)
        seeds.insert(nextRandomSeed());
    EXPECT_EQ(seeds.size(), 1000u);
}
