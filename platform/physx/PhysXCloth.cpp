/*
 * Runs a cloth as a Bullet soft body built from a cooked cloth mesh. The constructor turns the
 * mesh's welded nodes and triangles into body nodes, stretch links, optional bending links and
 * faces, weighs the body by surface area and adds it to the scene's dynamics world; the destructor
 * removes it again. Between steps the scene can anchor nodes to nearby solid shapes, detach them
 * from one rigid body, damp the cloth's internal motion, and copy node positions, normals and the
 * mesh's indices into the caller's buffers. The mesh's reference count goes up only when a body
 * was made, and down only when one is removed.
 */
#include "physx/PhysXCooking.h"
#include "physx/PhysXWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace physx
{

namespace
{

// Fractional coefficients are forced into 0..1, so 1.5 becomes 1 and -0.2 becomes 0.
float Unit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

uint64_t EdgeKey(int a, int b)
{
    // Smaller node in the high 32 bits, larger in the low, so edges 3–1 and 1–3 both give (1 <<
    // 32) | 3 and each edge is linked once.
    return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
}

// The cloth's triangles over its nodes, leaving out those that welding collapsed.
std::vector<std::array<int, 3>> NodeTriangles(const ClothMesh& mesh)
{
    std::vector<std::array<int, 3>> faces;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        const std::array<int, 3> face = {int(mesh.vertexNodes[mesh.indices[i]]),
                                         int(mesh.vertexNodes[mesh.indices[i + 1]]),
                                         int(mesh.vertexNodes[mesh.indices[i + 2]])};
        // A triangle with two corners on one node has no area and no edge to link, so it is
        // dropped.
        if (face[0] != face[1] && face[1] != face[2] && face[0] != face[2])
            faces.push_back(face);
    }
    return faces;
}

float Area(const ClothMesh& mesh, const std::vector<std::array<int, 3>>& faces)
{
    float area = 0.0f;
    for (const auto& f : faces)
    {
        const Vec3 n = (mesh.nodes[f[1]] - mesh.nodes[f[0]]).cross(mesh.nodes[f[2]] - mesh.nodes[f[0]]);
        area += 0.5f * std::sqrt(n.dot(n));
    }
    return area;
}

// Links along every edge, and with bending, across every pair of triangles sharing an edge.
void AddLinks(btSoftBody& body, const std::vector<std::array<int, 3>>& faces, btSoftBody::Material* bending)
{
    std::unordered_set<uint64_t> links;
    std::unordered_map<uint64_t, int> opposite; // edge -> the third node of its first triangle
    const auto link = [&](int a, int b, btSoftBody::Material* material)
    {
        // The stretch pass runs first, so a bending link between nodes already joined by an edge
        // is skipped.
        if (links.insert(EdgeKey(a, b)).second)
            body.appendLink(a, b, material);
    };
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k)
            link(f[k], f[(k + 1) % 3], body.m_materials[0]);
    if (!bending)
        return;
    // The first triangle on an edge records its third node; a later one on that edge links its own
    // third node to it. For (0,1,2) then (2,1,3), edge 1–2 stores 0 and the second triangle links
    // 0 to 3 across the fold; a repeated triangle, whose third node matches, adds nothing.
    for (const auto& f : faces)
        for (int k = 0; k < 3; ++k)
        {
            const int third = f[(k + 2) % 3];
            const auto [it, first] = opposite.try_emplace(EdgeKey(f[k], f[(k + 1) % 3]), third);
            if (!first && it->second != third)
                link(it->second, third, bending);
        }
}

void WriteVec3(void* begin, uint32_t stride, uint32_t index, const btVector3& value)
{
    const float xyz[3] = {value.x(), value.y(), value.z()};
    std::memcpy(static_cast<uint8_t*>(begin) + size_t(index) * stride, xyz, sizeof(xyz));
}

} // namespace

Cloth::Cloth(Scene& owner, const ClothDesc& desc)
    : scene(owner), mesh(*desc.clothMesh), meshData(desc.meshData), group(desc.collisionGroup),
      thickness(desc.thickness), attachmentResponse(Unit(desc.attachmentResponseCoefficient)),
      damping((desc.flags & NX_CLF_DAMPING) ? Unit(desc.dampingCoefficient) : 0.0f)
{
    const auto faces = NodeTriangles(mesh);
    const float area = Area(mesh, faces);
    // A mesh with no usable triangle, or with zero, NaN or infinite area, makes no body and takes
    // no mesh reference.
    if (faces.empty() || !(area > 0.0f) || !std::isfinite(area))
        return;
    Scene::World& world = scene.world();
    const btTransform pose = ToBullet(desc.globalPose);
    std::vector<btVector3> positions;
    for (const Vec3& node : mesh.nodes)
        positions.push_back(pose * ToBullet(node));
    btSoftBodyWorldInfo& info =
        (desc.flags & NX_CLF_GRAVITY) ? world.dynamics.getWorldInfo() : world.weightless;
    body = std::make_unique<btSoftBody>(&info, int(positions.size()), positions.data(), nullptr);
    body->m_materials[0]->m_kLST = Unit(desc.stretchingStiffness);
    btSoftBody::Material* bending = nullptr;
    if (desc.flags & NX_CLF_BENDING)
    {
        bending = body->appendMaterial();
        bending->m_kLST = Unit(desc.bendingStiffness);
    }
    AddLinks(*body, faces, bending);
    for (const auto& f : faces)
        body->appendFace(f[0], f[1], f[2]);
    body->m_cfg.kDF = Unit(desc.friction);
    body->m_cfg.kPR = (desc.flags & NX_CLF_PRESSURE) ? desc.pressure : 0.0f;
    body->m_cfg.piterations = int(std::clamp(desc.solverIterations, 1u, 100u));
    body->getCollisionShape()->setMargin(std::max(thickness, 0.001f));
    // Mass is density times surface area, spread over the nodes by face area: density 2 over area
    // 3 gives 6.
    body->setTotalMass(desc.density * area, true);
    // The user pointer and index let code handed Bullet's collision objects recognise this cloth
    // and get back to it.
    body->setUserPointer(this);
    body->setUserIndex(kClothObject);
    world.dynamics.addSoftBody(body.get());
    ++mesh.references;
}

Cloth::~Cloth()
{
    // Without a body nothing was added to the world or counted on the mesh, so there is nothing to
    // undo.
    if (!body)
        return;
    scene.world().dynamics.removeSoftBody(body.get());
    --mesh.references;
}

void Cloth::setGroup(uint16_t value)
{
    // Groups above 31 are ignored, and an unchanged group skips the refilter.
    if (value >= 32 || value == group)
        return;
    group = value;
    scene.world().Refilter(*body);
}

void Cloth::putToSleep()
{
    body->setVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->setActivationState(ISLAND_SLEEPING);
}

void Cloth::wakeUp(float)
{
    body->activate(true);
}

bool Cloth::isSleeping() const
{
    return body->getActivationState() == ISLAND_SLEEPING;
}

uint32_t Cloth::getNumberOfParticles() const
{
    return uint32_t(body->m_nodes.size());
}

void Cloth::attachToCollidingShapes(uint32_t attachmentFlags)
{
    // Two-way anchors push on the rigid body by the attachment response; otherwise influence 0
    // lets the cloth only follow it.
    const btScalar influence = (attachmentFlags & NX_CLOTH_ATTACHMENT_TWOWAY) ? attachmentResponse : 0.0f;
    for (const auto& actor : scene.actors)
        for (const Shape* shape : actor->solids)
        {
            // Triangle-mesh shapes are skipped; every other solid shape is treated as convex for
            // the distance test.
            if (shape->type == NX_SHAPE_MESH)
                continue;
            const auto* convex = static_cast<const btConvexShape*>(shape->collisionShape);
            const btTransform pose = shape->WorldTransform();
            btVector3 low, high;
            convex->getAabb(pose, low, high);
            // Bounds widened by the thickness cheaply rule out far nodes before the exact distance
            // test.
            const btVector3 reach(thickness, thickness, thickness);
            for (int i = 0; i < body->m_nodes.size(); ++i)
            {
                const btVector3& x = body->m_nodes[i].m_x;
                if (body->m_nodes[i].m_battach || !TestPointAgainstAabb2(low - reach, high + reach, x))
                    continue;
                btGjkEpaSolver2::sResults result;
                // A node at most the thickness from the shape, or inside it, is anchored to the
                // actor's body with collision between cloth and body disabled.
                if (btGjkEpaSolver2::SignedDistance(x, 0.0f, convex, pose, result) <= thickness)
                    body->appendAnchor(i, actor->body.get(), true, influence);
            }
        }
}

void Cloth::Detach(const btRigidBody& rigid)
{
    // Walks backward because a removed anchor is replaced by the last one, which has already been
    // checked.
    for (int i = body->m_anchors.size() - 1; i >= 0; --i)
        if (body->m_anchors[i].m_body == &rigid)
        {
            body->m_anchors[i].m_node->m_battach = 0;
            body->m_anchors.swap(i, body->m_anchors.size() - 1);
            body->m_anchors.pop_back();
        }
    // Re-enables the collision that anchoring disabled.
    body->m_collisionDisabledObjects.remove(&rigid);
}

void Cloth::Damp()
{
    if (damping == 0.0f || !body->isActive())
        return;
    btVector3 momentum(0.0f, 0.0f, 0.0f);
    btScalar mass = 0.0f;
    for (int i = 0; i < body->m_nodes.size(); ++i)
    {
        const btSoftBody::Node& node = body->m_nodes[i];
        // Nodes with zero inverse mass count as massless here, so fixed nodes do not pull the
        // mean.
        const btScalar nodeMass = node.m_im > 0.0f ? 1.0f / node.m_im : 0.0f;
        momentum += node.m_v * nodeMass;
        mass += nodeMass;
    }
    const btVector3 mean = mass > 0.0f ? momentum / mass : momentum;
    for (int i = 0; i < body->m_nodes.size(); ++i)
        body->m_nodes[i].m_v = mean + (body->m_nodes[i].m_v - mean) * (1.0f - damping);
}

void Cloth::WriteMeshData() const
{
    const btSoftBody::tNodeArray& nodes = body->m_nodes;
    // Each node's normal sums its faces' unnormalised cross products, so larger faces weigh more;
    // a node on no face keeps a zero normal, which is written as is.
    std::vector<btVector3> normals(size_t(nodes.size()), btVector3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < body->m_faces.size(); ++i)
    {
        const btSoftBody::Face& face = body->m_faces[i];
        const btVector3 n = (face.m_n[1]->m_x - face.m_n[0]->m_x).cross(face.m_n[2]->m_x - face.m_n[0]->m_x);
        for (const btSoftBody::Node* node : face.m_n)
            normals[size_t(node - &nodes[0])] += n;
    }
    const uint32_t vertices = std::min(uint32_t(mesh.vertexNodes.size()), meshData.maxVertices);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const uint32_t node = mesh.vertexNodes[v];
        if (meshData.verticesPosBegin)
            WriteVec3(meshData.verticesPosBegin, meshData.verticesPosByteStride, v, nodes[int(node)].m_x);
        if (meshData.verticesNormalBegin)
            WriteVec3(meshData.verticesNormalBegin, meshData.verticesNormalByteStride, v,
                      normals[node].fuzzyZero() ? normals[node] : normals[node].normalized());
    }
    if (meshData.numVerticesPtr)
        *meshData.numVerticesPtr = vertices;
    const bool shortIndices = meshData.flags & NX_MDF_16_BIT_INDICES;
    // With 16-bit indices and more than 65536 vertices no indices are written and the count is 0;
    // otherwise only whole triangles are written, so maxIndices 10 allows 9.
    const bool fits = !shortIndices || mesh.vertexNodes.size() <= 0x10000;
    const uint32_t indices = fits && meshData.indicesBegin
                                 ? std::min(uint32_t(mesh.indices.size()), meshData.maxIndices / 3 * 3)
                                 : 0;
    auto* out = static_cast<uint8_t*>(meshData.indicesBegin);
    for (uint32_t i = 0; i < indices; ++i, out += meshData.indicesByteStride)
        if (shortIndices)
        {
            const uint16_t index = uint16_t(mesh.indices[i]);
            std::memcpy(out, &index, sizeof(index));
        }
        else
            std::memcpy(out, &mesh.indices[i], sizeof(uint32_t));
    if (meshData.numIndicesPtr)
        *meshData.numIndicesPtr = indices;
}

} // namespace physx
