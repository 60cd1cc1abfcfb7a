/*
 * Encodes score entries into a fixed-length text payload and reads them back. The encoder fills
 * everything after the "data=" prefix with random alphabet letters, stores the sum of the item
 * area as a checksum in eight digits, overwrites the area with the items as two-letter bytes, and
 * at the end stores the difference between that sum and the area's new sum. ChecksumsHold checks
 * the prefix, the letters and that difference. Each digit's letter depends on its position, and
 * the Get calls must follow the order and gaps of the Put calls.
 */
#include "MivoScorePayload.h"

#include "WeRandom.h"

#include <cmath>
#include <cstring>

// Letters, digits, '-' and '_': none of them is changed by form encoding.
const char kMivoPayloadAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace
{
const char kPrefix[] = "data=";
constexpr int32_t kPrefixLength = 5;
constexpr int32_t kChecksumDigits = 8;
constexpr int32_t kLongestStringSent = 127;
} // namespace

// The letter index is the digit plus position % 48, at most 15 + 47 = 62, so it stays inside the
// 64 letters. For example, digit 3 at position 10 gives index 13, 'N'; at position 50 it gives
// index 5, 'F'.
void MivoPayloadEncoder::PutDigit(int32_t position, uint32_t digit)
{
    // The same digit looks different at different positions.
    body.text[position] = kMivoPayloadAlphabet[(digit & 0xF) + static_cast<uint32_t>(position % 48)];
}

void MivoPayloadEncoder::PutDigits(int32_t position, uint32_t value, int32_t count)
{
    // Lowest nibble first: value 0xAB with count 2 writes digit 0xB at position, then 0xA at
    // position + 1.
    for (int32_t i = 0; i < count; ++i)
        PutDigit(position + i, value >> (4 * i));
}

void MivoPayloadEncoder::PutByteAt(uint8_t value, int32_t gap)
{
    // Two digits per byte; the gap letters after it keep their random filler.
    PutDigits(writePos, value, 2);
    writePos += 2 + gap;
}

int32_t MivoPayloadEncoder::ItemAreaSum() const
{
    uint32_t sum = 0;
    // Sums the characters as unsigned bytes over the area the items are written into.
    for (int32_t p = kFirstItemPosition; p < kDifferencePosition; ++p)
        sum += static_cast<uint8_t>(body.text[p]);
    return static_cast<int32_t>(sum);
}

void MivoPayloadEncoder::Begin()
{
    // The random index spreads the generator's range over the 64 letters.
    for (int32_t p = kPrefixLength; p < MivoScorePayload::kLength; ++p)
        body.text[p] = kMivoPayloadAlphabet[WeRand() * 64 / (WE_RAND_MAX + 1)];
    std::memcpy(body.text, kPrefix, kPrefixLength);
    body.text[MivoScorePayload::kLength] = '\0';
    // The sum is taken over the pure filler, before any item is written.
    fillerChecksum = ItemAreaSum();
    PutDigits(kPrefixLength, static_cast<uint32_t>(fillerChecksum), kChecksumDigits);
    writePos = kFirstItemPosition;
}

void MivoPayloadEncoder::PutInt(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int32_t i = 0; i < 4; ++i)
        PutByteAt(static_cast<uint8_t>(bits >> (8 * i)), byteGap);
    writePos += itemGap;
}

void MivoPayloadEncoder::PutString(const WeString& text)
{
    const int32_t length = text.GetLength();
    PutByteAt(static_cast<uint8_t>(length), stringGap);
    if (length <= kLongestStringSent)
        for (int32_t i = 0; i < length; ++i)
            PutByteAt(static_cast<uint8_t>(text[i]), stringGap);
    writePos += itemGap;
}

void MivoPayloadEncoder::End()
{
    // Unsigned arithmetic wraps, so the difference holds even when the items raise the sum above
    // the filler's.
    const uint32_t difference = static_cast<uint32_t>(fillerChecksum) - static_cast<uint32_t>(ItemAreaSum());
    PutDigits(kDifferencePosition, difference, kChecksumDigits);
    writePos = MivoScorePayload::kLength;
}

bool MivoPayloadDecoder::GetDigits(int32_t position, int32_t count, uint32_t& value) const
{
    value = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // strchr also finds the terminating '\0', so found alone would accept a zero byte; the
        // *found test rejects it.
        const char* found = std::strchr(kMivoPayloadAlphabet, body.text[position + i]);
        const int32_t digit =
            found && *found ? static_cast<int32_t>(found - kMivoPayloadAlphabet) - (position + i) % 48 : -1;
        if (digit < 0 || digit > 15)
            return false;
        value |= static_cast<uint32_t>(digit) << (4 * i);
    }
    return true;
}

bool MivoPayloadDecoder::ChecksumsHold() const
{
    if (std::strncmp(body.text, kPrefix, kPrefixLength) != 0)
        return false;
    uint32_t sum = 0;
    for (int32_t p = MivoPayloadEncoder::kFirstItemPosition; p < MivoPayloadEncoder::kDifferencePosition; ++p)
    {
        // A zero byte or a letter outside the alphabet anywhere in the item area makes the payload
        // invalid.
        if (!body.text[p] || !std::strchr(kMivoPayloadAlphabet, body.text[p]))
            return false;
        sum += static_cast<uint8_t>(body.text[p]);
    }
    uint32_t filler = 0;
    uint32_t difference = 0;
    return GetDigits(kPrefixLength, kChecksumDigits, filler) &&
           GetDigits(MivoPayloadEncoder::kDifferencePosition, kChecksumDigits, difference) &&
           filler - sum == difference;
}

bool MivoPayloadDecoder::GetByteAt(int32_t gap, uint8_t& value)
{
    uint32_t digits = 0;
    // A byte that would reach the difference digits is refused, so reads stay inside the item
    // area.
    if (readPos + 2 > MivoPayloadEncoder::kDifferencePosition || !GetDigits(readPos, 2, digits))
        return false;
    value = static_cast<uint8_t>(digits);
    readPos += 2 + gap;
    return true;
}

bool MivoPayloadDecoder::GetInt(int32_t& value)
{
    uint32_t bits = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        uint8_t byte = 0;
        if (!GetByteAt(MivoPayloadEncoder::kByteGap, byte))
            return false;
        bits |= static_cast<uint32_t>(byte) << (8 * i);
    }
    readPos += MivoPayloadEncoder::kItemGap;
    value = static_cast<int32_t>(bits);
    return true;
}

bool MivoPayloadDecoder::GetString(WeString& text)
{
    uint8_t length = 0;
    if (!GetByteAt(MivoPayloadEncoder::kStringGap, length))
        return false;
    text = WeString();
    // A length above 127 carries no characters, matching PutString, so the string comes back
    // empty.
    for (int32_t i = 0; length <= kLongestStringSent && i < length; ++i)
    {
        uint8_t byte = 0;
        if (!GetByteAt(MivoPayloadEncoder::kStringGap, byte))
            return false;
        text += static_cast<char>(byte);
    }
    readPos += MivoPayloadEncoder::kItemGap;
    return true;
}

MivoScorePayload MivoMakeScorePayload(const MivoScore& score)
{
    MivoPayloadEncoder encoder;
    encoder.Begin();
    // The decoder must read the name first and then the ints in this same order: mode, score,
    // difficulty, level.
    encoder.PutString(score.name);
    encoder.PutInt(score.mode);
    encoder.PutInt(score.score);
    encoder.PutInt(score.difficulty);
    encoder.PutInt(score.level);
    encoder.End();
    return encoder.Payload();
}

MivoScorePayload MivoMakeLevelScorePayload(const MivoLevelScore& levelScore)
{
    MivoPayloadEncoder encoder;
    encoder.Begin();
    encoder.PutString(levelScore.name);
    encoder.PutInt(levelScore.mapId);
    encoder.PutInt(levelScore.bonus);
    encoder.PutInt(levelScore.moves);
    // Times far outside an int are clamped rather than converted into undefined behaviour.
    const float time = std::isnan(levelScore.time) ? 0.0f : std::trunc(levelScore.time);
    // 2147483520 is the largest float below 2^31, so 3e9 becomes INT32_MAX and -3e9 becomes
    // INT32_MIN.
    encoder.PutInt(time >= 2147483520.0f    ? INT32_MAX
                   : time <= -2147483648.0f ? INT32_MIN
                                            : static_cast<int32_t>(time));
    encoder.End();
    return encoder.Payload();
}
