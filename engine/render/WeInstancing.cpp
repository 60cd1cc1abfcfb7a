/*
 * Builds the per-instance data for drawing a run of repeated render items with one instanced draw.
 * Instancing accepts only single-pass effects flagged for instancing, and Repeatable accepts only
 * static, unskinned model items that are neither particle systems nor drawn by the cloth renderer.
 * Begin packs two 4x4 matrices per item into the shared `data` buffer and hands that buffer to the
 * device. End later clears the instance data.
 */
#include "WeInstancing.h"

#include "WeActor.h"
#include "WeClothActorRenderer.h"
#include "WeMesh.h"
#include "WeModel.h"
#include "WeRenderDevice.h"
#include "WeShader.h"
#include "WeSphere.h"
#include "d3d9/D3d9Device.h"

#include <algorithm>

bool WeInstanceRun::Instancing(const WeShader* effect)
{
    return effect && effect->instancing && effect->passCount == 1;
}

bool WeInstanceRun::Repeatable(const WeRenderItem& item)
{
    const WeActor* actor = item.actor;
    const WeBaseModel* model = item.model;
    return actor && model && model->kind == WeModelKind::Model && model->mesh && !model->mesh->skinned &&
           actor->type != WeActorTypeParticleSystem && !WeClothActorRenderer::DrawsActor(actor);
}

void WeInstanceRun::Begin(WeRenderItem* const* items, size_t count, const WeShader* effect)
{
    data.resize(count * floatsPerItem);
    float* out = data.data();
    for (size_t index = 0; index < count; ++index)
    {
        const WeRenderItem& item = *items[index];
        WeMatrix world = *item.world;
        // As WeShader::SetWorldMatrices computes it.
        const WeMatrix worldViewProj = d3dx::D3DXMatrixMultiply(world, shaders.viewProjection);
        // Only the first of the item's other lights is used. Its colour goes into column 3 of rows
        // 0 to 2, which an affine row-vector world matrix leaves unused.
        if (effect && effect->perVertexLightsColor && item.model->otherLightCount > 0)
        {
            // As WeShader::SetPerVertexLights computes it.
            const WeSphere bounds{item.actor->sphereCentre, item.actor->sphereRadius};
            float colour[4];
            WeShader::VertexLightColour(*item.model->otherLights[0], &bounds, colour);
            for (int32_t row = 0; row < 3; ++row)
                world.m[row][3] = colour[row];
        }
        // Each item takes 32 floats: the world matrix, then world-view-projection, both row by
        // row.
        out = std::copy(&world.m[0][0], &world.m[0][0] + 16, out);
        out = std::copy(&worldViewProj.m[0][0], &worldViewProj.m[0][0] + 16, out);
    }
    // The stride is counted in 4-float vectors, so `floatsPerItem / 4` vectors describe each
    // instance.
    renderDevice.device->SetInstances(data.data(), uint32_t(floatsPerItem / 4), uint32_t(count));
}

void WeInstanceRun::End()
{
    // Passes no buffer and zero counts. This undoes Begin once the run has been drawn.
    renderDevice.device->SetInstances(nullptr, 0, 0);
}
