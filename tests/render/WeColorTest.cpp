// Colours to ARGB bytes and from stored records, values that are not numbers included.
#include "WeColor.h"
#include "RecordBytes.h"

#include <limits>

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The byte the channel at `shift` holds.
uint32_t ByteAt(uint32_t argb, int32_t shift)
{
    // Shifting binds tighter than &, so this is (argb >> shift) & 0xFF.
    return argb >> shift & 0xFFu;
}

} // namespace

// Bytes come from rounding value * 255 to the nearest whole number, clamped to 0 to 255: 0.5 gives
// 127.5 and so 128, 0.998 gives 254.49 and so 254, 0.999 gives 254.75 and so 255; both NaNs give
// 0.
TEST(WeColorTest, EachChannelBecomesADefinedByteWhateverItHolds)
{
    struct Case
    {
        float value;
        uint32_t byte;
    };
    const Case cases[] = {
        {0.0f, 0},       {1.0f, 255}, {0.5f, 128}, {0.2f, 51}, {-0.5f, 0},    {7.0f, 255},   {kInfinity, 255},
        {-kInfinity, 0}, {kNaN, 0},   {-kNaN, 0},  {1e-9f, 0}, {0.999f, 255}, {0.998f, 254},
    };
    // Each case in each channel, the other channels holding a value of their own.
    const int32_t shifts[] = {16, 8, 0, 24};
    for (const Case& c : cases)
        for (int32_t channel = 0; channel < 4; ++channel)
        {
            // 0.25 * 255 = 63.75 rounds to 64, the byte every other channel must keep.
            float channels[4] = {0.25f, 0.25f, 0.25f, 0.25f};
            channels[channel] = c.value;
            const WeColor colour{channels[0], channels[1], channels[2], channels[3]};
            const uint32_t argb = colour.ToArgb();
            for (int32_t other = 0; other < 4; ++other)
                EXPECT_EQ(ByteAt(argb, shifts[other]), other == channel ? c.byte : 64u)
                    << c.value << " in channel " << channel;
        }
}

TEST(WeColorTest, AStoredChannelThatIsNotANumberReadsAsZeroAndTheOthersAsStored)
{
    RecordPackage package;
    const float stored[] = {kNaN, 0.5f, -kNaN, kInfinity};
    RecordBytes record;
    for (const float value : stored)
        record.Float(value);
    WeFileStream& stream = package.Open(record.bytes);
    WeRecordReader reader(stream, int64_t(record.Size()));
    // Starting from 1 in every channel shows that a 0 read afterwards came from the record.
    WeColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    colour.Read(reader);
    EXPECT_TRUE(reader.Ok());
    package.ExpectAtSentinel(reader, record.Size());
    EXPECT_EQ(colour.r, 0.0f);
    EXPECT_EQ(colour.g, 0.5f);
    EXPECT_EQ(colour.b, 0.0f);
    // Infinity is stored as it stands; only the NaN channels are replaced by zero.
    EXPECT_EQ(colour.a, kInfinity) << "not a NaN: ToArgb takes it to 255";
}
