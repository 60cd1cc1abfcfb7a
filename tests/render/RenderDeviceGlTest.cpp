// The render device on the OpenGL back end and a real (hidden) window: frames, screenshots,
// render targets drawn through screen quads, loss and reset, display-mode changes.
#include "GlLeakScope.h"
#include "RenderDeviceFixture.h"

#include "WeScreenQuad.h"
#include "d3d9/GlBackend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

using namespace d3d9;

namespace
{

// Header fields and raw file bytes of a saved screenshot. The pixel reader assumes the 24-bit,
// bottom-up layout that the tests assert.
struct Bitmap
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;
    std::vector<uint8_t> bytes;

    // 0xRRGGBB of the pixel, with y = 0 the top row.
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        // Each row is padded to a multiple of four bytes. A width of 64 gives 192 bytes and needs
        // no padding, while a width of 5 would give 15, rounded up to 16.
        const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
        // Pixel data starts after the 54 bytes of file and info headers, and rows are stored
        // bottom first, so y = 0 reads the last stored row.
        const size_t at = 54 + size_t(height - 1 - y) * rowBytes + size_t(x) * 3;
        // Each pixel is stored as blue, green, red, so the third byte becomes the high red
        // channel.
        return uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at];
    }
};

// Reads a little-endian 32-bit value; the caller must make sure four bytes exist at the offset.
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

Bitmap ReadBitmap(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    Bitmap bitmap;
    bitmap.bytes.assign(std::istreambuf_iterator<char>(file), {});
    // A short or non-BM file comes back with zero width, height and depth but with its bytes kept,
    // so the tests' size checks fail visibly.
    if (bitmap.bytes.size() < 54 || bitmap.bytes[0] != 'B' || bitmap.bytes[1] != 'M')
        return bitmap;
    // Width, height and bits per pixel sit at byte offsets 18, 22 and 28 of the standard bitmap
    // headers.
    bitmap.width = int32_t(Read32(bitmap.bytes, 18));
    bitmap.height = int32_t(Read32(bitmap.bytes, 22));
    bitmap.bitsPerPixel = uint16_t(bitmap.bytes[28] | bitmap.bytes[29] << 8);
    return bitmap;
}

// The same fixture on the OpenGL back end: a real Direct3D object and a hidden 64 x 32 window
// replace the recording object, and each test gets its own temporary folder for screenshots.
class GlRenderDevice : public RecordingRenderDevice
{
protected:
    void SetUp() override
    {
        // Leak checks pause before anything is created and resume as the very last step of
        // TearDown, so the window, the context and the device all live inside the pause.
        PauseLeakChecks();
        RecordingRenderDevice::SetUp();
        char pattern[] = "/tmp/we_render_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Overwrites the fixture's `direct3D`, so the base TearDown's release check applies to
        // this object.
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
        renderDevice.direct3D = direct3D;
        RequestWindowDepthStencil(); // as the game's windows do
        sdlWindow = SDL_CreateWindow("render", 0, 0, 64, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        // The quad must be released before the base TearDown shuts the device down and checks that
        // the Direct3D object's count falls to zero.
        if (quad)
            quad->Release();
        RecordingRenderDevice::TearDown();
        // The window is destroyed only after the device that draws into it is gone.
        if (sdlWindow)
            SDL_DestroyWindow(sdlWindow);
        std::filesystem::remove_all(folder);
        ResumeLeakChecks();
    }
    bool StartGl()
    {
        // Unlike the fixture's Start, this passes the hidden window and false as the last
        // argument.
        return renderDevice.Init(nullptr, sdlWindow, "", 0, 0, 0, 0, false, WeDisplayMode::Windowed, 2,
                                 false);
    }
    // The device, a target of the window's size and a screen quad for it.
    bool StartWithTargetAndQuad()
    {
        // Each step runs only if the one before it succeeded, so the single returned check covers
        // the device, the target and the quad.
        target = StartGl() ? renderTargetManager.Create2D(64, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0)
                           : nullptr;
        quad = target ? CreateScreenQuad(64, 32) : nullptr;
        return quad != nullptr;
    }
    Bitmap Screenshot()
    {
        const std::filesystem::path path = folder / "Screenshot-test.bmp";
        std::filesystem::remove(path); // a screenshot never replaces a file
        EXPECT_TRUE(renderDevice.SaveScreenshot(path.c_str()));
        return ReadBitmap(path);
    }
    // The target, filled by fill while it is bound, drawn through the quad onto the cleared back buffer
    // with the filter mode; the screenshot of that.
    Bitmap DrawnThroughQuad(int32_t filterMode, const std::function<void()>& fill)
    {
        // GetRenderTarget adds a reference to the back buffer; RestoreRenderTarget rebinds it and
        // drops that reference, as RenderTargetSwapKeepsTheReference shows.
        Surface* back = renderDevice.GetRenderTarget();
        renderDevice.SetRenderTarget(0, target);
        fill();
        renderDevice.RestoreRenderTarget(back);
        // The back buffer is cleared to black first, so any pixel the quad leaves uncovered reads
        // as 0.
        WeRenderDevice::Clear(true, WeColor{}, true, 1.0f, false, 0);
        renderDevice.SetRawTexture(0, target->texture);
        renderDevice.SetSamplerState(0, filterMode, 1);
        DrawScreenQuad(quad);
        // Unbinding keeps the target from staying bound as a texture into the next draw or test.
        renderDevice.SetRawTexture(0, nullptr);
        return Screenshot();
    }

    SDL_Window* sdlWindow = nullptr;
    std::filesystem::path folder;
    WeRenderTarget* target = nullptr;
    VertexBuffer* quad = nullptr;
};

// Clears a rectangle of the current target through the device's scissor.
void ClearRectangle(const Rect& rect, const WeColor& color)
{
    renderDevice.SetScissor(true, rect);
    WeRenderDevice::Clear(true, color, false, 1.0f, false, 0);
    // The scissor is switched off again straight away, so later clears by the caller cover the
    // whole target.
    renderDevice.SetScissor(false, rect);
}

// Application whose frame clears the rectangle from (8, 4) up to, but not including, (24, 12) to
// red, so tests can tell its edges from the black around it.
class ScissoredApplication : public WeApplication
{
public:
    const char* GetName() override { return "ScissoredApplication"; }
    bool Init() override { return true; }
    bool Exit() override { return true; }
    void Render() override { ClearRectangle(Rect{8, 4, 24, 12}, WeColor{1.0f, 0.0f, 0.0f, 1.0f}); }
};

TEST_F(GlRenderDevice, AFrameIsClearedToBlackAndTheScreenshotShowsIt)
{
    ASSERT_TRUE(StartGl()) << engine.lastError.GetData();
    ScissoredApplication scissored;
    // The local application is swapped in only around DrawFrame and the fixture's own is put back
    // afterwards, so the global pointer never outlives it.
    application = &scissored;
    engine.DrawFrame();
    application = &app;
    const Bitmap bitmap = Screenshot();
    ASSERT_EQ(bitmap.width, 64);
    ASSERT_EQ(bitmap.height, 32);
    EXPECT_EQ(bitmap.bitsPerPixel, 24);
    // 54 header bytes plus 32 rows of 64 pixels at 3 bytes each: 6198 bytes, with no row padding.
    EXPECT_EQ(bitmap.bytes.size(), 54u + 64u * 3u * 32u);
    EXPECT_EQ(bitmap.Pixel(8, 4), 0xFF0000u);
    EXPECT_EQ(bitmap.Pixel(22, 10), 0xFF0000u);
    // The rectangle's right and bottom edges are exclusive: (23, 11) is its last red pixel, while
    // (24, 10) and (7, 4) lie just outside it.
    EXPECT_EQ(bitmap.Pixel(23, 11), 0xFF0000u);
    EXPECT_EQ(bitmap.Pixel(24, 10), 0x000000u);
    EXPECT_EQ(bitmap.Pixel(7, 4), 0x000000u);
    EXPECT_EQ(bitmap.Pixel(63, 31), 0x000000u);
}

TEST_F(GlRenderDevice, ARenderTargetDrawnThroughAScreenQuadKeepsItsRows)
{
    ASSERT_TRUE(StartWithTargetAndQuad());
    const Bitmap bitmap = DrawnThroughQuad(
        1,
        []
        {
            // Green over the whole target, then blue over its top 16 rows. The checks expect blue
            // at rows 2 and 14 and green at row 17, so the quad must not flip the image
            // vertically.
            WeRenderDevice::Clear(true, WeColor{0.0f, 1.0f, 0.0f, 1.0f}, false, 1.0f, false, 0);
            ClearRectangle(Rect{0, 0, 64, 16}, WeColor{0.0f, 0.0f, 1.0f, 1.0f});
        });
    ASSERT_EQ(bitmap.width, 64);
    EXPECT_EQ(bitmap.Pixel(32, 2), 0x0000FFu) << "top rows of the target on top";
    EXPECT_EQ(bitmap.Pixel(32, 14), 0x0000FFu);
    EXPECT_EQ(bitmap.Pixel(32, 17), 0x00FF00u);
    EXPECT_EQ(bitmap.Pixel(0, 31), 0x00FF00u);
}

// Stripes one pixel wide, across or down, drawn through a screen quad of their size with
// bilinear filtering: each pixel reads its own texel's centre, never a blend with its neighbour.
// (The device's scissor never reaches the last column and row.)
TEST_F(GlRenderDevice, AScreenQuadReadsEachTexelAtItsCentre)
{
    ASSERT_TRUE(StartWithTargetAndQuad());
    const WeColor white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const bool columns : {true, false})
    {
        SCOPED_TRACE(columns ? "columns" : "rows");
        const Bitmap bitmap = DrawnThroughQuad(
            3,
            [columns, &white]
            {
                WeRenderDevice::Clear(true, WeColor{}, false, 1.0f, false, 0);
                // Odd columns, or odd rows, are cleared white. Row 31 is odd but lies outside any
                // scissor, so the checked points stay above it and left of column 63.
                for (int32_t i = 1; i < (columns ? 64 : 32); i += 2)
                    ClearRectangle(columns ? Rect{i, 0, i + 1, 32} : Rect{0, i, 64, i + 1}, white);
            });
        ASSERT_EQ(bitmap.width, 64);
        // Neighbouring pairs such as (30, 17) and (31, 16) sit on opposite colours in either mode,
        // so reading half a texel off would blend them and fail both.
        for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {30, 17}, {31, 16}, {61, 29}, {62, 30}})
            EXPECT_EQ(bitmap.Pixel(x, y), (columns ? x : y) % 2 ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

TEST_F(GlRenderDevice, TheLastColumnNeverLiesInsideAScissor)
{
    ASSERT_TRUE(StartGl());
    WeRenderDevice::Clear(true, WeColor{}, false, 1.0f, false, 0);
    // The oversized rectangle is clamped to the back buffer and ends at column 62 and row 30, so
    // (62, 30) turns white while (63, 10) stays black.
    ClearRectangle(Rect{40, 0, 500, 500}, WeColor{1.0f, 1.0f, 1.0f, 1.0f});
    const Bitmap bitmap = Screenshot();
    EXPECT_EQ(bitmap.Pixel(62, 30), 0xFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(63, 10), 0x000000u);
    EXPECT_EQ(bitmap.Pixel(10, 31), 0x000000u);
}

TEST_F(GlRenderDevice, ASimulatedLossAndResetLeaveAWorkingDevice)
{
    ASSERT_TRUE(StartGl());
    WeRenderTarget* target = renderTargetManager.Create2D(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0);
    ASSERT_NE(target, nullptr);
    // The first check after the loss reports Lost and the second one resets. The render target
    // must be created again before the frame draws.
    renderDevice.device->SimulateDeviceLoss();
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Lost);
    EXPECT_EQ(renderDevice.CheckDevice(), WeDeviceState::Usable);
    EXPECT_TRUE(target->created);
    ScissoredApplication scissored;
    application = &scissored;
    engine.DrawFrame();
    application = &app;
    const Bitmap bitmap = Screenshot();
    EXPECT_EQ(bitmap.Pixel(10, 5), 0xFF0000u);
    EXPECT_EQ(bitmap.Pixel(30, 20), 0x000000u);
}

TEST_F(GlRenderDevice, ADisplayModeChangeGivesTheNewSize)
{
    // Starting multisampled and switching to none during the change makes the resize also drop the
    // multisampled surfaces.
    engine.settings.multisampleType = 4;
    ASSERT_TRUE(StartGl());
    engine.settings.width = 96;
    engine.settings.height = 48;
    engine.settings.multisampleType = 0;
    ASSERT_TRUE(renderDevice.ChangeDisplayMode());
    ScissoredApplication scissored;
    application = &scissored;
    engine.DrawFrame();
    application = &app;
    const Bitmap bitmap = Screenshot();
    EXPECT_EQ(bitmap.width, 96);
    EXPECT_EQ(bitmap.height, 48);
    // Red at (9, 5) shows that the frame after the change still draws into the new, larger back
    // buffer.
    EXPECT_EQ(bitmap.Pixel(9, 5), 0xFF0000u);
}

TEST_F(GlRenderDevice, MultisampledFramesAreResolvedForTheScreenshot)
{
    engine.settings.multisampleType = 4;
    ASSERT_TRUE(StartGl());
    // This surface is non-null only when the requested multisampling was accepted, so the red
    // pixel below comes from a resolved multisampled frame.
    ASSERT_NE(renderDevice.depthStencilMultisample, nullptr);
    ScissoredApplication scissored;
    application = &scissored;
    engine.DrawFrame();
    application = &app;
    const Bitmap bitmap = Screenshot();
    EXPECT_EQ(bitmap.Pixel(12, 6), 0xFF0000u);
    EXPECT_EQ(bitmap.Pixel(40, 20), 0x000000u);
}

} // namespace
