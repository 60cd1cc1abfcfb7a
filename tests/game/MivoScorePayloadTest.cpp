/*
 * Checks the text that MivoMakeScorePayload and MivoMakeLevelScorePayload build by decoding it
 * here. After "data=", every character is from the 64-character kMivoPayloadAlphabet, and a 4-bit
 * digit at position p is the character at index digit + p % 48. Items sit at fixed positions from
 * 13 on. Two 8-digit values at 5 and 1021 bind a sum over positions 13 to 1020, and the positions
 * between items hold random filler.
 */
#include "MivoScorePayload.h"

#include "WeRandom.h"

#include "ScoreEntries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Payloads are checked by decoding them the way the score service does.

namespace
{
// Undoes the position shift by taking the alphabet index minus position % 48, so index 20 at
// position 60 gives 20 - 12 = 8. A character outside the alphabet fails the test and yields -1.
int32_t Digit(const MivoScorePayload& payload, int32_t position)
{
    const char* found = std::strchr(kMivoPayloadAlphabet, payload.text[position]);
    EXPECT_NE(found, nullptr) << position;
    return found ? static_cast<int32_t>(found - kMivoPayloadAlphabet) - position % 48 : -1;
}

// Joins count digits, each step positions after the last, lowest digit first, so digits 3 then 1
// give 0x13.
uint32_t Digits(const MivoScorePayload& payload, int32_t position, int32_t count, int32_t step)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(Digit(payload, position + i * step)) << (4 * i);
    return value;
}

// An integer item at `position`: byte i has its digits at position + 5i and + 5i + 1.
int32_t IntAt(const MivoScorePayload& payload, int32_t position)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; ++i)
        value |= Digits(payload, position + 5 * i, 2, 1) << (8 * i);
    return static_cast<int32_t>(value);
}

// Reads the length from the two digits at position, then one character every 7 positions from
// position + 7. A length over 127 reads as an empty string.
std::string StringAt(const MivoScorePayload& payload, int32_t position)
{
    const uint32_t length = Digits(payload, position, 2, 1);
    std::string text;
    for (uint32_t i = 0; i < length && length <= 127; ++i)
        text += static_cast<char>(Digits(payload, position + 7 + 7 * static_cast<int32_t>(i), 2, 1));
    return text;
}

// Sums the raw character codes over positions 13 to 1020. The check holds when the value at 5
// minus that sum equals the value at 1021, in unsigned arithmetic that may wrap.
bool ChecksumsHold(const MivoScorePayload& payload)
{
    uint32_t sum = 0;
    for (int32_t p = 13; p < 1021; ++p)
        sum += static_cast<uint8_t>(payload.text[p]);
    return Digits(payload, 5, 8, 1) - sum == Digits(payload, 1021, 8, 1);
}

TEST(MivoScorePayload, BodyIsDataAnd1024AlphabetCharacters)
{
    const MivoScorePayload payload = MivoMakeScorePayload(Score("Ana", 1, 3, 1, 2));
    EXPECT_EQ(std::strlen(payload.text), 1029u);
    EXPECT_EQ(std::string(payload.text, 5), "data=");
    for (int32_t p = 5; p < 1029; ++p)
        EXPECT_NE(std::strchr(kMivoPayloadAlphabet, payload.text[p]), nullptr) << p;
    EXPECT_EQ(std::strlen(kMivoPayloadAlphabet), 64u);
}

TEST(MivoScorePayload, GameScoreItemsDecodeInTheirOrder)
{
    const MivoScorePayload payload = MivoMakeScorePayload(Score("Ana", 123456, 2, 1, 77));
    EXPECT_EQ(StringAt(payload, 13), "Ana");
    // The name takes 13 + 14 + 7 per character, so "Ana" puts the mode at 48, and each integer
    // item after it takes 27 positions.
    const int32_t first = 13 + 14 + 7 * 3;
    EXPECT_EQ(IntAt(payload, first), 1);           // mode
    EXPECT_EQ(IntAt(payload, first + 27), 123456); // score
    EXPECT_EQ(IntAt(payload, first + 54), 2);      // difficulty
    EXPECT_EQ(IntAt(payload, first + 81), 77);     // level
    EXPECT_TRUE(ChecksumsHold(payload));
}

TEST(MivoScorePayload, LevelScoreItemsDecodeWithTheTimeTruncated)
{
    const MivoScorePayload payload = MivoMakeLevelScorePayload(LevelScore("", -5, 3017, 12, 3.99f));
    EXPECT_EQ(StringAt(payload, 13), "");
    EXPECT_EQ(IntAt(payload, 27), 3017);
    EXPECT_EQ(IntAt(payload, 54), -5);
    EXPECT_EQ(IntAt(payload, 81), 12);
    EXPECT_EQ(IntAt(payload, 108), 3);
    // The time is truncated toward zero, so -0.5 gives 0, and it is clamped, so 1e30 gives
    // INT32_MAX.
    EXPECT_EQ(IntAt(MivoMakeLevelScorePayload(LevelScore("", 0, 0, 0, -0.5f)), 108), 0);
    EXPECT_EQ(IntAt(MivoMakeLevelScorePayload(LevelScore("", 0, 0, 0, 1e30f)), 108), INT32_MAX);
}

TEST(MivoScorePayload, LongNamesCarryOnlyTheirLengthsLowByte)
{
    for (const std::size_t length : {128u, 255u, 300u})
    {
        const std::string name(length, 'n');
        const MivoScorePayload payload = MivoMakeScorePayload(Score(name.c_str(), 9, 0, 2, 0));
        // Only length & 0xFF is written, so 300 shows as 44. No characters follow, so the mode
        // sits at 27 as for an empty name.
        EXPECT_EQ(Digits(payload, 13, 2, 1), length & 0xFF);
        EXPECT_EQ(IntAt(payload, 27), 2) << length; // the mode follows the length at once
        EXPECT_EQ(IntAt(payload, 54), 9) << length;
        EXPECT_TRUE(ChecksumsHold(payload));
    }
    const std::string longest(127, 'z');
    const MivoScorePayload payload = MivoMakeScorePayload(Score(longest.c_str(), 4, 6, 1, 5));
    EXPECT_EQ(StringAt(payload, 13), longest);
    EXPECT_EQ(IntAt(payload, 13 + 14 + 7 * 127 + 81), 5);
    EXPECT_TRUE(ChecksumsHold(payload));
}

TEST(MivoScorePayload, OneValueLooksDifferentAtDifferentPositions)
{
    const MivoScorePayload payload = MivoMakeScorePayload(Score("", 7, 7, 7, 7));
    for (int32_t item = 0; item < 3; ++item)
    {
        // Items 27 apart get shifts 27, 6, 33 and 12 from position % 48, so the same digit 7 is
        // written with different characters.
        EXPECT_NE(payload.text[27 + 27 * item], payload.text[27 + 27 * (item + 1)]);
        EXPECT_EQ(IntAt(payload, 27 + 27 * item), 7);
    }
}

TEST(MivoScorePayload, PositionsWithoutItemsKeepTheirFiller)
{
    // Seeding again before the filler loop replays the same WeRand sequence. The loop expects one
    // draw per position from 5 on, scaled from 0..32767 to an alphabet index.
    WeSRand(1234);
    const MivoScorePayload payload = MivoMakeScorePayload(Score("Bo", 1, 1, 1, 1));
    WeSRand(1234);
    std::string filler(1029, '?');
    for (int32_t p = 5; p < 1029; ++p)
        filler[p] = kMivoPayloadAlphabet[WeRand() * 64 / 32768];
    // The name takes 14 + 7 x 2 positions and each of the four integers 27.
    const int32_t itemsEnd = 13 + 28 + 4 * 27;
    int32_t changed = 0;
    for (int32_t p = 13; p < 1021; ++p)
    {
        const int32_t offset = p - 13;
        const bool nameDigit = offset < 28 && offset % 7 < 2;
        // In each 27-position integer only offsets 0, 1, 5, 6, 10, 11, 15 and 16 carry digits, two
        // per byte. Every other position up to 1020 must equal the filler.
        const bool intDigit = p >= 41 && p < itemsEnd && (p - 41) % 27 < 20 && (p - 41) % 27 % 5 < 2;
        EXPECT_TRUE(nameDigit || intDigit || payload.text[p] == filler[p]) << "position " << p;
        changed += payload.text[p] != filler[p];
    }
    EXPECT_GT(changed, 0);
}

TEST(MivoScorePayload, TwoPayloadsOfOneScoreDifferAndBothCheck)
{
    const MivoScore score = Score("Ana", 1000, 1, 1, 3);
    const MivoScorePayload a = MivoMakeScorePayload(score);
    const MivoScorePayload b = MivoMakeScorePayload(score);
    EXPECT_NE(std::string(a.text), std::string(b.text));
    EXPECT_TRUE(ChecksumsHold(a));
    EXPECT_TRUE(ChecksumsHold(b));
    EXPECT_EQ(IntAt(a, 75), IntAt(b, 75));
}

TEST(MivoScorePayload, ADamagedBodyFailsTheChecksum)
{
    MivoScorePayload payload = MivoMakeScorePayload(Score("Ana", 1000, 1, 1, 3));
    // Position 500 lies in the summed range, so swapping 'A' and 'B' changes the sum while both
    // stored values stay as built.
    payload.text[500] = payload.text[500] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ChecksumsHold(payload));
}
} // namespace
