// The engine's own window under the real render device on the OpenGL back end (offscreen driver).
#include "GlLeakScope.h"
#include "RecordingEngineParts.h"

#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"
#include "d3d9/D3d9Device.h"
#include "win32/Win32Window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Recording parts with the real render device.
class GlDeviceParts final : public RecordingEngineParts
{
public:
    bool InitRenderDevice(const WeAppWindow& window, const WeString& text,
                          const WeEngineSettings& settings) override
    {
        return WeGetSubsystemParts().InitRenderDevice(window, text, settings);
    }
    void ShutdownRenderDevice() override { WeGetSubsystemParts().ShutdownRenderDevice(); }
};

// Clears the back buffer and its depth-stencil to the colour and presents it; whether the clear
// went straight into the window, the window's samples and its middle pixel (0xAABBGGRR).
std::tuple<bool, GLint, uint32_t> ClearAndPresent(const WeColor& color)
{
    WeRenderDevice::Clear(true, color, true, 1.0f, true, 0);
    GLint drawn = -1, samples = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    renderDevice.device->Present(nullptr, nullptr, nullptr, nullptr);
    uint32_t pixel = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLES, &samples);
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return {drawn == 0, samples, pixel};
}

// The engine on recording parts but for the real render device, on a Direct3D object of its own.
class EngineOnGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PauseLeakChecks();
        engine.SetParts(&parts);
        renderDevice.direct3D = d3d9::Direct3DCreate9(d3d9::D3D_SDK_VERSION);
        ASSERT_NE(renderDevice.direct3D, nullptr);
    }
    void TearDown() override
    {
        if (engine.initialised)
            engine.Shutdown();
        if (renderDevice.direct3D)
            renderDevice.direct3D->Release();
        renderDevice.direct3D = nullptr;
        ResumeLeakChecks();
    }

    GlDeviceParts parts;
    RecordingEngineScope scope;
};

// The window carries the settings' samples, so that a multisampled back buffer is drawn into it;
// a count the driver has no window of (above 4 on llvmpipe, which the device drops to none too)
// makes a window without. A reset to other samples moves the back buffer to a buffer of its own,
// which still shows in the window: single-sampled in a window of 4 samples, and the other way.
TEST_F(EngineOnGl, TheWindowCarriesTheDevicesSamplesAndShowsTheFramesOfOthers)
{
    const struct
    {
        int32_t samples;
        GLint windowSamples;
        int32_t resetSamples;
    } rows[] = {{4, 4, 0}, {0, 0, 4}, {8, 0, 4}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.samples);
        engine.settings.width = 64;
        engine.settings.height = 48;
        engine.settings.displayMode = WeDisplayMode::Windowed;
        engine.settings.multisampleType = row.samples;
        ASSERT_TRUE(engine.Init(nullptr, nullptr, "EngineOnGl", "")) << engine.lastError.GetData();
        EXPECT_EQ(ClearAndPresent(WeColor{0, 0, 1, 1}),
                  std::make_tuple(true, row.windowSamples, 0xFFFF0000u));
        engine.settings.multisampleType = row.resetSamples;
        ASSERT_TRUE(renderDevice.ChangeDisplayMode());
        EXPECT_EQ(ClearAndPresent(WeColor{1, 0, 0, 1}),
                  std::make_tuple(false, row.windowSamples, 0xFF0000FFu));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        engine.Shutdown();
    }
}

// The offscreen driver's screen is 1024 x 768: a window too large for it with its caption is
// fitted to the rectangle the picture takes in the room the screen leaves, so the frame shows in
// all of it, no bar beside it.
TEST_F(EngineOnGl, AWindowFittedToTheScreenIsAllPicture)
{
    const struct
    {
        int32_t width, height;
    } modes[] = {{1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}, {1366, 768}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(std::to_string(mode.width) + " x " + std::to_string(mode.height));
        engine.settings.width = mode.width;
        engine.settings.height = mode.height;
        engine.settings.displayMode = WeDisplayMode::Windowed;
        engine.settings.windowStyle = WeWindowStyle::CaptionMinimise;
        engine.settings.multisampleType = 0;
        ASSERT_TRUE(engine.Init(nullptr, nullptr, "EngineOnGl", "")) << engine.lastError.GetData();
        win32::RECT client{};
        win32::GetClientRect(engine.window->handle, &client);
        EXPECT_LT(client.right, mode.width) << "fitted";
        WeRenderDevice::Clear(true, WeColor{1, 1, 1, 1}, true, 1.0f, true, 0);
        renderDevice.device->Present(nullptr, nullptr, nullptr, nullptr);
        std::vector<uint32_t> shown(size_t(client.right) * size_t(client.bottom));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, client.right, client.bottom, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xFFFFFFFFu), std::ssize(shown))
            << "pixels of the window beside the picture";
        engine.Shutdown();
    }
}

} // namespace
