// A colour of four floats in the order red, green, blue, alpha.
#pragma once

#include <cstdint>

class WeRecordReader;

struct WeColor
{
    // As a 32-bit ARGB value: each channel 255 at 1.0 or more, 0 at 0 or less and for NaN, else
    // rounded.
    uint32_t ToArgb() const;
    // Four floats of a stored record. A channel that is not a number reads as 0: a damaged file
    // must not carry NaN into the lighting, the fog or a conversion to bytes.
    void Read(WeRecordReader& reader);

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
