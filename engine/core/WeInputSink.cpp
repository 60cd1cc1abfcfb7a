#include "WeInputSink.h"

namespace
{

class DroppingSink final : public WeInputSink
{
public:
    void PostKeyDown(int32_t) override {}
    void PostKeyUp(int32_t) override {}
    void PostMouseMove(int32_t, int32_t, int32_t) override {}
    void PostMouseDown(int32_t, int32_t) override {}
    void PostMouseUp(int32_t) override {}
    void PostDoubleClick() override {}
    void PostMouseWheel(int32_t) override {}
    void ReleaseButtons() override {}
};

// Both constant-initialised: an install made while other units' static objects are built finds
// them ready, and neither is destroyed at exit.
constinit DroppingSink dropping;
constinit WeInputSinkInstall* top = nullptr;

} // namespace

WeInputSink& WeGetInputSink()
{
    return top ? top->sink : dropping;
}

WeInputSinkInstall::WeInputSinkInstall(WeInputSink& newSink) : sink(newSink), below(top)
{
    top = this;
}

WeInputSinkInstall::~WeInputSinkInstall()
{
    WeInputSinkInstall** link = &top;
    while (*link != this)
        link = &(*link)->below;
    *link = below;
}
