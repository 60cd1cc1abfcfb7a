/*
 * Pins the seeded generator and the random table to fixed numbers. WeSRand sets the stream that
 * WeRand draws from, WeFillRandomTable stores a block of that stream, and WeRandom reads the table
 * through an index that wraps below 2^30. Every draw must lie in 0 to WE_RAND_MAX.
 */
#include "WeRandom.h"

#include <gtest/gtest.h>

TEST(Rand, SeedOneGivesTheRunTimeStream)
{
    WeSRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t value : expected)
        EXPECT_EQ(WeRand(), value);
}

TEST(Rand, SeedZeroGivesTheRunTimeStream)
{
    // Seed 0 is not treated as seed 1: its stream starts at 38, not 41.
    WeSRand(0);
    EXPECT_EQ(WeRand(), 38);
    EXPECT_EQ(WeRand(), 7719);
    EXPECT_EQ(WeRand(), 21238);
}

TEST(Rand, LargeSeedsStayInRange)
{
    WeSRand(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i)
    {
        const int32_t value = WeRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, WE_RAND_MAX);
    }
}

TEST(RandomTable, FillStoresTheGeneratorStreamAndTheStreamContinues)
{
    // The fill reseeds with 1 and resets the index. After it, the generator has passed all kSize
    // stored draws, so the next WeRand is draw kSize + 1 of seed 1.
    WeFillRandomTable(1u);
    EXPECT_EQ(randomTable.index, 0);
    EXPECT_EQ(randomTable.values[0], 41);
    EXPECT_EQ(randomTable.values[1], 18467);
    EXPECT_EQ(randomTable.values[2], 6334);
    const int32_t next = WeRand();
    WeSRand(1);
    for (int i = 0; i < WeRandomTable::kSize; ++i)
        ASSERT_EQ(randomTable.values[i], WeRand()) << i;
    EXPECT_EQ(next, WeRand());
}

TEST(RandomTable, DrawsWalkTheTableByTheSkewedIndex)
{
    // Each entry holds its own index, so the value a draw returns names the entry it read.
    for (int32_t i = 0; i < WeRandomTable::kSize; ++i)
        randomTable.values[i] = i;
    randomTable.index = 0;
    EXPECT_EQ(WeRandom(), 1);
    randomTable.index = 40000; // the next index 40001 reads entry (1 + 40001) mod 32768
    EXPECT_EQ(WeRandom(), 7234);
}

TEST(RandomTable, IndexWrapsBelowTwoToTheThirty)
{
    WeFillRandomTable(7u);
    randomTable.index = (1 << 30) - 1;
    EXPECT_EQ(WeRandom(), randomTable.values[0]);
    EXPECT_EQ(randomTable.index, 0);
    randomTable.index = (1 << 30) - 3;
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t value = WeRandom();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, WE_RAND_MAX);
        ASSERT_GE(randomTable.index, 0);
        ASSERT_LT(randomTable.index, 1 << 30);
    }
}
