#include "WeColor.h"

#include "WeRecordReader.h"

#include <cmath>
#include <initializer_list>

namespace
{

uint32_t Channel(float value)
{
    if (value >= 1.0f)
        return 255;
    // NaN fails every comparison: without this test it would reach a conversion to an integer
    // that C++ leaves undefined.
    if (!(value > 0.0f))
        return 0;
    return uint32_t(value * 255.0f + 0.5f);
}

} // namespace

uint32_t WeColor::ToArgb() const
{
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

void WeColor::Read(WeRecordReader& reader)
{
    reader.ReadFloats(&r, 4);
    for (float* channel : {&r, &g, &b, &a})
        if (std::isnan(*channel))
            *channel = 0.0f;
}
