// The device's own rules, on the recording back end: state, logging, lockable memory, loss.
#include "d3d9/D3d9Device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using namespace d3d9;

namespace
{

class RecordingDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AdapterSetup setup;
        // The modes are listed out of order so that DisplayModesComeInAscendingOrder can check the
        // sort: width first, then refresh rate at equal size, so 1024x768 at 60 comes before
        // 1024x768 at 75.
        setup.modes = {{1024, 768, 75, D3DFMT_X8R8G8B8},
                       {800, 600, 60, D3DFMT_X8R8G8B8},
                       {1024, 768, 60, D3DFMT_X8R8G8B8},
                       {640, 480, 60, D3DFMT_X8R8G8B8}};
        direct3D = CreateRecordingDirect3D(setup);
        parameters.backBufferWidth = 32;
        parameters.backBufferHeight = 16;
        parameters.backBufferFormat = D3DFMT_X8R8G8B8;
        // A fatal failure here skips the test body and leaves device null, which is why TearDown
        // checks it before releasing.
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
    }
    void TearDown() override
    {
        // The device is released before the Direct3D object it was created from.
        if (device)
            device->Release();
        direct3D->Release();
    }
    // Reads one 32-bit pixel of render target 0, which is the back buffer unless a test has bound
    // another target. The byte offset is y * pitch + x * 4; pixel (11, 5) starts at 5 * pitch +
    // 44. The Release balances the reference that GetRenderTarget hands out.
    uint32_t BackBufferPixel(int x, int y)
    {
        Surface* back = nullptr;
        EXPECT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
        LockedRect locked;
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return value;
    }

    Direct3D* direct3D = nullptr;
    Device* device = nullptr;
    PresentParameters parameters;
};

TEST_F(RecordingDevice, DisplayModesComeInAscendingOrder)
{
    // The four expected reads below check the sorted order: 640 and 800 come first, then the two
    // 1024x768 modes at 60 and then 75.
    ASSERT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 4u);
    DisplayMode modes[4];
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &modes[i]), D3D_OK);
    EXPECT_EQ(modes[0].width, 640u);
    EXPECT_EQ(modes[1].width, 800u);
    EXPECT_EQ(modes[2].refreshRate, 60u);
    EXPECT_EQ(modes[3].refreshRate, 75u);
    // A format that no configured mode uses reports zero modes instead of an error.
    EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
}

TEST_F(RecordingDevice, CallsAreLoggedWithTheirArguments)
{
    device->ClearCallLog();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetTexture(3, nullptr);
    // Each entry is the call name followed by its arguments in decimal, with a null pointer
    // written as "null". Clearing the log first keeps the calls made during SetUp out of the
    // comparison.
    const std::vector<std::string> expected{"SetRenderState 27 1", "SetTexture 3 null"};
    EXPECT_EQ(device->CallLog(), expected);
}

TEST_F(RecordingDevice, StatesStartAtTheirDefaultsAndReadBack)
{
    uint32_t value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(D3DCULL_CCW));
    // Sampler 15 is the highest valid index; 16 is rejected further down.
    device->GetSamplerState(15, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, uint32_t(D3DTEXF_NONE));
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    device->GetRenderState(D3DRS_SCISSORTESTENABLE, &value);
    EXPECT_EQ(value, 1u);
    // D3DRS_COUNT is one past the last render state, so it must be refused.
    EXPECT_EQ(device->SetRenderState(RenderState(D3DRS_COUNT), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MAGFILTER, 1), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDevice, ClearFillsTheLockableMemoryOfTheViewport)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // The viewport is x 4, y 2, width 8, height 4, so it covers columns 4 to 11 and rows 2 to 5.
    // That is why (11, 5) takes the second colour while (12, 5) and (3, 2) keep the first.
    const Viewport corner{4, 2, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_EQ(BackBufferPixel(4, 2), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(11, 5), 0xFFFF0000u);
    EXPECT_EQ(BackBufferPixel(12, 5), 0xFF0000FFu);
    EXPECT_EQ(BackBufferPixel(3, 2), 0xFF0000FFu);
    // The fixture's parameters request no depth-stencil surface, so a depth clear has nothing to
    // write to.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL)
        << "no depth-stencil surface is bound";
}

// A copy to another width takes, for each pixel, the source column at the same fraction of the
// width, rounded down.
TEST_F(RecordingDevice, AScaledCopyTakesTheNearestSourceColumns)
{
    // Builds a lockable render target one pixel high, so its pixels can be read back through
    // LockRect.
    auto makeRow = [this](uint32_t width)
    {
        Surface* row = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(width, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, true, &row,
                                             nullptr),
                  D3D_OK);
        return row;
    };
    Surface* source = makeRow(32);
    ASSERT_NE(source, nullptr);
    // Each source pixel holds its own column index, written straight into Memory() without a lock,
    // so any value read from a copy tells which source column it came from.
    for (uint32_t x = 0; x < 32; ++x)
        std::memcpy(source->Memory().data() + x * 4, &x, 4);
    LockedRect locked;
    for (const uint32_t width : {16u, 12u, 7u, 48u})
    {
        SCOPED_TRACE(width);
        Surface* copy = makeRow(width);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(device->StretchRect(source, nullptr, copy, nullptr, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + x * 4, 4);
            // With width 12, pixel 5 expects 5 * 32 / 12 = 13. With width 48 the copy widens the
            // row, so columns repeat; pixel 47 expects 31.
            EXPECT_EQ(value, x * 32 / width) << x;
        }
        copy->UnlockRect();
        copy->Release();
    }
    source->Release();
}

TEST_F(RecordingDevice, RenderTargetZeroCannotBeUnsetAndResetsTheViewport)
{
    Surface* target = nullptr;
    ASSERT_EQ(
        device->CreateRenderTarget(8, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, &target, nullptr),
        D3D_OK);
    // Slot 0 may not be left empty.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    Viewport viewport;
    Rect scissor;
    device->GetViewport(&viewport);
    device->GetScissorRect(&scissor);
    // Binding a target to slot 0 resizes the viewport and the scissor rectangle to the target's
    // 8x4.
    EXPECT_EQ(viewport.width, 8u);
    EXPECT_EQ(scissor.bottom, 4);
    target->Release();
    Surface* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current->Kind(), SurfaceKind::backBuffer) << "a released target falls back to the back buffer";
    current->Release();
}

TEST_F(RecordingDevice, TextureSurfacesShareTheTexturesReferences)
{
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Passing 0 levels for an 8x8 texture gives the full chain 8, 4, 2, 1, which is four levels.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    Surface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(3, &level), D3D_OK);
    EXPECT_EQ(level->GetDesc().width, 1u);
    // The level surface holds a reference on the texture, so the texture survives its own Release.
    // The last Release, made through the level, frees both.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(level->Release(), 0u);
    // Managed textures are never counted here.
    EXPECT_EQ(device->LiveDefaultResources(), 0u);
}

TEST_F(RecordingDevice, VolumeLevelsHalveEachWayAndLockWithinTheirBox)
{
    VolumeTexture* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(8, 2, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    // Each dimension halves and stops at 1: 8x2x4, 4x1x2, 2x1x1, 1x1x1.
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    const Box last = volume->LevelBox(3);
    EXPECT_EQ(last.right * last.bottom * last.back, 1u);
    // Level 1 is 4x1x2 texels at 4 bytes each.
    EXPECT_EQ(volume->LevelMemory(1).size(), 4u * 1 * 2 * 4);
    LockedBox locked;
    // Box fields are left, top, right, bottom, front, back. A back of 3 exceeds level 1's depth of
    // 2.
    const Box outside{0, 0, 4, 1, 1, 3};
    EXPECT_EQ(volume->LockBox(1, &locked, &outside, 0), D3DERR_INVALIDCALL);
    const Box inner{1, 0, 3, 1, 1, 2};
    ASSERT_EQ(volume->LockBox(1, &locked, &inner, 0), D3D_OK);
    // The row pitch is 4 texels * 4 bytes. The slice pitch is that row times the single row.
    EXPECT_EQ(locked.rowPitch, 16);
    EXPECT_EQ(locked.slicePitch, 16);
    EXPECT_EQ(volume->LockBox(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "one lock at a time";
    // bits points at the box origin, which is slice 1 and column 1. In level memory that is 1 * 16
    // + 1 * 4 = byte 20, which the check below reads.
    static_cast<uint32_t*>(locked.bits)[0] = 0xFF123456u;
    // Only the level that is locked can be unlocked.
    EXPECT_EQ(volume->UnlockBox(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(volume->UnlockBox(1), D3D_OK);
    uint32_t stored = 0;
    std::memcpy(&stored, volume->LevelMemory(1).data() + 16 + 4, 4);
    EXPECT_EQ(stored, 0xFF123456u) << "slice 1, texel 1";
    volume->Release();
    // Each of these default-pool volumes must be refused: a compressed format, render-target
    // usage, or a level count beyond the four-level chain.
    for (const auto& [what, format, usage, levels] :
         {std::tuple{"compressed", D3DFMT_DXT1, 0u, 1u},
          std::tuple{"render target", D3DFMT_A8R8G8B8, uint32_t(D3DUSAGE_RENDERTARGET), 1u},
          std::tuple{"levels past 1x1x1", D3DFMT_A8R8G8B8, 0u, 5u}})
    {
        EXPECT_EQ(
            device->CreateVolumeTexture(8, 2, 4, levels, usage, format, D3DPOOL_DEFAULT, &volume, nullptr),
            D3DERR_INVALIDCALL)
            << what;
    }
}

TEST_F(RecordingDevice, LossReportsLostThenNotResetUntilAResetSucceeds)
{
    // Only the first query after a loss reports DEVICELOST; later queries report DEVICENOTRESET.
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    device->SimulateDeviceLoss();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The count of 1 makes only the next Reset fail, and the device stays waiting for a reset.
    direct3D->InjectFailure("Reset", D3DERR_DEVICELOST, 1);
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Lighting is turned off while the device is lost, so the check after a successful Reset shows
    // that the state went back to its default.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    uint32_t lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u) << "a reset returns every state to its default";
}

TEST_F(RecordingDevice, DefaultPoolResourcesBlockAResetButManagedOnesDoNot)
{
    VertexBuffer* dynamic = nullptr;
    Texture* managed = nullptr;
    ASSERT_EQ(
        device->CreateVertexBuffer(80, D3DUSAGE_DYNAMIC, D3DFVF_XYZ, D3DPOOL_DEFAULT, &dynamic, nullptr),
        D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    Surface* back = nullptr;
    device->GetBackBuffer(0, 0, 0, &back);
    // The back buffer counts as a default-pool resource while a reference to it is held; the
    // managed texture does not count.
    EXPECT_EQ(device->LiveDefaultResources(), 2u) << "the buffer and the held back buffer";
    back->Release();
    // The default-pool vertex buffer is still alive, so Reset is refused. Once it is released,
    // Reset succeeds even though the managed texture is still alive.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);
    dynamic->Release();
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    managed->Release();
}

TEST_F(RecordingDevice, BufferLocksAreBoundedByTheLength)
{
    VertexBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(80, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    // 40 + 41 = 81 runs one byte past the 80-byte buffer.
    EXPECT_EQ(buffer->Lock(40, 41, &data, 0), D3DERR_INVALIDCALL);
    // This range must be refused even though the 32-bit sum of offset and size wraps around to
    // 0x10.
    EXPECT_EQ(buffer->Lock(0xFFFFFFF0u, 0x20, &data, 0), D3DERR_INVALIDCALL);
    // 40 + 40 ends exactly at the buffer's length.
    ASSERT_EQ(buffer->Lock(40, 40, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL) << "already locked";
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    device->SetFVF(D3DFVF_XYZ);
    // A stride of 12 is one float3 position. Two triangles read 6 vertices, or 72 bytes, which
    // fits in 80. Three triangles need 108 bytes.
    device->SetStreamSource(0, buffer, 0, 12);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3), D3DERR_INVALIDCALL) << "reads past the buffer";
    buffer->Release();
}

TEST_F(RecordingDevice, VertexFormatsAndDeclarationsReplaceEachOther)
{
    // XYZRHW is four floats at offset 0, diffuse is a 4-byte colour at 16, and one texture
    // coordinate set is two floats at 20, giving 28 bytes in all.
    const std::vector<VertexElement> canvas = FvfElements(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(canvas.size(), 3u);
    EXPECT_EQ(canvas[1], (VertexElement{0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}));
    EXPECT_EQ(canvas[2], (VertexElement{0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}));
    EXPECT_EQ(VertexSize(canvas), 28u);

    VertexDeclaration* declaration = nullptr;
    const VertexElement secondStream[] = {{1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END};
    const VertexElement unknownType[] = {{0, 0, 8, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    // Declarations that use stream 1 are refused, and so is the element with the unlisted type
    // value.
    EXPECT_EQ(device->CreateVertexDeclaration(secondStream, &declaration), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexDeclaration(unknownType, &declaration), D3DERR_INVALIDCALL);
    const VertexElement positions[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    ASSERT_EQ(device->CreateVertexDeclaration(positions, &declaration), D3D_OK);

    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Setting a declaration clears the FVF, and the layout then comes from the declaration's
    // single element.
    device->SetVertexDeclaration(declaration);
    EXPECT_EQ(device->State().fvf, 0u);
    EXPECT_EQ(device->State().layout.size(), 1u);
    const float triangle[9] = {};
    // One triangle at stride 12 reads three vertices, which is exactly the nine floats.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    declaration->Release();
    EXPECT_EQ(device->State().declaration, nullptr) << "a released declaration is unbound";
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3DERR_INVALIDCALL)
        << "no layout left to draw with";
}

TEST_F(RecordingDevice, InjectedFailuresRunOutAfterTheirCount)
{
    // The failure is matched by the call name and applies once. The first attempt fails and leaves
    // the output pointer null; the second attempt succeeds.
    direct3D->InjectFailure("CreateDevice", D3DERR_NOTAVAILABLE, 1);
    Device* second = nullptr;
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &second),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &second), D3D_OK);
    second->Release();
}

} // namespace
