// Mesh records of every version and their limits, what a load finishes, material sets, the
// shadow volume and the mesh manager, on the recording back end.
#include "WeMesh.h"

#include "RecordBytes.h"
#include "RenderDeviceFixture.h"
#include "WeMaterial.h"
#include "WeTimer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace
{

// A mesh record as the writers of each version laid it out: two triangles of a quad by default,
// every field a value the checks know.
struct MeshRecord
{
    // Versions 5 to 18 are exercised; the default of 17 writes an explicit material set count.
    int32_t version = 17;
    int32_t vertexCount = 4, faceCount = 2;
    // Each vertex is a position, a normal, first texture coordinates, a tangent of (9, 9, 9) that
    // the version test looks for, and second coordinates of 0.
    std::vector<WeMeshVertex> vertices{{{0, 0, 0}, {0, 0, -1}, 0, 1, {9, 9, 9}, 0, 0},
                                       {{0, 1, 0}, {0, 0, -1}, 0, 0, {9, 9, 9}, 0, 0},
                                       {{1, 1, 0}, {0, 0, -1}, 1, 0, {9, 9, 9}, 0, 0},
                                       {{1, 0, 0}, {0, 0, -1}, 1, 1, {9, 9, 9}, 0, 0}};
    std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
    // One attribute per face: face 0 belongs to subset 0 and face 1 to subset 1.
    std::vector<uint32_t> attributes{0, 1};
    // Each range is id, first face, face count, first vertex and vertex count: subset 0 is face 0
    // over vertices 0 to 2, and subset 1 is face 1 over all four vertices.
    std::vector<d3dx::AttributeRange> subsets{{0, 0, 1, 0, 3}, {1, 1, 1, 0, 4}};
    int32_t setCount = 2;
    int32_t namesPerOldSet = 2; // versions 5 to 11 store a count in every set
    // Written only from version 16, each point at position (index, 2, 3), so "Side" sits at x = 1.
    std::vector<std::string> attachPoints{"Top", "Side"};

    // Writes the fields in record order for `version`; unlike a material record, every mesh record
    // starts with its version.
    RecordBytes Bytes() const
    {
        RecordBytes record;
        record.Int(version);
        // From version 15 two words follow the version, and the version test expects the second,
        // 0x5678, in sourceTime[1].
        if (version >= 15)
            record.Int(0x1234).Int(0x5678);
        record.Int(vertexCount).Int(faceCount);
        const bool binormal = version >= 11 && version <= 13;
        for (const WeMeshVertex& v : vertices)
        {
            // The first 44 bytes of a vertex are the eleven floats of position, normal, first
            // coordinates and tangent. Versions 11 to 13 then store a three-float binormal before
            // the second coordinates.
            record.Raw(&v, 44); // position, normal, texture coordinates, tangent
            if (binormal)
                record.Floats({7, 7, 7});
            record.Float(v.u1).Float(v.v1);
        }
        // Indices are 4-byte integers up to version 13; from 14, the first two bytes of each
        // uint32_t are written.
        for (uint32_t index : indices)
            version <= 13 ? record.Int(int32_t(index)) : record.Raw(&index, 2);
        for (uint32_t id : attributes)
            record.Int(int32_t(id));
        Parameters(record);
        record.Int(int32_t(subsets.size()));
        // Each range is written as its raw struct of five 32-bit values.
        for (const d3dx::AttributeRange& range : subsets)
            record.Raw(&range, sizeof range);
        Names(record);
        // Versions 6 to 12 store ten floats after the names, and the version test expects the
        // last, 42, as the sphere radius.
        if (version >= 6 && version <= 12)
            record.Floats({-5, -5, -5, 5, 5, 5, 1, 2, 3, 42});
        if (version >= 16)
        {
            record.Int(int32_t(attachPoints.size()));
            // Each attach point is a name, three floats of position, then four floats of 0, 0, 0,
            // 1.
            for (size_t i = 0; i < attachPoints.size(); ++i)
                record.String(attachPoints[i]).Floats({float(i), 2, 3}).Floats({0, 0, 0, 1});
        }
        return record;
    }
    // The parameter block grows with the version. Version 7 writes 11, 12, 13, 1.5, 2.9, and
    // version 9 writes 11, 12, 13, 1.5, 6.5, 3; from 10 a true flag comes first.
    void Parameters(RecordBytes& record) const
    {
        if (version >= 10)
            record.Bool(true);
        record.Int(11);
        if (version >= 7)
            record.Int(12).Int(13).Float(1.5f);
        if (version >= 9)
            record.Float(6.5f);
        if (version == 7)
            record.Float(2.9f);
        else if (version >= 8)
            record.Int(3);
    }
    // Up to version 11, thirty sets each carry their own count of names. Versions 12 to 16 write
    // thirty sets of one name per subset, with no counts. From 17, a set count comes first and
    // only that many sets follow.
    void Names(RecordBytes& record) const
    {
        if (version <= 11)
        {
            for (int set = 0; set < 30; ++set)
            {
                record.Int(namesPerOldSet);
                for (int subset = 0; subset < namesPerOldSet; ++subset)
                    record.String(Name(set, subset));
            }
            return;
        }
        if (version >= 17)
            record.Int(setCount);
        for (int set = 0; set < (version >= 17 ? setCount : 30); ++set)
            for (size_t subset = 0; subset < subsets.size(); ++subset)
                record.String(Name(set, int(subset)));
    }
    // For example, set 0 and subset 0 give "Test.Materials.s0_0", a name the material tests write
    // as an asset.
    static std::string Name(int set, int subset)
    {
        return "Test.Materials.s" + std::to_string(set) + "_" + std::to_string(subset);
    }
};

float Length(const WeVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

// Fixture on the recording device, whose start loads the default meshes. The mesh and material
// managers read from the package, and TearDown frees both tables, fixed entries included, before
// detaching the file systems.
class WeMeshTest : public RecordingRenderDevice
{
protected:
    void SetUp() override
    {
        RecordingRenderDevice::SetUp();
        ASSERT_TRUE(Start()) << engine.lastError.GetData();
        meshManager.fileSystem = package.files.get();
        materialManager.fileSystem = package.files.get();
    }
    void TearDown() override
    {
        meshManager.FreeAll(true);
        materialManager.FreeAll(true);
        meshManager.fileSystem = nullptr;
        materialManager.fileSystem = nullptr;
        RecordingRenderDevice::TearDown();
    }
    // Read parses the bytes directly, while Load writes them as an asset and goes through
    // WeMesh::Load.
    bool Read(WeMesh& mesh, const MeshRecord& record) { return package.ReadRecord(mesh, record.Bytes()); }
    bool Load(WeMesh& mesh, const MeshRecord& record)
    {
        package.Write("Test.Meshes.record", WeAssetType::Mesh, record.Bytes().bytes);
        return mesh.Load(package.files.get(), "Test.Meshes.record", true);
    }
    // Writes a version-34 material in the field order of CurrentLayout(34) from the material test.
    // The reflective flag is the fifth int, after version, pass and the blend pair.
    void WriteMaterial(const char* assetName, bool reflective)
    {
        RecordBytes record;
        record.Int(34)
            .Int(0)
            .Int(5)
            .Int(6)
            .Int(reflective ? 1 : 0)
            .Bool(true)
            .Bool(false)
            .Bool(false)
            .Bool(false);
        record.String("Shaders.Default.ColorOnly");
        for (int slot = 0; slot < 16; ++slot)
            record.String("");
        record.Int(0)
            .Floats({0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 2.5f, 15, 15, 10, 0, 0})
            .Int(0)
            .Bool(false)
            .Int(0);
        record.Floats({0, 0, 0, 0, 1}).Bool(false).Bool(false).Floats({0, 1000, 0, 1}).Bool(false);
        record.Floats({1, 1, 1, 1, 1, 1, 1, 1, 1});
        package.Write(assetName, WeAssetType::Material, record.bytes);
    }

    RecordPackage package;
};

// Reads each version from 5 to 18 and checks what the record carried, or what the test expects
// where a version lacks the field.
TEST_F(WeMeshTest, EveryVersionReadsItsLayoutToTheEnd)
{
    for (int32_t version = 5; version <= 18; ++version)
    {
        SCOPED_TRACE(version);
        MeshRecord record;
        record.version = version;
        WeMesh mesh;
        ASSERT_TRUE(Read(mesh, record)) << mesh.GetLastError().GetData();
        EXPECT_EQ(mesh.recordInt0, 11);
        EXPECT_EQ(mesh.recordFlag, version >= 10);
        EXPECT_EQ(mesh.recordInt2, version >= 7 ? 13 : 0);
        // Versions below 9 write no such float and are expected to read 5.
        EXPECT_FLOAT_EQ(mesh.recordFloat1, version >= 9 ? 6.5f : 5.0f);
        // From version 8 the int 3 is stored; versions 5 and 6 store nothing there and are
        // expected to read 2 as well.
        EXPECT_EQ(mesh.recordInt3, version == 7   ? 2
                                   : version >= 8 ? 3
                                                  : 2)
            << "2.9 stored as a float truncates";
        EXPECT_EQ(mesh.sourceTime[1], version >= 15 ? 0x5678u : 0u);
        EXPECT_FLOAT_EQ(mesh.sphereRadius, version >= 6 && version <= 12 ? 42.0f : 0.0f);
        EXPECT_EQ(mesh.attachPoints.GetCount(), version >= 16 ? 2 : 0);
        EXPECT_EQ(mesh.subsetCount, 2);
        EXPECT_STREQ(mesh.sets[1].names[1].GetData(), MeshRecord::Name(1, 1).c_str());
        // From version 17 only the two written sets have names, so set 29 is empty; older layouts
        // always write thirty sets.
        EXPECT_STREQ(mesh.sets[29].names[0].GetData(), version >= 17 ? "" : MeshRecord::Name(29, 0).c_str());
        // Every version loads into 52-byte vertices: the 44 stored bytes plus the second
        // coordinates, with the binormal dropped, and 2-byte indices.
        EXPECT_EQ(mesh.GetBytesPerVertex(), 52);
        EXPECT_EQ(mesh.GetIndexSize(), 2);
        WeMeshVertex* vertices = nullptr;
        ASSERT_EQ(mesh.LockVertexBuffer(d3d9::D3DLOCK_READONLY, reinterpret_cast<void**>(&vertices)),
                  d3d9::D3D_OK);
        // A binormal read in its place would put 7 here.
        EXPECT_FLOAT_EQ(vertices[2].u1, 0.0f) << "the second texture coordinates follow the binormal";
        // The stored tangent (9, 9, 9) has a length near 15.6, so a unit length shows that it was
        // replaced.
        if (version <= 13)
            EXPECT_NEAR(Length(vertices[0].tangent), 1.0f, 1e-4f) << "older tangents are computed again";
        else
            EXPECT_FLOAT_EQ(vertices[0].tangent.x, 9.0f) << "stored tangents are kept";
        mesh.UnlockVertexBuffer();
    }
    // Version 4 is older than any layout MeshRecord writes and must be refused.
    MeshRecord old;
    old.version = 4;
    WeMesh refused;
    EXPECT_FALSE(Read(refused, old));
}

// With 200 sets only the first 128 are kept, yet the reader must get through the names of the
// other 72 to land on the attach points. "Side" is the second point, at x = 1.
TEST_F(WeMeshTest, ManySetsKeepTheFirst128AndStayAlignedForTheAttachPoints)
{
    MeshRecord record;
    record.setCount = 200;
    WeMesh mesh;
    ASSERT_TRUE(Read(mesh, record));
    EXPECT_STREQ(mesh.sets[127].names[1].GetData(), MeshRecord::Name(127, 1).c_str());
    ASSERT_NE(mesh.FindAttachPoint("Side"), nullptr);
    EXPECT_FLOAT_EQ(mesh.FindAttachPoint("Side")->position.x, 1.0f);
    EXPECT_EQ(mesh.FindAttachPoint("side"), nullptr) << "names compare exactly";
}

TEST_F(WeMeshTest, DamagedRecordsAreRefusedWithTheReason)
{
    // Each case damages one field of a default record and names a piece of the error text it
    // expects.
    struct Case
    {
        const char* what;
        std::function<void(MeshRecord&)> damage;
        const char* reason;
    } const cases[] = {
        {"60,000 vertices", [](MeshRecord& r) { r.vertexCount = 60000; }, "at most 59,999"},
        {"20,000 faces", [](MeshRecord& r) { r.faceCount = 20000; }, "at most 59,999"},
        {"negative vertices", [](MeshRecord& r) { r.vertexCount = -4; }, "-4 vertices"},
        {"no faces", [](MeshRecord& r) { r.faceCount = 0; }, "0 faces"},
        {"old counts past the entry",
         [](MeshRecord& r)
         {
             // At version 9, a vertex count of 2^30 is expected to be refused as not fitting the
             // entry.
             r.version = 9;
             r.vertexCount = 1 << 30;
         },
         "do not fit"},
        {"17 subsets", [](MeshRecord& r) { r.subsets.resize(17); }, "17 subsets"},
        {"an index past the vertices", [](MeshRecord& r) { r.indices[4] = 4; }, "past the 4 vertices"},
        {"a subset past the faces", [](MeshRecord& r) { r.subsets[1].faceCount = 2; },
         "subset 1 reaches past"},
        {"a subset count of -1 as faces", [](MeshRecord& r) { r.subsets[0].faceCount = 0xFFFFFFFFu; },
         "subset 0 reaches past"},
        {"17 names in a set",
         [](MeshRecord& r)
         {
             // Only layouts up to version 11 carry a name count in each set, so this damage needs
             // such a version.
             r.version = 11;
             r.namesPerOldSet = 17;
         },
         "17 material names"},
        {"negative set count", [](MeshRecord& r) { r.setCount = -1; }, "-1 material sets"},
        {"attach points past the entry",
         [](MeshRecord& r) { r.attachPoints.assign(1, std::string(300, 'a')); }, nullptr},
    };
    // 20,000 faces are 60,000 indices, which is why that case shares the limit text of 60,000
    // vertices. A face count of 0xFFFFFFFF must still be reported as reaching past the faces.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshRecord record;
        c.damage(record);
        // For the attach case, the last 40 bytes go: the 28 bytes of the point's seven floats and
        // the last 12 of its 300-character name.
        RecordBytes bytes = record.Bytes();
        if (!c.reason) // the last attach point's name loses its end
            bytes.bytes.resize(bytes.Size() - 40);
        package.Write("Test.Meshes.damaged", WeAssetType::Mesh, bytes.bytes);
        WeMesh mesh;
        EXPECT_FALSE(mesh.Load(package.files.get(), "Test.Meshes.damaged", true));
        // Find returns -1 when the text is absent, so this requires the reason to appear in the
        // error.
        EXPECT_NE(mesh.GetLastError().Find(c.reason ? c.reason : "cut short"), -1)
            << mesh.GetLastError().GetData();
    }
    // Every prefix of the default version-17 record, up to one byte short, must fail to load.
    const RecordBytes whole = MeshRecord{}.Bytes();
    for (size_t length = 0; length < whole.Size(); ++length)
    {
        RecordBytes cut;
        cut.Raw(whole.bytes.data(), length);
        package.Write("Test.Meshes.cut", WeAssetType::Mesh, cut.bytes);
        WeMesh mesh;
        EXPECT_FALSE(mesh.Load(package.files.get(), "Test.Meshes.cut", true)) << length;
    }
}

// Version 14, one below both limits: 59,999 vertices and 19,999 faces, which is 59,997 indices.
// The indices after the quad's six run 4, 5, … up to 59,994, below the vertex count. Subset 1
// takes faces 1 to 19,998 over all vertices.
TEST_F(WeMeshTest, TheLargestRecordCountsLoad)
{
    MeshRecord record;
    record.version = 14;
    record.vertexCount = 59999;
    record.faceCount = 19999;
    record.vertices.resize(59999, record.vertices[3]);
    record.indices.resize(size_t(19999) * 3, 0);
    std::iota(record.indices.begin() + 6, record.indices.end(), 4);
    record.attributes.resize(19999, 1);
    record.subsets[1].faceCount = 19998;
    record.subsets[1].vertexCount = 59999;
    WeMesh mesh;
    ASSERT_TRUE(Load(mesh, record)) << mesh.GetLastError().GetData();
    EXPECT_EQ(mesh.numFaces, 19999);
}

// Version 11 with 65,538 faces. After the quad, every face is (0, 1, 2) with attribute 2, and a
// third range of 65,536 faces starts at face 2. The load must succeed with only the first two
// subsets counted.
TEST_F(WeMeshTest, ASubsetOf65536FacesEndsTheSubsets)
{
    MeshRecord record;
    record.version = 11;
    record.faceCount = 65536 + 2;
    record.indices.resize(size_t(record.faceCount) * 3, 0);
    for (size_t i = 6; i < record.indices.size(); i += 3)
        record.indices[i + 1] = 1, record.indices[i + 2] = 2;
    record.attributes.resize(size_t(record.faceCount), 2);
    record.subsets.push_back({2, 2, 65536, 0, 3});
    WeMesh mesh;
    ASSERT_TRUE(Load(mesh, record)) << mesh.GetLastError().GetData();
    EXPECT_EQ(mesh.subsetCount, 2);
}

// The vertex x values 0, 0, 1 and 7 have a mean of 2, which the sphere centre must show. The slot
// marked assigned before the load must be cleared by it.
TEST_F(WeMeshTest, ALoadFinishesWithComputedBoundsAndFreshSlots)
{
    MeshRecord record;
    record.vertices[3].position = {7, 0, 0}; // three vertices near the origin, one far
    WeMesh mesh;
    mesh.sets[3].assigned[1] = true;
    ASSERT_TRUE(Load(mesh, record));
    EXPECT_TRUE(mesh.loaded);
    EXPECT_FLOAT_EQ(mesh.sphereCenter.x, 2.0f) << "the sphere is centred on the vertex mean";
    EXPECT_FLOAT_EQ(mesh.boxMax.x, 7.0f);
    EXPECT_FALSE(mesh.sets[3].assigned[1]);
    EXPECT_EQ(mesh.numVertices, 4);
    EXPECT_EQ(mesh.GetNumFaces(), 2);
}

// A mesh that never loaded draws nothing and reports an index size of 0. Subset 1 of the quad is
// one face and one indexed draw.
TEST_F(WeMeshTest, DrawingASubsetCountsItsFaces)
{
    WeMesh empty;
    frameStats.Reset();
    empty.DrawSubset(0);
    EXPECT_EQ(frameStats.frame.drawCalls, 0);
    EXPECT_EQ(empty.GetIndexSize(), 0);
    WeMesh mesh;
    ASSERT_TRUE(Load(mesh, MeshRecord{}));
    Device().ClearCallLog();
    mesh.DrawSubset(1);
    EXPECT_EQ(frameStats.frame.drawCalls, 1);
    EXPECT_EQ(frameStats.frame.faces, 1);
    EXPECT_EQ(std::count_if(Calls().begin(), Calls().end(),
                            [](const std::string& call)
                            { return call.rfind("DrawIndexedPrimitive", 0) == 0; }),
              1);
}

// s0_0 exists as an asset and s0_1 does not. Set 129 lies beyond the 128 sets, so that call
// changes nothing. LoadMaterials(0, false) fills only set 0 and uses the default material for the
// missing name.
TEST_F(WeMeshTest, SubsetMaterialsLoadByNameIntoTheSetsAsked)
{
    WriteMaterial("Test.Materials.s0_0", false);
    WriteMaterial("Test.Materials.shiny", true);
    WeMesh mesh;
    ASSERT_TRUE(Load(mesh, MeshRecord{}));
    mesh.LoadSubsetMaterial(0, 129, true, "Test.Materials.shiny", true);
    EXPECT_EQ(mesh.sets[0].materials[0], nullptr) << "set 129 is no set";
    mesh.LoadMaterials(0, false);
    ASSERT_NE(mesh.sets[0].materials[0], nullptr);
    EXPECT_STREQ(mesh.sets[0].materials[0]->name.GetData(), "Test.Materials.s0_0");
    EXPECT_EQ(mesh.sets[0].materials[1], materialManager.defaultMaterial) << "a missing material";
    EXPECT_STREQ(mesh.sets[0].names[1].GetData(), MeshRecord::Name(0, 1).c_str()) << "keeps its stored name";
    EXPECT_EQ(mesh.sets[1].materials[0], nullptr);

    // Across all sets without force, slots already assigned (set 0, subset 1) keep their material,
    // while set 127 gets the reflective material and bit 1 of its mask, value 2. Forcing a missing
    // name into set 127 then gives the default material, keeps the asked name and clears the bit.
    mesh.LoadSubsetMaterial(1, WeMesh::allSets, true, "Test.Materials.shiny", false);
    EXPECT_EQ(mesh.sets[0].materials[1], materialManager.defaultMaterial) << "assigned slots wait for force";
    EXPECT_EQ(mesh.sets[127].materials[1]->name, "Test.Materials.shiny");
    EXPECT_EQ(mesh.setMasks[127], 2u) << "the reflective subset's bit";
    mesh.LoadSubsetMaterial(1, 127, true, "Test.Materials.none", true);
    EXPECT_EQ(mesh.sets[127].materials[1], materialManager.defaultMaterial);
    EXPECT_STREQ(mesh.sets[127].names[1].GetData(), "Test.Materials.none");
    EXPECT_EQ(mesh.setMasks[127], 0u);
    // Set 5 was never touched and is expected to be tinted and visible in subset 15.
    EXPECT_TRUE(mesh.sets[5].tinted[15] && mesh.sets[5].visible[15]);
}

// The default meshes box, box1m and sphere1m come from the device start as fixed. Loading a cached
// mesh during fixed loading marks it fixed, together with the materials it loaded.
TEST_F(WeMeshTest, ManagerCachesByNameAndKeepsFixedMeshes)
{
    ASSERT_NE(meshManager.box, nullptr) << "the device's start loads the defaults";
    EXPECT_NE(meshManager.box1m, nullptr);
    EXPECT_NE(meshManager.sphere1m, nullptr);
    EXPECT_TRUE(meshManager.defaultsLoaded && meshManager.box->fixed);
    package.Write("Test.Meshes.quad", WeAssetType::Mesh, MeshRecord{}.Bytes().bytes);
    WriteMaterial("Test.Materials.s0_0", false);
    EXPECT_EQ(meshManager.Load(""), nullptr);
    EXPECT_EQ(meshManager.Load("Test.Meshes.missing"), nullptr);
    WeMesh* quad = meshManager.Load("Test.Meshes.Quad");
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(meshManager.Load("TEST.MESHES.QUAD"), quad);
    quad->LoadMaterials(0, false);
    WeBeginFixedLoading();
    EXPECT_EQ(meshManager.Load("test.meshes.quad"), quad);
    WeEndFixedLoading();
    EXPECT_TRUE(quad->fixed);
    EXPECT_TRUE(quad->sets[0].materials[0]->fixed) << "its materials became fixed with it";
    WeMaterial* kept = materialManager.Load("Test.Materials.s0_0");
    // Slot 1 of set 0 is cleared and then given a material the manager does not hold; the
    // unique_ptr deletes it at the end of the test.
    quad->SetMaterial(1, 0, nullptr);
    quad->sets[0].materials[1] = new WeMaterial; // a run-time material that is not fixed
    std::unique_ptr<WeMaterial> owned(quad->sets[0].materials[1]);
    // FreeAll(false) leaves four meshes, quad among them. The fixed material in subset 0 stays,
    // while the unfixed one in subset 1 is dropped and its slot unassigned.
    meshManager.FreeAll(false);
    EXPECT_EQ(meshManager.GetCount(), 4);
    EXPECT_EQ(quad->sets[0].materials[0], kept);
    EXPECT_EQ(quad->sets[0].materials[1], nullptr);
    EXPECT_FALSE(quad->sets[0].assigned[1]);
    // FreeAll(true) empties the table, fixed meshes included, and nulls the box pointer.
    meshManager.FreeAll(true);
    EXPECT_EQ(meshManager.GetCount(), 0);
    EXPECT_EQ(meshManager.box, nullptr);
}

// The 1 m box has 12 triangles and 18 shared edges: 12 along the cube and 6 face diagonals. Two
// triangles per edge give 12 + 36 = 48 faces, over 36 vertices, three per original triangle.
TEST_F(WeMeshTest, ShadowVolumesCloseEveryEdgeAndGoWithTheirMesh)
{
    WeMesh* box = meshManager.Load("Config.Assets.Box1m");
    ASSERT_NE(box, nullptr);
    box->SetShadowVolume(true);
    ASSERT_NE(box->shadowMesh, nullptr);
    EXPECT_EQ(box->shadowMesh->GetNumFaces(), 12u + 2u * 18u) << "two triangles along each shared edge";
    EXPECT_EQ(box->shadowMesh->GetNumVertices(), 36u);
    // Turning the volume off removes the shadow mesh.
    box->SetShadowVolume(false);
    EXPECT_EQ(box->shadowMesh, nullptr);

    auto quad = std::make_unique<WeMesh>();
    ASSERT_TRUE(Load(*quad, MeshRecord{}));
    quad->SetShadowVolume(true);
    ASSERT_NE(quad->shadowMesh, nullptr);
    EXPECT_EQ(quad->shadowMesh->GetNumFaces(), 16u) << "the open edges are patched";
    EXPECT_EQ(quad->shadowMesh->GetNumVertices(), 12u);
    d3dx::Mesh* shadow = quad->shadowMesh;
    // The extra reference keeps the shadow mesh alive past the quad's destruction, so a count of 0
    // on release shows the quad gave its own reference back.
    shadow->AddRef();
    quad.reset();
    EXPECT_EQ(shadow->Release(), 0u) << "the mesh took its shadow volume along";
}

// Checks the shipped Ingame.Models meshes, at least 13 of them, with both managers detached from
// this fixture's package. Each material name a set stores must load as a material of that same
// name. Each model's box must stay within 0.4949 on the two tested sides.
TEST_F(WeMeshTest, EveryShippedModelNamesMaterialsThatLoad)
{
    meshManager.fileSystem = nullptr;
    materialManager.fileSystem = nullptr;
    WeList<WeString> models;
    WeVirtualFileSystem::GetFileSystem()->GetFiles(models, "Ingame", "Models", WeAssetType::Mesh);
    EXPECT_GE(models.GetCount(), 13);
    for (const WeString& model : models)
    {
        WeMesh* mesh = meshManager.Load("Ingame.Models." + model);
        ASSERT_NE(mesh, nullptr) << model.GetData();
        // allSets with false fills every set without forcing slots that are already assigned.
        mesh->LoadMaterials(WeMesh::allSets, false);
        for (const WeMeshMaterialSet& set : mesh->sets)
            for (int32_t subset = 0; subset < mesh->subsetCount; ++subset)
            {
                if (!set.names[subset].IsEmpty())
                {
                    EXPECT_EQ(set.materials[subset]->name, set.names[subset])
                        << model.GetData() << " names " << set.names[subset].GetData();
                }
            }
        EXPECT_GE(mesh->boxMin.y, -0.4949f) << model.GetData();
        EXPECT_LE(mesh->boxMax.x, 0.4949f) << model.GetData();
    }
}
