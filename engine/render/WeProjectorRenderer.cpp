/*
 * Draws projected light textures onto solid geometry in an extra blended pass. Prepare gathers the
 * scene's active, camera-visible projector lights into pooled nodes, split into point (omni) and
 * spot lists. It then collects, for each light, the solid render items that light reaches. Render
 * draws every light's receivers with that kind's effect; the omni and spot setups differ only in
 * what they feed the shared shader parameters. BeginFrame must run before each Prepare, because it
 * empties both light lists and returns their nodes to the free pool, and Prepare only appends to
 * them.
 */
#include "WeProjectorRenderer.h"

#include "WeActor.h"
#include "WeInstancing.h"
#include "WeLight.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WeRenderDevice.h"
#include "WeScene.h"
#include "WeSceneRenderer.h"
#include "WeShader.h"
#include "WeShadowMapRenderer.h"
#include "d3d9/D3d9Device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace d3d9;

namespace
{

// Near plane of the spot projection; SpotOf keeps the far plane at least twice this, so far never
// falls to or below near.
constexpr float spotNear = 0.1f;

// Receivers of one material draw together.
int32_t MaterialKey(const WeMaterial* material)
{
    // Folds the address into a non-negative sort key: the high 32 bits are XORed into the low 32
    // and the sign bit is masked off, e.g. 0x0000000112345678 gives 0x12345679. One material
    // always gives one key, and two materials can share a key.
    const auto address = reinterpret_cast<uintptr_t>(material);
    return int32_t(uint32_t(address ^ (address >> 32)) & 0x7FFFFFFF);
}

// SpotOf and SetupSpot use row 2 of the light's world matrix as its facing direction and row 1 as
// its up vector.
WeVector Row(const WeMatrix& matrix, int32_t row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]};
}

// Shared uploads take a float pointer and a count: 3 for a vector from x onward, 16 for a whole
// matrix.
void SetShared(int32_t index, const WeVector& value)
{
    shaders.SetShared(index, &value.x, 3);
}

void SetShared(int32_t index, const WeMatrix& value)
{
    shaders.SetShared(index, &value.m[0][0], 16);
}

// Runs of receivers of one mesh subset, drawn as one.
WeInstanceRun instanceRun;
// Scratch list, refilled by each DrawReceivers call so that RunLength can look ahead over the
// popped items.
std::vector<WeRenderItem*> popped;

// How many of the receivers from the first draw as one instanced draw (1: the item alone).
size_t RunLength(const WeShader& effect, size_t first)
{
    // Example: A, B and C share mesh and subset and are all repeatable, then D has another mesh;
    // from index 0 this returns 3 and DrawReceivers resumes at D. A non-instancing effect or a
    // non-repeatable head gives 1.
    const WeRenderItem& head = *popped[first];
    if (!WeInstanceRun::Instancing(&effect) || !WeInstanceRun::Repeatable(head))
        return 1;
    size_t end = first + 1;
    while (end < popped.size() && WeInstanceRun::Repeatable(*popped[end]) &&
           popped[end]->model->mesh == head.model->mesh && popped[end]->subset == head.subset)
        ++end;
    return end - first;
}

// Draws the receivers, popped in material order, with the effect's pass 0 already begun.
void DrawReceivers(WeShader& effect, WeRenderList& receivers)
{
    // PopMin yields items in ascending material key, so receivers of one material end up adjacent;
    // items without a model or mesh are dropped here so the steps below can dereference them.
    popped.clear();
    while (WeRenderItem* item = receivers.PopMin())
        if (item->model && item->model->mesh)
            popped.push_back(item);
    for (size_t index = 0; index < popped.size();)
    {
        const WeRenderItem& item = *popped[index];
        const size_t count = RunLength(effect, index);
        // World matrices come from the run's first item, and instanceRun.Begin supplies the rest
        // of the run; CommitChanges flushes the parameters before the draw.
        effect.SetWorldMatrices(*item.world);
        effect.CommitChanges();
        if (count > 1)
            instanceRun.Begin(&popped[index], count, &effect);
        renderDevice.device->SetVertexDeclaration(sceneRenderer.DeclarationFor(*item.model->mesh));
        item.model->mesh->DrawSubset(item.subset);
        if (count > 1)
            instanceRun.End();
        // Skips every item the run just drew.
        index += count;
    }
}

// The omni light's own values: its turn, the projector material's cube and strength.
void SetupOmni(const WeLight& light, WeMaterial& material, WeShader& effect)
{
    // For a point light the projector matrix is its world matrix itself, and the material's
    // textures are applied with the environment flag.
    SetShared(WeShaderManager::projectorMatrix, light.GetWorldMatrix());
    material.ApplyTextures(WeMaterial::environmentFlag, nullptr, 0);
    if (effect.materialStrength)
        effect.effect->SetFloat(effect.materialStrength, material.materialStrength);
}

// The spot light's own values: its direction and cone, and the projector material's first
// texture, animated at the light's time, on sampler 7 with a black border.
void SetupSpot(const WeLight& light, WeMaterial& material, WeShader&)
{
    const WeProjectorRenderer::SpotView spot = WeProjectorRenderer::SpotOf(light);
    SetShared(WeShaderManager::projectorDirection, Row(light.GetWorldMatrix(), 2));
    // View times projection takes world positions into the spot's projection, the same view SpotOf
    // builds for receiver culling.
    SetShared(WeShaderManager::projectorMatrix, d3dx::D3DXMatrixMultiply(spot.view, spot.projection));
    material.UpdateTextureAnimation(light.lightTime);
    // In WeRenderDevice::SetSamplerState, filter 3 means anisotropic minification and address 3
    // means border addressing with border colour 0, so outside the cone the texture does not
    // repeat.
    constexpr int32_t anisotropic = 3, border = 3;
    renderDevice.SetSamplerState(7, anisotropic, border);
    material.ApplyTextures(0, nullptr, 7);
}

} // namespace

WeProjectorRenderer::~WeProjectorRenderer() = default;

bool WeProjectorRenderer::Init()
{
    // Later calls keep the effects loaded first; if either effect is null, Render skips that kind
    // of light.
    if (initialised)
        return true;
    spotEffect = shaders.Load("Shaders.Special.ProjectorSpot");
    omniEffect = shaders.Load("Shaders.Special.ProjectorOmni");
    initialised = true;
    return true;
}

void WeProjectorRenderer::BeginFrame()
{
    // Hands every node of both lists back to the free pool with its receiver list emptied;
    // ownership stays with nodes.
    for (std::vector<LightNode*>* list : {&omniLights, &spotLights})
    {
        for (LightNode* node : *list)
        {
            node->receivers.Clear();
            freeNodes.push_back(node);
        }
        list->clear();
    }
}

WeProjectorRenderer::LightNode* WeProjectorRenderer::TakeNode(WeLight* light)
{
    // The pool grows by one node only when no free node is left; nodes owns each node, and
    // freeNodes and the light lists hold borrowed pointers.
    if (freeNodes.empty())
        freeNodes.push_back(nodes.emplace_back(std::make_unique<LightNode>()).get());
    LightNode* node = freeNodes.back();
    freeNodes.pop_back();
    node->light = light;
    return node;
}

bool WeProjectorRenderer::IsOmni(const WeLight& light)
{
    return (light.LightType & LIGHT_POINT) != 0;
}

WeProjectorRenderer::SpotView WeProjectorRenderer::SpotOf(const WeLight& light)
{
    const WeMatrix& world = light.GetWorldMatrix();
    const WeVector position = light.GetWorldPosition();
    // Cone angles are clamped to 0.01..3.1 radians so the tangents below stay finite and positive.
    // Aspect is tan(across/2)/tan(up/2): across 1.2 and up 0.6 give 0.684/0.309, about 2.21.
    const float across = std::clamp(light.angles[0], 0.01f, 3.1f);
    const float up = std::clamp(light.angles[1], 0.01f, 3.1f);
    SpotView spot;
    spot.view = d3dx::D3DXMatrixLookAtLH(position, position + Row(world, 2), Row(world, 1));
    spot.projection = d3dx::D3DXMatrixPerspectiveFovLH(up, std::tan(across / 2) / std::tan(up / 2), spotNear,
                                                       std::max(light.Range, spotNear * 2));
    spot.frustum.Build(position, spot.view, spot.projection);
    return spot;
}

void WeProjectorRenderer::Prepare(WeScene* scene, WeCamera* camera)
{
    // With projectors off or no scene or camera, the light lists stay as BeginFrame left them.
    if (!renderDevice.projectors || !scene || !camera)
        return;
    scene->lights.ForEach(
        [&](const WeString&, WeActor* actor)
        {
            if (actor->type != WeActorTypeLight)
                return;
            auto* light = static_cast<WeLight*>(actor);
            // Only active projector lights that the shadow-map renderer finds visible in the
            // camera frustum are taken.
            if (!(light->LightType & LIGHT_PROJECTOR) || !light->Active ||
                !WeShadowMapRenderer::LightVisible(*light, camera->frustum))
                return;
            (IsOmni(*light) ? omniLights : spotLights).push_back(TakeNode(light));
        });
    if (!omniLights.empty() || !spotLights.empty())
        CollectReceivers();
}

void WeProjectorRenderer::CollectReceivers()
{
    // One frustum per spot light, built once per call and indexed like spotLights instead of
    // rebuilt for every item.
    std::vector<WeFrustum> spotFrustums;
    for (const LightNode* node : spotLights)
        spotFrustums.push_back(SpotOf(*node->light).frustum);
    const WeRenderList& solid = sceneRenderer.lists[WeSceneRenderer::solidList];
    // Walks the solid list from the back, and one item may be pushed to several lights.
    for (int32_t index = solid.GetCount() - 1; index >= 0; --index)
    {
        WeRenderItem* item = solid.At(index).item;
        const WeActor* actor = item->actor;
        // Items without an actor or model, actors whose render flag is off, and materials outside
        // the solid pass receive no projection.
        if (!actor || !actor->renderFlag || !item->model || item->material->pass != WeMaterialPass::Solid)
            continue;
        const int32_t key = MaterialKey(item->material);
        for (LightNode* node : omniLights)
        {
            // Compares squared distance with the squared sum of radius and range: radius 1, range
            // 5 and distance 5.9 give 34.81 < 36, a hit. A light never lights the actor it is
            // attached to, and the material's fifth texture slot must be set.
            const WeVector offset = actor->sphereCentre - node->light->GetWorldPosition();
            const float reach = actor->sphereRadius + node->light->Range;
            if (d3dx::D3DXVec3Dot(offset, offset) < reach * reach && node->light->parent != actor &&
                item->material->textures[4])
                node->receivers.Push(item, key);
        }
        for (size_t spot = 0; spot < spotLights.size(); ++spot)
            if (actor->IsInFrustum(spotFrustums[spot], 0, 0.0f) && spotLights[spot]->light->parent != actor)
                spotLights[spot]->receivers.Push(item, key);
    }
}

void WeProjectorRenderer::Render(WeScene*, WeCamera*)
{
    if (!renderDevice.projectors || !renderDevice.device)
        return;
    // Projections blend over the drawn scene and test depth without writing it; the closing lines
    // turn blending off, restore depth writes, disable the alpha test and restore
    // counter-clockwise culling.
    renderDevice.SetAlphaBlend(true, true);
    renderDevice.device->SetRenderState(D3DRS_ZENABLE, 1);
    renderDevice.device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    if (!omniLights.empty() && omniEffect)
        RenderLights(*omniEffect, omniLights, SetupOmni);
    if (!spotLights.empty() && spotEffect)
        RenderLights(*spotEffect, spotLights, SetupSpot);
    renderDevice.SetAlphaBlend(false, true);
    renderDevice.device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    renderDevice.SetAlphaTest(0);
    renderDevice.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void WeProjectorRenderer::SetupProjectorStates(const WeLight& light, const WeLight* previous)
{
    const WeMaterial& material = *light.projectorMaterial;
    const WeMaterial* before = previous ? previous->projectorMaterial : nullptr;
    Device& device = *renderDevice.device;
    // Each state is sent only when it differs from the previous light's projector material, so the
    // first light sets all four. The alpha reference is clamped to 0..255, where 0 turns the test
    // off.
    if (!before || before->alphaReference != material.alphaReference)
        renderDevice.SetAlphaTest(std::clamp(material.alphaReference, 0, 255));
    if (!before || before->twoSided != material.twoSided)
        device.SetRenderState(D3DRS_CULLMODE, material.twoSided ? D3DCULL_NONE : D3DCULL_CCW);
    if (!before || before->srcBlend != material.srcBlend)
        device.SetRenderState(D3DRS_SRCBLEND, uint32_t(material.srcBlend));
    if (!before || before->destBlend != material.destBlend)
        device.SetRenderState(D3DRS_DESTBLEND, uint32_t(material.destBlend));
}

void WeProjectorRenderer::RenderLights(WeShader& effect, const std::vector<LightNode*>& lights,
                                       void (*setup)(const WeLight&, WeMaterial&, WeShader&))
{
    const WeLight* previous = nullptr;
    effect.SetTechnique(0);
    effect.Begin(0);
    effect.BeginPass(0);
    for (LightNode* node : lights)
    {
        const WeLight& light = *node->light;
        // A light without a projector material is skipped and does not become previous, so
        // comparisons stay against the last light drawn.
        if (!light.projectorMaterial)
            continue;
        WeMaterial& material = *light.projectorMaterial;
        // Points the material at this effect before its textures and colour are applied.
        material.shader = &effect;
        SetupProjectorStates(light, previous);
        previous = &light;
        // Shared position first, then the kind-specific values, then the colour; DrawReceivers
        // commits them before each draw.
        SetShared(WeShaderManager::projectorPosition, light.GetWorldPosition());
        setup(light, material, effect);
        effect.SetMaterialColor(material.color);
        DrawReceivers(effect, node->receivers);
    }
    effect.EndPass();
    effect.End();
}
