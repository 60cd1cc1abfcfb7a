// The OpenGL back end, run for real on the offscreen video driver.
#include "EngineVertexLayout.h"
#include "GlLeakScope.h"
#include "d3d9/D3d9Backend.h"
#include "d3d9/D3d9Device.h"
#include "d3d9/GlBackend.h"
#include "d3dx/D3dxMesh.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace d3d9;

namespace
{

// Fixture for every test here. SetUp makes a Direct3D object, a hidden 64 x 48 OpenGL window and a
// device whose single X8R8G8B8 back buffer matches that window; TearDown releases them in reverse
// order. Subclasses change the window only through RequestWindow, which runs before the window is
// made. The pixel helpers assume 4-byte pixels, and Pixels also assumes the 64 x 48 size.
class GlDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Paused here and resumed only as TearDown's last step, after the device, the window and
        // the Direct3D object are released, so the pause spans everything the fixture owns.
        PauseLeakChecks();
        direct3D = Direct3DCreate9(D3D_SDK_VERSION);
        // If Direct3DCreate9 fails, SetUp stops before any window exists; TearDown's null checks
        // cover the fields still unset.
        ASSERT_NE(direct3D, nullptr) << SDL_GetError();
        // Attributes a subclass requests are set here, before SDL_CreateWindow, so they apply to
        // the window about to be made.
        RequestWindow();
        window = SDL_CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // Resetting right after creation returns SDL's GL attributes to their defaults. What one
        // subclass requested therefore does not reach windows made later, such as those the
        // proportions test makes or the next test's.
        SDL_GL_ResetAttributes();
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // 64 x 48 with no multisampling is the size the pixel helpers and most expected
        // coordinates assume; for example, (63, 47) is the last pixel.
        ASSERT_EQ(Create(64, 48, D3DMULTISAMPLE_NONE), D3D_OK);
    }
    // Each release is guarded because a failed assertion in SetUp or in a test can leave a field
    // null. The device goes before the window it was made for, and the Direct3D object goes last.
    void TearDown() override
    {
        if (device)
            device->Release();
        if (window)
            SDL_DestroyWindow(window);
        if (direct3D)
            direct3D->Release();
        ResumeLeakChecks();
    }
    // Hook run before the window is made; this base version requests nothing, leaving SDL's
    // default attributes.
    virtual void RequestWindow() {}
    // Fills the fixture's parameters and creates the device on adapter 0 into device. The
    // parameters stay filled so tests can change a field and pass them to Reset. Callers that
    // recreate the device release the old one first.
    HRESULT Create(uint32_t width, uint32_t height, MultisampleType samples)
    {
        parameters.backBufferWidth = width;
        parameters.backBufferHeight = height;
        // X8R8G8B8 has no stored alpha, so reads of the back buffer show 0xFF in the top byte
        // whatever alpha was drawn; the shader tests' faint pixels rely on this.
        parameters.backBufferFormat = D3DFMT_X8R8G8B8;
        parameters.backBufferCount = 1;
        parameters.multiSampleType = samples;
        parameters.deviceWindow = window;
        parameters.windowed = true;
        // Immediate presentation, so Present does not wait for a vertical blank.
        parameters.presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &device);
    }
    // The colour of a pixel of a surface, as the locked memory holds it (0xAARRGGBB).
    static uint32_t Pixel(Surface* surface, int x, int y)
    {
        // Locks the whole surface read-only and reads the 4 bytes at y * pitch + x * 4; with a
        // pitch of 256, pixel (3, 2) starts at byte 524. x and y must lie inside a surface with
        // 4-byte pixels.
        LockedRect locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value = 0;
        // memcpy rather than a pointer cast keeps the read free of alignment and aliasing rules.
        std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        surface->UnlockRect();
        return value;
    }
    // The surface's 64 x 48 pixels, rows top first.
    static std::vector<uint32_t> Pixels(Surface* surface)
    {
        LockedRect locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Copied row by row because a locked row can be longer than its 64 * 4 bytes of pixels.
        // The result is tightly packed, with pixel (x, y) at index y * 64 + x.
        std::vector<uint32_t> pixels(64 * 48);
        for (int y = 0; y < 48; ++y)
            std::memcpy(&pixels[size_t(y * 64)], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                        64 * 4);
        surface->UnlockRect();
        return pixels;
    }
    // A white triangle over the top left at depth 0.5, its slanted edge covering pixels in part.
    void DrawTriangle()
    {
        // Pre-transformed vertices (rhw 1) in pixels. The corners (0,0), (40,0), (0,30) turn
        // clockwise on screen, so the default culling keeps the triangle. Its edge from (40,0) to
        // (0,30) covers some pixels only in part, which is where multisampling shows as blended
        // colours; colour ~0u is opaque white.
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR color;
        } triangle[3] = {{0, 0, 0.5f, 1, ~0u}, {40, 0, 0.5f, 1, ~0u}, {0, 30, 0.5f, 1, ~0u}};
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    }
    // GetBackBuffer hands out a counted reference, which is released once Pixel has read the
    // value.
    uint32_t BackBufferPixel(int x, int y)
    {
        Surface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
        const uint32_t value = Pixel(back, x, y);
        back->Release();
        return value;
    }

    // A rectangle of pre-transformed vertices in pixels, drawn as a strip, corners in
    // clockwise order as Direct3D sees them when `clockwise`.
    void DrawRectangle(float left, float top, float right, float bottom, D3DCOLOR color, float z = 0.5f,
                       bool clockwise = true)
    {
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR color;
            float u, v;
        };
        // Corners in strip order: top-left, top-right, bottom-left, bottom-right. With y growing
        // downward the first triangle turns clockwise, and the strip's alternation keeps the
        // second clockwise too. u and v run 0..1 across the rectangle with v = 0 at the top, so a
        // bound texture covers it once, top row on top.
        Vertex strip[4] = {{left, top, z, 1, color, 0, 0},
                           {right, top, z, 1, color, 1, 0},
                           {left, bottom, z, 1, color, 0, 1},
                           {right, bottom, z, 1, color, 1, 1}};
        // Swapping the second and third corners reverses the winding of both triangles while
        // covering the same pixels.
        if (!clockwise)
            std::swap(strip[1], strip[2]);
        // The FVF matches the Vertex struct: position with rhw, a diffuse colour and one pair of
        // texture coordinates, 28 bytes per vertex.
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    }

    Direct3D* direct3D = nullptr;
    SDL_Window* window = nullptr;
    Device* device = nullptr;
    // Kept after Create so tests can edit its fields, or a copy, and pass it to Reset.
    PresentParameters parameters;
};

// The clear colour must read back unchanged at both corners. After Present the back buffer must
// still hold the frame, which a Present that swapped or discarded it would not give.
TEST_F(GlDevice, ClearedFrameHasTheClearColour)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFF336699u);
    EXPECT_EQ(BackBufferPixel(63, 47), 0xFF336699u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(BackBufferPixel(10, 10), 0xFF336699u) << "the back buffer keeps its frame after Present";
}

// The rectangle's right and bottom edges are exclusive: it fills columns 0..31 and rows 0..23.
// Pixel (31, 23) is red while column 32 and row 24 keep the black clear, so no half-pixel shift
// either way goes unnoticed.
TEST_F(GlDevice, PreTransformedRectangleCoversExactlyItsPixels)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRectangle(0, 0, 32, 24, 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(31, 23), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(32, 10), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(10, 24), 0xFF000000u);
}

// The default cull mode removes counter-clockwise triangles, so only the first rectangle shows.
// The cull mode set later stays in force for the rest of the test.
TEST_F(GlDevice, ClockwiseTrianglesAreFrontFaces)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRectangle(0, 0, 16, 16, 0xFF00FF00u, 0.5f, true);
    DrawRectangle(32, 0, 48, 16, 0xFF00FF00u, 0.5f, false);
    EXPECT_EQ(BackBufferPixel(8, 8), 0xFF00FF00u) << "clockwise survives the default culling";
    EXPECT_EQ(BackBufferPixel(40, 8), 0xFF000000u) << "counter-clockwise is culled";
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DrawRectangle(0, 24, 16, 40, 0xFF0000FFu, 0.5f, true);
    EXPECT_EQ(BackBufferPixel(8, 30), 0xFF000000u) << "CULL_CW removes clockwise faces";
}

// The depth-stencil matches the back buffer's 64 x 48 and is bound before the Clear so the Clear
// reaches it. Depth is compared in Direct3D's 0..1 range with the default less-or-equal test,
// against a buffer cleared to 0.3.
TEST_F(GlDevice, DepthRunsFromZeroToOne)
{
    Surface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, &depth,
                                                nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.3f, 0);
    DrawRectangle(0, 0, 16, 16, 0xFFFF0000u, 0.2f);
    DrawRectangle(20, 0, 36, 16, 0xFFFF0000u, 0.4f);
    EXPECT_EQ(BackBufferPixel(8, 8), 0xFFFF0000u) << "0.2 lies in front of a buffer cleared to 0.3";
    EXPECT_EQ(BackBufferPixel(28, 8), 0xFF000000u) << "0.4 lies behind it";
    // Unbound before its release, so the device holds no surface the test has let go.
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
}

// The scissor rect (8, 4)-(24, 12) covers columns 8..23 and rows 4..11. The six reads check the
// two inside corners and one pixel just outside each edge.
TEST_F(GlDevice, ScissoredClearTouchesOnlyItsRectangle)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    const Rect rect{8, 4, 24, 12};
    device->SetScissorRect(&rect);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    // Every colour channel is masked off before the second Clear. Clear must still write the
    // colour, while the scissor test still bounds it.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    EXPECT_EQ(BackBufferPixel(8, 4), 0xFFFFFFFFu) << "Clear ignores the colour write mask";
    EXPECT_EQ(BackBufferPixel(23, 11), 0xFFFFFFFFu);
    EXPECT_EQ(BackBufferPixel(7, 4), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(8, 3), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(24, 11), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(23, 12), 0xFF000000u);
}

// A 2 x 2 texture whose first locked row is red and second blue, stretched over the whole target
// with only the texture colour selected. Pixel row 2 samples near v = 0 and must show the red row;
// row 45 samples near v = 1 and must show the blue one.
TEST_F(GlDevice, UploadedTextureRowsRunTopFirst)
{
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t top = 0xFFFF0000u, bottom = 0xFF0000FFu;
    auto* bytes = static_cast<uint8_t*>(locked.bits);
    for (int x = 0; x < 2; ++x)
    {
        std::memcpy(bytes + x * 4, &top, 4);
        // The second row starts one pitch after the first, not 8 bytes after it.
        std::memcpy(bytes + locked.pitch + x * 4, &bottom, 4);
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    device->SetTexture(0, texture);
    // SELECTARG1 passes the stage's first argument through unchanged. That argument defaults to
    // the texture, so the rectangle's diffuse white plays no part.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawRectangle(0, 0, 64, 48, 0xFFFFFFFFu);
    EXPECT_EQ(BackBufferPixel(30, 2), top);
    EXPECT_EQ(BackBufferPixel(30, 45), bottom);
    texture->Release();
}

// Each of the six 2 x 2 cube faces holds one colour, with red equal to 40 times the face number.
// The 1 x 1 x 2 volume has a green front slice and a blue back slice. The shader samples the cube
// straight down on the left half and the volume at depth v on the right half. So face 3 (-Y) shows
// there, and the top and bottom rows show the front and back slices.
TEST_F(GlDevice, CubeFacesAndVolumeSlicesAreSampledWhereTheyLie)
{
    CubeTexture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (uint32_t face = 0; face < 6; ++face)
    {
        LockedRect locked;
        ASSERT_EQ(cube->LockRect(CubeFace(face), 0, &locked, nullptr, 0), D3D_OK);
        for (int texel = 0; texel < 4; ++texel)
        {
            // For face 3, 3 * 40 = 120 = 0x78, placed in the red byte, gives 0xFF780000, the value
            // expected at (10, 24).
            const uint32_t colour = 0xFF000000u | (face * 40u) << 16;
            // texel / 2 picks the row and texel % 2 the column; texel 3 lands at row 1, column 1,
            // one pitch plus 4 bytes in.
            std::memcpy(static_cast<uint8_t*>(locked.bits) + (texel / 2) * locked.pitch + (texel % 2) * 4,
                        &colour, 4);
        }
        ASSERT_EQ(cube->UnlockRect(CubeFace(face), 0), D3D_OK);
    }
    VolumeTexture* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    LockedBox box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    const uint32_t front = 0xFF00FF00u, back = 0xFF0000FFu;
    std::memcpy(box.bits, &front, 4);
    // The second slice starts slicePitch bytes after the first.
    std::memcpy(static_cast<uint8_t*>(box.bits) + box.slicePitch, &back, 4);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    PixelShader* shader = nullptr;
    // LastProblem is streamed on failure so the back end's account of a refused shader appears in
    // the test output.
    ASSERT_EQ(device->CreatePixelShader(R"(in vec4 v_color;
in vec2 v_tex;
uniform samplerCube Sky;
uniform sampler3D Slices;
void main()
{
    o_color = v_tex.x < 0.5 ? texture(Sky, vec3(0.0, -1.0, 0.0)) : texture(Slices, vec3(0.5, 0.5, v_tex.y));
}
)",
                                        &shader),
              D3D_OK)
        << device->GetBackend().LastProblem();
    // Sampler uniforms receive the stage they read, given as a float. Sky reads stage 0, where the
    // cube is bound, and Slices reads stage 1, where the volume is bound.
    const float skyStage = 0.0f, slicesStage = 1.0f;
    device->SetShaderConstantF(ShaderConstantId("Sky"), &skyStage, 1);
    device->SetShaderConstantF(ShaderConstantId("Slices"), &slicesStage, 1);
    device->SetPixelShader(shader);
    device->SetTexture(0, cube);
    device->SetTexture(1, volume);
    DrawRectangle(0, 0, 64, 48, 0xFFFFFFFFu);
    EXPECT_EQ(BackBufferPixel(10, 24), 0xFF780000u) << "the face below, -Y";
    EXPECT_EQ(BackBufferPixel(50, 5), front);
    EXPECT_EQ(BackBufferPixel(50, 42), back);
    // The shader and textures are unbound before their release so no stage keeps a released
    // object.
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    shader->Release();
    volume->Release();
    cube->Release();
}

// The texture's top 8 rows are cleared blue through the scissor and the rest green. Drawn over the
// back buffer, the blue rows must stay on top, and a lock of the level must read the same layout.
TEST_F(GlDevice, RenderTargetContentsSurviveBeingSampled)
{
    Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    Surface* surface = nullptr;
    Surface* back = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // The back buffer's reference is kept so it can be restored as target 0, and it is released at
    // the end.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    Viewport viewport;
    device->GetViewport(&viewport);
    // Setting target 0 resets the viewport to the whole new target, 16 wide rather than the back
    // buffer's 64.
    EXPECT_EQ(viewport.width, 16u) << "setting target 0 resets the viewport";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    const Rect topHalf{0, 0, 16, 8};
    device->SetScissorRect(&topHalf);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // The scissor test is turned off before going back to the back buffer. Otherwise its Clear
    // would stay inside the 16 x 8 rect instead of covering all 64 x 48 pixels.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawRectangle(0, 0, 64, 48, 0xFFFFFFFFu);
    EXPECT_EQ(BackBufferPixel(32, 4), 0xFF0000FFu) << "the top rows rendered stay on top when sampled";
    EXPECT_EQ(BackBufferPixel(32, 44), 0xFF00FF00u);
    EXPECT_EQ(Pixel(surface, 3, 3), 0xFF0000FFu);
    surface->Release();
    back->Release();
    target->Release();
}

// The value of a 16-bit float.
float HalfValue(const uint8_t* bytes)
{
    // Decodes an IEEE 754 half: sign in bit 15, a 5-bit exponent, a 10-bit mantissa. A nonzero
    // exponent gives (1024 + mantissa) * 2^(exponent - 25); for example, 0x3C00 has exponent 15
    // and gives 1024 * 2^-10 = 1. Exponent 0 gives the subnormal mantissa * 2^-24.
    uint16_t half = 0;
    std::memcpy(&half, bytes, 2);
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    const float value =
        exponent ? std::ldexp(float(1024 + mantissa), exponent - 25) : std::ldexp(float(mantissa), -24);
    return half & 0x8000 ? -value : value;
}

// The 16-bit float channels of a pixel of a float surface.
std::vector<float> HalfPixel(Surface* surface, int x, int y)
{
    LockedRect locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Channels are counted from the format's bytes per pixel at two bytes each: G16R16F's 4 bytes
    // give 2 channels and A16B16G16R16F's 8 give 4. They come back in memory order, which the
    // expectations below take to be red first for both formats.
    const uint32_t channels = BytesPerPixel(surface->GetDesc().format) / 2;
    // The pixel's offset uses channels * 2 bytes per pixel; pixel (4, 4) of A16B16G16R16F starts
    // at 4 * pitch + 32.
    const auto* pixel = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * channels * 2;
    std::vector<float> values;
    for (uint32_t c = 0; c < channels; ++c)
        values.push_back(HalfValue(pixel + 2 * c));
    surface->UnlockRect();
    return values;
}

// Targets of three formats bound together: Clear reaches every one whatever the write masks,
// and a draw writes each target's own output through its own mask.
TEST_F(GlDevice, MixedFormatTargetsTakeTheirOwnOutputsMasksAndEveryClear)
{
    // One 8-bit and two half-float formats, each an 8 x 8 target, bound together as targets 0, 1
    // and 2.
    const Format formats[3] = {D3DFMT_A8R8G8B8, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F};
    Texture* targets[3] = {};
    Surface* surfaces[3] = {};
    Surface* back = nullptr;
    // The back buffer is kept so target 0 can be restored before the targets are released.
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, formats[i], D3DPOOL_DEFAULT,
                                        &targets[i], nullptr),
                  D3D_OK);
        targets[i]->GetSurfaceLevel(0, &surfaces[i]);
        ASSERT_EQ(device->SetRenderTarget(uint32_t(i), surfaces[i]), D3D_OK);
    }
    // All three write masks are off for the Clear, which must still fill every bound target, each
    // in its own format.
    for (RenderState mask : {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2})
        device->SetRenderState(mask, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF8000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(surfaces[0], 4, 4), 0xFF8000FFu);
    // The clear colour 0xFF8000FF has red 0x80 = 128, read from a half as about 128 / 255 = 0.502
    // within half precision. Green 0 and blue and alpha 1 are exact in a half, so they are
    // compared exactly.
    EXPECT_NEAR(HalfPixel(surfaces[1], 4, 4)[0], 128.0f / 255.0f, 0.002f);
    const std::vector<float> third = HalfPixel(surfaces[2], 4, 4);
    EXPECT_NEAR(third[0], 128.0f / 255.0f, 0.002f);
    EXPECT_EQ(std::vector<float>(third.begin() + 1, third.end()), (std::vector<float>{0.0f, 1.0f, 1.0f}));

    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2);  // green only
    device->SetRenderState(D3DRS_COLORWRITEENABLE1, 0x2); // green only
    device->SetRenderState(D3DRS_COLORWRITEENABLE2, D3DCOLORWRITEENABLE_ALL);
    PixelShader* shader = nullptr;
    // The shader declares its outputs at locations 1 and 2 for targets 1 and 2; o_color, used
    // without a declaration, feeds target 0. Values above 1 are written only to the float target.
    ASSERT_EQ(device->CreatePixelShader(
                  "layout(location = 1) out vec4 o_second;\n"
                  "layout(location = 2) out vec4 o_third;\n"
                  "void main() { o_color = vec4(0.0, 1.0, 0.0, 0.0);\n"
                  "o_second = vec4(0.25, 0.5, 0.0, 1.0); o_third = vec4(2.0, 3.0, 4.0, 5.0); }",
                  &shader),
              D3D_OK);
    device->SetPixelShader(shader);
    DrawRectangle(0, 0, 8, 8, 0xFFFFFFFFu);
    // Target 0 keeps red 0x80 and blue and alpha 0xFF from the Clear and takes green 0xFF from the
    // output, giving 0xFF80FFFF; the output's alpha 0 is masked out.
    EXPECT_EQ(Pixel(surfaces[0], 4, 4), 0xFF80FFFFu) << "only green written";
    const std::vector<float> second = HalfPixel(surfaces[1], 4, 4);
    EXPECT_NEAR(second[0], 128.0f / 255.0f, 0.002f) << "red kept";
    // 0.5 is exact in a half. G16R16F has only red and green, so nothing more is read.
    EXPECT_EQ(second[1], 0.5f);
    EXPECT_EQ(HalfPixel(surfaces[2], 4, 4), (std::vector<float>{2.0f, 3.0f, 4.0f, 5.0f}))
        << "float values beyond 1";
    device->SetPixelShader(nullptr);
    shader->Release();
    // Target 0 goes back to the back buffer and targets 1 and 2 are unbound before the surfaces
    // and textures are released.
    device->SetRenderTarget(0, back);
    device->SetRenderTarget(1, nullptr);
    device->SetRenderTarget(2, nullptr);
    back->Release();
    for (int i = 0; i < 3; ++i)
    {
        surfaces[i]->Release();
        targets[i]->Release();
    }
}

// A multisampled target resolves into a texture of its size, and a texture scales into a
// smaller one; rectangles outside a surface and multisampled destinations are refused.
TEST_F(GlDevice, StretchRectResolvesAndScalesBetweenTargets)
{
    // A 4-sample 16 x 16 target with its top-left 8 x 8 drawn white on a green clear. It is then
    // resolved into a plain texture of the same size, and that texture is point-scaled from 16
    // down to 8.
    Surface* multisampled = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, MultisampleType(4), 0, false, &multisampled,
                                         nullptr),
              D3D_OK);
    Surface* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    device->SetRenderTarget(0, multisampled);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    DrawRectangle(0, 0, 8, 8, 0xFFFFFFFFu);
    // Target 0 is restored before the copies, so the multisampled surface takes part only as a
    // copy's source or destination.
    device->SetRenderTarget(0, back);
    Texture* copy = nullptr;
    Texture* small = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &copy,
                                    nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &small,
                                    nullptr),
              D3D_OK);
    Surface* copyLevel = copy->Level(0, 0);
    Surface* smallLevel = small->Level(0, 0);
    // Source and destination are the same size, so no filter is needed; the resolve keeps the
    // white quarter at (2, 2) and green at (12, 12).
    ASSERT_EQ(device->StretchRect(multisampled, nullptr, copyLevel, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel(copyLevel, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(copyLevel, 12, 12), 0xFF00FF00u);
    // Halving with point sampling maps destination (1, 1) into the white quarter and (6, 6) into
    // the green area.
    ASSERT_EQ(device->StretchRect(copyLevel, nullptr, smallLevel, nullptr, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Pixel(smallLevel, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(smallLevel, 6, 6), 0xFF00FF00u);
    // A 32 x 32 rect reaches beyond the 16 x 16 source, and the call after it names a multisampled
    // destination; both must return INVALIDCALL.
    const Rect outside{0, 0, 32, 32};
    EXPECT_EQ(device->StretchRect(multisampled, &outside, copyLevel, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(copyLevel, nullptr, multisampled, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    back->Release();
    multisampled->Release();
    copy->Release();
    small->Release();
}

// A 32-bit colour target of the back buffer's size is stored as the back buffer is, and a copy
// between them keeps every channel where it was, drawn or cleared, in either direction.
TEST_F(GlDevice, ColourTargetsCopyOntoTheBackBufferChannelForChannel)
{
    // A target the size of the back buffer: its left half is drawn red and its right half keeps
    // the blue Clear. Copied onto the back buffer, red must stay red and blue stay blue, so no
    // channels are swapped. A green back buffer copied the other way must give green.
    Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    Surface* level = target->Level(0, 0);
    Surface* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    DrawRectangle(0, 0, 32, 48, 0xFFFF0000u);
    device->SetRenderTarget(0, back);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device->StretchRect(level, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(BackBufferPixel(10, 10), 0xFFFF0000u) << "drawn red";
    EXPECT_EQ(BackBufferPixel(50, 10), 0xFF0000FFu) << "cleared blue";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    // The opposite direction: back buffer into the texture level.
    ASSERT_EQ(device->StretchRect(back, nullptr, level, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel(level, 10, 10), 0xFF00FF00u);
    back->Release();
    target->Release();
}

// The device is recreated with 4 samples, and a depth-stencil of the same sample count goes with
// it. Reads of the multisampled back buffer must give the clear colour and the white rectangle,
// and Present must succeed.
TEST_F(GlDevice, MultisampledBackBufferReadsResolved)
{
    device->Release();
    // Nulled right after its release so TearDown skips it if the new Create fails.
    device = nullptr;
    ASSERT_EQ(Create(64, 48, MultisampleType(4)), D3D_OK);
    Surface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, MultisampleType(4), 0, false, &depth,
                                                nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFFFFu);
    EXPECT_EQ(BackBufferPixel(40, 40), 0xFF203040u);
    EXPECT_EQ(BackBufferPixel(8, 8), 0xFFFFFFFFu);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
}

// Present shows the back buffer in the window the right way up and, multisampled, resolved as a
// read-back resolves it: the slanted edge's blended pixels are the same in both.
TEST_F(GlDevice, PresentShowsTheResolvedBackBufferUpright)
{
    // Run once single-sampled and once with 4 samples, each on a freshly created device.
    for (const MultisampleType samples : {D3DMULTISAMPLE_NONE, MultisampleType(4)})
    {
        SCOPED_TRACE(int(samples));
        device->Release();
        device = nullptr;
        ASSERT_EQ(Create(64, 48, samples), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0);
        DrawTriangle();
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<uint32_t> shown(64 * 48);
        // Framebuffer 0 is the window. glReadPixels returns rows bottom first, and on a
        // little-endian machine BGRA bytes read into a uint32_t come out as 0xAARRGGBB, like the
        // locked surfaces.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, 64, 48, GL_BGRA, GL_UNSIGNED_BYTE, shown.data());
        Surface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
        const std::vector<uint32_t> pixels = Pixels(back);
        back->Release();
        int blended = 0, different = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const uint32_t pixel = pixels[size_t(y * 64 + x)];
                // Window row 47 - y holds back-buffer row y. The alpha byte is forced to 0xFF
                // because the back buffer's X8 alpha reads as 0xFF while the window's alpha need
                // not.
                different += (shown[size_t((47 - y) * 64 + x)] | 0xFF000000u) != pixel;
                // A pixel that is neither the clear colour nor white is a blend along the
                // triangle's slanted edge, which only multisampling produces.
                blended += pixel != 0xFF203040u && pixel != 0xFFFFFFFFu;
            }
        EXPECT_EQ(different, 0) << "pixels the window shows otherwise than the back buffer holds";
        EXPECT_EQ(blended > 0, samples != D3DMULTISAMPLE_NONE) << "only the multisampled edge blends";
    }
}

// Screens and modes: a back buffer is shown as large as its proportions let it, centred, and
// every other pixel of the window is black, whatever the window showed before (an odd pixel
// beside the picture included); a window of the picture's own size is all picture. The back
// buffer's top half stays on top.
TEST_F(GlDevice, PresentShowsThePictureInItsProportionsAndBlackAllAroundIt)
{
    // Each case gives the window size, the back buffer size and the rectangle PresentedRect must
    // return. For example, at 1024 x 768 with 1280 x 720 the width limits: 1024 * 720 / 1280 = 576
    // rows, with (768 - 576) / 2 = 96 above. At 1366 x 768 with 1024 x 768 the height limits: 1024
    // columns, with (1366 - 1024) / 2 = 171 to the left.
    const struct
    {
        int32_t windowWidth, windowHeight;
        uint32_t width, height;
        Rect shown; // in the window, rows top first
    } cases[] = {
        {64, 48, 32, 48, {16, 0, 48, 48}},           // narrower: bars beside
        {64, 48, 64, 24, {0, 12, 64, 36}},           // wider: bars above and below
        {64, 48, 128, 96, {0, 0, 64, 48}},           // the same proportions, larger: all picture
        {64, 48, 60, 48, {2, 0, 62, 48}},            // nearly the window's
        {65, 48, 64, 48, {0, 0, 64, 48}},            // one column over, at the right
        {1920, 1080, 1366, 768, {0, 0, 1920, 1079}}, // one row over, at the bottom
        {1366, 768, 1280, 720, {0, 0, 1366, 768}},   // within half a pixel of its proportions
        {1024, 768, 1280, 720, {0, 96, 1024, 672}},  // 16:9 on 4:3
        {1366, 768, 1024, 768, {171, 0, 1195, 768}}, // 4:3 on 16:9
        {1018, 573, 1280, 720, {0, 0, 1018, 573}},   // windows fitted to a 1024 x 768 screen
        {924, 739, 1280, 1024, {0, 0, 924, 739}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.windowWidth) + " x " + std::to_string(c.windowHeight) + " at " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        // The computed rectangle is checked first; the window's real contents are then checked
        // against the same rectangle.
        EXPECT_TRUE(PresentedRect(c.windowWidth, c.windowHeight, int32_t(c.width), int32_t(c.height)) ==
                    c.shown);
        // The window filled first with a colour the case's frame lacks, by a back buffer of its size.
        device->Release();
        device = nullptr;
        // The device is released before its window is destroyed, and a window of the case's size
        // replaces the old one.
        SDL_DestroyWindow(window);
        window = SDL_CreateWindow("test", 0, 0, c.windowWidth, c.windowHeight,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_EQ(Create(uint32_t(c.windowWidth), uint32_t(c.windowHeight), D3DMULTISAMPLE_NONE), D3D_OK);
        // Magenta filling the whole window before the real frame means any pixel the later Present
        // leaves untouched reads magenta instead of black.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        parameters.backBufferWidth = c.width;
        parameters.backBufferHeight = c.height;
        // Reset gives the case's back buffer size while the window keeps its own size, so the
        // picture must be scaled into it.
        ASSERT_EQ(device->Reset(&parameters), D3D_OK);

        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
        // Rows 0 to height / 2 - 1 turn green over a red frame, so a picture shown upside down
        // fails.
        const Rect top{0, 0, int32_t(c.width), int32_t(c.height / 2)};
        device->SetScissorRect(&top);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const int32_t w = c.windowWidth, h = c.windowHeight;
        std::vector<uint32_t> shown(size_t(w) * size_t(h));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The whole window is read, bottom row first, in the same layout as the first Present
        // test.
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, shown.data());
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const bool inside =
                    x >= c.shown.left && x < c.shown.right && y >= c.shown.top && y < c.shown.bottom;
                // The seam row in window rows; for the 1024 x 768 case, (96 + 672) / 2 = 384, so
                // rows 383 to 385 are skipped.
                const int32_t middle = (c.shown.top + c.shown.bottom) / 2;
                // The rows at the halves' seam may blend.
                if (inside && std::abs(y - middle) <= 1)
                    continue;
                const uint32_t expected = !inside ? 0xFF000000u : y < middle ? 0xFF00FF00u : 0xFFFF0000u;
                // Window row y top first is row h - 1 - y of the bottom-first read; alpha is
                // forced as in the earlier Present test.
                wrong += (shown[size_t(h - 1 - y) * size_t(w) + size_t(x)] | 0xFF000000u) != expected;
            }
        EXPECT_EQ(wrong, 0) << "pixels of the window other than the picture and black";
    }
}

// After SimulateDeviceLoss the cooperative level reads DEVICELOST and Present fails with it; after
// that Present the level reads DEVICENOTRESET. Reset is refused while a render target made on the
// device lives, leaving the state unchanged, and succeeds once that target is released. The new 80
// x 60 back buffer then clears through to its last pixel, (79, 59).
TEST_F(GlDevice, SimulatedLossAndResetLeaveAWorkingDevice)
{
    Surface* target = nullptr;
    ASSERT_EQ(
        device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, &target, nullptr),
        D3D_OK);
    device->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    PresentParameters larger = parameters;
    larger.backBufferWidth = 80;
    larger.backBufferHeight = 60;
    EXPECT_EQ(device->Reset(&larger), D3DERR_INVALIDCALL) << "a live render target blocks the reset";
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    ASSERT_EQ(device->Reset(&larger), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.0f, 0);
    EXPECT_EQ(BackBufferPixel(79, 59), 0xFF112233u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A window made with a depth-stencil buffer, which the back buffer is drawn straight into: what
// is drawn and read back lies where Direct3D puts it although the window's rows run bottom up.
class GlWindow : public GlDevice
{
protected:
    void RequestWindow() override { RequestWindowDepthStencil(); }
    // Binding 0 is the window's own framebuffer. bound starts at -1, so a query that writes
    // nothing reads as not drawn into the window.
    static bool DrawnIntoWindow()
    {
        GLint bound = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        return bound == 0;
    }
};

// Each case clears to black, sets the viewport, scissor and cull mode, and draws a red rectangle
// that must go straight into the window. The listed pixels, in Direct3D's top-first rows, must
// then read red or black.
TEST_F(GlWindow, DrawsLandWhereDirect3DPutsThem)
{
    struct Case
    {
        const char* name;
        Rect drawn;
        Viewport viewport;
        Rect scissor; // tested when not empty
        uint32_t cull;
        bool clockwise;
        std::vector<std::pair<int, int>> red, black;
    };
    // part spans columns 8..23 and rows 4..11, the same area as the scissor case's rect (8,
    // 4)-(24, 12), so both cases share partInside and partOutside.
    const Viewport all{0, 0, 64, 48, 0.0f, 1.0f}, part{8, 4, 16, 8, 0.0f, 1.0f};
    const std::vector<std::pair<int, int>> partInside{{8, 4}, {23, 11}},
        partOutside{{7, 4}, {8, 3}, {24, 11}, {23, 12}};
    const Case cases[] = {
        {"one row", {0, 5, 64, 6}, all, {}, D3DCULL_CCW, true, {{0, 5}, {63, 5}}, {{0, 4}, {0, 6}}},
        {"viewport", {0, 0, 64, 48}, part, {}, D3DCULL_CCW, true, partInside, partOutside},
        {"scissor", {0, 0, 64, 48}, all, {8, 4, 24, 12}, D3DCULL_CCW, true, partInside, partOutside},
        {"clockwise kept", {0, 0, 16, 16}, all, {}, D3DCULL_CCW, true, {{8, 8}}, {}},
        {"counter-clockwise culled", {0, 0, 16, 16}, all, {}, D3DCULL_CCW, false, {}, {{8, 8}}},
        {"clockwise culled", {0, 0, 16, 16}, all, {}, D3DCULL_CW, true, {}, {{8, 8}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->SetViewport(&c.viewport);
        device->SetScissorRect(&c.scissor);
        // An empty scissor rect, with right 0, turns the scissor test off. The rect and the
        // viewport are set in every case so no case inherits the previous one's.
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor.right > 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        DrawRectangle(float(c.drawn.left), float(c.drawn.top), float(c.drawn.right), float(c.drawn.bottom),
                      0xFFFF0000u, 0.5f, c.clockwise);
        EXPECT_TRUE(DrawnIntoWindow());
        for (const auto& [x, y] : c.red)
            EXPECT_EQ(BackBufferPixel(x, y), 0xFFFF0000u) << x << "," << y;
        for (const auto& [x, y] : c.black)
            EXPECT_EQ(BackBufferPixel(x, y), 0xFF000000u) << x << "," << y;
    }
}

// The top 4 rows are drawn red. The back buffer's top-left 8 x 8 is copied to the target's
// bottom-left 8 x 8, which makes rows 40..43 red and 44..47 black. That block is then copied back
// into the back buffer's bottom rows, which must show the same.
TEST_F(GlWindow, CopiesFromAndIntoTheBackBufferKeepTheTopRowOnTop)
{
    Surface* back = nullptr;
    Surface* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(
        device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, MultisampleType(0), 0, false, &target, nullptr),
        D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRectangle(0, 0, 64, 4, 0xFFFF0000u);
    const Rect top{0, 0, 8, 8}, bottom{0, 40, 8, 48};
    // The source and destination rects differ, so a copy that flipped rows on either side would
    // put the red rows at 44..47 instead.
    ASSERT_EQ(device->StretchRect(back, &top, target, &bottom, D3DTEXF_NONE), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device->StretchRect(target, &bottom, back, &bottom, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel(target, 2, 41), 0xFFFF0000u);
    EXPECT_EQ(Pixel(target, 2, 45), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(2, 41), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(2, 45), 0xFF000000u);
    target->Release();
    back->Release();
}

// A depth-stencil surface keeps its contents whether drawn with into the window (whose own
// buffer stands for it) or into a texture: what one wrote holds in the other.
TEST_F(GlWindow, DepthFollowsItsSurfaceBetweenTheWindowAndTargets)
{
    Surface* back = nullptr;
    Surface* depth = nullptr;
    Texture* texture = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, MultisampleType(0), 0, false, &depth,
                                                nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &texture, nullptr),
              D3D_OK);
    device->SetDepthStencilSurface(depth);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Depth is cleared to 0.3 while the back buffer, drawn in the window, is the target.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.3f, 0);
    device->SetRenderTarget(0, texture->Level(0, 0));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The 0.1 strip over rows 0..7 passes and writes 0.1 into the shared depth-stencil; the 0.4
    // rectangle then fails wherever 0.3 remains.
    DrawRectangle(0, 0, 64, 8, 0xFFFF0000u, 0.1f);
    DrawRectangle(0, 0, 64, 48, 0xFFFF0000u, 0.4f);
    EXPECT_EQ(Pixel(texture->Level(0, 0), 8, 20), 0xFF000000u) << "0.4 lies behind the window's clear";
    device->SetRenderTarget(0, back);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // At 0.2 the window draw fails under the strip's 0.1 and passes over the 0.3 elsewhere. That
    // holds only if the depth written while drawing into the texture reached the window.
    DrawRectangle(0, 0, 64, 48, 0xFFFF0000u, 0.2f);
    EXPECT_TRUE(DrawnIntoWindow());
    EXPECT_EQ(BackBufferPixel(8, 4), 0xFF000000u) << "0.2 lies behind the texture's 0.1";
    EXPECT_EQ(BackBufferPixel(8, 20), 0xFFFF0000u) << "and in front of the clear elsewhere";
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
    texture->Release();
    back->Release();
}

// A depth-stencil the window cannot hold, or a second target, sends the back buffer to a texture
// with what was drawn so far.
TEST_F(GlWindow, WhatTheWindowCannotDrawMovesTheBackBufferOut)
{
    // One run uses a 16-bit depth with no second target; the other uses D24S8 plus a second
    // target. Either must move the back buffer out of the window.
    for (const auto& [format, second] : {std::pair{D3DFMT_D16, false}, std::pair{D3DFMT_D24S8, true}})
    {
        SCOPED_TRACE(second ? "second target" : "16-bit depth");
        Surface* depth = nullptr;
        Surface* target = nullptr;
        ASSERT_EQ(
            device->CreateDepthStencilSurface(64, 48, format, MultisampleType(0), 0, false, &depth, nullptr),
            D3D_OK);
        ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, MultisampleType(0), 0, false, &target,
                                             nullptr),
                  D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // Row 5 is drawn green into the window before the move and must survive it.
        DrawRectangle(0, 5, 64, 6, 0xFF00FF00u);
        device->SetDepthStencilSurface(depth);
        device->SetRenderTarget(1, second ? target : nullptr);
        // Only depth is cleared, to 0.3, so the red row drawn at 0.2 passes.
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.3f, 0);
        DrawRectangle(0, 10, 64, 11, 0xFFFF0000u, 0.2f);
        EXPECT_FALSE(DrawnIntoWindow());
        EXPECT_EQ(BackBufferPixel(3, 5), 0xFF00FF00u);
        EXPECT_EQ(BackBufferPixel(3, 10), 0xFFFF0000u);
        EXPECT_EQ(BackBufferPixel(3, 11), 0xFF000000u);
        device->SetRenderTarget(1, nullptr);
        device->SetDepthStencilSurface(nullptr);
        depth->Release();
        target->Release();
        // Reset with the fixture's unchanged parameters returns the back buffer to the window
        // before the next case.
        ASSERT_EQ(device->Reset(&parameters), D3D_OK); // back into the window
    }
}

// A window made with 4 samples, which only a back buffer of 4 samples is drawn straight into.
class GlMultisampledWindow : public GlWindow
{
protected:
    void RequestWindow() override { RequestWindowDepthStencil(4); }
};

// What was drawn holds, resolved, in reads (the edge blended only when multisampled) and copies
// out, with the depth-stencil between the window and a target, and when a second target moves
// the back buffer out.
TEST_F(GlMultisampledWindow, WhatWasDrawnHoldsInReadsCopiesDepthAndMovesOut)
{
    // 4 samples first, matching the window, so drawing goes straight into it; then none, which
    // must not.
    for (const MultisampleType samples : {MultisampleType(4), D3DMULTISAMPLE_NONE})
    {
        SCOPED_TRACE(int(samples));
        device->Release();
        // The device is recreated at the loop's sample count; the depth-stencil and the target
        // below share that count, while copy stays single-sampled.
        ASSERT_EQ(Create(64, 48, samples), D3D_OK);
        Surface *back = nullptr, *depth = nullptr, *target = nullptr, *copy = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
        device->CreateDepthStencilSurface(64, 48, D3DFMT_D24S8, samples, 0, false, &depth, nullptr);
        device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, samples, 0, false, &target, nullptr);
        device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, &copy, nullptr);
        device->SetDepthStencilSurface(depth);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        DrawTriangle();
        EXPECT_EQ(DrawnIntoWindow(), samples != D3DMULTISAMPLE_NONE) << "only at the window's samples";
        const std::vector<uint32_t> drawn = Pixels(back);
        // (2, 2) lies inside the triangle near its top-left corner, so it reads white only if rows
        // run top first.
        EXPECT_EQ(drawn[2 * 64 + 2], ~0u) << "the top row on top";
        // Pixels exactly white or exactly the clear colour; fewer than all 3072 means the edge
        // blended.
        const auto plain =
            std::count(drawn.begin(), drawn.end(), ~0u) + std::count(drawn.begin(), drawn.end(), 0xFF203040u);
        EXPECT_EQ(plain < 64 * 48, samples != D3DMULTISAMPLE_NONE) << "the edge blends when multisampled";
        ASSERT_EQ(device->StretchRect(back, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
        // The copy into the single-sampled surface must equal the read-back pixel for pixel.
        EXPECT_EQ(Pixels(copy), drawn);
        device->SetRenderTarget(0, target);
        // Drawn into the target with the shared depth: 0.7 passes outside the triangle, where
        // depth was 1, and writes 0.7 there.
        DrawRectangle(0, 0, 64, 48, 0xFFFF0000u, 0.7f);
        device->SetRenderTarget(0, back);
        // 0.8 fails everywhere: the triangle left 0.5 and the target draw left 0.7.
        DrawRectangle(0, 0, 64, 48, 0xFF0000FFu, 0.8f);
        device->SetRenderTarget(1, target);
        // 0.75 also fails everywhere. Binding the second target moves the back buffer out, which
        // must carry its contents along and keep using the same depth.
        DrawRectangle(0, 0, 64, 48, 0xFF0000FFu, 0.75f);
        EXPECT_FALSE(DrawnIntoWindow());
        EXPECT_EQ(Pixels(back), drawn) << "the triangle's 0.5 and the target's 0.7 in front of the rest";
        device->SetRenderTarget(1, nullptr);
        device->SetDepthStencilSurface(nullptr);
        for (Surface* surface : {back, depth, target, copy})
            surface->Release();
    }
}

// Shaders from GLSL: an untransformed quad whose left half is faint (alpha 0.25) and right half
// solid, coloured by a constant and fogged at a distance the vertex code passes on.
class GlShaders : public GlDevice
{
protected:
    void SetUp() override
    {
        // The base SetUp can stop on a fatal failure, such as a device that was not created, so
        // the rest of this SetUp is skipped then.
        GlDevice::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(device->CreateVertexShader(vertexCode, &vertex), D3D_OK)
            << device->GetBackend().LastProblem();
        ASSERT_EQ(device->CreatePixelShader(pixelCode, &pixel), D3D_OK) << device->GetBackend().LastProblem();
        device->SetVertexShader(vertex);
        device->SetPixelShader(pixel);
        // Culling is off so DrawQuad's winding does not matter, and depth is off so no depth
        // surface is needed.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        SetConstant("Tint", {1, 0, 0, 1});
        // Red at full strength, and a fog distance of 1 that the vertex code hands on for the fog
        // test.
        SetConstant("FogDistance", {1});
        // Clip space of the whole target: x -1..1 over 64 pixels, y 1..-1 over 48.
        const float halve[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The matrix is the identity, so DrawQuad's x and y are clip coordinates as given.
        device->SetShaderConstantF(ShaderConstantId("Place"), halve, 16);
    }
    void TearDown() override
    {
        // The shaders are unbound before their release, then the base TearDown releases the
        // device.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        if (vertex)
            vertex->Release();
        if (pixel)
            pixel->Release();
        GlDevice::TearDown();
    }
    void SetConstant(const char* name, std::initializer_list<float> values)
    {
        // The count is the number of floats given: 4 for Tint, 1 for FogDistance. The ASSERT
        // inside this void helper returns only from the helper.
        ASSERT_EQ(device->SetShaderConstantF(ShaderConstantId(name), values.begin(), uint32_t(values.size())),
                  D3D_OK);
    }
    // The quad from clip x left to right, faint on its left half.
    void DrawQuad(float left, float right)
    {
        struct Vertex
        {
            float x, y, z;
            D3DCOLOR color;
        };
        // Clip y 1 is pixel row 0. With left -1 and right 1, middle 0 falls at column 32, so (4,
        // 24) lies in the faint half and (60, 24) in the solid half.
        const float middle = (left + right) * 0.5f;
        // Two triangles per half, 12 vertices in all. Alpha 0x40 = 64 is about 0.25 and 0xC0 = 192
        // about 0.75.
        const Vertex quads[12] = {
            {left, 1, 0.5f, 0x40FFFFFFu},    {middle, 1, 0.5f, 0x40FFFFFFu}, {left, -1, 0.5f, 0x40FFFFFFu},
            {left, -1, 0.5f, 0x40FFFFFFu},   {middle, 1, 0.5f, 0x40FFFFFFu}, {middle, -1, 0.5f, 0x40FFFFFFu},
            {middle, 1, 0.5f, 0xC0FFFFFFu},  {right, 1, 0.5f, 0xC0FFFFFFu},  {middle, -1, 0.5f, 0xC0FFFFFFu},
            {middle, -1, 0.5f, 0xC0FFFFFFu}, {right, 1, 0.5f, 0xC0FFFFFFu},  {right, -1, 0.5f, 0xC0FFFFFFu}};
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, quads, sizeof(Vertex)), D3D_OK);
    }
    // The fog distance goes to we_FogDepth, which the vertex code writes without declaring; the
    // fog test checks what it does.
    static constexpr const char* vertexCode = R"(layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 Place;
uniform float FogDistance;
out vec4 color;
void main()
{
    gl_Position = Place * vec4(a_position, 1.0);
    we_FogDepth = FogDistance;
    color = a_color;
}
)";
    // Colour comes from Tint and alpha from the vertex, so the alpha test can tell DrawQuad's
    // halves apart.
    static constexpr const char* pixelCode = R"(in vec4 color;
uniform vec4 Tint;
void main()
{
    o_color = vec4(Tint.rgb, color.a);
}
)";
    VertexShader* vertex = nullptr;
    PixelShader* pixel = nullptr;
};

// The channel of a 0xAARRGGBB colour.
int Channel(uint32_t color, int shift)
{
    // Shift 16 gives red, 8 green and 0 blue; for example, Channel(0xFFBF0040, 16) is 191.
    return int((color >> shift) & 0xFFu);
}

TEST_F(GlShaders, TheAlphaTestOfTheRenderStatesReachesTheProgram)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(4, 24), 0xFFFF0000u) << "no alpha test: the faint half is drawn too";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The reference 0x80 = 128 lies between the two halves: GREATEREQUAL keeps 0xC0 and drops
    // 0x40, and LESS does the opposite.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(4, 24), 0xFF000000u) << "alpha 0x40 fails the test";
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFFFF0000u) << "alpha 0xC0 passes it";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(4, 24), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFF000000u);
    // The same shaders without the test again: the program built without it draws everything.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // Once the alpha test has been on, turning it off must use a program without it; otherwise the
    // faint half would still be dropped.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(4, 24), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFFFF0000u);
}

// A window without a depth-stencil buffer is not drawn into straight: llvmpipe would draw it
// with its linear rasteriser, which swaps red and blue of constant colours.
class GlShadersWithoutWindowDepth : public GlShaders
{
protected:
    // No depth buffer is requested for the window; the reset in SetUp afterwards keeps this from
    // reaching other windows.
    void RequestWindow() override { SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); }
};

TEST_F(GlShadersWithoutWindowDepth, ConstantColoursKeepTheirChannels)
{
    for (int frame = 0; frame < 4; ++frame) // the rasteriser takes the linear road after a few draws
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawQuad(-1, 1);
        // The solid half must read pure red in every frame.
        EXPECT_EQ(BackBufferPixel(60, 24), 0xFFFF0000u) << frame;
    }
}

TEST_F(GlShaders, LinearFogOfTheRenderStatesMixesTheFogColourIn)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    // Linear fog is (end - d) / (end - start), so with d = 1 it is 3/4. Red becomes about 255 *
    // 3/4 = 191 and blue 255 * 1/4 = 64, with 2 allowed for rounding.
    const float start = 0.0f, end = 4.0f;
    uint32_t bits = 0;
    // Fog start and end are floats passed as their bit patterns in the DWORD render state, hence
    // the memcpy.
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRS_FOGEND, bits);
    DrawQuad(-1, 1);
    // A quarter of the way into the fog: three quarters of the red remain, a quarter is blue.
    uint32_t fogged = BackBufferPixel(60, 24);
    EXPECT_NEAR(Channel(fogged, 16), 191, 2);
    EXPECT_NEAR(Channel(fogged, 0), 64, 2);
    EXPECT_EQ(Channel(fogged, 8), 0);
    // A distance of 8 lies beyond the end at 4, so the factor goes to 0 and only the fog colour
    // remains.
    SetConstant("FogDistance", {8});
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFF0000FFu) << "past the fog end only the fog colour is left";
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    DrawQuad(-1, 1);
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFFFF0000u);
}

TEST_F(GlShaders, ConstantsSetBetweenDrawsReachOnlyTheLaterDraw)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The left quad is drawn with red Tint before Tint turns green; the left must stay red while
    // the right comes out green.
    DrawQuad(-1, 0);
    SetConstant("Tint", {0, 1, 0, 1});
    DrawQuad(0, 1);
    EXPECT_EQ(BackBufferPixel(30, 24), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(60, 24), 0xFF00FF00u);
    // Back to the built-in stages: pre-transformed vertices in their own colour.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    DrawRectangle(0, 0, 8, 8, 0xFF0000FFu);
    EXPECT_EQ(BackBufferPixel(4, 4), 0xFF0000FFu);
}

// The clip planes the render state turns on keep what the vertex code's distances of their numbers
// keep; planes turned off again clip nothing, whatever the code writes.
TEST_F(GlShaders, ClipPlanesTurnedOnKeepWhatTheVertexCodesDistancesKeep)
{
    const char* clipping = R"(layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
out vec4 color;
void main()
{
    gl_Position = vec4(a_position, 1.0);
    gl_ClipDistance[0] = a_position.x;  // the right half
    gl_ClipDistance[1] = -a_position.y; // the bottom half
    gl_ClipDistance[2] = -1.0;          // everything
    color = a_color;
}
)";
    VertexShader* clipper = nullptr;
    ASSERT_EQ(device->CreateVertexShader(clipping, &clipper), D3D_OK) << device->GetBackend().LastProblem();
    // Each CLIPPLANEENABLE bit turns on the distance of the same index. Bit 0 keeps x >= 0, the
    // right half. Bit 1 keeps y <= 0, the bottom half, since clip y -1 is row 47. Bit 2 clips
    // everything. So 3 keeps only the bottom right.
    device->SetVertexShader(clipper);
    struct Case
    {
        uint32_t planes;
        bool topLeft, topRight, bottomLeft, bottomRight; // which corners of the quad are drawn
    };
    // The last case turns every plane off after all three were on, so a plane that stayed enabled
    // would show.
    const Case cases[] = {
        {0, true, true, true, true},    {1, false, true, false, true},   {2, false, false, true, true},
        {3, false, false, false, true}, {4, false, false, false, false}, {7, false, false, false, false},
        {0, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, c.planes);
        DrawQuad(-1, 1);
        // Red means drawn, since Tint is red and the clear is black.
        const auto drawn = [&](int x, int y) { return BackBufferPixel(x, y) == 0xFFFF0000u; };
        EXPECT_EQ(drawn(4, 4), c.topLeft) << c.planes;
        EXPECT_EQ(drawn(60, 4), c.topRight) << c.planes;
        EXPECT_EQ(drawn(4, 44), c.bottomLeft) << c.planes;
        EXPECT_EQ(drawn(60, 44), c.bottomRight) << c.planes;
    }
    // The fixture's shader goes back in before clipper is released, so the device holds no
    // released shader; TearDown releases the fixture's own.
    device->SetVertexShader(vertex);
    clipper->Release();
}

// A mesh in the engine's vertex layout: its declaration feeds the tangent and the second texture
// coordinates to their locations, and DrawSubset draws only the faces of its subset.
TEST_F(GlShaders, MeshSubsetsDrawThroughTheirDeclaration)
{
    const char* const meshVertexCode = R"(layout(location = 0) in vec3 a_position;
layout(location = 4) in vec2 a_tex1;
layout(location = 6) in vec3 a_tangent;
uniform mat4 Place;
out vec4 color;
void main()
{
    gl_Position = Place * vec4(a_position, 1.0);
    color = vec4(a_tangent.x, a_tex1.y, a_tangent.z, 1.0);
}
)";
    const char* const meshPixelCode = "in vec4 color;\nvoid main() { o_color = color; }\n";
    VertexShader* meshVertex = nullptr;
    PixelShader* meshPixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(meshVertexCode, &meshVertex), D3D_OK)
        << device->GetBackend().LastProblem();
    ASSERT_EQ(device->CreatePixelShader(meshPixelCode, &meshPixel), D3D_OK)
        << device->GetBackend().LastProblem();
    device->SetVertexShader(meshVertex);
    device->SetPixelShader(meshPixel);

    // Two quads side by side, subset 0 on the left (tangent red), subset 1 on the right (blue,
    // with green from the second texture coordinates).
    d3dx::Mesh* mesh = nullptr;
    // 4 faces and 8 vertices with 16-bit indices, matching the uint16_t writes below. Each vertex
    // spans 13 floats, as the indexing below steps.
    ASSERT_EQ(d3dx::D3DXCreateMesh(4, 8, d3dx::D3DXMESH_MANAGED, engineLayout, device, &mesh), D3D_OK);
    float* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    const float corners[4][2] = {{0, 1}, {1, 1}, {0, -1}, {1, -1}};
    for (int half = 0; half < 2; ++half)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            // Only the fields this shader reads are written: floats 0..2 hold the position, 8 and
            // 10 the tangent's x and z, and 12 the second coordinates' v.
            float* vertex = v + (half * 4 + corner) * 13;
            // Corner x of 0 or 1, minus 1, plus half: the left quad spans clip x -1..0 and the
            // right 0..1.
            vertex[0] = corners[corner][0] - 1.0f + half;
            vertex[1] = corners[corner][1];
            vertex[2] = 0.5f;
            vertex[8 + 2 * half] = 1.0f; // tangent x, or tangent z on the right
            vertex[12] = float(half);    // second texture coordinates' v
        }
    }
    mesh->UnlockVertexBuffer();
    uint16_t* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    // Faces 0 and 1 use vertices 0..3 and faces 2 and 3 use 4..7; for i = 11, quad[5] + 4 = 7.
    for (int i = 0; i < 12; ++i)
        indices[i] = uint16_t(quad[i % 6] + 4 * (i / 6));
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    // Faces 2 and 3, the right quad, are put in subset 1; faces 0 and 1 are drawn below as subset
    // 0.
    attributes[2] = attributes[3] = 1;
    mesh->UnlockAttributeBuffer();
    // Sorting by attribute groups each subset's faces together for DrawSubset.
    ASSERT_EQ(mesh->OptimizeInplace(d3dx::D3DXMESHOPT_ATTRSORT, nullptr), D3D_OK);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The right half's tangent z 1 and v 1 give colour (0, 1, 1), so 0xFF00FFFF. The left half
    // stays black until subset 0 is drawn red.
    ASSERT_EQ(mesh->DrawSubset(1), D3D_OK);
    EXPECT_EQ(BackBufferPixel(16, 24), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(48, 24), 0xFF00FFFFu);
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(BackBufferPixel(16, 24), 0xFFFF0000u);
    mesh->Release();
    meshVertex->Release();
    meshPixel->Release();
}

// An instanced draw: each instance takes its own vectors at locations 8 on (through the vertex
// stage compiled with INSTANCED) and draws what single draws with those values as uniforms
// draw; after instancing ends the uniforms count again.
TEST_F(GlShaders, InstancesDrawWhatSingleDrawsOfTheirValuesDraw)
{
    const char* const instancedCode = R"(layout(location = 0) in vec3 a_position;
#ifdef INSTANCED
layout(location = 8) in vec4 Shift;
layout(location = 9) in vec4 Colour;
#else
uniform vec4 Shift;
uniform vec4 Colour;
#endif
uniform mat4 Place;
out vec4 color;
void main()
{
    gl_Position = Place * vec4(a_position + Shift.xyz, 1.0);
    color = Colour;
}
)";
    VertexShader* instancedVertex = nullptr;
    PixelShader* colourPixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(instancedCode, &instancedVertex), D3D_OK)
        << device->GetBackend().LastProblem();
    ASSERT_EQ(device->CreatePixelShader("in vec4 color;\nvoid main() { o_color = color; }\n", &colourPixel),
              D3D_OK);
    device->SetVertexShader(instancedVertex);
    // The quad covers clip x -1..-0.5, pixels 0..15, since 2 clip units span 64 pixels. A shift of
    // 0.5 moves it 16 pixels, one quarter.
    device->SetPixelShader(colourPixel);
    // A quad over clip x -1..-0.5 (pixels 0 to 15), moved a quarter of the target per instance.
    d3dx::Mesh* mesh = nullptr;
    ASSERT_EQ(d3dx::D3DXCreateMesh(2, 4, d3dx::D3DXMESH_MANAGED, engineLayout, device, &mesh), D3D_OK);
    float* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    const float corners[4][2] = {{-1, 1}, {-0.5f, 1}, {-1, -1}, {-0.5f, -1}};
    for (int corner = 0; corner < 4; ++corner)
    {
        // All 13 floats are cleared first, then the position is set.
        std::fill(v + corner * 13, v + corner * 13 + 13, 0.0f);
        v[corner * 13] = corners[corner][0];
        v[corner * 13 + 1] = corners[corner][1];
        v[corner * 13 + 2] = 0.5f;
    }
    mesh->UnlockVertexBuffer();
    uint16_t* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::copy(quad, quad + 6, indices);
    mesh->UnlockIndexBuffer();
    // Shift and colour of each instance.
    const float instances[3][8] = {
        {0, 0, 0, 0, 1, 0, 0, 1}, {0.5f, 0, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 1}};
    // The quarters come out red, green and blue; the fourth is never covered and stays black.
    const uint32_t expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
    // Samples the middle of each quarter: x = 8, 24, 40 and 56 on row 24.
    const auto pixels = [&]
    {
        std::vector<uint32_t> seen;
        for (int quarter = 0; quarter < 4; ++quarter)
            seen.push_back(BackBufferPixel(quarter * 16 + 8, 24));
        return seen;
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    for (const auto& instance : instances)
    {
        // Each instance's first four floats are its shift and the last four its colour.
        device->SetShaderConstantF(ShaderConstantId("Shift"), instance, 4);
        device->SetShaderConstantF(ShaderConstantId("Colour"), instance + 4, 4);
        ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    }
    EXPECT_EQ(pixels(), std::vector<uint32_t>(expected, expected + 4)) << "one by one";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The vectors per instance must be between 1 and maxInstanceVectors, so 0 and one more than
    // the maximum are refused.
    EXPECT_EQ(device->SetInstances(&instances[0][0], 0, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetInstances(&instances[0][0], Device::maxInstanceVectors + 1, 3), D3DERR_INVALIDCALL);
    // Two vectors, eight floats, per instance feed locations 8 and 9, for three instances in a
    // single DrawSubset.
    ASSERT_EQ(device->SetInstances(&instances[0][0], 2, 3), D3D_OK);
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    // A null pointer with zero counts ends instancing.
    ASSERT_EQ(device->SetInstances(nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(pixels(), std::vector<uint32_t>(expected, expected + 4)) << "as instances";
    // Single again: the uniforms count (the last shift, now green).
    device->SetShaderConstantF(ShaderConstantId("Colour"), instances[1] + 4, 4);
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    // Shift is still (1, 0, 0) from the last uniform set, so the quad covers pixels 32..47 and
    // turns green at 40, while the instanced draw's red at 8 stays.
    EXPECT_EQ(BackBufferPixel(40, 24), 0xFF00FF00u);
    EXPECT_EQ(BackBufferPixel(8, 24), 0xFFFF0000u);
    mesh->Release();
    instancedVertex->Release();
    colourPixel->Release();
}

// The undefined identifier stops compilation. The call must return INVALIDCALL, leave the out
// pointer null, and record a LastProblem naming the pixel shader.
TEST_F(GlShaders, CodeThatDoesNotCompileIsRefusedWithTheCompilersLog)
{
    PixelShader* broken = nullptr;
    EXPECT_EQ(device->CreatePixelShader("void main() { o_color = undefinedThing; }", &broken),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(broken, nullptr);
    EXPECT_NE(device->GetBackend().LastProblem().find("pixel shader"), std::string::npos);
}

} // namespace
