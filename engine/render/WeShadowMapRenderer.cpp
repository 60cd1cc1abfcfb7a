/*
 * Draws cube shadow maps for a few lights near the camera. Prepare picks the shadow-casting lights
 * whose range sphere the view can see, nearest first up to LightLimit, and numbers their
 * shadowSampler from 1. Render then draws each picked light's six cube faces from a face camera at
 * the light's position and binds the drawn cubes to consecutive samplers. The casters come from
 * whatever the scene renderer's last Prepare put in its solid list, so that Prepare must run
 * before Render. The cube targets and the square depth buffer are device objects that OnLostDevice
 * destroys and OnResetDevice remakes.
 */
#include "WeShadowMapRenderer.h"

#include "WeActor.h"
#include "WeLight.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WeRenderDevice.h"
#include "WeRenderTarget.h"
#include "WeScene.h"
#include "WeSceneRenderer.h"
#include "WeShader.h"
#include "d3d9/D3d9Device.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace d3d9;

namespace
{

// Each face gets a 90-degree square view, so the six faces together cover every direction around
// the light; SetupFace replaces the far plane with the light's range.
constexpr float faceFieldOfView = 3.14159265f / 2;
constexpr float faceNear = 1.0f, faceFar = 500.0f;

} // namespace

WeShadowMapRenderer::~WeShadowMapRenderer() = default;

bool WeShadowMapRenderer::Init()
{
    if (initialised)
        return true;
    std::fill(std::begin(cubeTargets), std::end(cubeTargets), nullptr);
    camera = std::make_unique<WeCamera>();
    camera->SetPerspective(faceFieldOfView, faceNear, faceFar, 1.0f);
    shadowEffect = shaders.Load("Shaders.Special.ShadowMap");
    // Marked initialised before OnResetDevice is called, because OnResetDevice returns early
    // otherwise.
    initialised = true;
    OnResetDevice();
    return true;
}

void WeShadowMapRenderer::Shutdown()
{
    if (!initialised)
        return;
    OnLostDevice();
    initialised = false;
    camera.reset();
    shadowEffect = nullptr;
    lights.Clear();
    hasLights = false;
}

void WeShadowMapRenderer::OnLostDevice()
{
    for (WeRenderTarget*& target : cubeTargets)
    {
        renderTargetManager.Destroy(target);
        target = nullptr;
    }
    if (depthStencil)
        depthStencil->Release();
    depthStencil = nullptr;
}

void WeShadowMapRenderer::OnResetDevice()
{
    if (!initialised || renderDevice.shadows <= 0 || !renderDevice.device)
        return;
    const auto edge = uint32_t(shadowMapSize);
    // Only missing targets are made, one per slot; the single-channel float format matches the
    // red-only colour writes in Render.
    for (WeRenderTarget*& target : cubeTargets)
        if (!target)
            target = renderTargetManager.CreateCube(edge, D3DFMT_R16F);
    // The faces get a depth buffer of their own: the back buffer's may be smaller than a face.
    if (!depthStencil)
        renderDevice.device->CreateDepthStencilSurface(edge, edge, renderDevice.depthFormat,
                                                       D3DMULTISAMPLE_NONE, 0, true, &depthStencil, nullptr);
}

int32_t WeShadowMapRenderer::LightLimit()
{
    // Every slot is available with shader model 3 pixel shaders and a shader level other than 1;
    // otherwise only one light is shadowed.
    return renderDevice.pixelShader3 && renderDevice.shaderLevel != 1 ? slotCount : 1;
}

bool WeShadowMapRenderer::LightVisible(const WeLight& light, const WeFrustum& view)
{
    const WeVector position = light.GetWorldPosition();
    return view.IsSphereVisible({position.x, position.y, position.z, light.Range});
}

void WeShadowMapRenderer::Prepare(WeScene* scene, WeCamera* view)
{
    lights.Clear();
    hasLights = false;
    if (renderDevice.shadows <= 0 || !scene || !view)
        return;
    // Nearest first by the squared distance in whole units; equal distances keep table order.
    std::vector<std::pair<int32_t, WeLight*>> candidates;
    scene->lights.ForEach(
        [&](const WeString&, WeActor* actor)
        {
            if (actor->type != WeActorTypeLight)
                return;
            auto& light = static_cast<WeLight&>(*actor);
            // The test !(Range > 0) also rejects a NaN range.
            if (!light.CastShadows || !light.Active || !(light.Range > 0.0f) ||
                !LightVisible(light, view->frustum))
                return;
            const WeVector offset = light.GetWorldPosition() - view->position;
            const float squared = d3dx::D3DXVec3Dot(offset, offset);
            // The value is clamped below the int32 maximum (about 2.147e9) so the conversion
            // cannot overflow. Truncation means squared distances of 10.2 and 10.9 both become 10
            // and keep their table order.
            candidates.emplace_back(int32_t(std::min(squared, 2.0e9f)), &light);
        });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto count = std::min(candidates.size(), size_t(LightLimit()));
    for (size_t index = 0; index < count; ++index)
    {
        // The light at index i is drawn into slot i, whose cube BindCubes puts at firstSampler +
        // i, and its shadowSampler holds i + 1.
        candidates[index].second->shadowSampler = int32_t(index) + 1;
        lights.PushBack(candidates[index].second);
    }
}

void WeShadowMapRenderer::Render(WeScene*, WeCamera* view)
{
    renderedCount = 0;
    hasLights = false;
    if (renderDevice.shadows <= 0 || lights.GetCount() == 0 || !shadowEffect || !view || !camera)
        return;
    Device& device = *renderDevice.device;
    Surface* savedTarget = renderDevice.GetRenderTarget();
    Surface* savedDepth = nullptr;
    // GetDepthStencilSurface adds a reference, which is released after the surface is put back.
    device.GetDepthStencilSurface(&savedDepth);
    renderDevice.UsePlainDepthStencil();
    // When the square buffer could not be made, the plain one stays in use.
    if (depthStencil)
        device.SetDepthStencilSurface(depthStencil);
    int32_t slot = 0;
    for (WeLight* light : lights)
    {
        // The loop stops at the first slot without a cube target, so later lights get no map this
        // frame.
        if (slot >= slotCount || !cubeTargets[slot])
            break;
        ++renderedCount;
        // Only the red channel is written, the one channel the R16F target stores.
        device.SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
        RenderLight(*light, slot, *view);
        ++slot;
    }
    // Stays false when no cube was drawn, even if Prepare picked lights.
    hasLights = renderedCount > 0;
    device.SetDepthStencilSurface(savedDepth);
    if (savedDepth)
        savedDepth->Release();
    renderDevice.UseMultisampleDepthStencil();
    renderDevice.RestoreRenderTarget(savedTarget);
    device.SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALL);
    BindCubes();
}

void WeShadowMapRenderer::RenderLight(WeLight& light, int32_t slot, const WeCamera& view)
{
    for (uint32_t face = 0; face < 6; ++face)
    {
        cubeTargets[slot]->Bind(0, face);
        // Every face is cleared, including the ones skipped below, so a skipped face reads as
        // cleared and never shows an older frame.
        WeRenderDevice::Clear(true, {0, 0, 0, 0}, true, 1.0f, false, 0);
        if (!SetupFace(light, face, view))
            continue;
        // Casters are gathered again for each face because they are culled against this face's
        // frustum.
        CollectCasters();
        shaders.SetCameraMatrices(camera->view, camera->projection, nullptr);
        renderDevice.SetAlphaBlend(false, true);
        renderDevice.device->SetRenderState(D3DRS_ZENABLE, 1);
        renderDevice.device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        DrawCasters(light);
    }
}

bool WeShadowMapRenderer::FaceOutsideView(const WeFrustum& face, const WeFrustum& view)
{
    for (const d3dx::Plane& plane : view.planes)
    {
        // A face is dropped when all its frustum corners lie on the outer side of a single view
        // plane (a dot value of at most 0.001). A face that straddles several planes is kept, so
        // only faces whose whole volume misses the view are dropped.
        const bool allBehind = std::all_of(std::begin(face.corners), std::end(face.corners),
                                           [&](const WeVector& corner)
                                           { return d3dx::D3DXPlaneDotCoord(plane, corner) <= 0.001f; });
        if (allBehind)
            return true;
    }
    return false;
}

bool WeShadowMapRenderer::SetupFace(const WeLight& light, uint32_t face, const WeCamera& view)
{
    // A face the light marks as not casting stays cleared.
    if (!light.CastShadowPlane[face])
        return false;
    camera->position = light.GetWorldPosition();
    camera->direction = cubeFaces[face].look;
    camera->up = cubeFaces[face].up;
    camera->SetFarClip(light.Range);
    camera->Update();
    return !FaceOutsideView(camera->frustum, view.frustum);
}

void WeShadowMapRenderer::CollectCasters()
{
    casters.Clear();
    const WeRenderList& solid = sceneRenderer.lists[WeSceneRenderer::solidList];
    for (int32_t index = solid.GetCount() - 1; index >= 0; --index)
    {
        WeRenderItem* item = solid.At(index).item;
        const WeActor* actor = item->actor;
        if (item->material->pass != WeMaterialPass::Solid || !actor || !actor->shadowVolume)
            continue;
        // Actors without a positive radius skip this culling. Any other actor is dropped when its
        // centre lies farther from the light than the range or it misses the face frustum.
        if (actor->sphereRadius > 0.0f &&
            (d3dx::D3DXVec3Length(actor->sphereCentre - camera->position) > camera->farClip ||
             !actor->IsInFrustum(camera->frustum, 0, 0.0f)))
            continue;
        // Keyed by half of the item's depth units, and DrawCasters pops the smallest key first.
        casters.Push(item, WeRenderQueue::DepthUnits(item->depth) >> 1);
    }
}

void WeShadowMapRenderer::DrawCasters(const WeLight& light)
{
    Device& device = *renderDevice.device;
    const WeVector position = light.GetWorldPosition();
    const d3dx::D3DXHANDLE lightPosition = shadowEffect->effect->GetParameterByName(nullptr, "LightPosition");
    int32_t technique = -1;
    int32_t alphaReference = -1;
    while (WeRenderItem* item = casters.PopMin())
    {
        if (!item->actor || !item->model || !item->model->mesh)
            continue;
        item->material->ApplyTextures(0, nullptr, 0);
        if (item->material->alphaReference != alphaReference)
        {
            alphaReference = item->material->alphaReference;
            // Set only when the material's reference changes, clamped to the 0 to 255 range of an
            // alpha reference.
            renderDevice.SetAlphaTest(std::clamp(alphaReference, 0, 255));
        }
        // Technique 1 is for skinned frames and 0 for the rest. The effect is ended and begun
        // again only when this flips, and the light position is set after each Begin.
        const int32_t wanted = WeSceneRenderer::IsSkinned(item->model) ? 1 : 0;
        if (wanted != technique)
        {
            if (technique >= 0)
            {
                shadowEffect->EndPass();
                shadowEffect->End();
            }
            technique = wanted;
            shadowEffect->SetTechnique(technique);
            shadowEffect->Begin(0);
            shadowEffect->BeginPass(0);
            if (lightPosition)
                shadowEffect->effect->SetFloatArray(lightPosition, &position.x, 3);
        }
        shadowEffect->SetWorldMatrices(*item->world);
        WeSceneRenderer::SetBones(*shadowEffect, item->model);
        shadowEffect->CommitChanges();
        device.SetVertexDeclaration(sceneRenderer.DeclarationFor(*item->model->mesh));
        item->model->mesh->DrawSubset(item->subset);
    }
    if (technique >= 0)
    {
        shadowEffect->EndPass();
        shadowEffect->End();
    }
    renderDevice.SetAlphaTest(0);
}

void WeShadowMapRenderer::BindCubes() const
{
    // Only the cubes drawn this frame are bound.
    for (int32_t slot = 0; slot < renderedCount; ++slot)
        renderDevice.SetRawTexture(firstSampler + uint32_t(slot), cubeTargets[slot]->texture);
}
