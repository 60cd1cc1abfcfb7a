/*
 * Draws a sky in one of two ways: a cube texture spread over a full-screen quad, or a scaled sky
 * mesh kept centred on the camera. Init creates the quad at back-buffer size and loads the sky
 * effect. OnLostDevice and OnResetDevice release and rebuild the quad. Shutdown also drops the
 * effect so the next Init loads it again. Both render paths change the global camera matrices in
 * `shaders` and device states through `renderDevice`, and set them back before returning, so
 * callers see the normal camera afterwards.
 */
#include "WeSkyBoxRenderer.h"

#include "WeConfig.h"
#include "WeEngine.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WeRenderDevice.h"
#include "WeScreenQuad.h"
#include "WeShader.h"
#include "WeSkyBox.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "d3d9/D3d9Device.h"

namespace
{

using namespace d3d9;

// Sampler stage that RenderCubeTexture binds the sky's cube texture to.
constexpr uint32_t skySampler = 4;

// Sets only the U and V addressing of stage 0; W is left as it was.
void SetSampler0Addressing(uint32_t mode)
{
    renderDevice.device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
    renderDevice.device->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
}

// Depth test and depth writes are always switched together.
void SetDepth(bool on)
{
    renderDevice.device->SetRenderState(D3DRS_ZENABLE, on ? 1 : 0);
    renderDevice.device->SetRenderState(D3DRS_ZWRITEENABLE, on ? 1 : 0);
}

void SetCameraPosition(const WeVector& position)
{
    // The shader manager takes the position as a plain array of three floats.
    const float xyz[3] = {position.x, position.y, position.z};
    shaders.SetCameraPosition(xyz);
}

// One subset of the sky mesh with its material, inside its effect's pass.
void DrawSkySubset(WeMesh& mesh, int32_t subset, WeMaterial& material, const Matrix& world, float alphaFactor)
{
    WeShader& effect = *material.shader;
    BaseTexture* unused[16] = {};
    material.ApplyTextures(0, unused, 0);
    material.UpdateTextureAnimation(timer.absoluteTimeFloat);
    // Only alpha is scaled by the fade factor. For example, material alpha 0.8 with alphaFactor
    // 0.5 gives 0.4, while RGB stays as stored.
    const float colour[4] = {material.color[0], material.color[1], material.color[2],
                             material.color[3] * alphaFactor};
    effect.SetMaterialColor(colour);
    // Sky subsets get a zero bump vector and zero for the other two parameters passed as 0.0f.
    const float noBump[3] = {0.0f, 0.0f, 0.0f};
    effect.SetMaterialParameters(material.materialStrength, material.envStrength, 0.0f, noBump, 0.0f,
                                 material.specularPow, material.glowAmount, material.furStrength);
    effect.SetWorldMatrices(world);
    // The parameters are set inside an active pass, so they must be committed before the draw for
    // it to use them.
    effect.CommitChanges();
    mesh.DrawSubset(subset);
}

} // namespace

WeSkyBoxRenderer::~WeSkyBoxRenderer()
{
    // The qualified call runs this class's release of the quad directly.
    WeSkyBoxRenderer::OnLostDevice();
}

bool WeSkyBoxRenderer::Init()
{
    // A second Init does nothing and still reports success.
    if (initialised)
        return true;
    // The quad is built before the effect is loaded; OnResetDevice keeps an existing quad.
    OnResetDevice();
    skyEffect = shaders.Load("Shaders.Special.SkyBox");
    initialised = true;
    return true;
}

void WeSkyBoxRenderer::Shutdown()
{
    if (!initialised)
        return;
    OnLostDevice();
    // The shader manager frees its effects at shut-down: a later start must load it again.
    skyEffect = nullptr;
    initialised = false;
}

void WeSkyBoxRenderer::OnLostDevice()
{
    if (screenQuad)
        screenQuad->Release();
    // Clearing the pointer is what lets OnResetDevice build a new quad later.
    screenQuad = nullptr;
}

void WeSkyBoxRenderer::OnResetDevice()
{
    // Does nothing when the quad still exists, so calling it twice is harmless.
    if (screenQuad)
        return;
    const PresentParameters& screen = renderDevice.presentParameters;
    screenQuad = CreateScreenQuad(screen.backBufferWidth, screen.backBufferHeight);
}

void WeSkyBoxRenderer::RenderCubeTexture(const WeSkyBox* sky, const WeCamera* camera)
{
    // Returns without drawing when anything is missing, including a sky texture that is not a cube
    // map.
    if (!sky || !camera || !sky->texture || sky->texture->kind != WeTextureKind::Cube || !skyEffect ||
        !skyEffect->effect || !renderDevice.device)
        return;
    Device& device = *renderDevice.device;
    device.SetTexture(skySampler, sky->texture->texture);
    // Screen positions scaled back to view directions, then turned into the world by the camera.
    const Matrix unproject =
        d3dx::D3DXMatrixScaling(1.0f / camera->projection.m[0][0], 1.0f / camera->projection.m[1][1], 1.0f);
    // Dividing by the projection's x and y scales turns a screen position in -1..1 back into a
    // view-space direction at depth 1. For example, with m[0][0] = 2, screen x = 1 becomes 0.5.
    // The camera axes then rotate that direction into the world, and the result goes into the view
    // slot for the sky effect.
    shaders.SetCameraMatrices(d3dx::D3DXMatrixMultiply(unproject, camera->axes), camera->projection, nullptr);
    skyEffect->SetTechnique(0);
    skyEffect->Begin(0);
    skyEffect->BeginPass(0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    skyEffect->CommitChanges();
    DrawScreenQuad(screenQuad);
    skyEffect->EndPass();
    skyEffect->End();
    // Puts back the real view matrix that the unprojecting matrix replaced.
    shaders.SetCameraMatrices(camera->view, camera->projection, nullptr);
}

float WeSkyBoxRenderer::MeshScale(const WeCamera& camera)
{
    // Read from the config once per process, on the first call.
    static const float meshSize = WeConfig::GetFloat("engine.Render.SkyBoxMeshSize", 10.0f);
    // For example, near 1, far 1000 and mesh size 10 give 1001 / 10 * 0.5 = 50.05.
    return (camera.nearClip + camera.farClip) / meshSize * 0.5f;
}

void WeSkyBoxRenderer::RenderMesh(const WeSkyBox* sky, const WeCamera* camera, float alphaFactor)
{
    WeMesh* mesh = sky && sky->model ? sky->model->mesh : nullptr;
    if (!mesh || !camera || !renderDevice.device)
        return;
    const float scale = MeshScale(*camera);
    const Matrix world = d3dx::D3DXMatrixScaling(scale, scale, scale);
    // With depth off, the sky neither tests against nor writes depth, so geometry drawn later
    // covers it.
    SetDepth(false);
    SetSampler0Addressing(D3DTADDRESS_CLAMP);
    // Saved here and restored after the draw, because the sky is lit with full white ambient.
    const WeColor ambient = renderDevice.ambientColor;
    renderDevice.SetAmbientColor({1.0f, 1.0f, 1.0f, 1.0f});
    Matrix view = camera->view;
    // Removing the view's translation keeps the sky centred on the camera wherever it moves.
    view.m[3][0] = view.m[3][1] = view.m[3][2] = 0.0f;
    shaders.SetCameraMatrices(view, camera->projection, nullptr);
    // Matches the translation-free view: to the shaders, the camera sits at the origin.
    SetCameraPosition({0.0f, 0.0f, 0.0f});
    WeShader* current = nullptr;
    bool begun = false;
    // Also stops at WeMesh::maxSubsets, even when the mesh reports more subsets.
    for (int32_t subset = 0; subset < mesh->subsetCount && subset < WeMesh::maxSubsets; ++subset)
    {
        // Only material set 0 of the mesh is used for the sky.
        WeMaterial* material = mesh->sets[0].materials[subset];
        if (!material || !material->shader || !material->shader->effect)
            continue;
        // Consecutive subsets that share an effect stay inside one Begin/BeginPass; a change of
        // effect ends the previous one first.
        if (material->shader != current)
        {
            if (begun)
            {
                current->EndPass();
                current->End();
            }
            current = material->shader;
            // False when the effect has no default technique or setting it fails. Subsets using
            // that effect are skipped until a different effect comes up.
            begun = current->defaultTechnique &&
                    current->effect->SetTechnique(current->defaultTechnique) == D3D_OK;
            if (begun)
            {
                current->Begin(0);
                current->BeginPass(0);
            }
        }
        if (begun)
            DrawSkySubset(*mesh, subset, *material, world, alphaFactor);
    }
    if (begun)
    {
        current->EndPass();
        current->End();
    }
    shaders.SetCameraMatrices(camera->view, camera->projection, nullptr);
    SetCameraPosition(camera->position);
    renderDevice.SetAmbientColor(ambient);
    // Wrap and depth-on are set as fixed values, not as whatever was in force before the call.
    SetSampler0Addressing(D3DTADDRESS_WRAP);
    SetDepth(true);
}
