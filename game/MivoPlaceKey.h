// The game's numbers of two parts, written part x 1000 + number: a map id is its database (the
// region it belongs to, 1..15; the bonus maps' is 20) and its table there, from 1; a city's key
// is its region and its index there, both from 0, and a city's place in the player's quest its
// region slot and its index the same way. Header only: the score service reads map ids too.
#pragma once

#include <cstdint>

struct MivoPlaceKey
{
    static constexpr int32_t kPartSize = 1000;

    // The parts of a number (as C++ divides: a negative number gives parts of its sign).
    static constexpr MivoPlaceKey Of(int32_t key) { return {key / kPartSize, key % kPartSize}; }
    // The map id of a region's map, both counted from 0.
    static constexpr int32_t MapId(int32_t regionIndex, int32_t mapIndex)
    {
        return MivoPlaceKey{regionIndex + 1, mapIndex + 1}.Key();
    }
    constexpr int32_t Key() const { return region * kPartSize + number; }

    int32_t region = 0; // the database, region or region slot
    int32_t number = 0; // the table or the index in it
};
