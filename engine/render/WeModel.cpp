/*
 * Wraps meshes as renderable models. WeBaseModel places one WeMesh with a world matrix, keeps its
 * bounding sphere, gathers nearby dynamic lights and queues one draw per visible subset. WeModel
 * is either static, forwarding to the base, or animated: its frame hierarchy is built from .x data
 * (from a package record or a disk file), and it plays, fades and stops the tracks of a D3DX
 * animation controller. WeModelManager caches animated models by lower-case name as prototypes and
 * hands out copies through CopyTo, while static models are built fresh on each load.
 */
#include "WeModel.h"

#include "WeActor.h"
#include "WeAssetType.h"
#include "WeFileStream.h"
#include "WeLight.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModelFrame.h"
#include "WeRandom.h"
#include "WeRecordReader.h"
#include "WeRenderDevice.h"
#include "WeRenderQueue.h"
#include "WeScene.h"
#include "WeTimer.h"
#include "WeVirtualFileSystem.h"
#include "d3dx/D3dxXFile.h"
#include "win32/Win32Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace d3dx;

namespace
{

// The end a stopped set holds, short of its period so that the pose does not wrap to the start.
constexpr double kEndMargin = 0.01;
// How far a stopped set moves to pose its frames at the end.
constexpr double kPoseStep = 0.005;

// The plain ".x" file of the path, with the names its exporter wrote mended: a '-' or '[' after
// an '_' becomes '_', and otherwise a ']' before it does.
bool ReadPlainXFile(const WeString& path, std::vector<uint8_t>& bytes)
{
    // Only files whose text after the last dot is x, in either case, are read.
    if (path.CountChar('.') == 0 || path.GetTokenFromEnd('.', 0).ToLower() != "x")
        return false;
    // fclose runs when file leaves scope, on every return path.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(win32::OpenFile(path.GetData(), "rb"), std::fclose);
    if (!file)
        return false;
    uint8_t chunk[65536];
    // Reads in 64 KiB chunks until fread returns 0; an empty file still succeeds.
    for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + read);
    // A replaced byte is scanned next, so fixes chain: "_-[" becomes "__[" and then "___", while
    // "a]_b" becomes "a__b".
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != '_')
            continue;
        if (i + 1 < bytes.size() && (bytes[i + 1] == '-' || bytes[i + 1] == '['))
            bytes[i + 1] = '_';
        else if (i > 0 && bytes[i - 1] == ']')
            bytes[i - 1] = '_';
    }
    return true;
}

// Visits the frames that carry material blocks in the order the blocks are stored: a frame,
// then the frames after it, then (from the last back to the first) the frames below them.
bool ForEachInBlockOrder(WeModelFrame* first, const std::function<bool(WeModelFrame&)>& visit)
{
    // Siblings are gathered first, so every frame of a level is visited before any child.
    std::vector<WeModelFrame*> chain;
    for (WeModelFrame* frame = first; frame; frame = frame->Sibling())
        chain.push_back(frame);
    // Frames without a container are passed over, but their children are still walked. A false
    // from visit stops the whole walk at once.
    for (WeModelFrame* frame : chain)
        if (frame->Container() && !visit(*frame))
            return false;
    // For siblings A, B and C, the order is A, B, C, then C's subtree, then B's, then A's.
    for (auto frame = chain.rbegin(); frame != chain.rend(); ++frame)
        if (!ForEachInBlockOrder((*frame)->Child(), visit))
            return false;
    return true;
}

// Puts the light into the list at the first entry farther than it (ties keep the earlier light
// first); the farthest of a full list falls off, and a light past the last place is dropped.
void InsertNearest(WeLight* (&list)[WeBaseModel::maxLights], int32_t& count, WeLight* light)
{
    int32_t at = 0;
    // Skips every entry that is not farther than the light, so equal keys keep the earlier light
    // first.
    while (at < count && !(list[at]->sortKey > light->sortKey))
        ++at;
    // Past the end of a full list the light is not kept.
    if (at >= WeBaseModel::maxLights)
        return;
    // Example with room for three: with keys 1, 4 and 9, a new 4 goes to place 2 and pushes 9 out,
    // while a new 10 stops at place 3 and is dropped.
    count = std::min(count + 1, WeBaseModel::maxLights);
    // Entries after at shift one place down; in a full list the last one falls off.
    for (int32_t i = count - 1; i > at; --i)
        list[i] = list[i - 1];
    list[at] = light;
}

} // namespace

void WeBaseModel::CopyTo(WeBaseModel& target) const
{
    // Only the mesh pointer is copied, so both models draw the same mesh.
    target.mesh = mesh;
}

void WeBaseModel::UpdateBounds(bool scaleRadius)
{
    if (mesh)
    {
        // The mesh's sphere center, moved by the world matrix.
        sphere.center = D3DXVec3TransformCoord(mesh->sphereCenter, world);
        float scale = 1.0f;
        if (scaleRadius)
        {
            // The largest squared length among the first three rows gives the largest axis scale,
            // so a world that scales x by 2 doubles the radius.
            float largest = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float* row = world.m[axis];
                largest = std::max(largest, row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            }
            scale = std::sqrt(largest);
        }
        sphere.radius = mesh->sphereRadius * scale;
    }
    // mergedSphere follows sphere even without a mesh.
    mergedSphere = sphere;
}

void WeBaseModel::LoadMaterials(int32_t materialSet)
{
    if (mesh)
        mesh->LoadMaterials(materialSet, false);
}

void WeBaseModel::SetShadowVolume(bool on)
{
    if (mesh)
        mesh->SetShadowVolume(on);
}

void WeBaseModel::GatherLights(WeScene* scene)
{
    // The lists start empty on every call.
    pointLightCount = otherLightCount = 0;
    lightFlags = 0;
    if (scene)
        scene->lights.ForEach(
            [this](const WeString&, WeActor* actor)
            {
                auto* light = static_cast<WeLight*>(actor);
                if (!light->IsDynamic)
                    return;
                // A light is included when its Range sphere touches the model's sphere: with range
                // 5 and radius 1, distances up to 6 pass, compared as squares.
                const WeVector offset = light->GetWorldPosition() - sphere.center;
                const float distanceSquared = D3DXVec3Dot(offset, offset);
                const float reach = light->Range + sphere.radius;
                if (distanceSquared > reach * reach)
                    return;
                // The squared distance is stored on the light itself for InsertNearest, and the
                // next model that gathers overwrites it.
                light->sortKey = distanceSquared;
                // Point lights and all other lights fill separate nearest-first lists.
                if (light->LightType == LIGHT_POINT)
                    InsertNearest(pointLights, pointLightCount, light);
                else
                    InsertNearest(otherLights, otherLightCount, light);
            });
    // The model is marked gathered even without a scene.
    lightsGathered = true;
    // Only point lights raise the lighting flag.
    if (pointLightCount > 0)
        lightFlags |= WeMaterial::lightingFlag;
}

void WeBaseModel::Render(WeScene*, WeCamera* camera, WeActor* actor, int32_t materialSet)
{
    if (!actor || !mesh)
        return;
    // -1 takes the actor's preset; selectionSet draws every subset with the selection material.
    const int32_t set = materialSet == -1 ? actor->materialPreset : materialSet;
    // Any other set outside 0 to setCount - 1 draws nothing.
    if (set != selectionSet && (set < 0 || set >= WeMesh::setCount))
        return;
    // Cloth vertices are simulated in world space.
    static const WeMatrix identity;
    // The identity is static, so the pointer handed to the queue stays valid; models that are not
    // cloth use world.
    const WeMatrix* placement = actor->physicModel.type == WePhysicModel::cloth ? &identity : &world;
    for (int32_t subset = 0; subset < std::min(mesh->subsetCount, WeMesh::maxSubsets); ++subset)
    {
        // The selection set uses the selection material for every subset, hidden ones included.
        WeMaterial* material = materialManager.selection;
        if (set != selectionSet)
        {
            const WeMeshMaterialSet& materials = mesh->sets[set];
            if (!materials.visible[subset])
                continue;
            material = materials.materials[subset];
        }
        // A missing material falls back to the default; a material without a shader is not queued.
        if (!material)
            material = materialManager.defaultMaterial;
        if (material && material->shader)
            renderQueue.Add(material, actor, set, this, subset, placement, camera);
    }
}

void WeBaseModel::InvalidateLights()
{
    lightsGathered = false;
}

WeModel::WeModel(bool animated) : animated(animated) {}

WeModel::~WeModel()
{
    ReleaseHierarchy();
}

void WeModel::ReleaseHierarchy()
{
    // The frames are freed, the controller is released and the track records are cleared, in that
    // order.
    rootFrame.reset();
    if (animationController)
        animationController->Release();
    animationController = nullptr;
    tracks.clear();
}

void WeModel::CopyTo(WeBaseModel& target) const
{
    WeBaseModel::CopyTo(target);
    // Only WeModel targets take the name and hierarchy; other targets get just the mesh.
    auto* model = dynamic_cast<WeModel*>(&target);
    if (!model)
        return;
    model->name = name;
    // Static models share the mesh and need nothing more.
    if (!animated)
        return;
    // The frames are cloned so that each instance poses its own, and the controller is cloned with
    // the same capacities.
    model->ReleaseHierarchy();
    if (rootFrame)
        model->rootFrame = rootFrame->Clone();
    if (animationController)
    {
        const AnimationController& source = *animationController;
        source.CloneAnimationController(source.GetMaxNumAnimationOutputs(), source.GetMaxNumAnimationSets(),
                                        source.GetMaxNumTracks(), source.GetMaxNumEvents(),
                                        &model->animationController);
    }
    // Registers the cloned frames' matrices by name with the cloned controller, so its outputs
    // drive this instance's frames.
    if (model->animationController && model->rootFrame)
        D3DXFrameRegisterNamedMatrices(model->rootFrame->frame.get(), model->animationController);
    // Binds the cloned frames to this model and starts with every track disabled.
    model->ResetTracks();
}

void WeModel::UpdateBounds(bool scaleRadius)
{
    if (!animated)
    {
        WeBaseModel::UpdateBounds(scaleRadius);
        return;
    }
    if (rootFrame)
    {
        // An animated model's bounds come from the root frame's merged sphere.
        rootFrame->UpdateBounds(true);
        sphere = rootFrame->mergedSphere;
    }
    mergedSphere = sphere;
}

void WeModel::LoadMaterials(int32_t materialSet)
{
    if (!animated)
        WeBaseModel::LoadMaterials(materialSet);
    else if (rootFrame)
        rootFrame->LoadMaterials(materialSet);
}

void WeModel::SetShadowVolume(bool on)
{
    // A root frame takes precedence even in a model built as static.
    if (rootFrame)
        rootFrame->SetShadowVolume(on);
    else
        WeBaseModel::SetShadowVolume(on);
}

void WeModel::GatherLights(WeScene* scene)
{
    if (!animated)
        WeBaseModel::GatherLights(scene);
    else if (rootFrame)
        rootFrame->GatherLights(scene);
}

void WeModel::Render(WeScene* scene, WeCamera* camera, WeActor* actor, int32_t materialSet)
{
    if (!animated)
        WeBaseModel::Render(scene, camera, actor, materialSet);
    else if (rootFrame)
        rootFrame->Render(scene, camera, actor, materialSet);
}

void WeModel::InvalidateLights()
{
    WeBaseModel::InvalidateLights();
    if (rootFrame)
        rootFrame->InvalidateLights();
}

bool WeModel::LoadHierarchy(WeVirtualFileSystem* fileSystem, const WeString& assetName, bool fromPackage)
{
    if (!animated)
        return false;
    // loaded stays false on every failure, and name changes only on success.
    bool loaded = false;
    if (fromPackage)
    {
        if (!fileSystem || !fileSystem->Open(assetName, WeAssetType::AnimatedModel))
            return false;
        WeRecordReader reader(fileSystem->GetStream(), fileSystem->GetFileSize());
        loaded = ReadRecord(reader);
        fileSystem->Close();
    }
    else
    {
        std::vector<uint8_t> bytes;
        // Disk files must end in .x, and their names are mended before parsing.
        loaded = ReadPlainXFile(assetName, bytes) && LoadX(bytes);
    }
    if (loaded)
        name = assetName;
    return loaded;
}

bool WeModel::ReadRecord(WeRecordReader& reader)
{
    ReleaseHierarchy();
    const int32_t version = reader.ReadInt();
    // Version 0, a non-animated model or an empty record fails.
    if (!animated || !reader.Ok() || version == 0)
        return false;
    // A negative version means a model without frames: it succeeds with an empty hierarchy.
    if (version < 0)
        return true; // a model without frames
    const int32_t size = reader.ReadInt();
    // The embedded .x data must fit in what remains of the record.
    if (!reader.Ok() || size <= 0 || size > reader.Remaining())
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    reader.ReadBytes(bytes.data(), size);
    if (!LoadX(bytes))
        return false;
    // Material blocks follow the .x data; if they fail, the hierarchy just loaded is released.
    if (ReadMaterialBlocks(reader))
        return true;
    ReleaseHierarchy();
    return false;
}

bool WeModel::LoadX(const std::vector<uint8_t>& bytes)
{
    ReleaseHierarchy();
    WeMeshHierarchy hierarchy;
    Frame* root = nullptr;
    // The hierarchy allocator builds the frames, and a missing root is refused even when the load
    // itself succeeds.
    if (d3d9::Failed(D3DXLoadMeshHierarchyFromXInMemory(bytes.data(), uint32_t(bytes.size()),
                                                        D3DXMESH_MANAGED, renderDevice.device, &hierarchy,
                                                        &root, &animationController)) ||
        !root)
        return false;
    // From here on rootFrame owns the root's model frame.
    rootFrame.reset(static_cast<WeMeshFrame*>(root)->model);
    ResetTracks();
    return true;
}

bool WeModel::ReadMaterialBlocks(WeRecordReader& reader)
{
    return ForEachInBlockOrder(
        rootFrame.get(),
        [&](WeModelFrame& frame)
        {
            // These are local counts, separate from the WeMesh::setCount and maxSubsets used
            // below.
            const int32_t setCount = reader.ReadInt();
            const int32_t subsetCount = reader.ReadInt();
            // Each name takes at least its two length bytes.
            if (!reader.Ok() || setCount < 0 || subsetCount < 0 ||
                int64_t(setCount) * subsetCount > reader.Remaining() / 2)
                return reader.Fail();
            // Every visited frame has a container, and engineMesh is reached through it.
            WeMesh& mesh = *frame.Container()->engineMesh;
            WeString dropped;
            // Names beyond the engine's sets or subsets are read into a scratch string, so the
            // reader stays aligned.
            for (int32_t set = 0; set < setCount; ++set)
                for (int32_t subset = 0; subset < subsetCount; ++subset)
                    reader.ReadString(set < WeMesh::setCount && subset < WeMesh::maxSubsets
                                          ? mesh.sets[set].names[subset]
                                          : dropped);
            return reader.Ok();
        });
}

void WeModel::ResetTracks()
{
    // Every track record starts over, and Bind links the frames to this model.
    tracks.clear();
    if (rootFrame)
        rootFrame->Bind(this, nullptr);
    if (!animationController)
        return;
    // One record per controller track, each disabled until it is played.
    tracks.resize(animationController->GetMaxNumTracks());
    for (uint32_t track = 0; track < tracks.size(); ++track)
        animationController->SetTrackEnable(track, false);
}

bool WeModel::ValidTrack(int32_t track) const
{
    // Tracks are indexed from 0 to size - 1; static models have none.
    return animated && animationController && track >= 0 && size_t(track) < tracks.size();
}

void WeModel::PlayAnimation(int32_t track, const WeString& setName, float speed, bool loop, float fadeIn,
                            float fadeOut, bool randomStart, bool disableAtEnd)
{
    if (!ValidTrack(track))
        return;
    const auto index = uint32_t(track);
    WeModelTrack& record = tracks[index];
    AnimationSet* set = animationController->GetAnimationSetByName(setName.GetData());
    // An unknown set name stops the track instead.
    if (!set)
    {
        record.playing = false;
        animationController->SetTrackEnable(index, false);
        return;
    }
    animationController->SetTrackAnimationSet(index, set);
    // A random start lies in the first half of the period: with a 2 s period and a draw of half
    // WE_RAND_MAX, the track starts at 0.5 s.
    const double start = randomStart ? set->GetPeriod() * 0.5 * WeRand() / WE_RAND_MAX : 0.0;
    animationController->SetTrackPosition(index, start);
    // With a fade-in the weight starts at 0, and AdvanceAnimation raises it.
    animationController->SetTrackWeight(index, fadeIn > 0.0f ? 0.0f : 1.0f);
    animationController->SetTrackEnable(index, true);
    animationController->SetTrackSpeed(index, speed);
    record.playing = true;
    record.loop = loop;
    record.disableAtEnd = disableAtEnd;
    record.fadeIn = fadeIn;
    record.fadeOut = fadeOut;
    // -1 means no fade-out is running.
    record.fadeOutElapsed = -1.0f;
}

void WeModel::StopAnimation(int32_t track, float fadeOut)
{
    if (!ValidTrack(track) || !tracks[size_t(track)].playing)
        return;
    WeModelTrack& record = tracks[size_t(track)];
    // Zero stops the track at once; otherwise AdvanceAnimation fades it out over fadeOut seconds.
    if (fadeOut == 0.0f)
    {
        record.playing = false;
        animationController->SetTrackEnable(uint32_t(track), false);
        return;
    }
    record.fadeOut = fadeOut;
    record.fadeOutElapsed = 0.0f;
}

void WeModel::AdvanceAnimation(float speedFactor)
{
    if (!animationController)
        return;
    const float dt = timer.deltaTime * speedFactor;
    // The controller advances first, so the positions read below already include dt.
    animationController->AdvanceTime(dt);
    for (uint32_t index = 0; index < tracks.size(); ++index)
    {
        WeModelTrack& record = tracks[index];
        const AnimationSet* set = animationController->GetTrackAnimationSet(index);
        if (!record.playing || !set)
            continue;
        TrackDesc desc;
        animationController->GetTrackDesc(index, &desc);
        // A speed of 0 marks a track already stopped at its end; a finished track is disabled on
        // the next call.
        if (desc.speed == 0.0f)
        {
            if (record.finished)
            {
                animationController->SetTrackEnable(index, false);
                record.finished = record.playing = false;
            }
            continue;
        }
        const double period = set->GetPeriod();
        const bool fading = record.fadeOutElapsed >= 0.0f;
        // Fade-out time counts the same scaled dt as the controller.
        if (fading)
            record.fadeOutElapsed += dt;
        // A running fade-out ends when its time is up; otherwise only a non-looping track stops,
        // once it is within kEndMargin of its end.
        const bool stops = fading ? record.fadeOutElapsed >= record.fadeOut
                                  : !record.loop && desc.position >= period - kEndMargin;
        if (stops)
        {
            if (fading)
                record.fadeOutElapsed = -1.0f;
            // The track is held just short of the end, posed by a small step, then frozen with
            // speed 0. The step advances every track of the controller.
            animationController->SetTrackPosition(index, period - kEndMargin);
            animationController->AdvanceTime(kPoseStep);
            animationController->SetTrackSpeed(index, 0.0f);
            // With disableAtEnd the track is disabled on the next call, which leaves this frame
            // posed.
            if (record.disableAtEnd)
                record.finished = true;
            continue;
        }
        // Weights are linear: a fadeOut of 0.5 with 0.2 s elapsed gives 0.6, and a fadeIn of 0.25
        // at position 0.1 gives 0.4. A non-looping track also fades over its last fadeOut seconds,
        // and a start past fadeIn skips the fade-in.
        double weight = 1.0;
        if (fading)
            weight = 1.0 - record.fadeOutElapsed / record.fadeOut;
        else if (desc.position < record.fadeIn)
            weight = desc.position / record.fadeIn;
        else if (!record.loop && desc.position > period - record.fadeOut)
            weight = (period - desc.position) / record.fadeOut;
        animationController->SetTrackWeight(index, float(weight));
    }
}

void WeModel::UpdateFrameMatrices(const WeMatrix& parentMatrix, bool resetHistory)
{
    if (!rootFrame)
        return;
    // World matrices come first because the skin matrices are built from them.
    rootFrame->UpdateWorldMatrices(parentMatrix, resetHistory);
    rootFrame->UpdateSkinMatrices();
    // The model's world follows its root frame.
    world = rootFrame->world;
}

WeModelManager::~WeModelManager()
{
    // Deletes every prototype; instances already handed out belong to their callers.
    FreeAll();
}

WeVirtualFileSystem* WeModelManager::CurrentFileSystem() const
{
    return fileSystem ? fileSystem : WeVirtualFileSystem::GetFileSystem();
}

WeModel* WeModelManager::CreateInstance(const WeModel* prototype)
{
    if (!prototype)
        return nullptr;
    // The copy is animated exactly when the prototype is, and the caller owns it.
    auto* model = new WeModel(prototype->animated);
    prototype->CopyTo(*model);
    return model;
}

WeModel* WeModelManager::Load(const WeString& name, int32_t materialSet)
{
    if (name.IsEmpty())
        return nullptr;
    // Names are cached in lower case, so their case does not matter.
    const WeString key = name.ToLower();
    WeModel* prototype = nullptr;
    if (prototypes.Find(key, prototype))
    {
        // The prototype's materials are loaded for the requested set before copying, so the copy's
        // shared meshes carry them.
        prototype->LoadMaterials(materialSet);
        return CreateInstance(prototype);
    }
    WeVirtualFileSystem* files = CurrentFileSystem();
    std::unique_ptr<WeModel> model;
    // A static mesh asset is not cached: each load makes a new model around the manager's mesh.
    if (files && files->Exists(name, WeAssetType::Mesh))
    {
        model = std::make_unique<WeModel>(false);
        model->name = name;
        model->mesh = meshManager.Load(name);
        if (!model->mesh)
            return nullptr;
        model->LoadMaterials(materialSet);
    }
    // An animated asset with the same name wins: any static model is discarded, and a failed
    // hierarchy load returns null.
    if (files && files->Exists(name, WeAssetType::AnimatedModel))
    {
        auto loaded = std::make_unique<WeModel>(true);
        if (!loaded->LoadHierarchy(files, name, true))
            return nullptr;
        loaded->LoadMaterials(materialSet);
        // The table owns the prototype; callers get a copy.
        prototypes.Insert(key, loaded.get());
        return CreateInstance(loaded.release());
    }
    // Null when neither asset exists.
    return model.release();
}

void WeModelManager::FreeAll()
{
    // Only prototypes are deleted; static models belong to their callers.
    prototypes.ForEach([](const WeString&, WeModel* prototype) { delete prototype; });
    prototypes.Clear();
}
