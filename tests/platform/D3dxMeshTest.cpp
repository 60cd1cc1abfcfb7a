// Meshes on the recording back end: creation limits, clones by usage, attribute tables,
// adjacency, optimisation, the draw calls of DrawSubset, bounds and tangent frames.
#include "d3dx/D3dxMesh.h"
#include "EngineVertexLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace d3dx;
using namespace d3d9;

namespace
{

// The older engine vertex, with a binormal between tangent and second texture coordinates.
const VertexElement binormalLayout[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                        {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
                                        {0, 56, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                        D3DDECL_END};

// Runs each test against a recording device with logging on, so DrawLog can read back the calls a
// mesh makes.
class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        direct3D = CreateRecordingDirect3D();
        parameters.backBufferWidth = 16;
        parameters.backBufferHeight = 16;
        parameters.backBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
        // With logging on, CallLog holds every call, and DrawLog filters it.
        device->SetLogging(true);
    }
    void TearDown() override
    {
        // The meshes are released before the device and Direct3D objects they were made with.
        for (Mesh* mesh : meshes)
            mesh->Release();
        device->Release();
        direct3D->Release();
    }
    // Puts the mesh in the list TearDown releases and returns it, so calls can be chained.
    Mesh* Keep(Mesh* mesh)
    {
        meshes.push_back(mesh);
        return mesh;
    }
    // An engine-layout mesh of the vertices, faces (three indices each) and face attributes.
    Mesh* Make(const std::vector<EngineVertex>& vertices, const std::vector<uint32_t>& indices,
               const std::vector<uint32_t>& attributes, uint32_t options = D3DXMESH_MANAGED)
    {
        // ASSERT macros may only be used in functions that return void, so this helper checks with
        // EXPECT instead.
        Mesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMesh(uint32_t(attributes.size()), uint32_t(vertices.size()), options,
                                 engineLayout, device, &mesh),
                  D3D_OK);
        void* data = nullptr;
        mesh->LockVertexBuffer(0, &data);
        // A raw copy, so EngineVertex has to match engineLayout byte for byte.
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(EngineVertex));
        mesh->UnlockVertexBuffer();
        mesh->LockIndexBuffer(0, &data);
        // The index width follows D3DXMESH_32BIT: 16-bit meshes take uint16_t indices.
        for (size_t i = 0; i < indices.size(); ++i)
            if (options & D3DXMESH_32BIT)
                static_cast<uint32_t*>(data)[i] = indices[i];
            else
                static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
        mesh->UnlockIndexBuffer();
        uint32_t* ids = nullptr;
        mesh->LockAttributeBuffer(0, &ids);
        // The attribute buffer holds one id per face, not per index.
        std::copy(attributes.begin(), attributes.end(), ids);
        mesh->UnlockAttributeBuffer();
        return Keep(mesh);
    }
    // Reads the indices as uint16_t, so it applies only to 16-bit meshes. It reads three per face.
    static std::vector<uint16_t> Indices(Mesh* mesh)
    {
        void* data = nullptr;
        mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
        std::vector<uint16_t> out(static_cast<uint16_t*>(data),
                                  static_cast<uint16_t*>(data) + mesh->GetNumFaces() * 3);
        mesh->UnlockIndexBuffer();
        return out;
    }
    static std::vector<EngineVertex> Vertices(Mesh* mesh)
    {
        void* data = nullptr;
        mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
        std::vector<EngineVertex> out(static_cast<EngineVertex*>(data),
                                      static_cast<EngineVertex*>(data) + mesh->GetNumVertices());
        mesh->UnlockVertexBuffer();
        return out;
    }
    static std::vector<AttributeRange> Table(Mesh* mesh)
    {
        uint32_t size = 0;
        // The first call passes a null table only to learn how many entries there are. The second
        // call fills them in.
        mesh->GetAttributeTable(nullptr, &size);
        std::vector<AttributeRange> table(size);
        mesh->GetAttributeTable(table.data(), &size);
        return table;
    }
    // The calls of a DrawSubset, without those that make the device's objects.
    std::vector<std::string> DrawLog(Mesh* mesh, uint32_t attribute)
    {
        device->ClearCallLog();
        mesh->DrawSubset(attribute);
        // The device logs the calls itself, so only the ones DrawSubset makes are recorded here.
        std::vector<std::string> calls;
        for (const std::string& line : device->CallLog())
            if (line.rfind("Create", 0) != 0)
                calls.push_back(line.substr(0, line.find(" #")));
        return calls;
    }

    Direct3D* direct3D = nullptr;
    Device* device = nullptr;
    PresentParameters parameters;
    std::vector<Mesh*> meshes;
};

// A unit quad in the xy plane facing -z, as two faces, with u along x and v down y.
std::vector<EngineVertex> Quad(float z = 0.0f)
{
    // Vertices 0..3 sit at (0,0), (0,1), (1,1), (1,0), so the faces {0,1,2} and {0,2,3} cover the
    // square. v = 1 - y.
    return {{{0, 0, z}, {0, 0, -1}, {0, 1}, {}, {}},
            {{0, 1, z}, {0, 0, -1}, {0, 0}, {}, {}},
            {{1, 1, z}, {0, 0, -1}, {1, 0}, {}, {}},
            {{1, 0, z}, {0, 0, -1}, {1, 1}, {}, {}}};
}

// Checks only as many floats of a as b lists, to within 1e-5.
bool Near(const float* a, std::initializer_list<float> b)
{
    const float* value = a;
    for (const float expected : b)
        if (std::fabs(*value++ - expected) > 1e-5f)
            return false;
    return true;
}

} // namespace

TEST_F(MeshTest, CreationChecksCountsAndLayout)
{
    struct Case
    {
        uint32_t faces, vertices, options, fvf;
        HRESULT result;
    };
    // 16-bit meshes take at most 65535 vertices, and 65536 needs D3DXMESH_32BIT. Zero faces, zero
    // vertices and a layout without a position are refused. A face count too large to allocate
    // gives E_OUTOFMEMORY.
    const Case cases[] = {
        {1, 65535, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3D_OK},
        {1, 65536, D3DXMESH_MANAGED, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {1, 65536, D3DXMESH_MANAGED | D3DXMESH_32BIT, D3DFVF_XYZ, D3D_OK},
        {0, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {1, 0, D3DXMESH_MANAGED, D3DFVF_XYZ, D3DERR_INVALIDCALL},
        {1, 3, D3DXMESH_MANAGED, D3DFVF_NORMAL, D3DERR_INVALIDCALL},
        {0x7FFFFFFF, 3, D3DXMESH_32BIT, D3DFVF_XYZ, E_OUTOFMEMORY},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = nullptr;
        EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, device, &mesh), c.result)
            << c.faces << " faces, " << c.vertices << " vertices";
        // Only the meshes that were created are kept, so meshes[0] is the first case: XYZ + NORMAL
        // + TEX1 = 12 + 12 + 8 = 32 bytes.
        if (mesh)
            Keep(mesh);
    }
    EXPECT_EQ(meshes[0]->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(meshes[0]->GetOptions(), D3DXMESH_MANAGED);
    const VertexElement colourPosition[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_POSITION, 0},
                                            D3DDECL_END};
    Mesh* mesh = nullptr;
    // The position must be made of floats, and a D3DCOLOR position is refused.
    EXPECT_EQ(D3DXCreateMesh(1, 3, 0, colourPosition, device, &mesh), D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, CloneMatchesElementsByUsageAndNarrowsIndices)
{
    Mesh* wide = nullptr;
    // A mesh can be made without a device, and CloneMesh can also target none.
    ASSERT_EQ(D3DXCreateMesh(1, 3, D3DXMESH_MANAGED | D3DXMESH_32BIT, binormalLayout, nullptr, &wide),
              D3D_OK);
    Keep(wide);
    float* v = nullptr;
    wide->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    // The binormal layout is 64 bytes, 16 floats, so vertex 1 holds 16..31: position 16-18, normal
    // 19-21, uv 22-23, tangent 24-26, binormal 27-29, uv1 30-31.
    for (int i = 0; i < 3 * 16; ++i)
        v[i] = float(i); // vertex k holds 16k .. 16k + 15
    wide->UnlockVertexBuffer();
    uint32_t* ids = nullptr;
    wide->LockIndexBuffer(0, reinterpret_cast<void**>(&ids));
    // The comma operator writes all three indices in one statement.
    ids[0] = 2, ids[1] = 0, ids[2] = 1;
    wide->UnlockIndexBuffer();
    // The fields are attribId, faceStart, faceCount, vertexStart, vertexCount.
    const AttributeRange range{7, 0, 1, 0, 3};
    ASSERT_EQ(wide->SetAttributeTable(&range, 1), D3D_OK);

    Mesh* clone = nullptr;
    // The target options lack D3DXMESH_32BIT, so indices narrow to 16 bits. That works because 3
    // vertices fit.
    ASSERT_EQ(wide->CloneMesh(D3DXMESH_MANAGED, engineLayout, device, &clone), D3D_OK);
    Keep(clone);
    // engineLayout: 3 + 3 + 2 + 3 + 2 floats = 52 bytes.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 52u);
    EXPECT_EQ(Indices(clone), (std::vector<uint16_t>{2, 0, 1}));
    const EngineVertex second = Vertices(clone)[1];
    EXPECT_TRUE(Near(second.position, {16, 17, 18}));
    EXPECT_TRUE(Near(second.tangent, {24, 25, 26}));
    EXPECT_TRUE(Near(second.uv1, {30, 31})) << "the binormal between them is dropped";
    ASSERT_EQ(Table(clone).size(), 1u);
    EXPECT_EQ(Table(clone)[0].attribId, 7u);

    // Elements the source lacks are zero; float elements of other widths keep what both have.
    const VertexElement wider[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                   {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
                                   D3DDECL_END};
    Mesh* padded = nullptr;
    ASSERT_EQ(clone->CloneMesh(0, wider, nullptr, &padded), D3D_OK);
    Keep(padded);
    void* data = nullptr;
    padded->LockVertexBuffer(D3DLOCK_READONLY, &data);
    // The padded stride is 3 + 4 + 4 = 11 floats. Vertex 1 starts at 11, and +3 skips its
    // position. Texcoord 0 keeps its two values 22, 23 and pads with zeros, and texcoord 2, absent
    // from the source, is all zeros.
    EXPECT_TRUE(Near(static_cast<float*>(data) + 11 + 3, {22, 23, 0, 0, 0, 0, 0, 0}));
    padded->UnlockVertexBuffer();

    Mesh* big = nullptr;
    ASSERT_EQ(D3DXCreateMesh(1, 70000, D3DXMESH_32BIT, engineLayout, nullptr, &big), D3D_OK);
    Keep(big);
    Mesh* narrowed = nullptr;
    // 70000 vertices cannot be addressed by 16-bit indices.
    EXPECT_EQ(big->CloneMesh(D3DXMESH_MANAGED, engineLayout, nullptr, &narrowed), D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, AttributeTableReportsItsSizeAndRefusesRangesPastTheMesh)
{
    Mesh* mesh = Make(Quad(), {0, 1, 2, 0, 2, 3}, {0, 1});
    // Face 0 as attribute 0 over vertices 0..2, and face 1 as attribute 1 over vertices 0..3.
    const AttributeRange ranges[] = {{0, 0, 1, 0, 3}, {1, 1, 1, 0, 4}};
    ASSERT_EQ(mesh->SetAttributeTable(ranges, 2), D3D_OK);
    AttributeRange first[1];
    uint32_t size = 1;
    // When the room is too small, size comes back as the count needed, and only the room given is
    // filled.
    ASSERT_EQ(mesh->GetAttributeTable(first, &size), D3D_OK);
    EXPECT_EQ(size, 2u) << "the room was one entry, the mesh has two";
    EXPECT_EQ(first[0].faceCount, 1u);
    // pastFaces covers faces 1..2 of a two-face mesh. pastVertices covers vertices 2..4 of four.
    const AttributeRange pastFaces{0, 1, 2, 0, 4}, pastVertices{0, 0, 1, 2, 3};
    EXPECT_EQ(mesh->SetAttributeTable(&pastFaces, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->SetAttributeTable(&pastVertices, 1), D3DERR_INVALIDCALL);
    // A refused table leaves the previous one in place.
    EXPECT_EQ(Table(mesh).size(), 2u);
}

TEST_F(MeshTest, DrawSubsetSetsTheLayoutAndDrawsTheRangesOfItsAttribute)
{
    // Face 0 has attribute 3, and face 1 has attribute 5.
    Mesh* mesh = Make(Quad(), {0, 1, 2, 0, 2, 3}, {3, 5});
    const std::vector<std::string> layout{"SetVertexDeclaration", "SetStreamSource 0", "SetIndices"};
    // Every DrawSubset first sets the declaration, stream and indices, even when there is nothing
    // to draw.
    const auto with = [&](std::vector<std::string> draws)
    {
        draws.insert(draws.begin(), layout.begin(), layout.end());
        return draws;
    };
    // Without a table: the runs of faces of that attribute.
    EXPECT_EQ(DrawLog(mesh, 5), with({"DrawIndexedPrimitive 4 0 3 1"}));
    // No face has attribute 4, so no draw follows the layout calls.
    EXPECT_EQ(DrawLog(mesh, 4), with({}));

    const AttributeRange ranges[] = {{5, 0, 2, 0, 4}};
    mesh->SetAttributeTable(ranges, 1);
    // The table's range for 5 covers both faces from index 0.
    EXPECT_EQ(DrawLog(mesh, 5), with({"DrawIndexedPrimitive 4 0 0 2"}));
    EXPECT_EQ(DrawLog(mesh, 3), with({})) << "the table decides, not the attribute buffer";
}

TEST_F(MeshTest, DrawnMeshesNeverStandInTheWayOfAReset)
{
    // Write-only meshes would live in the default pool; the mesh keeps its own copy, so its
    // device buffers are managed and survive the reset.
    Mesh* mesh = Make(Quad(), {0, 1, 2, 0, 2, 3}, {0, 0}, D3DXMESH_WRITEONLY);
    // The first draw makes the device buffers, and those are the buffers the reset has to get
    // past.
    ASSERT_EQ(mesh->DrawSubset(0), D3D_OK);
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
}

TEST_F(MeshTest, IndicesPastTheVerticesDrawNothing)
{
    // Index 4 names a fifth vertex in a four-vertex mesh.
    Mesh* mesh = Make(Quad(), {0, 1, 2, 0, 2, 4}, {0, 0});
    EXPECT_EQ(mesh->DrawSubset(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT, nullptr), D3DXERR_INVALIDMESH);
    uint16_t* indices = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
    // Index 5 is the last corner of face 1, so 3 brings it back within the mesh.
    indices[5] = 3;
    mesh->UnlockIndexBuffer();
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK) << "mended indices are handed over and drawn";

    Mesh* unbound = nullptr;
    // A null device is accepted at creation and refused at draw.
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_XYZ, nullptr, &unbound), D3D_OK);
    EXPECT_EQ(Keep(unbound)->DrawSubset(0), D3DERR_INVALIDCALL) << "a mesh without a device draws nothing";
}

TEST_F(MeshTest, AdjacencyJoinsFacesAcrossEdgesWithinEpsilon)
{
    // Two faces of a quad that share no vertex: the second's copies of the diagonal lie
    // 0.0005 away from the first's.
    std::vector<EngineVertex> v = Quad();
    // Vertices 4 and 5 are copies of 0 and 2, so face 1 {4, 5, 3} meets face 0 only along the
    // shifted diagonal.
    v.push_back(v[0]);
    v.push_back(v[2]);
    v[4].position[0] += 0.0005f;
    v[5].position[1] -= 0.0005f;
    Mesh* mesh = Make(v, {0, 1, 2, 4, 5, 3}, {0, 0});
    uint32_t adjacency[6];
    ASSERT_EQ(mesh->GenerateAdjacency(0.001f, adjacency), D3D_OK);
    // Adjacency gives three entries per face, for edges (a,b), (b,c), (c,a). Face 0's edge 2→0
    // meets face 1's edge 4→5, so entry 2 is face 1 and entry 3 is face 0.
    EXPECT_EQ(std::vector<uint32_t>(adjacency, adjacency + 6),
              (std::vector<uint32_t>{D3DX_NO_NEIGHBOUR, D3DX_NO_NEIGHBOUR, 1, 0, D3DX_NO_NEIGHBOUR,
                                     D3DX_NO_NEIGHBOUR}));
    uint32_t reps[6];
    ASSERT_EQ(mesh->ConvertAdjacencyToPointReps(adjacency, reps), D3D_OK);
    // Each vertex maps to the lowest vertex it was joined with: 4 → 0 and 5 → 2.
    EXPECT_EQ(std::vector<uint32_t>(reps, reps + 6), (std::vector<uint32_t>{0, 1, 2, 3, 0, 2}));

    ASSERT_EQ(mesh->GenerateAdjacency(0.0001f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[2], D3DX_NO_NEIGHBOUR) << "0.0005 apart is not within 0.0001";
    // 9 names no face of two and is not D3DX_NO_NEIGHBOUR.
    const uint32_t outOfRange[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(mesh->ConvertAdjacencyToPointReps(outOfRange, reps), D3DERR_INVALIDCALL);

    // Positions from a damaged file: far out, infinite, not a number. Nothing joins them, and
    // finding that out overflows nothing.
    v[4].position[0] = 1e30f;
    v[5].position[1] = -std::numeric_limits<float>::infinity();
    v[3].position[2] = std::numeric_limits<float>::quiet_NaN();
    Mesh* damaged = Make(v, {0, 1, 2, 4, 5, 3}, {0, 0});
    ASSERT_EQ(damaged->GenerateAdjacency(0.001f, adjacency), D3D_OK);
    EXPECT_EQ(adjacency[2], D3DX_NO_NEIGHBOUR);
}

TEST_F(MeshTest, OptimizeSortsFacesByAttributeAndRenumbersVertices)
{
    // Five vertices; vertex 4 is unused. Faces of attributes 1, 0, 1.
    std::vector<EngineVertex> v = Quad();
    // Vertex 4 at (9, 9, 9) is referenced by no face.
    v.push_back({{9, 9, 9}, {}, {}, {}, {}});
    for (int i = 0; i < 5; ++i)
        v[i].uv1[0] = float(i); // marks each vertex
    Mesh* mesh = Make(v, {3, 2, 0, 0, 1, 2, 1, 2, 3}, {1, 0, 1});
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr), D3D_OK);
    // A stable sort moves face 1 (attribute 0) first and keeps faces 0 and 2 in order. Their
    // indices are unchanged.
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 3, 2, 0, 1, 2, 3}));
    std::vector<AttributeRange> table = Table(mesh);
    ASSERT_EQ(table.size(), 2u);
    // Attribute 1 covers faces 1..2, and they use vertices 0..3.
    EXPECT_EQ(std::vector<uint32_t>({table[1].attribId, table[1].faceStart, table[1].faceCount,
                                     table[1].vertexStart, table[1].vertexCount}),
              (std::vector<uint32_t>{1, 1, 2, 0, 4}));

    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE, nullptr), D3D_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 4u) << "the unused vertex is gone";
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 3, 2, 0, 1, 2, 3}))
        << "vertices were already in the order of first use";
    const std::vector<EngineVertex> kept = Vertices(mesh);
    EXPECT_EQ(kept[3].uv1[0], 3.0f);

    Mesh* shuffled = Make(v, {3, 2, 1}, {0});
    // With VERTEXCACHE alone, first use renumbers 3 → 0, 2 → 1 and 1 → 2. Vertices 0 and 4 keep
    // their old relative order after those.
    ASSERT_EQ(shuffled->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr), D3D_OK);
    EXPECT_EQ(Indices(shuffled), (std::vector<uint16_t>{0, 1, 2}));
    std::vector<float> marks;
    for (const EngineVertex& vertex : Vertices(shuffled))
        marks.push_back(vertex.uv1[0]);
    EXPECT_EQ(marks, (std::vector<float>{3, 2, 1, 0, 4})) << "unused vertices follow, kept without COMPACT";
}

TEST_F(MeshTest, BoundingSphereSurroundsTheVertexMean)
{
    // The mean is (1,0,0), and the farthest point is 4 - 1 = 3 away, whereas the box centre would
    // be 2.
    const Vector3 points[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}};
    Vector3 center, min, max;
    float radius = 0.0f;
    ASSERT_EQ(D3DXComputeBoundingSphere(points, 4, sizeof(Vector3), &center, &radius), D3D_OK);
    EXPECT_FLOAT_EQ(center.x, 1.0f) << "the mean, not the middle of the box";
    EXPECT_FLOAT_EQ(radius, 3.0f);
    // A stride of two Vector3s reads points[0] and points[2], which are both at the origin.
    ASSERT_EQ(D3DXComputeBoundingBox(points, 2, 2 * sizeof(Vector3), &min, &max), D3D_OK);
    EXPECT_FLOAT_EQ(max.x, 0.0f) << "the stride skips every other point";
    EXPECT_EQ(D3DXComputeBoundingSphere(points, 0, sizeof(Vector3), &center, &radius), D3DERR_INVALIDCALL);
}

TEST_F(MeshTest, TangentsFollowTheTextureAndLieInTheSurface)
{
    struct Case
    {
        float uv[4][2];
        float normalY; // a tilted normal: the tangent loses its component along it
        std::initializer_list<float> tangent;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    // The fourth case: the normal is (0, 1, -1). Removing the part of (0, -1, 0) along it leaves
    // (0, -0.5, -0.5), which normalises to (0, -s, -s).
    const Case cases[] = {
        {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}, 0.0f, {1, 0, 0}},   // u grows along x
        {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, 0.0f, {0, -1, 0}},  // u grows down y
        {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}, 1.0f, {1, 0, 0}},   // already perpendicular
        {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, 1.0f, {0, -s, -s}}, // rotated into the surface
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0.0f, {1, 0, 0}},   // no texture: any perpendicular
    };
    for (const Case& c : cases)
    {
        std::vector<EngineVertex> v = Quad();
        for (int i = 0; i < 4; ++i)
        {
            // Quad's positions stay fixed, so only the uv and the normal vary between cases.
            v[i].uv[0] = c.uv[i][0];
            v[i].uv[1] = c.uv[i][1];
            v[i].normal[1] = c.normalY;
        }
        Mesh* mesh = Make(v, {0, 1, 2, 0, 2, 3}, {0, 0});
        // The binormal and normal slots are D3DX_DEFAULT, so the tangent is the only element asked
        // for.
        ASSERT_EQ(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0,
                                            D3DX_DEFAULT, 0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE,
                                            nullptr, -1.01f, 0.0f, -1.01f),
                  D3D_OK);
        for (const EngineVertex& vertex : Vertices(mesh))
        {
            EXPECT_TRUE(Near(vertex.tangent, c.tangent))
                << vertex.tangent[0] << " " << vertex.tangent[1] << " " << vertex.tangent[2];
        }
    }
    // The last case's mesh, which has no binormal element.
    Mesh* mesh = meshes.back();
    EXPECT_EQ(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_BINORMAL, 0,
                                        D3DX_DEFAULT, 0, D3DX_DEFAULT, 0, D3DXTANGENT_GENERATE_IN_PLACE,
                                        nullptr, 0, 0, 0),
              D3DERR_INVALIDCALL)
        << "no binormal element to write";
    // Options of 0 lack D3DXTANGENT_GENERATE_IN_PLACE, and this call has no output mesh to write
    // into instead.
    EXPECT_EQ(D3DXComputeTangentFrameEx(mesh, D3DDECLUSAGE_TEXCOORD, 0, D3DDECLUSAGE_TANGENT, 0, D3DX_DEFAULT,
                                        0, D3DX_DEFAULT, 0, 0, nullptr, 0, 0, 0),
              D3DERR_INVALIDCALL)
        << "only in place";
}
