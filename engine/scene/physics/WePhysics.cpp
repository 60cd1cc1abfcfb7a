/*
 * Wraps one PhysX SDK and one scene, loaded at run time from PhysXLoader.dll, steps that scene and
 * turns its callbacks into engine actor hooks. Init builds the SDK, the scene, material 0 and the
 * timing from config. Simulate starts a step and a later FetchResults collects it, both gated by
 * IsStepDue; in fixed-step mode they share the time accumulator and the stepDue flag. During the
 * fetch the static Reports object maps each SDK actor to its owner through the WePhysicHandle in
 * userData, and queues teleport poses in pendingPoses, which are applied once the fetch ends.
 * Shutdown releases the pools, mesh cache, scene and SDK, and Init can then run again.
 */
#include "WePhysics.h"

#include "WeActor.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WePhysicHandle.h"
#include "WePhysicModel.h"
#include "WeScene.h"
#include "WeTimer.h"
#include "physx/PhysXSdk.h"
#include "win32/Win32Library.h"

#include <algorithm>

namespace
{

// The scene's timing when nothing else is set; Init gives it the configured one.
constexpr float kSceneMaxTimestep = 1.0f / 60.0f;
constexpr uint32_t kSceneMaxIterations = 8;

// Binds once to the flag stored by the config, so each call reads its current value. When set,
// every frame is due and steps by the raw frame time, as in variable-step mode.
bool& AlwaysUseDeltaTime()
{
    static bool& value = WeConfig::GetBool("engine.Physics.AlwaysUseDeltaTime", false);
    return value;
}

WeVector ToEngine(const physx::Vec3& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

// The report objects the scene calls back during fetchResults, and the ray report.
struct WePhysics::Reports : physx::UserContactReport, physx::UserTriggerReport, physx::UserNotify
{
    // Skips the pair if either SDK actor is being deleted or lacks a live owner. A pair that
    // touches a teleport actor is consumed by Teleport and never reaches contactHook. Only the
    // first point of the first patch is reported; with an empty stream the point stays
    // default-constructed.
    void onContactNotify(physx::ContactPair& pair, uint32_t events) override
    {
        if (pair.isDeletedActor[0] || pair.isDeletedActor[1])
            return;
        WeActor* first = OwnerOf(pair.actors[0]);
        WeActor* second = OwnerOf(pair.actors[1]);
        if (!first || !second || physics.Teleport(first, second, events) || !physics.contactHook)
            return;
        physx::Vec3 point;
        physx::ContactStreamIterator walk(pair.stream);
        if (walk.goNextPair() && walk.goNextPatch() && walk.goNextPoint())
            point = walk.getPoint();
        // Each force is passed as a pointer to its x member, so the hook reads three consecutive
        // floats from it.
        physics.contactHook(first, second, &pair.sumNormalForce.x, &pair.sumFrictionForce.x, events,
                            &point.x);
    }

    // The event is dropped unless a hook is set and the actors of both shapes have live owners.
    void onTrigger(physx::Shape& triggerShape, physx::Shape& otherShape, physx::ShapeFlag status) override
    {
        if (!physics.triggerHook)
            return;
        WeActor* trigger = OwnerOf(&triggerShape.getActor());
        WeActor* other = OwnerOf(&otherShape.getActor());
        if (trigger && other)
            physics.triggerHook(trigger, other, status);
    }

    void onWake(physx::Actor** actors, uint32_t count) override { Walk(actors, count, physics.wakeHook); }
    void onSleep(physx::Actor** actors, uint32_t count) override { Walk(actors, count, physics.sleepHook); }

    // The walk ends at the first SDK actor without a handle.
    static void Walk(physx::Actor** actors, uint32_t count, ActorHook hook)
    {
        for (uint32_t i = 0; i < count && actors[i]->userData; ++i)
        {
            auto* handle = static_cast<WePhysicHandle*>(actors[i]->userData);
            // A handle with a null owner is passed over but does not end the walk.
            if (hook && handle->owner)
                hook(handle->owner);
        }
    }
};

// One static instance, registered in Init as the scene's contact, trigger and notify report.
WePhysics::Reports WePhysics::reports;

namespace
{

// Appends one WeRaycastHit for each shape the ray reports to the caller's list, without clearing
// it first. Returning true asks the SDK to keep reporting hits.
class RaycastReport : public physx::UserRaycastReport
{
public:
    explicit RaycastReport(WeList<WeRaycastHit>& hits) : hits(hits) {}

    bool onHit(const physx::RaycastHit& hit) override
    {
        WeRaycastHit& entry = hits.PushBack();
        // Reset first, so any field not assigned below is zeroed.
        entry = {};
        // A shape whose actor has no handle gives a hit with a null actor and a null model.
        const auto* handle = static_cast<const WePhysicHandle*>(hit.shape->getActor().userData);
        entry.actor = handle ? handle->owner : nullptr;
        entry.model = entry.actor ? entry.actor->model.get() : nullptr;
        entry.point = ToEngine(hit.worldImpact);
        entry.normal = ToEngine(hit.worldNormal);
        entry.faceId = hit.faceID;
        entry.materialIndex = hit.materialIndex;
        entry.distance = hit.distance;
        entry.u = hit.u;
        entry.v = hit.v;
        return true;
    }

private:
    WeList<WeRaycastHit>& hits;
};

} // namespace

// Shutdown frees the cache only when initialised, so the cache is freed again here for the case
// where Init never ran.
WePhysics::~WePhysics()
{
    Shutdown();
    FreeMeshCache();
}

// Returns null for a null actor, an actor without a handle, a handle without an owner, or an owner
// marked dead, so no hook is handed a dead actor.
WeActor* WePhysics::OwnerOf(const physx::Actor* actor)
{
    const auto* handle = actor ? static_cast<const WePhysicHandle*>(actor->userData) : nullptr;
    WeActor* owner = handle ? handle->owner : nullptr;
    return owner && !owner->dead ? owner : nullptr;
}

// A second call while initialised returns true and leaves gravity and timing untouched. With
// wanted false no SDK or scene is made, yet Init still succeeds; the stepping and query methods
// then return early on the null scene. Init fails, setting lastError, only when the loader lookup
// or the SDK creation yields null.
bool WePhysics::Init(const float* newGravity, bool wanted)
{
    if (initialised)
        return true;
    sdkWanted = wanted;
    sdk = nullptr;
    if (sdkWanted)
    {
        const auto create = reinterpret_cast<physx::NxCreatePhysicsSDKProc>(
            win32::GetLibraryProc("PhysXLoader.dll", "NxCreatePhysicsSDK"));
        sdk = create ? create(sdkVersion, nullptr) : nullptr;
        if (!sdk)
        {
            engine.lastError = "Error: Cannot initialize PhysX engine";
            return false;
        }
        sdk->setParameter(physx::NX_CONTINUOUS_CD, 1.0f);
    }
    OnSdkCreated();
    // newGravity must point to three floats.
    std::copy(newGravity, newGravity + 3, gravity);
    accumulator = 0.0f;
    // Starts as due, so the first Simulate runs without waiting for time to build up.
    stepDue = true;
    if (sdk)
    {
        physx::SceneDesc desc;
        desc.gravity = {gravity[0], gravity[1], gravity[2]};
        desc.maxTimestep = kSceneMaxTimestep;
        desc.maxIter = kSceneMaxIterations;
        hardwareScene = sdk->getHWVersion() != physx::NX_HW_VERSION_NONE;
        desc.simType = hardwareScene ? physx::NX_SIMULATION_HW : physx::NX_SIMULATION_SW;
        scene = sdk->createScene(desc);
    }
    if (scene)
    {
        scene->setUserContactReport(&reports);
        scene->setUserTriggerReport(&reports);
        scene->setUserNotify(&reports);
    }
    SetMaterial(0, WeConfig::GetFloat("engine.Physics.Restitution", 0.0f),
                WeConfig::GetFloat("engine.Physics.StaticFriction", 0.5f),
                WeConfig::GetFloat("engine.Physics.DynamicFriction", 0.5f));
    variableSteps = WeConfig::GetBool("engine.Physics.VariableTimeSteps", false) ? 1 : 0;
    // TimeSteps is a count per second, and the 0.001 floor keeps the division finite. A value of
    // 60 gives a step of about 0.0167 s; 0 gives 1000 s.
    step = 1.0f / std::max(WeConfig::GetFloat("engine.Physics.TimeSteps", 60.0f), 0.001f);
    // The floor of 1 lets each fixed-mode Simulate take at least one step.
    maxIterations = std::max(WeConfig::GetInt("engine.Physics.MaxIterations", 8), 1);
    WeConfig::GetBool("debug.Physics.Disable", false);
    // This replaces the scene's construction timing with the configured step, iteration count and
    // mode.
    if (scene)
        scene->setTiming(step, uint32_t(maxIterations),
                         variableSteps ? physx::NX_TIMESTEP_VARIABLE : physx::NX_TIMESTEP_FIXED);
    if (sdk)
        sdk->setParameter(physx::NX_CCD_EPSILON, 0.01f);
    initialised = true;
    paused = false;
    // Pools torn down by an earlier Shutdown serve again.
    WeActorHandle::SetPooling(true);
    WeClothHandle::SetPooling(true);
    if (sdkWanted)
    {
        const auto getCooking = reinterpret_cast<physx::NxGetCookingLibProc>(
            win32::GetLibraryProc("PhysXLoader.dll", "NxGetCookingLib"));
        // When the cooking entry is missing, cookingLibrary stays null and Init still succeeds.
        cookingLibrary = getCooking ? getCooking(sdkVersion) : nullptr;
    }
    return true;
}

// Runs only in fixed-step mode. A step is marked due once the accumulator is no longer negative,
// and Simulate drains it by whole steps back below zero.
void WePhysics::AccumulateTime()
{
    if (variableSteps || AlwaysUseDeltaTime())
        return;
    accumulator += timer.deltaTime;
    if (accumulator >= 0.0f)
        stepDue = true;
}

bool WePhysics::IsStepDue() const
{
    return variableSteps == 1 || AlwaysUseDeltaTime() || stepDue;
}

// In fixed mode stepDue is cleared before time is added, so a fetch happens only on frames where
// the accumulator reaches zero; those are the frames Simulate then steps. The blocking fetch is
// when the Reports callbacks fire and fill pendingPoses.
void WePhysics::FetchResults()
{
    if (!initialised || paused || !scene)
        return;
    if (!variableSteps)
        stepDue = false;
    AccumulateTime();
    if (!IsStepDue())
        return;
    scene->fetchResults(physx::NX_RIGID_BODY_FINISHED, true);
    // Poses are applied here because the callbacks that queue them run inside the fetch above.
    for (WeActor* traveller : pendingPoses)
    {
        traveller->SetMatrix(traveller->teleportPose);
        traveller->OnPhysicsPose();
        traveller->teleportPending = false;
    }
    // Emptied now rather than at the next Simulate: no pointer outlives the fetch that used it.
    pendingPoses.Clear();
}

// Drops any pose queued since the last fetch. In fixed mode it takes whole steps until the
// accumulator goes negative, capped at maxIterations. With a step of 1/60 s and 0.04 s
// accumulated, three steps give an elapsed time of 0.05 s and leave -0.01 s.
void WePhysics::Simulate()
{
    if (!initialised || paused || !scene || !IsStepDue())
        return;
    pendingPoses.Clear();
    if (variableSteps != 1 && !AlwaysUseDeltaTime())
    {
        elapsed = 0.0f;
        for (int32_t i = 0; accumulator >= 0.0f && i < maxIterations; ++i)
        {
            elapsed += step;
            accumulator -= step;
        }
    }
    else
    {
        elapsed = timer.deltaTime;
    }
    scene->simulate(elapsed);
    scene->flushStream();
}

// Returns true for any start-touch event that has a teleport actor on either side, even when no
// target is found, so the contact hook skips that pair. When both actors are teleports, the first
// one is the gate. A traveller already pending keeps its first target's pose until the next fetch.
bool WePhysics::Teleport(WeActor* first, WeActor* second, uint32_t events)
{
    if (events != physx::NX_NOTIFY_ON_START_TOUCH || (!first->teleport && !second->teleport))
        return false;
    WeActor* gate = first->teleport ? first : second;
    WeActor* traveller = gate == first ? second : first;
    WeActor* target = gate->teleportTarget.IsEmpty() || !gate->scene
                          ? nullptr
                          : gate->scene->FindActor(gate->teleportTarget);
    if (target && !traveller->teleportPending)
    {
        traveller->teleportPending = true;
        // The target's world matrix is captured at contact time, not when the pose is applied.
        traveller->teleportPose = target->GetWorldMatrix();
        pendingPoses.PushBack(traveller);
    }
    return true;
}

// origin and direction must each point to three floats. Returns false when the scene is missing or
// no shape is hit; hits are appended through RaycastReport.
bool WePhysics::Raycast(const float* origin, const float* direction, uint32_t shapesType,
                        WeList<WeRaycastHit>& hits, uint32_t groups, float maxDistance, uint32_t hintFlags)
{
    if (!initialised || !scene)
        return false;
    RaycastReport report(hits);
    const physx::Ray ray{{origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]}};
    return scene->raycastAllShapes(ray, report, physx::ShapesType(shapesType), groups, maxDistance,
                                   hintFlags) > 0;
}

void WePhysics::ReleaseActor(physx::Actor* actor)
{
    if (actor && initialised && scene)
        scene->releaseActor(*actor);
}

void WePhysics::ReleaseCloth(physx::Cloth* cloth)
{
    if (cloth && initialised && scene)
        scene->releaseCloth(*cloth);
}

void WePhysics::SetShapesGroup(physx::Actor* actor, uint16_t group)
{
    if (!actor)
        return;
    for (uint32_t i = 0; i < actor->getNbShapes(); ++i)
        actor->getShapes()[i]->setGroup(GroupOf(group));
}

// Has an effect only once a scene exists; Init calls it after creating the scene. The descriptor
// takes dynamic friction, static friction, restitution, which is not the parameter order.
void WePhysics::SetMaterial(uint16_t index, float restitution, float staticFriction, float dynamicFriction)
{
    physx::Material* material = scene ? scene->getMaterialFromIndex(index) : nullptr;
    if (material)
        material->loadFromDesc({dynamicFriction, staticFriction, restitution});
}

// The cache owns its descriptors, so each one is deleted before the map is cleared.
void WePhysics::FreeMeshCache()
{
    meshActorCache.ForEach([](const WeString&, WeMeshActorDesc* desc) { delete desc; });
    meshActorCache.Clear();
}

// The pools are destroyed before the scene, and Init turns pooling back on. The scene is released
// through the SDK before the SDK itself is released.
void WePhysics::Shutdown()
{
    if (!initialised)
        return;
    WeActorHandle::DestroyPool();
    WeClothHandle::DestroyPool();
    FreeMeshCache();
    pendingPoses.Clear();
    if (scene)
        sdk->releaseScene(*scene);
    scene = nullptr;
    if (sdk)
        sdk->release();
    sdk = nullptr;
    cookingLibrary = nullptr;
    initialised = false;
}
