#include "MivoPlaceKey.h"

#include <gtest/gtest.h>

namespace
{

TEST(PlaceKey, ANumberSplitsIntoItsPartsAndIsWrittenBackFromThem)
{
    const struct
    {
        int32_t key, region, number;
    } cases[] = {
        {1001, 1, 1},    // the first ladder map
        {15020, 15, 20}, // the last ladder map
        {20003, 20, 3},  // a bonus map
        {0, 0, 0},       // the first city of the first region
        {14004, 14, 4},  // the last city of the last region
        {-1, 0, -1},     // no city: the parts keep the sign
    };
    for (const auto& c : cases)
    {
        const MivoPlaceKey parts = MivoPlaceKey::Of(c.key);
        EXPECT_EQ(parts.region, c.region) << c.key;
        EXPECT_EQ(parts.number, c.number) << c.key;
        EXPECT_EQ(parts.Key(), c.key);
    }
}

TEST(PlaceKey, AMapIdFromARegionsMapCountedFromZero)
{
    EXPECT_EQ(MivoPlaceKey::MapId(0, 0), 1001);
    EXPECT_EQ(MivoPlaceKey::MapId(14, 19), 15020);
    EXPECT_EQ(MivoPlaceKey::Of(MivoPlaceKey::MapId(6, 11)).region, 7);
}

} // namespace
