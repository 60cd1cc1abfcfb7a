/*
 * Draws one camera's view of a scene in a fixed sequence of passes, and renders the reflection
 * cube by running that same sequence once for each cube face. Prepare must run before Render: it
 * sets the feature mask, empties the render lists, calls Render on each actor that passes the
 * frustum and portal tests, and prepares projectors and flares. Render sets shared device state
 * and calls RenderPass for each enabled pass, which drains that pass's list into ordered, groups
 * alike items into instanced runs, and draws them through per-pass cached state, so effects,
 * materials, declarations and textures change only when they differ. Effects with several passes
 * start at pass 0, and their later passes are replayed over the recorded items when the effect
 * switches or the pass ends. A set of drawn looks lets a timed warm-up draw only combinations it
 * has not seen before, and losing the device drops the declarations and that set.
 */
#include "WeSceneRenderer.h"

#include "WeActor.h"
#include "WeClothActorRenderer.h"
#include "WeConfig.h"
#include "WeDebugRenderer.h"
#include "WeEngine.h"
#include "WeFlareRenderer.h"
#include "WeInstancing.h"
#include "WeLight.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModelFrame.h"
#include "WeParticleSystem.h"
#include "WeParticleSystemRenderer.h"
#include "WePostProcess.h"
#include "WeProjectorRenderer.h"
#include "WeRenderDevice.h"
#include "WeRenderTarget.h"
#include "WeScene.h"
#include "WeShader.h"
#include "WeShadowMapRenderer.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "WeVelocityRenderer.h"
#include "d3d9/D3d9Device.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace
{

using namespace d3d9;

// One stream, tightly packed: position 12 bytes, normal 12, first UV 8, tangent 12 and second UV
// 8. A plain vertex is therefore 52 bytes, the skinned extras begin at offset 52, the indices
// start 16 bytes later at 68, and a skinned vertex is 84 bytes.
constexpr VertexElement meshElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                          {0, 44, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END};
// The mesh vertex followed by four bone weights and four bone indices.
constexpr VertexElement skinnedElements[] = {meshElements[0],
                                             meshElements[1],
                                             meshElements[2],
                                             meshElements[3],
                                             meshElements[4],
                                             {0, 52, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                             {0, 68, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 3},
                                             D3DDECL_END};

// Timed sites of the passes, in the timer's table of profile slots.
constexpr int32_t backgroundProfileSlot = 71, solidProfileSlot = 72, alphaProfileSlot = 73;

// Nulls the pointer after releasing it, so a repeated device-loss call, or the destructor after
// Shutdown, does nothing.
template <typename T> void ReleaseAndClear(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}

// The scales the configuration gives the materials' shading values, read once.
struct ShadingScales
{
    float bump = WeConfig::GetFloat("engine.Render.BumpScale", 1.0f);
    float staticBump[3] = {WeConfig::GetFloat("engine.Render.StaticBumpScale.x", 1.0f),
                           WeConfig::GetFloat("engine.Render.StaticBumpScale.y", 1.0f),
                           WeConfig::GetFloat("engine.Render.StaticBumpScale.z", 1.0f)};
    float specular = WeConfig::GetFloat("engine.Render.SpecularScale", 10.0f);
};

const ShadingScales& Scales()
{
    // Built on the first call and kept from then on, so configuration changes made later are not
    // picked up.
    static const ShadingScales scales;
    return scales;
}

// Runs of items that differ only in where they stand, drawn as one.
WeInstanceRun instanceRun;

// The order within a run of one key that puts items an instanced draw can repeat side by side:
// by mesh, subset and lights.
bool InstanceOrder(const WeRenderItem* a, const WeRenderItem* b)
{
    // The key is a tuple of mesh, subset, point-light count, the first four point lights,
    // other-light count and the first other light, compared lexicographically by std::less<>.
    // Items without a model get null and zero fields, so they sort together.
    const auto key = [](const WeRenderItem* item)
    {
        const WeBaseModel* model = item->model;
        const WeLight* const* lights = model ? model->pointLights : nullptr;
        return std::make_tuple(model ? model->mesh : nullptr, item->subset,
                               model ? model->pointLightCount : 0, lights ? lights[0] : nullptr,
                               lights ? lights[1] : nullptr, lights ? lights[2] : nullptr,
                               lights ? lights[3] : nullptr, model ? model->otherLightCount : 0,
                               model ? model->otherLights[0] : nullptr);
    };
    return std::less<>()(key(a), key(b));
}

// Whether the items are lit alike: the same point lights, and the same per-vertex lights, each
// but the first (whose colour an instance brings) reaching both actors as much.
bool SameLights(const WeRenderItem& a, const WeRenderItem& b)
{
    // Both items need a model and an actor; DrawsAlike has already dereferenced them before it
    // calls this.
    const WeBaseModel& first = *a.model;
    const WeBaseModel& other = *b.model;
    // The counts are clamped to 0..maxLights so the comparisons below stay inside the light arrays
    // even for a bad count, but the raw counts must still match exactly.
    const int32_t points = std::clamp(first.pointLightCount, 0, WeBaseModel::maxLights);
    const int32_t others = std::clamp(first.otherLightCount, 0, WeBaseModel::maxLights);
    if (first.pointLightCount != other.pointLightCount || first.otherLightCount != other.otherLightCount ||
        !std::equal(first.pointLights, first.pointLights + points, other.pointLights) ||
        !std::equal(first.otherLights, first.otherLights + others, other.otherLights))
        return false;
    const WeSphere boundsA{a.actor->sphereCentre, a.actor->sphereRadius};
    const WeSphere boundsB{b.actor->sphereCentre, b.actor->sphereRadius};
    // The loop starts at 1 because the first light's colour may differ between the two actors.
    // Every other light is evaluated at each actor's bounding sphere, and all four channels must
    // be exactly equal.
    for (int32_t index = 1; index < others; ++index)
    {
        float colourA[4], colourB[4];
        WeShader::VertexLightColour(*first.otherLights[index], &boundsA, colourA);
        WeShader::VertexLightColour(*first.otherLights[index], &boundsB, colourB);
        if (!std::equal(colourA, colourA + 4, colourB))
            return false;
    }
    return true;
}

// The material's static bump vector scaled per axis and normalised (zero stays zero).
void ScaledStaticBump(const WeMaterial& material, float out[3])
{
    // Example: a vector (0, 0, 2) with all scales at 1 has a squared length of 4, so each axis is
    // divided by 2, giving (0, 0, 1).
    float length = 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        out[axis] = material.staticBumpVector[axis] * Scales().staticBump[axis];
        length += out[axis] * out[axis];
    }
    if (length > 0.0f)
        for (int32_t axis = 0; axis < 3; ++axis)
            out[axis] /= std::sqrt(length);
}

} // namespace

WeSceneRenderer::~WeSceneRenderer()
{
    // Qualified, so this class's own OnLostDevice is the one that runs here.
    WeSceneRenderer::OnLostDevice();
}

bool WeSceneRenderer::Init()
{
    // Returns true even without a device; OnResetDevice then creates nothing, and a later reset
    // makes the declarations.
    OnResetDevice();
    initialised = true;
    return true;
}

void WeSceneRenderer::Shutdown()
{
    // Guards against a second Shutdown, or a Shutdown without Init.
    if (!initialised)
        return;
    OnLostDevice();
    initialised = false;
}

void WeSceneRenderer::OnLostDevice()
{
    ReleaseAndClear(meshDeclaration);
    ReleaseAndClear(skinnedDeclaration);
    // The programs a lost device made go with it.
    drawnLooks.clear();
}

void WeSceneRenderer::OnResetDevice()
{
    if (!renderDevice.device)
        return;
    // Only missing declarations are created, so repeated resets neither leak nor replace the
    // existing ones.
    if (!meshDeclaration)
        renderDevice.device->CreateVertexDeclaration(meshElements, &meshDeclaration);
    if (!skinnedDeclaration)
        renderDevice.device->CreateVertexDeclaration(skinnedElements, &skinnedDeclaration);
}

void WeSceneRenderer::Prepare(WeScene* newScene, WeCamera* newCamera)
{
    scene = newScene;
    camera = newCamera;
    // Features the device settings turn off are cleared from the mask. With point lighting off,
    // specular goes too, even when specular highlights are enabled.
    int32_t mask = WeRenderQueue::allFeatures;
    if (renderDevice.reflectionQuality == 0)
        mask &= ~WeMaterial::environmentFlag;
    if (!renderDevice.normalMaps)
        mask &= ~WeMaterial::bumpFlag;
    if (!renderDevice.specularHighlights)
        mask &= ~WeMaterial::specularFlag;
    if (!renderDevice.pointLighting)
        mask &= ~(WeMaterial::lightingFlag | WeMaterial::specularFlag);
    renderQueue.frameMask = mask;
    // The lists are emptied before actors are collected, so everything Render draws this frame
    // comes from this call.
    renderQueue.Recycle();
    for (WeRenderList& list : lists)
        list.Clear();
    projectorRenderer.BeginFrame();
    if (scene && camera)
    {
        // The squared distances are refreshed every frame, so a change to the visibility distances
        // takes effect at once.
        for (int32_t i = 0; i < 2; ++i)
            scene->visibilityDistancesSquared[i] =
                scene->visibilityDistances[i] * scene->visibilityDistances[i];
        // Computed once per Prepare and passed to every frustum test below.
        const float shadowMargin = ShadowMargin();
        scene->actors.ForEach(
            [&](const WeString&, WeActor* actor)
            {
                // Actors that fail the widened frustum test or the portal test from this camera
                // are neither counted nor asked to render.
                if (!Collects(*actor, shadowMargin) || !scene->IsVisibleThroughPortals(*actor, *camera))
                    return;
                ++frameStats.frame.visibleActors;
                actor->Render(camera);
            });
    }
    // RenderPass pops these lists until they are empty, so the filled counts are recorded here
    // while they are still known.
    for (WeRenderList& list : lists)
        list.sizeAtFill = list.GetCount();
    // Skipped while drawing a reflection face, so only the main view decides whether a scene has
    // reflective items.
    if (!reflectionRenderer.reflecting)
        reflectionRenderer.NoteReflectiveItems(scene, lists, listCount);
    if (passSwitch[projectorSwitch] >= 1)
        projectorRenderer.Prepare(scene, camera);
    if (passSwitch[flareSwitch] >= 1)
        flareRenderer.Prepare(scene, camera);
}

// For each shadow light inside the frustum, takes Range minus the plane value at the light divided
// by the squared length of the plane normal. The largest result over all planes and lights is
// kept, and it never drops below 0. Example: for a unit-normal plane with value 3 at the light and
// Range 10, the margin is at least 7.
float WeSceneRenderer::ShadowMargin() const
{
    // How far outside the view a shadow light's sphere reaches: actors that far out may cast a
    // shadow into it.
    float margin = 0.0f;
    for (const WeLight* light : shadowMapRenderer.lights)
    {
        if (!WeShadowMapRenderer::LightVisible(*light, camera->frustum))
            continue;
        const WeVector position = light->GetWorldPosition();
        for (const d3dx::Plane& plane : camera->frustum.planes)
        {
            const float squared = plane.a * plane.a + plane.b * plane.b + plane.c * plane.c;
            // Planes with a zero normal are skipped so there is no division by zero.
            if (squared > 0.0f)
                margin = std::max(margin, light->Range - d3dx::D3DXPlaneDotCoord(plane, position) / squared);
        }
    }
    return margin;
}

bool WeSceneRenderer::Collects(const WeActor& actor, float margin) const
{
    // A particle system's active flag only shows its marker model in the editor; its particles
    // are drawn either way.
    if ((!actor.active && actor.type != WeActorTypeParticleSystem) || !actor.IsVisible())
        return false;
    // While drawing a reflection, an actor is left out when either of its presets is a valid set
    // whose mesh set mask is nonzero.
    if (reflectionRenderer.reflecting && actor.model && actor.model->mesh)
    {
        const uint32_t* masks = actor.model->mesh->setMasks;
        for (const int32_t set : {actor.materialPreset, actor.secondMaterialPreset})
            if (set >= 0 && set < WeMesh::setCount && masks[set])
                return false;
    }
    // The margin widens the test, so shadow casters just outside the view are still collected.
    return actor.IsInFrustum(camera->frustum, 0, margin);
}

void WeSceneRenderer::SetSamplerDefaults() const
{
    constexpr int32_t anisotropic = 3, clamp = 1, wrap = 2;
    // The first loop skips stage 8; stages 4, 6 and 7 clamp and the rest wrap. Stages 8 to 11 then
    // get linear magnification, minification and mip filtering, which overrides the filtering just
    // set on 9 to 11.
    for (uint32_t stage = 0; stage < 16; ++stage)
    {
        if (stage == 8)
            continue;
        const bool clamped = stage == 4 || stage == 6 || stage == 7;
        renderDevice.SetSamplerState(stage, anisotropic, clamped ? clamp : wrap);
    }
    for (uint32_t stage = 8; stage < 12; ++stage)
        for (const SamplerState filter : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
            renderDevice.device->SetSamplerState(stage, filter, D3DTEXF_LINEAR);
}

void WeSceneRenderer::Render()
{
    // Needs a device and the camera set by Prepare; a null scene only skips the sky box.
    if (!renderDevice.device || !camera)
        return;
    shaders.SetCameraMatrices(camera->view, camera->projection, camera);
    const float position[3] = {camera->position.x, camera->position.y, camera->position.z};
    const float direction[3] = {camera->direction.x, camera->direction.y, camera->direction.z};
    shaders.SetCameraPosition(position);
    shaders.SetCameraDirection(direction);
    Device& device = *renderDevice.device;
    // Depth testing and depth writes are switched on before any pass, since passes whose traits
    // give -1 inherit these values.
    device.SetRenderState(D3DRS_ZENABLE, 1);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    renderDevice.SetAlphaBlend(false, true);
    // Sampler defaults are applied again on every Render, which overrides any stage settings left
    // by earlier drawing.
    SetSamplerDefaults();
    if (passSwitch[velocitySwitch] > 0)
        velocityRenderer.Render(scene, camera, 0);
    if (passSwitch[backgroundSwitch] > 0)
    {
        // The profile scope times everything until the end of this block.
        const WeProfileScope profile(timer.profileSlots[backgroundProfileSlot], "Render Background");
        // The sky and the background pass draw without fog. Fog is on for the outlined, solid,
        // projector and alpha passes, and off again for the last pass, flares and debug lines.
        renderDevice.DisableFog();
        if (scene)
            scene->skyBox.Render(camera, 1.0f);
        RenderPass(backgroundPass);
    }
    renderDevice.EnableFog();
    if (renderDevice.refraction)
    {
        // The stencil operations are set once here so that reference 1 is written where a pixel
        // passes, but the stencil test stays disabled; SetupRefraction enables it only while
        // refractive materials draw.
        device.SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        device.SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        device.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        device.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device.SetRenderState(D3DRS_STENCILREF, 1);
        device.SetRenderState(D3DRS_STENCILMASK, 1);
        device.SetRenderState(D3DRS_STENCILWRITEMASK, 1);
        renderDevice.DisableStencil();
    }
    // The outline pass and its post-process run only when outlines are enabled and the outlined
    // list has items.
    if (renderDevice.outlines && passSwitch[outlineSwitch] >= 1 && !lists[solidOutlinedList].IsEmpty())
    {
        RenderPass(outlinedPass);
        postProcess.RenderOutlines();
    }
    if (passSwitch[solidSwitch] > 0)
    {
        const WeProfileScope profile(timer.profileSlots[solidProfileSlot], "Render Solid");
        RenderPass(solidPass);
    }
    if (passSwitch[projectorSwitch] > 0)
        projectorRenderer.Render(scene, camera);
    if (passSwitch[alphaSwitch] > 0)
    {
        const WeProfileScope profile(timer.profileSlots[alphaProfileSlot], "Render Alpha");
        RenderPass(alphaPass);
    }
    // The stencil is switched off here in case the alpha pass ended on a refractive material.
    if (renderDevice.refraction)
        renderDevice.DisableStencil();
    renderDevice.DisableFog();
    if (passSwitch[lastSwitch] > 0)
        RenderPass(lastPass);
    if (passSwitch[flareSwitch] > 0)
        flareRenderer.Render(scene, camera);
    // Debug lines go only into the main view, never into reflection faces.
    if (!reflectionRenderer.reflecting)
        debugRenderer.DrawLines(camera);
}

namespace
{

// What a pass draws and how: its list (-1 none); its blending, depth test and depth writes (-1
// leaves one as it is); the frame counter of the items it draws; whether the runs of one key go
// nearest first.
struct PassTraits
{
    // An index into lists, or -1 for passes that draw no list, such as the projectors'.
    int32_t list;
    int32_t alphaBlend, depthTest, depthWrite;
    // A pointer to the per-frame counter that CountDrawn increments for each item drawn.
    int32_t WeFrameStats::PerFrame::*drawn;
    bool nearestFirst;
};

using Frame = WeFrameStats::PerFrame;
// Indexed by pass number. Background and last blend with depth testing off. The two solid passes
// draw opaque, with depth test and writes on, nearest first. Alpha blends and tests depth but does
// not write it.
constexpr PassTraits kPasses[WeSceneRenderer::passCount] = {
    {-1, -1, -1, -1, &Frame::drawnSolid, false}, // no pass
    {WeSceneRenderer::backgroundList, 1, 0, -1, &Frame::drawnBackground, false},
    {WeSceneRenderer::solidOutlinedList, 0, 1, 1, &Frame::drawnSolid, true},
    {WeSceneRenderer::solidPlainList, 0, 1, 1, &Frame::drawnSolid, true},
    {-1, -1, -1, -1, &Frame::drawnSolid, false}, // the projectors'
    {WeSceneRenderer::alphaList, 1, 1, 0, &Frame::drawnAlpha, false},
    {WeSceneRenderer::lastList, 1, 0, -1, &Frame::drawnLast, false},
};

} // namespace

void WeSceneRenderer::SetPassStates(int32_t pass)
{
    const PassTraits& traits = kPasses[pass];
    Device& device = *renderDevice.device;
    // A value of -1 keeps whatever Render set, or what the previous RenderPass restored at its
    // end.
    if (traits.alphaBlend >= 0)
        renderDevice.SetAlphaBlend(traits.alphaBlend != 0, true);
    if (traits.depthTest >= 0)
        device.SetRenderState(D3DRS_ZENABLE, uint32_t(traits.depthTest));
    if (traits.depthWrite >= 0)
        device.SetRenderState(D3DRS_ZWRITEENABLE, uint32_t(traits.depthWrite));
}

void WeSceneRenderer::RenderPass(int32_t pass)
{
    // Pass numbers below background, which is the table's empty first row, and numbers past the
    // table are ignored.
    if (!renderDevice.device || pass < backgroundPass || pass >= passCount)
        return;
    SetPassStates(pass);
    const int32_t listIndex = kPasses[pass].list;
    // The caches are reset each pass, so the first item always sets its effect, material,
    // blending, alpha reference and declaration afresh.
    state = PassState{};
    replay.clear();
    // A pass without a list, such as the projectors', runs with an empty order and only applies
    // and then resets the states.
    if (listIndex >= 0)
        OrderItems(pass, lists[listIndex]);
    else
        ordered.clear();
    for (size_t index = 0; index < ordered.size();)
    {
        WeRenderItem* item = ordered[index];
        // The effect is switched before the run is measured, because RunLength asks whether the
        // current effect can instance.
        SwitchEffect(*item);
        const size_t count = RunLength(index);
        // When the head is withheld, its whole run is skipped, since the run would have drawn with
        // the head's look.
        if (!Admits(*item, pass, count > 1))
        {
            index += count;
            continue;
        }
        // For a run, the head is drawn once between Begin and End and the instance run covers all
        // count items; each item still counts as drawn.
        if (count > 1)
            instanceRun.Begin(&ordered[index], count, state.effect);
        DrawItem(*item);
        if (count > 1)
            instanceRun.End();
        for (size_t drawn = 0; drawn < count; ++drawn)
            CountDrawn(pass);
        // Items of a multi-pass effect are recorded so FinishEffect can draw them in the later
        // passes; at most replayLimit of them are kept.
        if (state.effect && state.effect->passCount >= 2 && int32_t(replay.size()) < replayLimit)
            replay.push_back(item);
        index += count;
    }
    // Finishes the last effect, including its later passes, before the states are reset.
    FinishEffect();
    // Puts back the fog that was stored before the first material with its own fog.
    if (state.ownFogStored)
        renderDevice.RestoreFog();
    Device& device = *renderDevice.device;
    // Defaults are restored, so the next pass and other renderers start from opaque, depth-tested,
    // back-face-culled solid drawing without an alpha test.
    renderDevice.SetAlphaBlend(false, true);
    device.SetRenderState(D3DRS_ZENABLE, 1);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    renderDevice.SetAlphaTest(0);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

namespace
{

// A texture's format and kind; 0 for none.
uint64_t TextureLook(const WeTexture* texture)
{
    // The format goes in the bits above 8 and the kind in the low 8. Example: format 21 with kind
    // 2 gives 21 << 8 | 2 = 5378.
    return texture ? uint64_t(texture->format) << 8 | (uint64_t(texture->kind) & 0xFF) : 0;
}

// The layout the item's geometry is drawn with, as DrawGeometry picks it.
const VertexDeclaration* GeometryLayout(const WeSceneRenderer& renderer, const WeRenderItem& item)
{
    // Checks in the same order as DrawGeometry, so the look records the declaration the item is
    // actually drawn with.
    if (item.actor && item.actor->type == WeActorTypeParticleSystem)
        return particleSystemRenderer.declaration;
    if (WeClothActorRenderer::DrawsActor(item.actor))
        return clothActorRenderer.declaration;
    const WeMesh* mesh = item.model ? item.model->mesh : nullptr;
    return mesh ? renderer.DeclarationFor(*mesh) : nullptr;
}

} // namespace

WeSceneRenderer::Look WeSceneRenderer::LookOf(const WeRenderItem& item, int32_t pass, bool instanced) const
{
    // The look's texture array must be the same size as the material's slot count, or the copy
    // below would miss slots or overrun them.
    static_assert(textureSlots == WeMaterial::slotCount);
    const WeMaterial& material = *item.material;
    Look look;
    look.effect = material.shader;
    look.techniqueMask = item.techniqueMask;
    look.pass = pass;
    look.srcBlend = material.srcBlend;
    look.destBlend = material.destBlend;
    look.refractive = material.refractive;
    for (int32_t slot = 0; slot < textureSlots; ++slot)
        look.textures[slot] = TextureLook(material.textures[slot]);
    look.lightMap = item.actor ? TextureLook(item.actor->lightMap.texture) : 0;
    look.geometry = GeometryLayout(*this, item);
    look.instanced = instanced;
    look.reflecting = reflectionRenderer.reflecting;
    return look;
}

bool WeSceneRenderer::Admits(const WeRenderItem& item, int32_t pass, bool instanced)
{
    // With holdLit set, the warm-up withholds every lit material.
    if (warmUp.running && warmUp.holdLit && item.material->lighting)
        return false;
    // The insert records the look whether or not it is drawn now; fresh is true only the first
    // time.
    const auto [look, fresh] = drawnLooks.insert(LookOf(item, pass, instanced));
    if (!warmUp.running)
    {
        // Outside a warm-up every item is admitted, and looks seen for the first time are counted
        // as cold.
        coldLooks += fresh ? 1 : 0;
        return true;
    }
    // During a warm-up, only looks never drawn before are drawn.
    if (!fresh)
        return false;
    // The clock runs from the warm-up's start: a program the sky, the reflections or the shadows
    // made first before the passes spent its time as a look does.
    const bool firstAssured = warmUp.drawn == 0 && warmUp.afterEmpty;
    if (!firstAssured && timer.GetSeconds() >= warmUp.deadline)
    {
        drawnLooks.erase(look); // for the next warm-up
        warmUp.incomplete = true;
        return false;
    }
    ++warmUp.drawn;
    return true;
}

void WeSceneRenderer::BeginWarmUp(double milliseconds, bool holdLit)
{
    // afterEmpty holds when the previous warm-up drew no look and also ran out of time.
    const bool afterEmpty = warmUp.drawn == 0 && warmUp.incomplete;
    // Example: at 12.0 s with 250 ms, the deadline is 12.25 s. The brace order must follow the
    // member order of the warm-up struct.
    warmUp = {true, timer.GetSeconds() + milliseconds / 1000.0, 0, false, holdLit, afterEmpty};
}

bool WeSceneRenderer::EndWarmUp()
{
    warmUp.running = false;
    // True when the deadline turned no new look away; materials withheld by holdLit do not count
    // against this.
    return !warmUp.incomplete;
}

void WeSceneRenderer::OrderItems(int32_t pass, WeRenderList& list)
{
    byKey.clear();
    groups.clear();
    int32_t groupKey = 0;
    // PopMin drains the list in key order, leaving it empty, and consecutive items with equal keys
    // form one group.
    while (!list.IsEmpty())
    {
        const int32_t key = list.Top().key;
        WeRenderItem* item = list.PopMin();
        if (groups.empty() || key != groupKey)
            groups.push_back({byKey.size(), 0, 0.0f});
        groupKey = key;
        Group& group = groups.back();
        // A running mean of view depth. Example: depths 4 then 8 give 4 after the first item, then
        // 4 + (8 - 4) / 2 = 6.
        group.depth += (CentreDepth(*item) - group.depth) / float(++group.count);
        byKey.push_back(item);
    }
    // The other lists keep their key order: back to front, or by priority.
    if (kPasses[pass].nearestFirst)
    {
        // The stable sort by mean depth keeps key order among groups at equal depth. Within each
        // group, InstanceOrder places items that may instance next to each other.
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.depth < b.depth; });
        for (const Group& group : groups)
        {
            const auto first = byKey.begin() + ptrdiff_t(group.first);
            std::stable_sort(first, first + ptrdiff_t(group.count), InstanceOrder);
        }
    }
    // ordered is the items of every group, concatenated in group order.
    ordered.clear();
    for (const Group& group : groups)
        ordered.insert(ordered.end(), byKey.begin() + ptrdiff_t(group.first),
                       byKey.begin() + ptrdiff_t(group.first + group.count));
}

size_t WeSceneRenderer::RunLength(size_t first) const
{
    const WeRenderItem& head = *ordered[first];
    // Two-sided alpha items are drawn twice with culling flipped, so they never join a run.
    const bool backFirst = head.material->twoSided && head.material->pass == WeMaterialPass::Alpha;
    if (backFirst || !WeInstanceRun::Instancing(state.effect) || !WeInstanceRun::Repeatable(head))
        return 1;
    size_t end = first + 1;
    // A run only spans adjacent items, so it relies on OrderItems having sorted alike items
    // together; it ends at the first item that differs.
    while (end < ordered.size() && DrawsAlike(head, *ordered[end]))
        ++end;
    return end - first;
}

// a must already be repeatable, as RunLength checks, and both items need a model and an actor.
bool WeSceneRenderer::DrawsAlike(const WeRenderItem& a, const WeRenderItem& b)
{
    // Items of different sets may share the material; the set only matters through the tint
    // and the alpha reference, compared below.
    if (a.material != b.material || a.techniqueMask != b.techniqueMask || a.subset != b.subset ||
        !WeInstanceRun::Repeatable(b) || a.model->mesh != b.model->mesh)
        return false;
    const WeActor& first = *a.actor;
    const WeActor& other = *b.actor;
    // SetupItem advances animated textures by scene time minus creation time, so two items show
    // the same frame only when both values match.
    const bool sameAnimation = a.material->textureAnimation == 0 ||
                               (first.scene == other.scene && first.creationTime == other.creationTime);
    float colourA[4], colourB[4];
    ItemColour(a, colourA);
    ItemColour(b, colourB);
    // The light map, alpha reference, tinted colour and lights must match too, because the whole
    // run is drawn with the head's values.
    return sameAnimation && first.lightMap.texture == other.lightMap.texture &&
           AlphaReference(a) == AlphaReference(b) && std::equal(colourA, colourA + 4, colourB) &&
           SameLights(a, b);
}

float WeSceneRenderer::CentreDepth(const WeRenderItem& item) const
{
    if (!item.actor || !camera)
        return 0.0f;
    // The view-space z of the bounding-sphere centre; an item without an actor or camera counts as
    // depth 0.
    return D3DXVec3TransformCoord(item.actor->sphereCentre, camera->view).z;
}

void WeSceneRenderer::SwitchEffect(const WeRenderItem& item)
{
    WeShader* effect = item.material->shader;
    // The running effect is kept only when both the effect and the technique mask match.
    if (state.effect && effect == state.effect && item.techniqueMask == state.techniqueMask)
        return;
    // Finishing first runs the old effect's later passes over its recorded items.
    FinishEffect();
    state.effect = effect;
    state.techniqueMask = item.techniqueMask;
    // With a null shader no effect is running, and DrawItem then sets the material but draws
    // nothing.
    if (!effect)
        return;
    effect->SetTechnique(item.techniqueMask);
    effect->Begin(0);
    effect->BeginPass(0);
}

void WeSceneRenderer::FinishEffect()
{
    WeShader* effect = state.effect;
    if (!effect)
        return;
    // Example: with three passes, pass 0 ends, pass 1 begins and the recorded items are drawn,
    // then the same happens for pass 2, and the final EndPass and End close pass 2.
    for (uint32_t pass = 1; pass < effect->passCount; ++pass)
    {
        effect->EndPass();
        effect->BeginPass(pass);
        state.material = nullptr; // each further pass sets its materials up again
        for (const WeRenderItem* item : replay)
            DrawItem(*item);
    }
    effect->EndPass();
    effect->End();
    state.effect = nullptr;
    // Cleared so the next effect's replay starts empty.
    replay.clear();
}

void WeSceneRenderer::DrawItem(const WeRenderItem& item)
{
    // Material state is set only when the material differs from the previous item's.
    if (item.material != state.material)
        SetupMaterial(*item.material, item.techniqueMask);
    SetAlphaReference(item);
    WeShader* effect = state.effect;
    if (!effect)
        return;
    SetupItem(effect, item);
    // Light parameters are sent only when the model has lights. Per-vertex lights are evaluated at
    // the actor's bounding sphere, or with no bounds when there is no actor.
    if (const WeBaseModel* model = item.model; model && model->pointLightCount + model->otherLightCount > 0)
    {
        effect->SetPerPixelLights(item);
        WeSphere bounds;
        if (item.actor)
            bounds = {item.actor->sphereCentre, item.actor->sphereRadius};
        effect->SetPerVertexLights(item, item.actor ? &bounds : nullptr);
    }
    // Pushes the parameters set since BeginPass to the device before the draw.
    effect->CommitChanges();
    DrawGeometry(item);
}

void WeSceneRenderer::DrawGeometry(const WeRenderItem& item)
{
    // Particle systems and cloth bring their own renderers; otherwise only models draw here.
    if (item.actor && item.actor->type == WeActorTypeParticleSystem)
    {
        SetDeclaration(particleSystemRenderer.declaration);
        particleSystemRenderer.Draw(static_cast<const WeParticleSystem&>(*item.actor));
        return;
    }
    if (WeClothActorRenderer::DrawsActor(item.actor))
    {
        SetDeclaration(clothActorRenderer.declaration);
        clothActorRenderer.Draw(item.actor, item.subset);
        return;
    }
    WeMesh* mesh = item.model ? item.model->mesh : nullptr;
    if (!mesh)
        return;
    SetDeclaration(DeclarationFor(*mesh));
    // Two-sided alpha geometry is drawn first with clockwise culling, then again with the usual
    // counter-clockwise culling, so the faces the clockwise pass keeps are blended before the
    // others.
    const bool backFirst = item.material->twoSided && item.material->pass == WeMaterialPass::Alpha;
    if (backFirst)
    {
        Device& device = *renderDevice.device;
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        mesh->DrawSubset(item.subset);
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
    mesh->DrawSubset(item.subset);
}

void WeSceneRenderer::SetDeclaration(VertexDeclaration* declaration)
{
    // Skips the device call when this declaration is already set in the current pass.
    if (declaration == state.declaration)
        return;
    renderDevice.device->SetVertexDeclaration(declaration);
    state.declaration = declaration;
}

void WeSceneRenderer::SetupMaterial(const WeMaterial& material, int32_t techniqueMask)
{
    Device& device = *renderDevice.device;
    // Fog changed by the previous material is put back before the new material applies its own.
    if (state.material && state.material->ownFog)
        renderDevice.RestoreFog();
    state.material = &material;
    material.ApplyTextures(techniqueMask, state.textures, 0);
    if (WeShader* effect = material.shader)
    {
        float staticBump[3];
        ScaledStaticBump(material, staticBump);
        // Bump and specular values are scaled by the configuration; for example, specularPow 8
        // with the default scale of 10 is passed as 80.
        effect->SetMaterialParameters(material.materialStrength, material.envStrength,
                                      material.bumpIntensity * Scales().bump, staticBump,
                                      material.staticBumpIntensity, material.specularPow * Scales().specular,
                                      material.glowAmount, material.furStrength);
        if (techniqueMask & WeMaterial::splatFlag)
            effect->SetSplatMapsUVScale(material.splatUVScales);
        if (effect->isWater)
            effect->SetWaveParameters(material.waveSpeed, material.noiseSpeed, material.noiseScale,
                                      material.noiseIntensity);
    }
    device.SetRenderState(D3DRS_CULLMODE, material.twoSided ? D3DCULL_NONE : D3DCULL_CCW);
    device.SetRenderState(D3DRS_FILLMODE, material.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    // Blend factors are sent only when they differ from the last ones set in this pass.
    if (material.srcBlend != state.srcBlend)
        device.SetRenderState(D3DRS_SRCBLEND, uint32_t(material.srcBlend));
    if (material.destBlend != state.destBlend)
        device.SetRenderState(D3DRS_DESTBLEND, uint32_t(material.destBlend));
    state.srcBlend = material.srcBlend;
    state.destBlend = material.destBlend;
    if (renderDevice.refraction)
        SetupRefraction(material);
    if (material.ownFog)
    {
        // The fog is stored only once per pass, so RenderPass restores the pass's own fog rather
        // than some material's.
        if (!state.ownFogStored)
            renderDevice.StoreFog();
        state.ownFogStored = true;
        renderDevice.SetFog(material.fogEnabled, renderDevice.fogColor, material.fogStart, material.fogEnd,
                            material.fogMin, material.fogMax);
        renderDevice.ApplyFog();
    }
}

void WeSceneRenderer::SetupRefraction(const WeMaterial& material)
{
    // A refractive material enables the stencil set up in Render, and in the last pass it also
    // marks pixels that fail the depth test. A non-refractive material disables the stencil only
    // if the previous material had enabled it.
    if (material.refractive)
    {
        renderDevice.EnableStencil();
        renderDevice.device->SetRenderState(D3DRS_STENCILZFAIL, material.pass == WeMaterialPass::Last
                                                                    ? D3DSTENCILOP_REPLACE
                                                                    : D3DSTENCILOP_KEEP);
    }
    else if (state.refractive)
        renderDevice.DisableStencil();
    state.refractive = material.refractive;
}

int32_t WeSceneRenderer::AlphaReference(const WeRenderItem& item)
{
    int32_t reference = item.material->alphaReference;
    // The model's offset applies only to items of the actor's main preset. Example: a reference of
    // 250 plus an offset of 10 clamps to 255.
    if (item.model && item.actor && item.materialSet == item.actor->materialPreset)
        reference += item.model->alphaOffset;
    return std::clamp(reference, 0, 255);
}

void WeSceneRenderer::SetAlphaReference(const WeRenderItem& item)
{
    const int32_t reference = AlphaReference(item);
    // Cached per pass, so the alpha test changes only when the reference differs.
    if (reference == state.alphaReference)
        return;
    renderDevice.SetAlphaTest(reference);
    state.alphaReference = reference;
}

void WeSceneRenderer::SetupItem(WeShader* effect, const WeRenderItem& item)
{
    effect->SetWorldMatrices(*item.world);
    WeActor* actor = item.actor;
    // Scale and camera rotation are set only when the effect has those parameters.
    if (actor && effect->scaling)
        effect->effect->SetFloatArray(effect->scaling, &actor->scale.x, 3);
    if (actor && effect->cameraRotation && camera)
    {
        const bool mapParticles = actor->type == WeActorTypeParticleSystem && actor->fromMap;
        // Particle systems from the map use the camera's level axes; every other actor uses its
        // plain axes.
        effect->effect->SetMatrix(effect->cameraRotation, mapParticles ? &camera->levelAxes : &camera->axes);
    }
    WeMaterial& material = *item.material;
    float colour[4];
    ItemColour(item, colour);
    effect->SetMaterialColor(colour);
    if (actor)
    {
        // The shared material's animation is set for each item from scene time minus the actor's
        // creation time, using 0 for scene time when there is no scene.
        material.UpdateTextureAnimation((actor->scene ? actor->scene->time : 0.0f) - actor->creationTime);
        BaseTexture* lightMap = actor->lightMap.texture ? actor->lightMap.texture->texture : nullptr;
        // The light map goes to stage 7, one of the clamped stages, and only when it has changed.
        if (state.textures[7] != lightMap)
        {
            renderDevice.device->SetTexture(7, lightMap);
            state.textures[7] = lightMap;
        }
    }
    SetBones(*effect, item.model);
}

void WeSceneRenderer::ItemColour(const WeRenderItem& item, float colour[4])
{
    const WeMaterial& material = *item.material;
    std::copy(material.color, material.color + 4, colour);
    const WeBaseModel* model = item.model;
    // The model colour applies only when the mesh marks this subset of this set as tinted; a set
    // or subset out of range keeps the plain material colour. Example: (1, 1, 1, 0.5) times (0.5,
    // 1, 1, 1) gives (0.5, 1, 1, 0.5).
    if (model && model->mesh && item.materialSet >= 0 && item.materialSet < WeMesh::setCount &&
        item.subset >= 0 && item.subset < WeMesh::maxSubsets &&
        model->mesh->sets[item.materialSet].tinted[item.subset])
        for (int32_t channel = 0; channel < 4; ++channel)
            colour[channel] *= model->colour[channel];
}

bool WeSceneRenderer::IsSkinned(const WeBaseModel* model)
{
    // Only frame models whose container holds bones count as skinned.
    if (!model || model->kind != WeModelKind::Frame)
        return false;
    const WeMeshContainer* container = static_cast<const WeModelFrame&>(*model).Container();
    return container && container->boneCount > 0;
}

void WeSceneRenderer::SetBones(WeShader& effect, const WeBaseModel* model)
{
    if (!IsSkinned(model))
        return;
    const auto& frame = static_cast<const WeModelFrame&>(*model);
    // The bone count passed on is capped at maxBones.
    effect.SetBoneMatrices(frame.skinMatrices,
                           uint32_t(std::min(frame.Container()->boneCount, WeModelFrame::maxBones)));
}

VertexDeclaration* WeSceneRenderer::DeclarationFor(const WeMesh& mesh) const
{
    // GeometryLayout calls this too, so a look records the same layout that DrawGeometry sets.
    return mesh.skinned ? skinnedDeclaration : meshDeclaration;
}

void WeSceneRenderer::CountDrawn(int32_t pass) const
{
    // Adds one to the per-frame counter named by the pass's row in the table.
    ++(frameStats.frame.*kPasses[pass].drawn);
}

// Reflections.

// The material manager is gone by now (it is built after the renderers); the texture object
// still holds its reference to the cube.
WeReflectionRenderer::~WeReflectionRenderer() = default;

int32_t WeReflectionRenderer::ClampedLevel() const
{
    // Keeps level a valid index into edges and intervals; for example, with levelCount 4, a level
    // of 7 gives 3 and -1 gives 0.
    return std::clamp(level, 0, levelCount - 1);
}

void WeReflectionRenderer::Shutdown()
{
    OnLostDevice();
    camera.reset();
}

void WeReflectionRenderer::OnLostDevice()
{
    // Destroy ignores a null target, and resetting the wrapper drops its own reference to the cube
    // texture.
    renderTargetManager.Destroy(cubeTarget);
    cubeTarget = nullptr;
    cubeTexture.reset();
    materialManager.reflectionCube = nullptr;
}

void WeReflectionRenderer::OnResetDevice()
{
    // Only levels above 1 get a cube. If the cube cannot be made, the level drops to 1, which
    // Render treats as no reflection.
    if (level > 1 && !cubeTarget)
    {
        cubeTarget = renderTargetManager.CreateCube(edges[ClampedLevel()], D3DFMT_X1R5G5B5);
        if (!cubeTarget)
            level = 1;
    }
    // A new wrapper is made on every reset, and AddRef gives it a reference of its own besides the
    // target's.
    cubeTexture = std::make_unique<WeTexture>();
    cubeTexture->kind = WeTextureKind::Cube;
    if (cubeTarget && cubeTarget->texture)
    {
        cubeTexture->texture = cubeTarget->texture;
        cubeTexture->texture->AddRef();
    }
    // The material manager is given the wrapper's texture, which is the cube's texture when a
    // target exists.
    materialManager.reflectionCube = cubeTexture->texture;
}

bool WeReflectionRenderer::InitLevel(int32_t newLevel)
{
    // Returns true even when the cube cannot be made; the level is then 1.
    level = newLevel;
    OnResetDevice();
    camera = std::make_unique<WeCamera>();
    camera->SetPerspective(3.14159265f / 2, 1.0f, 250.0f, 1.0f);
    return true;
}

void WeReflectionRenderer::ShiftSwitches(int32_t by) const
{
    // Lowers these switches while reflection faces draw, so passes whose switch is 1 are skipped
    // there and those at 2 or more still run. Background and solid keep their switches, and Render
    // adds the same amount back afterwards.
    for (const int32_t step :
         {WeSceneRenderer::velocitySwitch, WeSceneRenderer::outlineSwitch, WeSceneRenderer::projectorSwitch,
          WeSceneRenderer::alphaSwitch, WeSceneRenderer::lastSwitch, WeSceneRenderer::flareSwitch,
          WeSceneRenderer::spareSwitch})
        sceneRenderer.passSwitch[step] += by;
}

void WeReflectionRenderer::NoteReflectiveItems(const WeScene* scene, const WeRenderList* lists,
                                               int32_t listCount)
{
    // Scans every item the lists hold after Prepare, and the first reflective item ends the scan.
    for (int32_t list = 0; list < listCount; ++list)
        for (int32_t index = 0; index < lists[list].GetCount(); ++index)
            if (lists[list].At(index).item->material->reflective)
            {
                // A reflective item clears the note only when it names this scene; when there are
                // none, the scene is remembered as unreflective.
                if (unreflectiveScene == scene)
                    unreflectiveScene = nullptr;
                return;
            }
    unreflectiveScene = scene;
}

void WeReflectionRenderer::Render(WeScene* scene, WeCamera* sceneCamera)
{
    if (!cubeTarget || !camera || !sceneCamera)
        return;
    // Setting the counter to the interval makes the cube render on the very next call after
    // reflective items appear.
    if (scene && scene == unreflectiveScene)
    {
        frameCounter = intervals[ClampedLevel()];
        return;
    }
    // The cube renders once every interval + 1 calls. Example: with interval 2, two calls count up
    // and the third renders.
    if (frameCounter < intervals[ClampedLevel()])
    {
        ++frameCounter;
        return;
    }
    frameCounter = 0;
    if (level < 2)
        return;
    // While reflecting is set, Collects filters by set masks, NoteReflectiveItems and the debug
    // lines are skipped, and the flag becomes part of every look.
    reflecting = true;
    Surface* savedTarget = renderDevice.GetRenderTarget();
    // The cube faces use the plain depth buffer; the multisampled one and the saved target are
    // restored afterwards.
    renderDevice.UsePlainDepthStencil();
    const WeColor savedAmbient = renderDevice.ambientColor;
    renderDevice.SetAmbientColor({1, 1, 1, 1});
    ShiftSwitches(-1);
    // The reflection camera sits at the scene camera's position and turns to each face's look and
    // up vectors.
    camera->position = sceneCamera->position;
    for (uint32_t face = 0; face < 6; ++face)
    {
        camera->direction = cubeFaces[face].look;
        camera->up = cubeFaces[face].up;
        camera->Update();
        cubeTarget->Bind(0, face);
        // Colour and depth are cleared for each face, and the stencil too when refraction is on.
        WeRenderDevice::Clear(true, {0, 0, 0, 0}, true, 1.0f, renderDevice.refraction, 1);
        // Reusing the scene renderer replaces its scene, camera and lists, so the main view must
        // be prepared after this call.
        sceneRenderer.Prepare(scene, camera.get());
        sceneRenderer.Render();
    }
    ShiftSwitches(1);
    renderDevice.SetAmbientColor(savedAmbient);
    renderDevice.UseMultisampleDepthStencil();
    renderDevice.RestoreRenderTarget(savedTarget);
    reflecting = false;
}
