/*
 * Runs a physics scene on Bullet: Scene owns actors and cloths, and its World holds Bullet's
 * broadphase, dispatcher, solver and a soft-rigid dynamics world. simulate splits elapsed time
 * into steps, and it must be followed by fetchResults. Each step applies queued actor motion,
 * places triggers, steps Bullet, then scans the contact manifolds to queue contact, trigger, wake
 * and sleep reports. fetchResults writes cloth meshes, optionally collects debug lines and
 * delivers the queued reports to user callbacks in queue order before clearing every queue.
 * MayTouch filters broadphase pairs through per-group rows, and raycastAllShapes reports one
 * nearest hit per shape in distance order.
 */
#include "physx/PhysXCooking.h"
#include "physx/PhysXSdk.h"
#include "physx/PhysXWorld.h"

#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace physx
{

namespace
{

// Packs two ids into one key with a in the high half, so a=1, b=2 gives 0x0000000100000002;
// Touching orders the ids first so that either order of a pair yields the same key.
uint64_t PairKey(uint32_t a, uint32_t b)
{
    return (uint64_t(a) << 32) | b;
}

// Removes every element equal to value with erase-remove; when the value is absent the vector is
// left unchanged.
template <typename T> void EraseValue(std::vector<T>& values, const T& value)
{
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

// How the pair filter sees a collision object.
struct Side
{
    // The object's user index; zero means none of the three known kinds matched, and MayTouch then
    // rejects the pair.
    int kind = 0;
    // Owning actor, null for cloth; two sides with the same actor never collide.
    const Actor* actor = nullptr;
    // Group bit mask: a body uses its solidGroups, while a trigger or cloth contributes the single
    // bit of its own group.
    uint32_t groups = 0;
    bool pushes = false;  // a body that moves under contact
    bool dynamic = false; // of a dynamic actor, or a cloth
};

// Gathers the lines Bullet draws into a debug renderable.
struct LineCollector : btIDebugDraw
{
    explicit LineCollector(std::vector<DebugLine>& lines) : lines(lines) {}
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override
    {
        // Maps a colour component clamped to 0..1 onto 0..255 with rounding, so 0.5 gives 127.5 +
        // 0.5 = 128.
        const auto channel = [](btScalar value)
        { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
        // Packs the colour as ARGB with full alpha, so pure red (1, 0, 0) becomes 0xFFFF0000.
        lines.push_back(
            {FromBullet(from), FromBullet(to),
             0xFF000000u | channel(color.x()) << 16 | channel(color.y()) << 8 | channel(color.z())});
    }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    // Reporting wireframe mode makes debugDrawWorld emit shape outlines through drawLine; the
    // other callbacks discard their input.
    int getDebugMode() const override { return DBG_DrawWireframe; }

    std::vector<DebugLine>& lines;
};

// Keeps the nearest hit on each shape a ray meets.
struct RayCollector : btCollisionWorld::RayResultCallback
{
    // The nearest hit kept for one shape: its fraction along the clipped ray, its world normal,
    // and for mesh shapes the triangle index (otherwise 0).
    struct Hit
    {
        Shape* shape;
        btScalar fraction;
        btVector3 normal;
        int triangle;
    };

    RayCollector(ShapesType shapesType, uint32_t groups) : shapesType(shapesType), groups(groups) {}

    // A shape passes when its actor's dynamic or static kind is in shapesType, its group bit is in
    // groups, and raycasting is not disabled on it.
    bool Wanted(const Shape& shape) const
    {
        const uint32_t kind = shape.getActor().isDynamic() ? NX_DYNAMIC_SHAPES : NX_STATIC_SHAPES;
        return (shapesType & kind) && (groups & (1u << shape.getGroup())) &&
               !shape.getFlag(NX_SF_DISABLE_RAYCASTING);
    }

    // Broadphase prefilter: a trigger object is tested on its single shape, a body passes if any
    // non-trigger shape passes, and objects of any other kind, cloth included, are skipped.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == kTriggerObject)
            return Wanted(*static_cast<const Shape*>(object->getUserPointer()));
        if (object->getUserIndex() != kBodyObject)
            return false;
        const Actor& actor = *static_cast<const Actor*>(object->getUserPointer());
        const auto shapes = actor.getShapes();
        return std::any_of(shapes, shapes + actor.getNbShapes(),
                           [this](const Shape* shape) { return !shape->isTrigger() && Wanted(*shape); });
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_collisionObject;
        const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
        Shape* shape = object->getUserIndex() == kTriggerObject
                           ? static_cast<Shape*>(object->getUserPointer())
                           : HitShape(*static_cast<const Actor*>(object->getUserPointer()), info);
        // Returning the current closest fraction leaves the ray's cutoff unchanged, so an unwanted
        // shape never shortens the search.
        if (!shape || !Wanted(*shape))
            return m_closestHitFraction;
        // The triangle index is only kept for mesh shapes; every other shape records 0.
        const int triangle = shape->getType() == NX_SHAPE_MESH && info ? info->m_triangleIndex : 0;
        // Bullet may report the normal in the object's local frame; rotating it by the body's
        // basis gives a world normal.
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Hits are merged per shape: the first hit inserts an entry, and a later hit replaces it
        // only when its fraction is smaller.
        auto it =
            std::find_if(hits.begin(), hits.end(), [shape](const Hit& hit) { return hit.shape == shape; });
        if (it == hits.end())
            it = hits.insert(hits.end(), Hit{shape, result.m_hitFraction, normal, triangle});
        else if (result.m_hitFraction < it->fraction)
            *it = Hit{shape, result.m_hitFraction, normal, triangle};
        return it->fraction; // further triangles of this mesh only count when nearer
    }

    // The shape of a body that a hit names: a compound reports its child as the triangle index.
    static Shape* HitShape(const Actor& actor, const btCollisionWorld::LocalShapeInfo* info)
    {
        const auto shapes = actor.getShapes();
        // When m_shapePart is -1, the triangle index is read as the compound child; otherwise
        // child 0 is assumed.
        int child = info && info->m_shapePart == -1 ? info->m_triangleIndex : 0;
        // Counts only non-trigger shapes, so for shapes [trigger, box, sphere] child 1 yields the
        // sphere; a child past the last solid shape gives null.
        for (uint32_t i = 0; i < actor.getNbShapes(); ++i)
            if (!shapes[i]->isTrigger() && child-- == 0)
                return shapes[i];
        return nullptr;
    }

    ShapesType shapesType;
    uint32_t groups;
    std::vector<Hit> hits;
};

// u, v of a point in a triangle: p = (1 - u - v) a + u b + v c.
void Barycentric(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c, float& u,
                 float& v)
{
    // Solves the 2x2 normal equations from edge dot products; for a=(0,0,0), b=(1,0,0), c=(0,1,0),
    // p=(0.25,0.5,0) the products give d00=1, d01=0, d11=1, d20=0.25, d21=0.5, so u=0.25 and
    // v=0.5.
    const btVector3 e0 = b - a, e1 = c - a, e2 = p - a;
    const btScalar d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1), d20 = e2.dot(e0), d21 = e2.dot(e1);
    const btScalar denominator = d00 * d11 - d01 * d01;
    u = v = 0.0f;
    // A near-zero determinant relative to d00*d11 means a degenerate triangle, and u and v are
    // then left at 0.
    if (std::fabs(denominator) <= 1e-12f * d00 * d11)
        return;
    u = (d11 * d20 - d01 * d21) / denominator;
    v = (d00 * d21 - d01 * d20) / denominator;
}

// The length of the ray inside the box, from its origin on: false when it misses.
bool ClipRay(const btVector3& origin, const btVector3& direction, const btVector3& low, const btVector3& high,
             btScalar& length)
{
    // Slab clipping: enter starts at 0 so only the part ahead of the origin counts, and length
    // comes in as the maximum distance and leaves as the exit distance.
    btScalar enter = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to an axis misses unless its origin lies inside that slab, and the axis
        // cannot shorten it; this also avoids dividing by zero.
        if (std::fabs(direction[axis]) < 1e-12f)
        {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return false;
            continue;
        }
        // For origin 0 along +x and a box from -1 to 5 in x with length 10: t0=-1, t1=5, enter
        // stays 0 and length becomes 5.
        const btScalar t0 = (low[axis] - origin[axis]) / direction[axis];
        const btScalar t1 = (high[axis] - origin[axis]) / direction[axis];
        enter = std::max(enter, std::min(t0, t1));
        length = std::min(length, std::max(t0, t1));
    }
    return enter <= length;
}

} // namespace

bool ContactStreamIterator::goNextPair()
{
    // A stream holds at most one pair, so this succeeds once, and only when the stream has at
    // least one patch.
    const bool first = !pairTaken && stream.patchCount > 0;
    pairTaken = true;
    return first;
}

bool ContactStreamIterator::goNextPatch()
{
    // Patches can only be walked after goNextPair; resetting point to -1 makes the next
    // goNextPoint land on point 0.
    if (!pairTaken || patch + 1 >= int64_t(stream.patchCount))
        return false;
    ++patch;
    point = -1;
    return true;
}

bool ContactStreamIterator::goNextPoint()
{
    // A negative patch means no patch has been selected yet, so there are no points to walk.
    if (patch < 0 || point + 1 >= int64_t(stream.patches[patch].pointCount))
        return false;
    ++point;
    return true;
}

Scene::World::World(Scene& scene, const SceneDesc& desc)
    : scene(scene), dispatcher(&configuration), filter(*this), dynamics(*this)
{
    // Registering the GImpact algorithm lets GImpact mesh shapes collide through this dispatcher.
    btGImpactCollisionAlgorithm::registerAlgorithm(&dispatcher);
    // Installing the filter on the pair cache routes every broadphase pair through MayTouch.
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    dynamics.setGravity(ToBullet(desc.gravity));
    // Soft bodies read gravity from the world info, so it is set there as well as on the rigid
    // world.
    dynamics.getWorldInfo().m_gravity = ToBullet(desc.gravity);
    // A second soft-body world info shares the broadphase and dispatcher but has zero gravity.
    weightless.m_broadphase = &broadphase;
    weightless.m_dispatcher = &dispatcher;
    weightless.m_gravity.setZero();
    weightless.m_sparsesdf.Initialize();
    // Both sparse distance fields get the same voxel size and are reset after it is changed.
    for (btSparseSdf<3>* field : {&dynamics.getWorldInfo().m_sparsesdf, &weightless.m_sparsesdf})
    {
        field->setDefaultVoxelsz(0.05f);
        field->Reset();
    }
}

Scene::World::~World() = default;

Scene::World::Dynamics::Dynamics(World& world)
    : btSoftRigidDynamicsWorld(&world.dispatcher, &world.broadphase, &world.solver, &world.configuration),
      owner(world)
{
}

void Scene::World::Dynamics::calculateSimulationIslands()
{
    // The scene has one material, the default, which every material index names: the average of
    // a pair's two is the default's own friction and restitution.
    const Material& material = owner.scene.defaultMaterial;
    const btScalar friction = material.getDynamicFriction();
    const btScalar restitution = material.getRestitution();
    // Runs after narrowphase and before the solver, so the overridden values are the ones the
    // solver uses; manifolds touching triggers or cloth keep Bullet's combined values.
    for (int i = 0; i < owner.dispatcher.getNumManifolds(); ++i)
    {
        btPersistentManifold* manifold = owner.dispatcher.getManifoldByIndexInternal(i);
        if (manifold->getBody0()->getUserIndex() != kBodyObject ||
            manifold->getBody1()->getUserIndex() != kBodyObject)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            manifold->getContactPoint(p).m_combinedFriction = friction;
            manifold->getContactPoint(p).m_combinedRestitution = restitution;
        }
    }
    // The base call still builds the islands, so sleeping and solving proceed as usual.
    btSoftRigidDynamicsWorld::calculateSimulationIslands();
}

bool Scene::World::PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const
{
    // Adapts Bullet's broadphase filter interface to MayTouch.
    return world.MayTouch(*static_cast<const btCollisionObject*>(a->m_clientObject),
                          *static_cast<const btCollisionObject*>(b->m_clientObject));
}

bool Scene::World::MayTouch(const btCollisionObject& a, const btCollisionObject& b) const
{
    const auto sideOf = [](const btCollisionObject& object)
    {
        Side side;
        side.kind = object.getUserIndex();
        if (side.kind == kBodyObject)
        {
            const auto* actor = static_cast<const Actor*>(object.getUserPointer());
            side = {kBodyObject, actor, actor->solidGroups, actor->Pushable(), actor->dynamic};
        }
        else if (side.kind == kTriggerObject)
        {
            const auto* shape = static_cast<const Shape*>(object.getUserPointer());
            side = {kTriggerObject, &shape->actor, 1u << shape->group, false, shape->actor.dynamic};
        }
        else if (side.kind == kClothObject)
            side = {kClothObject, nullptr, 1u << static_cast<const Cloth*>(object.getUserPointer())->group,
                    true, true};
        return side;
    };
    const Side x = sideOf(a), y = sideOf(b);
    // Unknown kinds are rejected, and two objects of one actor never pair, such as an actor's
    // trigger object and its own body.
    if (!x.kind || !y.kind || (x.actor && x.actor == y.actor))
        return false;
    // NX_AF_DISABLE_COLLISION on either actor removes the pair entirely, triggers included.
    for (const Actor* actor : {x.actor, y.actor})
        if (actor && actor->readActorFlag(NX_AF_DISABLE_COLLISION))
            return false;
    // A trigger pairs only with a body, and at least one side must belong to a dynamic actor or
    // cloth, so static triggers never see static bodies.
    if (x.kind == kTriggerObject || y.kind == kTriggerObject)
    {
        if ((x.kind == kTriggerObject ? y.kind : x.kind) != kBodyObject || !(x.dynamic || y.dynamic))
            return false;
    }
    else if ((x.kind == kClothObject && y.kind == kClothObject) || !(x.pushes || y.pushes))
        return false;
    // The last gate is the group table: some group of one side must be enabled against the other
    // side's groups.
    return scene.groupsCollide(x.groups, y.groups);
}

void Scene::World::ScanContacts(float seconds)
{
    // Every touch and overlap seen in this step gets the new stamp; entries still holding an older
    // stamp after the manifold loop ended during this step.
    ++stamp;
    stepManifolds.clear();
    const bool reportContacts = scene.contactReport != nullptr;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        // An overlap without contact points counts as neither a touch nor a trigger overlap, so a
        // pair whose points are gone ends its touch.
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        if (a->getUserIndex() == kTriggerObject || b->getUserIndex() == kTriggerObject)
        {
            const bool triggerFirst = a->getUserIndex() == kTriggerObject;
            const btCollisionObject* other = triggerFirst ? b : a;
            if (other->getUserIndex() != kBodyObject)
                continue;
            // Only the first point is read: its part index on the body side names the compound
            // child, which SolidShape turns into the touched shape.
            const btManifoldPoint& point = manifold->getContactPoint(0);
            Shape* shape = static_cast<Actor*>(other->getUserPointer())
                               ->SolidShape(triggerFirst ? point.m_index1 : point.m_index0);
            if (shape)
                Overlapping(*static_cast<Shape*>((triggerFirst ? a : b)->getUserPointer()), *shape);
            continue;
        }
        if (a->getUserIndex() == kBodyObject && b->getUserIndex() == kBodyObject)
            Touching(static_cast<Actor*>(a->getUserPointer()), static_cast<Actor*>(b->getUserPointer()),
                     manifold, reportContacts);
    }
    for (auto it = touches.begin(); it != touches.end();)
    {
        if (it->second.stamp == stamp)
        {
            ++it;
            continue;
        }
        // Ended touches queue END_TOUCH only when a contact report is set, but they are dropped
        // from touches either way.
        if (reportContacts)
            QueueContact(it->second.actors, NX_NOTIFY_ON_END_TOUCH);
        it = touches.erase(it);
    }
    for (auto it = overlaps.begin(); it != overlaps.end();)
    {
        if (it->second.stamp == stamp)
        {
            ++it;
            continue;
        }
        // QueueTrigger itself checks the report and the shape's flags, so a leave may queue
        // nothing.
        QueueTrigger(*it->second.trigger, *it->second.other, NX_TRIGGER_ON_LEAVE);
        it = overlaps.erase(it);
    }
    // Points are gathered after every pair is known, so each contact's manifolds can be grouped
    // together.
    AddContactPoints(seconds);
}

void Scene::World::Touching(Actor* a, Actor* b, const btPersistentManifold* manifold, bool report)
{
    // Swapping puts the lower id first, which makes the key independent of manifold order and
    // fixes which actor the reported forces act on.
    if (a->id > b->id)
        std::swap(a, b);
    const auto [it, fresh] = touches.try_emplace(PairKey(a->id, b->id), Touch{{a, b}, 0, UINT32_MAX});
    Touch& touch = it->second;
    // Another manifold of a pair already seen this step is attached to the same queued contact, or
    // ignored when that pair was not reported.
    if (!fresh && touch.stamp == stamp)
    {
        if (touch.contact != UINT32_MAX) // another manifold of a pair already reported
            stepManifolds.emplace_back(touch.contact, manifold);
        return;
    }
    touch.stamp = stamp;
    touch.contact = UINT32_MAX;
    // Ongoing touches between two inactive bodies are not reported, so resting pairs do not queue
    // ON_TOUCH every step; a new touch is reported whenever reporting is on.
    if (!report || (!fresh && !a->body->isActive() && !b->body->isActive()))
        return;
    touch.contact = QueueContact(touch.actors, fresh ? NX_NOTIFY_ON_START_TOUCH : NX_NOTIFY_ON_TOUCH);
    stepManifolds.emplace_back(touch.contact, manifold);
}

void Scene::World::Overlapping(Shape& trigger, Shape& other)
{
    // One trigger event per trigger and shape pair per step: ENTER the first time, STAY on later
    // steps while the stamp keeps being refreshed.
    const auto [it, fresh] =
        overlaps.try_emplace(PairKey(trigger.id, other.id), Overlap{&trigger, &other, 0});
    if (!fresh && it->second.stamp == stamp)
        return;
    it->second.stamp = stamp;
    QueueTrigger(trigger, other, fresh ? NX_TRIGGER_ON_ENTER : NX_TRIGGER_ON_STAY);
}

uint32_t Scene::World::QueueContact(Actor* const (&pair)[2], ContactPairFlag event)
{
    // The returned index lets Touching attach manifolds; forces start empty and patchCount at 0
    // until AddContactPoints fills them.
    const uint32_t index = static_cast<uint32_t>(contacts.size());
    contacts.push_back({{pair[0], pair[1]}, event, {}, {}, static_cast<uint32_t>(patches.size()), 0});
    reports.push_back({ReportKind::contact, index, 1});
    return index;
}

void Scene::World::QueueTrigger(Shape& trigger, Shape& other, ShapeFlag status)
{
    // Nothing is queued unless a trigger report exists and the trigger shape's flags include this
    // status bit.
    if (!scene.triggerReport || !(trigger.flags & status))
        return;
    reports.push_back({ReportKind::trigger, static_cast<uint32_t>(triggers.size()), 1});
    triggers.push_back({&trigger, &other, status});
}

void Scene::World::AddContactPoints(float seconds)
{
    const auto byContact = [](const auto& x, const auto& y) { return x.first < y.first; };
    // Sorting by contact index makes each contact's patches contiguous: [(0,m1),(1,m2),(0,m3)]
    // becomes [(0,m1),(0,m3),(1,m2)], and the stable sort keeps m1 ahead of m3.
    if (!std::is_sorted(stepManifolds.begin(), stepManifolds.end(), byContact))
        std::stable_sort(stepManifolds.begin(), stepManifolds.end(), byContact);
    for (const auto& [index, manifold] : stepManifolds)
    {
        QueuedContact& contact = contacts[index];
        // firstPatch is set at the contact's first patch, so firstPatch plus patchCount spans only
        // its own patches.
        if (contact.patchCount++ == 0)
            contact.firstPatch = static_cast<uint32_t>(patches.size());
        // Bullet's normals point from body 1 to body 0; the forces are those on the first actor.
        const btScalar sign = manifold->getBody0() == contact.actors[0]->body.get() ? 1.0f : -1.0f;
        // Dividing impulse by the step length gives force: an impulse of 2 over a 1/60 s step sums
        // to 120.
        const btScalar perSecond = sign / seconds;
        ContactPatch patch;
        // Points are appended contiguously, so each patch is firstPoint plus pointCount into
        // points.
        patch.firstPoint = static_cast<uint32_t>(points.size());
        patch.pointCount = static_cast<uint32_t>(manifold->getNumContacts());
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            points.push_back(FromBullet(point.getPositionWorldOnB()));
            contact.normalForce = contact.normalForce + FromBullet(point.m_normalWorldOnB *
                                                                   (point.getAppliedImpulse() * perSecond));
            contact.frictionForce =
                contact.frictionForce +
                FromBullet((point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                            point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                           perSecond);
        }
        patches.push_back(patch);
    }
}

void Scene::World::ScanSleep()
{
    // Two passes queue every newly woken actor as one wake report, then every newly sleeping actor
    // as one sleep report.
    for (const bool wake : {true, false})
    {
        const uint32_t first = static_cast<uint32_t>(actors.size());
        for (Actor* actor : bodies)
        {
            // Only pushable bodies can count as asleep; every other actor is always treated as
            // awake.
            const bool asleep = actor->Pushable() && actor->body->getActivationState() == ISLAND_SLEEPING;
            // Skips actors whose state matches the last one reported, and those that belong to the
            // other pass.
            if (asleep == actor->sleepReported || asleep == wake)
                continue;
            // The reported state is updated even without userNotify, so setting one later does not
            // replay old changes.
            actor->sleepReported = asleep;
            if (scene.userNotify)
                actors.push_back(actor);
        }
        const uint32_t count = static_cast<uint32_t>(actors.size()) - first;
        if (count > 0)
            reports.push_back({wake ? ReportKind::wake : ReportKind::sleep, first, count});
    }
}

void Scene::World::Forget(const Actor& actor)
{
    // Removes the actor from every World list and every pending touch and overlap, so no later
    // END_TOUCH or LEAVE names it; cloths drop attachments to its body.
    EraseValue(bodies, const_cast<Actor*>(&actor));
    EraseValue(moving, const_cast<Actor*>(&actor));
    EraseValue(triggerCarriers, const_cast<Actor*>(&actor));
    std::erase_if(
        touches, [&actor](const auto& entry)
        { return entry.second.actors[0] == &actor || entry.second.actors[1] == &actor; });
    std::erase_if(overlaps, [&actor](const auto& entry)
                  { return &entry.second.trigger->actor == &actor || &entry.second.other->actor == &actor; });
    for (const auto& cloth : scene.cloths)
        cloth->Detach(*actor.body);
}

Scene::Scene(PhysicsSDK& sdk, const SceneDesc& desc)
    : sdk(sdk), bullet(std::make_unique<World>(*this, desc)), maxTimestep(1.0f / 60.0f), maxIter(8),
      method(NX_TIMESTEP_FIXED)
{
    // All bits set means every group starts enabled against every group.
    std::fill(std::begin(groupRows), std::end(groupRows), 0xFFFFFFFFu);
    // Applies the description's timing through the same validation as later calls, keeping the
    // defaults when it is invalid.
    setTiming(desc.maxTimestep, desc.maxIter, desc.timeStepMethod);
}

Scene::~Scene()
{
    // Cloths go first, since they can attach to actor bodies; then actors, then released actors
    // still held for reports.
    cloths.clear();
    actors.clear();
    bullet->released.clear();
}

void Scene::setTiming(float newMaxTimestep, uint32_t newMaxIter, TimeStepMethod newMethod)
{
    // A non-positive, NaN or infinite timestep keeps the previous one, and maxIter is at least 1.
    if (newMaxTimestep > 0.0f && std::isfinite(newMaxTimestep))
        maxTimestep = newMaxTimestep;
    maxIter = std::max(newMaxIter, 1u);
    method = newMethod;
}

void Scene::simulate(float elapsed)
{
    // A call while results are pending is ignored; fetchResults clears running.
    if (running)
        return;
    running = true;
    uint32_t steps = 0;
    float seconds = maxTimestep;
    // Variable mode runs one step of the whole elapsed time, capped at 1e6.
    if (elapsed > 0.0f && method == NX_TIMESTEP_VARIABLE)
    {
        steps = 1;
        seconds = std::min(elapsed, 1e6f);
    }
    else if (elapsed > 0.0f)
    {
        // A sum of whole steps handed back counts as whole despite rounding; time past maxIter
        // steps is dropped.
        owed += std::min(elapsed, float(maxIter + 1) * maxTimestep);
        // With maxTimestep 1/60 and maxIter 8: 0.05 s owed gives whole 3 and three steps; a 1 s
        // frame is capped to 9/60, gives whole 9, runs 8 steps and drops the ninth.
        const float whole = std::floor(owed / maxTimestep + 1e-4f);
        steps = static_cast<uint32_t>(std::min(whole, float(maxIter)));
        owed = std::max(0.0f, owed - whole * maxTimestep);
    }
    stepsRun = steps;
    for (uint32_t i = 0; i < steps; ++i)
        step(seconds, i, steps);
    World& w = *bullet;
    // Queued motion is cleared only after at least one step ran, so it carries over a call that
    // ran no step.
    if (steps > 0)
    {
        for (Actor* actor : w.moving)
            actor->ClearMotion();
        w.moving.clear();
    }
    if (!cloths.empty())
    {
        // The sparse distance-field caches are pruned only when cloths exist.
        w.dynamics.getWorldInfo().m_sparsesdf.GarbageCollect();
        w.weightless.m_sparsesdf.GarbageCollect();
    }
}

void Scene::step(float seconds, uint32_t index, uint32_t count)
{
    World& w = *bullet;
    for (Actor* actor : w.moving)
        actor->ApplyStep(index, count);
    for (Actor* actor : w.triggerCarriers)
        actor->PlaceTriggers();
    // With zero substeps Bullet takes one step of exactly seconds.
    w.dynamics.stepSimulation(seconds, 0, seconds);
    for (const auto& cloth : cloths)
        cloth->Damp();
    // Contacts and sleep are scanned after cloth damping, so every step queues its own reports.
    w.ScanContacts(seconds);
    w.ScanSleep();
}

bool Scene::fetchResults(SimulationStatus, bool)
{
    // Returns false when no simulate call is pending; both arguments are ignored.
    if (!running)
        return false;
    for (const auto& cloth : cloths)
        cloth->WriteMeshData();
    debugLines.lines.clear();
    if (sdk.getParameter(NX_VISUALIZATION_SCALE) != 0.0f)
    {
        LineCollector collector(debugLines.lines);
        // The collector is local, so the drawer is attached only while this frame's lines are
        // drawn.
        bullet->dynamics.setDebugDrawer(&collector);
        bullet->dynamics.debugDrawWorld();
        bullet->dynamics.setDebugDrawer(nullptr);
    }
    // Reports are delivered while running is still true, so a simulate call made from a callback
    // is ignored.
    deliverReports();
    running = false;
    return true;
}

void Scene::deliverReports()
{
    World& w = *bullet;
    // While delivering, releaseActor keeps released actors alive, so later reports can still flag
    // them.
    w.delivering = true;
    std::vector<Actor*> changed;
    for (const World::Report& report : w.reports)
    {
        if (report.kind == World::ReportKind::contact && contactReport)
        {
            const World::QueuedContact& queued = w.contacts[report.first];
            ContactPair pair;
            for (int i = 0; i < 2; ++i)
            {
                pair.actors[i] = queued.actors[i];
                pair.isDeletedActor[i] = queued.actors[i]->released;
            }
            // The stream points into World buffers that are cleared after delivery, so it is valid
            // only during the callback.
            pair.stream = {w.patches.data() + queued.firstPatch, queued.patchCount, w.points.data()};
            pair.sumNormalForce = queued.normalForce;
            pair.sumFrictionForce = queued.frictionForce;
            contactReport->onContactNotify(pair, queued.events);
        }
        else if (report.kind == World::ReportKind::trigger && triggerReport)
        {
            const World::QueuedTrigger& queued = w.triggers[report.first];
            // Trigger events naming a released actor are dropped, not flagged.
            if (!queued.trigger->actor.released && !queued.other->actor.released)
                triggerReport->onTrigger(*queued.trigger, *queued.other, queued.status);
        }
        else if ((report.kind == World::ReportKind::wake || report.kind == World::ReportKind::sleep) &&
                 userNotify)
        {
            changed.clear();
            std::copy_if(w.actors.begin() + report.first, w.actors.begin() + report.first + report.count,
                         std::back_inserter(changed), [](const Actor* actor) { return !actor->released; });
            // A group whose actors were all released produces no callback.
            if (changed.empty())
                continue;
            if (report.kind == World::ReportKind::wake)
                userNotify->onWake(changed.data(), static_cast<uint32_t>(changed.size()));
            else
                userNotify->onSleep(changed.data(), static_cast<uint32_t>(changed.size()));
        }
    }
    w.delivering = false;
    w.reports.clear();
    w.contacts.clear();
    w.patches.clear();
    w.points.clear();
    w.triggers.clear();
    w.actors.clear();
    // Clearing released destroys the actors kept alive for this delivery.
    w.released.clear();
}

Actor* Scene::createActor(const ActorDesc& desc)
{
    // Returns null when Accepts rejects the description; each actor gets a new id from nextId.
    if (!Actor::Accepts(desc))
        return nullptr;
    actors.push_back(std::make_unique<Actor>(*this, desc, nextId()));
    return actors.back().get();
}

void Scene::releaseActor(Actor& actor)
{
    const auto it =
        std::find_if(actors.begin(), actors.end(), [&actor](const auto& a) { return a.get() == &actor; });
    // An actor not owned by this scene is ignored.
    if (it == actors.end())
        return;
    std::unique_ptr<Actor> owned = std::move(*it);
    actors.erase(it);
    World& w = *bullet;
    w.Forget(actor);
    actor.Detach();
    actor.released = true;
    // The actor is held until delivery when reports may name it; otherwise owned destroys it when
    // this function returns.
    if (w.delivering || !w.reports.empty())
        w.released.push_back(std::move(owned));
}

Cloth* Scene::createCloth(const ClothDesc& desc)
{
    // Rejects a missing mesh, a group of 32 or more, a density that is not positive (NaN included)
    // and a negative or NaN thickness.
    if (!desc.clothMesh || desc.collisionGroup >= 32 || !(desc.density > 0.0f) || !(desc.thickness >= 0.0f))
        return nullptr;
    auto cloth = std::make_unique<Cloth>(*this, desc);
    // A cloth whose constructor produced no body is discarded, and null is returned.
    if (!cloth->body)
        return nullptr;
    cloths.push_back(std::move(cloth));
    return cloths.back().get();
}

void Scene::releaseCloth(Cloth& cloth)
{
    // Destroys the matching cloth; a cloth the scene does not own is ignored.
    std::erase_if(
        cloths, [&cloth](const auto& c) { return c.get() == &cloth; });
}

void Scene::setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool enable)
{
    // Groups of 32 or more are out of range and change nothing.
    if (group1 >= 32 || group2 >= 32)
        return;
    const auto set = [enable](uint32_t& row, uint16_t group)
    { row = enable ? row | (1u << group) : row & ~(1u << group); };
    set(groupRows[group1], group2);
    set(groupRows[group2], group1);
    // The table is kept symmetric, and every actor and cloth is refiltered so that existing pairs
    // follow the new rule.
    for (const auto& actor : actors)
        actor->RefreshFilter();
    for (const auto& cloth : cloths)
        bullet->Refilter(*cloth->body);
}

bool Scene::getGroupCollisionFlag(uint16_t group1, uint16_t group2) const
{
    return group1 < 32 && group2 < 32 && (groupRows[group1] & (1u << group2));
}

bool Scene::groupsCollide(uint32_t groupsA, uint32_t groupsB) const
{
    // Visits each set bit of groupsA; for groupsA 0b101 rows 0 and 2 are tested against groupsB.
    for (uint32_t group = 0; groupsA; ++group, groupsA >>= 1)
        if ((groupsA & 1) && (groupRows[group] & groupsB))
            return true;
    return false;
}

uint32_t Scene::raycastAllShapes(const Ray& worldRay, UserRaycastReport& report, ShapesType shapesType,
                                 uint32_t groups, float maxDist, uint32_t)
{
    const btVector3 origin = ToBullet(worldRay.orig);
    btVector3 direction = ToBullet(worldRay.dir);
    // Returns 0 with no actors, a non-finite ray, a zero direction, or a maxDist that is not
    // positive or is NaN.
    if (actors.empty() || !worldRay.orig.isFinite() || !worldRay.dir.isFinite() ||
        !(direction.length2() > 0.0f) || !(maxDist > 0.0f))
        return 0;
    direction.normalize();
    btVector3 low, high;
    bullet->broadphase.getBroadphaseAabb(low, high);
    btScalar length = maxDist;
    // length shrinks to where the ray leaves the broadphase bounds grown by 1, so a huge maxDist
    // still gives a bounded end point.
    if (!ClipRay(origin, direction, low - btVector3(1, 1, 1), high + btVector3(1, 1, 1), length))
        return 0;
    const btVector3 end = origin + direction * length;
    RayCollector collector(shapesType, groups);
    bullet->dynamics.rayTest(origin, end, collector);
    // Hits are sorted by fraction, so the report sees them in increasing distance.
    std::sort(collector.hits.begin(), collector.hits.end(),
              [](const RayCollector::Hit& a, const RayCollector::Hit& b) { return a.fraction < b.fraction; });
    uint32_t reported = 0;
    for (const RayCollector::Hit& found : collector.hits)
    {
        RaycastHit hit;
        hit.shape = found.shape;
        // Fractions are along origin to end, so distance is length times fraction: length 5 and
        // fraction 0.4 give 2.
        const btVector3 impact = origin + direction * (length * found.fraction);
        hit.worldImpact = FromBullet(impact);
        // Normals are normalized unless they are near zero.
        hit.worldNormal = FromBullet(found.normal.fuzzyZero() ? found.normal : found.normal.normalized());
        hit.distance = length * found.fraction;
        hit.materialIndex = found.shape->getMaterial();
        // Mesh hits also carry the face and the impact's barycentric u and v in the
        // world-transformed triangle.
        if (const TriangleMesh* mesh = found.shape->getMesh())
        {
            hit.faceID = static_cast<uint32_t>(found.triangle);
            const btTransform pose = found.shape->WorldTransform();
            const uint32_t* corner = mesh->getTriangles() + 3 * size_t(hit.faceID);
            const Vec3* vertices = mesh->getVertices();
            Barycentric(impact, pose * ToBullet(vertices[corner[0]]), pose * ToBullet(vertices[corner[1]]),
                        pose * ToBullet(vertices[corner[2]]), hit.u, hit.v);
        }
        // The count includes the hit on which onHit returned false to stop.
        ++reported;
        if (!report.onHit(hit))
            break;
    }
    return reported;
}

} // namespace physx
