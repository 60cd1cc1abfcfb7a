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
constinit WeInputSink* installed = nullptr;

} // namespace

WeInputSink& WeGetInputSink()
{
    return installed ? *installed : dropping;
}

WeInputSinkInstall::WeInputSinkInstall(WeInputSink& sink) : replaced(installed)
{
    installed = &sink;
}

WeInputSinkInstall::~WeInputSinkInstall()
{
    installed = replaced;
}
