/*
 * Loads a mesh into a D3DX mesh, either from a versioned binary record in the virtual file system
 * or by importing an .ase or .x file from disk, and then keeps its subset table, bounds and
 * per-subset material sets. ReadRecord reads a record in a fixed order: counts, buffers,
 * parameters, subsets, material names, bounds and attach points. Older layouts are cloned into the
 * 52-byte engine vertex with new tangents, and Finish then optimises the mesh, measures its bounds
 * and trims its subset table. Materials are assigned per subset and set afterwards, and a
 * shadow-volume mesh can be built from the geometry. WeMeshManager loads meshes by name and frees
 * those that are not fixed.
 */
#include "WeMesh.h"

#include "WeAseParser.h"
#include "d3dx/D3dxXFile.h"
#include "win32/Win32Files.h"

#include "WeEngine.h"
#include "WeFileStream.h"
#include "WeMaterial.h"
#include "WeRecordReader.h"
#include "WeRenderDevice.h"
#include "WeResourceTable.h"
#include "WeVirtualFileSystem.h"
#include "win32/Win32MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace d3dx;
using d3d9::Failed;
using d3d9::VertexElement;

namespace
{

// Every element goes to stream 0 with the default method; only the offset, type, usage and usage
// index vary.
constexpr VertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex = 0)
{
    return {0, offset, type, d3d9::D3DDECLMETHOD_DEFAULT, usage, usageIndex};
}

// The vertex of record versions 11 to 13: a binormal between the tangent and the second
// texture coordinates.
const VertexElement binormalDeclaration[] = {
    Element(0, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_POSITION),
    Element(12, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_NORMAL),
    Element(24, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD),
    Element(32, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_TANGENT),
    Element(44, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_BINORMAL),
    Element(56, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD, 1),
    d3d9::D3DDECL_END,
};

// These limits are checked only for records of version 12 and later, and both are strict: 60,000
// vertices already fails.
constexpr int32_t kMaxRecordVertices = 60000, kMaxRecordFaces = 20000;
constexpr int32_t kRecordSets = 30; // material sets of records before version 17
// One subset entry is read byte for byte into an AttributeRange: five 32-bit fields, which are the
// identifier, first face, face count, first vertex and vertex count, in the order LoadASE fills
// them.
constexpr int64_t kSubsetEntrySize = 20;

// One adjacency buffer for every mesh's optimisation.
std::vector<uint32_t>& SharedAdjacency()
{
    // Each Optimize call resizes this buffer to three entries per face and reuses it, so its
    // capacity grows to the largest mesh seen; its contents matter only within one call.
    static std::vector<uint32_t> adjacency;
    return adjacency;
}

// The 64-byte vertex is binormalDeclaration (12 + 12 + 8 + 12 + 12 + 8). Every other version
// stores the 52-byte vertexDeclaration, which lacks the 12-byte binormal.
int32_t RecordVertexSize(int32_t version)
{
    return version >= 11 && version <= 13 ? 64 : 52;
}

// Records up to version 13 store 32-bit indices and later ones 16-bit; ReadBuffers picks the D3DX
// index format from this.
int32_t RecordIndexSize(int32_t version)
{
    return version <= 13 ? 4 : 2;
}

// The shadow-volume mesh under construction: every face with vertices of its own and its face
// normal, and between faces that share an edge two triangles that stretch when the volume is
// extruded. Edges without a partner wait in `open` for the holes to be patched.
class ShadowVolumeBuilder
{
public:
    // Matches the position-and-normal layout of the shadow declaration (24 bytes), so
    // BuildShadowVolume reads and writes vertex buffers straight through it.
    struct Vertex
    {
        Vector3 position;
        Vector3 normal;
    };
    // An edge from point a to point b (point representatives) and its two vertices.
    struct Edge
    {
        // a and b are point representatives, so vertices that are split only by texture or normal
        // still meet; at and bt index the builder's own vertices at those points.
        uint32_t a, b;
        uint32_t at, bt;
    };

    // Face corners by vertex position and point representative.
    void AddFace(const Vector3 (&corners)[3], const uint32_t (&points)[3])
    {
        // Each face gets three new vertices that share its face normal, the cross product of two
        // of its edges, so an extruded shadow face moves as a whole; first is the index of the
        // first of them.
        const uint32_t first = AddTriangle(corners, Normal(corners[1] - corners[0], corners[2] - corners[1]));
        // Edges follow the face's winding, so the same edge seen from the neighbouring face runs
        // the other way, which is what AddEdge matches on.
        for (uint32_t k = 0; k < 3; ++k)
            AddEdge({points[k], points[(k + 1) % 3], first + k, first + (k + 1) % 3});
    }
    // Closes each hole with triangles fanned along its edges.
    void PatchHoles()
    {
        // Each pass removes the front edge and replaces at most one other entry, so open shrinks
        // by at least one per pass and the loop ends.
        while (!open.empty())
        {
            const Edge edge = open.front();
            open.erase(open.begin());
            // Earlier patch triangles can leave two opposite edges open; such a pair is joined as
            // in AddEdge.
            auto joined = std::find_if(open.begin(), open.end(),
                                       [&](const Edge& e) { return e.a == edge.b && e.b == edge.a; });
            if (joined != open.end())
            {
                Stretch(edge, joined->at, joined->bt);
                open.erase(joined);
                continue;
            }
            // A neighbour on the hole's rim either starts at this edge's b (it comes after) or
            // ends at this edge's a (it comes before).
            joined = std::find_if(open.begin(), open.end(),
                                  [&](const Edge& e) { return e.a == edge.b || e.b == edge.a; });
            if (joined == open.end())
                continue; // nothing to close it with
            // Triangle (b, a, other): its edge b-a pairs with this edge, another with the joined
            // one, and the third carries the rest of the hole in the joined edge's place.
            const bool after = joined->a == edge.b;
            const uint32_t other = after ? joined->bt : joined->at;
            const Vector3 corners[3] = {vertices[edge.bt].position, vertices[edge.at].position,
                                        vertices[other].position};
            // Vertices t, t+1 and t+2 lie at b, a and other. The edge from t to t+1 runs from b to
            // a, opposite this edge, so Stretch(edge, t, t + 1) closes it.
            const uint32_t t = AddTriangle(corners, Normal(D3DXVec3Normalize(corners[1] - corners[0]),
                                                           D3DXVec3Normalize(corners[2] - corners[1])));
            Stretch(edge, t, t + 1);
            if (after)
            {
                // The triangle's edge from t+2 to t pairs with joined (b to other); its edge from
                // t+1 to t+2 (a to other) becomes the new rim entry.
                Stretch(*joined, t + 2, t);
                *joined = {edge.a, joined->b, t + 1, t + 2};
            }
            else
            {
                // Here the triangle's edge from t+1 to t+2 (a to other) pairs with joined; its
                // edge from t+2 to t (other to b) stays open in joined's place.
                Stretch(*joined, t + 1, t + 2);
                *joined = {joined->a, edge.b, t + 2, t};
            }
        }
    }

    // Three vertices per face and per patch triangle: a closed cube of 12 triangles gives 36
    // vertices.
    std::vector<Vertex> vertices;
    // Face triangles come first, then two triangles per matched edge: the cube's 18 shared edges
    // add 36 triangles, for 48 in all.
    std::vector<uint32_t> indices;

private:
    static Vector3 Normal(const Vector3& first, const Vector3& second)
    {
        // Unit normal of the cross product; the order of the corners decides which side it faces.
        return D3DXVec3Normalize(D3DXVec3Cross(first, second));
    }
    uint32_t AddTriangle(const Vector3 (&corners)[3], const Vector3& normal)
    {
        // Index of the first of the three new vertices; the triangle's indices are these three in
        // corner order.
        const auto first = uint32_t(vertices.size());
        for (uint32_t k = 0; k < 3; ++k)
        {
            vertices.push_back({corners[k], normal});
            indices.push_back(first + k);
        }
        return first;
    }
    // The two triangles between an edge and its partner's vertices (at its b, at its a).
    void Stretch(const Edge& edge, uint32_t partnerB, uint32_t partnerA)
    {
        // The triangles (edge.bt, edge.at, partnerB) and (partnerA, partnerB, edge.at) form a quad
        // whose paired corners share positions, so it has no area until the faces are pushed
        // apart. Example: edge 1-2 on vertices 1 and 2, with a partner on vertices 3 (at point 2)
        // and 4 (at point 1), gives (2,1,3) and (4,3,1).
        indices.insert(indices.end(), {edge.bt, edge.at, partnerB, partnerA, partnerB, edge.at});
    }
    void AddEdge(const Edge& edge)
    {
        // Looks for the same edge seen from the neighbouring face, running from b to a.
        auto partner = std::find_if(open.begin(), open.end(),
                                    [&](const Edge& e) { return e.a == edge.b && e.b == edge.a; });
        if (partner == open.end())
        {
            open.push_back(edge);
            return;
        }
        // The new edge's vertex at the partner's b is edge.at, and its vertex at the partner's a
        // is edge.bt.
        Stretch(*partner, edge.at, edge.bt);
        *partner = open.back();
        open.pop_back();
    }

    // Edges still waiting for a partner; every match is found by a linear search.
    std::vector<Edge> open;
};

WeString Text(const char* format, int64_t a, int64_t b = 0)
{
    // snprintf cuts messages longer than 127 characters; formats with a single placeholder ignore
    // b.
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<long long>(a), static_cast<long long>(b));
    return text;
}

} // namespace

// 52 bytes per vertex: position, normal, first texture coordinates, tangent and second texture
// coordinates. Every mesh that Load finishes ends in this layout.
const VertexElement WeMesh::vertexDeclaration[] = {
    Element(0, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_POSITION),
    Element(12, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_NORMAL),
    Element(24, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD),
    Element(32, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_TANGENT),
    Element(44, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD, 1),
    d3d9::D3DDECL_END,
};

// The engine vertex plus two float4 texture coordinates at offsets 52 and 68, for 84 bytes in all.
const VertexElement WeMesh::skinnedDeclaration[] = {
    Element(0, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_POSITION),
    Element(12, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_NORMAL),
    Element(24, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD),
    Element(32, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_TANGENT),
    Element(44, d3d9::D3DDECLTYPE_FLOAT2, d3d9::D3DDECLUSAGE_TEXCOORD, 1),
    Element(52, d3d9::D3DDECLTYPE_FLOAT4, d3d9::D3DDECLUSAGE_TEXCOORD, 2),
    Element(68, d3d9::D3DDECLTYPE_FLOAT4, d3d9::D3DDECLUSAGE_TEXCOORD, 3),
    d3d9::D3DDECL_END,
};

WeMesh::WeMesh() = default;

WeMesh::~WeMesh()
{
    ReleaseMeshes();
}

void WeMesh::ReleaseMeshes()
{
    // Both pointers are nulled after release, so a second call releases nothing.
    for (Mesh** owned : {&mesh, &shadowMesh})
    {
        if (*owned)
            (*owned)->Release();
        *owned = nullptr;
    }
}

bool WeMesh::Fail(const WeString& reason)
{
    // The result is always false, so callers can write return Fail(...) or ok || Fail(...).
    lastError = "Mesh " + path + ": " + reason;
    std::fprintf(stderr, "%s\n", lastError.GetData());
    return false;
}

bool WeMesh::Load(WeVirtualFileSystem* fileSystem, const WeString& name, bool fromPackage)
{
    // Every load starts from an empty state: the path, the error, both meshes, the material names
    // and the material pointers are reset before the source is chosen.
    path = name;
    lastError = "";
    ReleaseMeshes();
    for (WeMeshMaterialSet& set : sets)
    {
        for (WeString& materialName : set.names)
            if (!materialName.IsEmpty()) // most of the 2,048 names are empty already
                materialName = "";
        std::fill(std::begin(set.materials), std::end(set.materials), nullptr);
    }
    // When not loading from a package, name is a disk path and fileSystem is not used.
    if (!fromPackage)
        return LoadFile();
    if (!fileSystem || !fileSystem->Open(name, WeAssetType::Mesh))
        return Fail("no such mesh");
    WeRecordReader reader(fileSystem->GetStream(), fileSystem->GetFileSize());
    const bool read = ReadRecord(reader);
    // The file system is closed before Finish, which works on the mesh alone.
    fileSystem->Close();
    // Finish(false) is used because ReadSubsets has already set the record's subset table, so it
    // is not read back from the mesh.
    if (read)
        Finish(false);
    return read;
}

bool WeMesh::LoadFile()
{
    win32::FindData status;
    // A directory with the mesh's name counts as missing.
    if (!win32::GetFileStatus(path.GetData(), &status) || status.directory)
        return Fail("no such file");
    // The last write as a Windows file time: 100 ns units since 1601.
    const uint64_t written = (uint64_t(std::max<int64_t>(status.modified, 0)) + 11644473600ull) * 10000000ull;
    // status.modified is taken as seconds since 1970. Adding the 11,644,473,600 seconds from 1601
    // and scaling by 10^7 gives the file time, so 0 becomes 116,444,736,000,000,000; negative
    // times clamp to 1970. The value is split into low and high 32 bits, in the order ReadRecord
    // reads them.
    sourceTime[0] = uint32_t(written);
    sourceTime[1] = uint32_t(written >> 32);
    // The extension is the text after the last dot, in lower case; a path without a dot gets an
    // empty extension and is refused.
    const std::string_view file(path.GetData(), size_t(path.GetLength()));
    const size_t dot = file.rfind('.');
    const WeString extension = dot == std::string_view::npos
                                   ? WeString()
                                   : WeString(std::string(file.substr(dot + 1)).c_str()).ToLower();
    bool imported = false;
    if (extension == "ase")
        imported = LoadASE(path);
    else if (extension == "x")
        imported = LoadX(path);
    else
        return Fail("only .ase and .x files are imported");
    // Imported meshes go through the same clone and tangent step as old records, so they also end
    // in the 52-byte engine vertex.
    if (!imported || !ConvertToEngineVertex())
        return false;
    // Passing true reads the imported mesh's own attribute table back after optimising.
    Finish(true);
    return true;
}

bool WeMesh::LoadX(const WeString& file)
{
    ReleaseMeshes();
    if (Failed(D3DXLoadMeshFromXA(file.GetData(), D3DXMESH_MANAGED, renderDevice.device, &mesh)))
        return Fail("not a mesh the .x reader takes");
    // A null table only asks for the entry count.
    uint32_t entries = 0;
    mesh->GetAttributeTable(nullptr, &entries);
    // Zero entries pass; more than maxSubsets fail.
    return entries <= uint32_t(maxSubsets) || Fail("more than 16 subsets");
}

bool WeMesh::LoadASE(const WeString& file)
{
    WeAseParser parser;
    if (!parser.Parse(file))
        return Fail(parser.message);
    const size_t faces = parser.faces.size();
    // Every face gets three unshared vertices under 16-bit indices, so 65,535 / 3 = 21,845 faces
    // is the most an ASE mesh can have.
    if (faces == 0 || faces * 3 > 65535)
        return Fail(Text("%lld faces: an ASE mesh needs 1 to 21,845", int64_t(faces)));
    ReleaseMeshes();
    if (Failed(D3DXCreateMeshFVF(uint32_t(faces), uint32_t(faces * 3), D3DXMESH_MANAGED,
                                 d3d9::D3DFVF_XYZ | d3d9::D3DFVF_NORMAL | d3d9::D3DFVF_TEX1,
                                 renderDevice.device, &mesh)))
        return Fail("no mesh for the ASE faces");
    // Matches D3DFVF_XYZ | NORMAL | TEX1: 32 bytes holding the position, the normal, then u and v.
    struct Vertex
    {
        WeVector position, normal;
        float u, v;
    };
    Vertex* vertices = nullptr;
    uint16_t* indices = nullptr;
    mesh->LockVertexBuffer(d3d9::D3DLOCK_DISCARD, reinterpret_cast<void**>(&vertices));
    // Corners are copied face by face, so vertex 3f + c is corner c of face f.
    for (const WeAseFace& face : parser.faces)
        for (int corner = 0; corner < 3; ++corner)
            *vertices++ = {face.positions[corner], face.normals[corner], face.texCoords[corner][0],
                           face.texCoords[corner][1]};
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(d3d9::D3DLOCK_DISCARD, reinterpret_cast<void**>(&indices));
    // The index list is the identity, since no vertex is shared.
    for (size_t i = 0; i < faces * 3; ++i)
        indices[i] = uint16_t(i);
    mesh->UnlockIndexBuffer();
    subsetCount = 1;
    // A single subset (attribute 0) spans every face and vertex.
    attributeTable[0] = {0, 0, uint32_t(faces), 0, uint32_t(faces * 3)};
    mesh->SetAttributeTable(attributeTable, 1);
    // The only subset of set 0 gets the default material name; the other sets stay empty.
    sets[0].names[0] = "Config.Assets.Default";
    return true;
}

bool WeMesh::ReadRecord(WeRecordReader& reader)
{
    // The version decides every later field and layout; records older than 5 are refused.
    const int32_t version = reader.ReadInt();
    if (!reader.Ok() || version < 5)
        return Fail(reader.Ok() ? Text("record version %lld is older than 5", version) : "empty record");
    // Version 15 and later begin with the source file's time in two 32-bit halves.
    if (version >= 15)
    {
        sourceTime[0] = reader.ReadUInt();
        sourceTime[1] = reader.ReadUInt();
    }
    int32_t vertices = 0, faces = 0;
    if (!ReadCounts(reader, version, vertices, faces) || !ReadBuffers(reader, version, vertices, faces))
        return false;
    // These fields are read without a check; a short record is caught by the reader.Ok test below.
    ReadParameters(reader, version);
    if (!ReadSubsets(reader) || !ReadMaterialNames(reader, version))
        return false;
    // Stored bounds are read only to move past them: Finish's ComputeBounds replaces them whenever
    // the vertex buffer locks.
    if (version >= 6 && version <= 12)
        ReadBounds(reader);
    if (version >= 16)
        ReadAttachPoints(reader);
    if (!reader.Ok())
        return Fail("the record is cut short");
    // Versions below 14 store 32-bit indices, and 11 to 13 also store a binormal, so they are
    // cloned into the engine vertex with new tangents; later versions already use it.
    return version >= 14 || ConvertToEngineVertex();
}

bool WeMesh::ReadCounts(WeRecordReader& reader, int32_t version, int32_t& vertices, int32_t& faces)
{
    vertices = reader.ReadInt();
    faces = reader.ReadInt();
    if (!reader.Ok())
        return Fail("the record is cut short");
    // Both limits are strict, and earlier versions skip this check.
    if (version >= 12 && (vertices >= kMaxRecordVertices || faces >= kMaxRecordFaces))
        return Fail(Text("%lld vertices and %lld faces: at most 59,999 and 19,999", vertices, faces));
    if (vertices <= 0 || faces <= 0)
        return Fail(Text("%lld vertices and %lld faces", vertices, faces));
    // Each vertex, plus three indices and one 4-byte attribute per face. For version 14, 100
    // vertices and 50 faces need 100·52 + 50·(6 + 4) = 5,700 bytes, and the mesh is made only if
    // the record still holds that many.
    const int64_t bytes =
        int64_t(vertices) * RecordVertexSize(version) + int64_t(faces) * (3 * RecordIndexSize(version) + 4);
    if (bytes > reader.Remaining())
        return Fail(Text("%lld vertices and %lld faces do not fit in the record", vertices, faces));
    return true;
}

bool WeMesh::ReadBuffers(WeRecordReader& reader, int32_t version, int32_t vertices, int32_t faces)
{
    // Index width and vertex layout follow the version, so the bytes can be copied into the
    // buffers unchanged.
    const bool wide = RecordIndexSize(version) == 4;
    const VertexElement* declaration =
        RecordVertexSize(version) == 64 ? binormalDeclaration : vertexDeclaration;
    if (Failed(D3DXCreateMesh(uint32_t(faces), uint32_t(vertices),
                              D3DXMESH_MANAGED | (wide ? D3DXMESH_32BIT : 0), declaration,
                              renderDevice.device, &mesh)))
        return Fail(Text("no D3DX mesh of %lld vertices and %lld faces", vertices, faces));
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    // Vertex bytes are copied straight in; only the declaration gives them meaning.
    reader.ReadBytes(data, int64_t(vertices) * RecordVertexSize(version));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    const int64_t indexCount = int64_t(faces) * 3;
    reader.ReadBytes(data, indexCount * RecordIndexSize(version));
    bool indicesValid = true;
    // Every index is checked after copying. A bad index does not stop the reading, and the record
    // fails for it only after the attribute buffer has been read.
    for (int64_t i = 0; i < indexCount; ++i)
    {
        const uint32_t index =
            wide ? static_cast<const uint32_t*>(data)[i] : static_cast<const uint16_t*>(data)[i];
        indicesValid = indicesValid && index < uint32_t(vertices);
    }
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    // One 32-bit attribute identifier per face.
    reader.ReadBytes(attributes, int64_t(faces) * 4);
    mesh->UnlockAttributeBuffer();
    // A short read is reported ahead of a bad index.
    if (!reader.Ok())
        return Fail("the record is cut short");
    return indicesValid || Fail(Text("an index reaches past the %lld vertices", vertices));
}

void WeMesh::ReadParameters(WeRecordReader& reader, int32_t version)
{
    // Which fields are stored depends on the version: a flag from version 10, recordInt0 always,
    // then from version 7 two ints and a float, a second float from version 9, and recordInt3,
    // which version 7 stores as a float.
    if (version >= 10)
        recordFlag = reader.ReadBool();
    recordInt0 = reader.ReadInt();
    if (version <= 6)
        return;
    recordInt1 = reader.ReadInt();
    recordInt2 = reader.ReadInt();
    recordFloat0 = reader.ReadFloat();
    if (version >= 9)
        recordFloat1 = reader.ReadFloat();
    recordInt3 = version == 7 ? WeSaturatingInt(reader.ReadFloat()) : reader.ReadInt();
}

bool WeMesh::ReadSubsets(WeRecordReader& reader)
{
    const int32_t count = reader.ReadInt();
    // At most maxSubsets entries fit in attributeTable.
    if (count < 0 || count > maxSubsets)
        return Fail(Text("%lld subsets, at most 16", count));
    // Each entry takes 20 bytes; the product is computed in 64 bits.
    if (count * kSubsetEntrySize > reader.Remaining())
        return Fail("the record is cut short");
    subsetCount = count;
    // Sums are taken in 64 bits, so a start near 2^32 cannot wrap around past the check.
    const uint64_t faces = mesh->GetNumFaces(), vertices = mesh->GetNumVertices();
    for (int32_t i = 0; i < count; ++i)
    {
        AttributeRange& range = attributeTable[i];
        reader.ReadBytes(&range, kSubsetEntrySize);
        if (uint64_t(range.faceStart) + range.faceCount > faces ||
            uint64_t(range.vertexStart) + range.vertexCount > vertices)
            return Fail(Text("subset %lld reaches past the faces or vertices", i));
    }
    // D3DX is given exactly the entries that were read.
    if (Failed(mesh->SetAttributeTable(attributeTable, uint32_t(count))))
        return Fail("the subsets do not fit the mesh");
    return true;
}

bool WeMesh::ReadMaterialNames(WeRecordReader& reader, int32_t version)
{
    // Up to version 11 there are 30 sets, each with its own name count of at most maxSubsets.
    if (version <= 11)
    {
        // The loop stops early once the reader fails; the caller catches that with reader.Ok.
        for (int32_t set = 0; set < kRecordSets && reader.Ok(); ++set)
        {
            const int32_t count = reader.ReadInt();
            if (count < 0 || count > maxSubsets)
                return Fail(Text("%lld material names in set %lld, at most 16", count, set));
            for (int32_t subset = 0; subset < count; ++subset)
                reader.ReadString(sets[set].names[subset]);
        }
        return true;
    }
    // From version 12 every set stores one name per subset; version 17 and later also store how
    // many sets there are, and earlier versions always have 30.
    const int32_t stored = version >= 17 ? reader.ReadInt() : kRecordSets;
    if (stored < 0)
        return Fail(Text("%lld material sets", stored));
    // No subsets means no names to read, and the size check below would otherwise divide by zero.
    // With 4 subsets and 1,000 bytes left, at most 125 sets fit.
    if (subsetCount == 0)
        return true;
    // Each name takes at least its two length bytes.
    if (stored > reader.Remaining() / (2 * subsetCount))
        return Fail(Text("%lld material sets do not fit in the record", stored));
    // Sets past setCount are read into this scratch string, so the reader stays aligned for the
    // fields that follow.
    WeString dropped;
    // A failed read ends the loop; the caller's reader.Ok check reports it.
    for (int32_t set = 0; set < stored && reader.Ok(); ++set)
        for (int32_t subset = 0; subset < subsetCount; ++subset)
            reader.ReadString(set < setCount ? sets[set].names[subset] : dropped);
    return true;
}

void WeMesh::ReadBounds(WeRecordReader& reader)
{
    // x, y and z are read as three consecutive floats.
    reader.ReadFloats(&boxMin.x, 3);
    reader.ReadFloats(&boxMax.x, 3);
    reader.ReadFloats(&sphereCenter.x, 3);
    sphereRadius = reader.ReadFloat();
}

void WeMesh::ReadAttachPoints(WeRecordReader& reader)
{
    attachPoints.Clear();
    // A name's length, a position and a rotation.
    const int32_t count = reader.ReadCount(2 + 12 + 16);
    // A failed read ends the loop, which can leave the last point only partly read.
    for (int32_t i = 0; i < count && reader.Ok(); ++i)
    {
        WeMeshAttachPoint& point = attachPoints.PushBack();
        reader.ReadString(point.name);
        reader.ReadFloats(&point.position.x, 3);
        reader.ReadFloats(&point.rotation.x, 4);
    }
}

bool WeMesh::ConvertToEngineVertex()
{
    Mesh* clone = nullptr;
    // The clone has no 32BIT option, so it gets 16-bit indices, which is why a mesh with more than
    // 65,535 vertices can fail here.
    if (Failed(mesh->CloneMesh(D3DXMESH_MANAGED, vertexDeclaration, renderDevice.device, &clone)))
        return Fail("no clone in the engine vertex (more than 65,535 vertices?)");
    // The original is released only after a successful clone; on failure it stays as the mesh.
    mesh->Release();
    mesh = clone;
    // Tangents are generated into the clone's TANGENT element from its first texture coordinates.
    return ComputeTangents() || Fail("no tangents");
}

void WeMesh::Finish(bool tableFromMesh)
{
    // Full optimisation compacts the mesh, sorts faces by attribute and reorders them for the
    // vertex cache before the bounds and counts are taken.
    Optimize(true);
    ComputeBounds();
    UpdateCounts(tableFromMesh);
    loaded = true;
    // The first subset with 65,536 or more faces, or with a count that is negative as an int32, is
    // cut off together with every subset after it.
    for (int32_t i = 0; i < subsetCount; ++i)
        if (int32_t(attributeTable[i].faceCount) < 0 || attributeTable[i].faceCount >= 65536)
        {
            subsetCount = i;
            break;
        }
    // Flags are cleared only for the subsets that are kept, so LoadSubsetMaterial loads them again
    // even without force.
    for (WeMeshMaterialSet& set : sets)
        std::fill(set.assigned, set.assigned + subsetCount, false);
}

void WeMesh::SetD3DXMesh(Mesh* made, bool readTable, bool optimize)
{
    // A null mesh is ignored and the current one stays.
    if (!made)
        return;
    // made replaces the current mesh, and its reference passes to this object; passing the same
    // mesh again does not release it.
    if (mesh && mesh != made)
        mesh->Release();
    mesh = made;
    // With optimize false, OptimizeInplace still runs, but with no flags.
    Optimize(optimize);
    ComputeBounds();
    UpdateCounts(readTable);
}

void WeMesh::Optimize(bool full)
{
    std::vector<uint32_t>& adjacency = SharedAdjacency();
    // Three neighbour entries per face.
    adjacency.resize(size_t(mesh->GetNumFaces()) * 3);
    // Vertices closer than 0.001 count as shared when neighbours are found.
    mesh->GenerateAdjacency(0.001f, adjacency.data());
    mesh->OptimizeInplace(full ? D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE : 0,
                          adjacency.data());
}

void WeMesh::ComputeBounds()
{
    void* data = nullptr;
    // If the buffer cannot be locked, the previous bounds stay.
    if (Failed(mesh->LockVertexBuffer(d3d9::D3DLOCK_READONLY, &data)))
        return;
    // Position is the first 12 bytes of each vertex in every declaration here; the stride skips
    // the rest.
    const auto* first = static_cast<const Vector3*>(data);
    D3DXComputeBoundingBox(first, mesh->GetNumVertices(), mesh->GetNumBytesPerVertex(), &boxMin, &boxMax);
    D3DXComputeBoundingSphere(first, mesh->GetNumVertices(), mesh->GetNumBytesPerVertex(), &sphereCenter,
                              &sphereRadius);
    mesh->UnlockVertexBuffer();
}

void WeMesh::UpdateCounts(bool readTable)
{
    numVertices = GetNumVertices();
    numFaces = GetNumFaces();
    if (!readTable || !mesh)
        return;
    // The table is read back only when asked, and the count kept is clamped to maxSubsets.
    uint32_t size = maxSubsets;
    mesh->GetAttributeTable(attributeTable, &size);
    subsetCount = int32_t(std::min<uint32_t>(size, maxSubsets));
}

bool WeMesh::ComputeTangents()
{
    // Tangents are computed from the first texture coordinates into the first TANGENT element and
    // written into the mesh itself; no binormal or normal output is requested.
    const d3d9::HRESULT result = D3DXComputeTangentFrameEx(
        mesh, d3d9::D3DDECLUSAGE_TEXCOORD, 0, d3d9::D3DDECLUSAGE_TANGENT, 0, D3DX_DEFAULT, 0, D3DX_DEFAULT, 0,
        D3DXTANGENT_GENERATE_IN_PLACE, nullptr, -1.01f, 0.0f, -1.01f);
    if (!Failed(result))
        return true;
    // Besides the caller's Fail text, a failure also shows a message box.
    win32::MessageBoxA(nullptr, "Error computing tangents", nullptr, win32::MB_OK);
    return false;
}

void WeMesh::DrawSubset(int32_t i)
{
    // Calls without a mesh or with a subset out of range draw nothing and count nothing.
    if (!mesh || i < 0 || i >= subsetCount)
        return;
    // The subset is drawn by its attribute identifier, not by its position in the table.
    mesh->DrawSubset(attributeTable[i].attribId);
    // Every draw adds one call and the subset's faces to this frame's statistics.
    ++frameStats.frame.drawCalls;
    frameStats.frame.faces += int32_t(attributeTable[i].faceCount);
}

void WeMesh::SetFixed(uint8_t flags)
{
    // Zero flags change nothing, and no material is touched.
    if (!flags)
        return;
    fixed |= flags;
    // Every assigned material of the current subsets, in every set, is marked fixed too.
    for (WeMeshMaterialSet& set : sets)
        for (int32_t subset = 0; subset < subsetCount; ++subset)
            if (set.materials[subset])
                set.materials[subset]->SetFixed(true);
}

void WeMesh::SetMaterial(int32_t subset, int32_t set, WeMaterial* material)
{
    if (subset < 0 || subset >= maxSubsets || set < 0 || set >= setCount)
        return;
    sets[set].materials[subset] = material;
    // One bit per subset, so subset 3 is bit 8. The bit is set for a reflective material and
    // cleared for null or any other material.
    const uint32_t bit = 1u << subset;
    setMasks[set] = material && material->reflective ? setMasks[set] | bit : setMasks[set] & ~bit;
    // A null material also counts as assigned.
    sets[set].assigned[subset] = true;
}

void WeMesh::LoadSubsetMaterial(int32_t subset, int32_t set, bool useName, const WeString& name, bool force)
{
    if (subset < 0 || subset >= maxSubsets || set < 0 || set > allSets)
        return;
    // allSets means every set from 0 to setCount - 1; any other value names a single set.
    const int32_t first = set == allSets ? 0 : set;
    const int32_t last = set == allSets ? setCount - 1 : set;
    for (int32_t s = first; s <= last; ++s)
    {
        // Assigned slots keep their material unless force is set.
        if (sets[s].assigned[subset] && !force)
            continue;
        WeString& slotName = sets[s].names[subset];
        // With useName the given name is loaded; otherwise the name stored with the mesh is used.
        const WeString& wanted = useName ? name : slotName;
        // An empty name loads nothing and falls back to the default material below.
        WeMaterial* material = wanted[0] != '\0' ? materialManager.Load(wanted) : nullptr;
        // On success the slot takes the material's own name; a failed explicit name is still
        // stored.
        if (material)
            slotName = material->name;
        else if (useName)
            slotName = name;
        // When loading fails the default material is set, so the slot becomes assigned either way.
        SetMaterial(subset, s, material ? material : materialManager.defaultMaterial);
    }
}

void WeMesh::LoadMaterials(int32_t set, bool force)
{
    // Uses the stored names for every current subset; assigned subsets keep their material unless
    // force is set.
    for (int32_t subset = 0; subset < subsetCount; ++subset)
        LoadSubsetMaterial(subset, set, false, WeString(), force);
}

WeMeshAttachPoint* WeMesh::FindAttachPoint(const WeString& name)
{
    // The first exact match wins; the result is null when nothing matches.
    for (WeMeshAttachPoint& point : attachPoints)
        if (point.name == name)
            return &point;
    return nullptr;
}

void WeMesh::SetShadowVolume(bool on)
{
    // Building releases any old volume first, so switching it on again rebuilds it.
    if (on && mesh)
    {
        BuildShadowVolume();
        return;
    }
    if (shadowMesh)
        shadowMesh->Release();
    shadowMesh = nullptr;
}

bool WeMesh::BuildShadowVolume()
{
    static const VertexElement shadowDeclaration[] = {
        Element(0, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_POSITION),
        Element(12, d3d9::D3DDECLTYPE_FLOAT3, d3d9::D3DDECLUSAGE_NORMAL),
        d3d9::D3DDECL_END,
    };
    // Drops any previous volume before building a new one.
    SetShadowVolume(false);
    Mesh* source = nullptr;
    // The clone keeps only the position and normal, with 32-bit indices, matching
    // ShadowVolumeBuilder::Vertex; the normals it carries are not used.
    if (!mesh || Failed(mesh->CloneMesh(D3DXMESH_32BIT, shadowDeclaration, nullptr, &source)))
        return false;
    const uint32_t faces = source->GetNumFaces();
    std::vector<uint32_t> adjacency(size_t(faces) * 3), points(source->GetNumVertices());
    // Adjacency found with a 0.0001 tolerance becomes one representative vertex per shared
    // position, so faces split at seams still share edges.
    source->GenerateAdjacency(0.0001f, adjacency.data());
    source->ConvertAdjacencyToPointReps(adjacency.data(), points.data());
    void* vertexData = nullptr;
    void* indexData = nullptr;
    source->LockVertexBuffer(d3d9::D3DLOCK_READONLY, &vertexData);
    source->LockIndexBuffer(d3d9::D3DLOCK_READONLY, &indexData);
    const auto* sourceVertices = static_cast<const ShadowVolumeBuilder::Vertex*>(vertexData);
    const auto* sourceIndices = static_cast<const uint32_t*>(indexData);
    ShadowVolumeBuilder builder;
    // Each face is added with its corner positions and representatives. The builder copies the
    // values, so the source can be released afterwards.
    for (uint32_t face = 0; face < faces; ++face)
    {
        const uint32_t* corner = sourceIndices + size_t(face) * 3;
        builder.AddFace({sourceVertices[corner[0]].position, sourceVertices[corner[1]].position,
                         sourceVertices[corner[2]].position},
                        {points[corner[0]], points[corner[1]], points[corner[2]]});
    }
    source->UnlockIndexBuffer();
    source->UnlockVertexBuffer();
    source->Release();
    // Holes are closed only after every face has been added and paired.
    builder.PatchHoles();

    const auto vertexCount = uint32_t(builder.vertices.size());
    // More than 65,535 vertices need 32-bit indices.
    const bool wide = vertexCount > 65535;
    Mesh* made = nullptr;
    // The face count is the builder's index count divided by three.
    if (Failed(D3DXCreateMesh(uint32_t(builder.indices.size() / 3), vertexCount,
                              D3DXMESH_WRITEONLY | (wide ? D3DXMESH_32BIT : 0), shadowDeclaration,
                              renderDevice.device, &made)))
        return false;
    made->LockVertexBuffer(0, &vertexData);
    std::copy(builder.vertices.begin(), builder.vertices.end(),
              static_cast<ShadowVolumeBuilder::Vertex*>(vertexData));
    made->UnlockVertexBuffer();
    made->LockIndexBuffer(0, &indexData);
    // Indices are narrowed to 16 bits only when every vertex index fits.
    if (wide)
        std::copy(builder.indices.begin(), builder.indices.end(), static_cast<uint32_t*>(indexData));
    else
        std::copy(builder.indices.begin(), builder.indices.end(), static_cast<uint16_t*>(indexData));
    made->UnlockIndexBuffer();
    // A failed creation leaves shadowMesh null, as set by the SetShadowVolume call above.
    shadowMesh = made;
    return true;
}

d3d9::HRESULT WeMesh::LockVertexBuffer(uint32_t flags, void** data)
{
    // Without a mesh these wrappers return D3DERR_INVALIDCALL and leave data untouched.
    return mesh ? mesh->LockVertexBuffer(flags, data) : d3d9::D3DERR_INVALIDCALL;
}

d3d9::HRESULT WeMesh::UnlockVertexBuffer()
{
    return mesh ? mesh->UnlockVertexBuffer() : d3d9::D3DERR_INVALIDCALL;
}

d3d9::HRESULT WeMesh::LockIndexBuffer(uint32_t flags, void** data)
{
    return mesh ? mesh->LockIndexBuffer(flags, data) : d3d9::D3DERR_INVALIDCALL;
}

d3d9::HRESULT WeMesh::UnlockIndexBuffer()
{
    return mesh ? mesh->UnlockIndexBuffer() : d3d9::D3DERR_INVALIDCALL;
}

int32_t WeMesh::GetBytesPerVertex() const
{
    return mesh ? int32_t(mesh->GetNumBytesPerVertex()) : 0;
}

int32_t WeMesh::GetIndexSize() const
{
    // Returns 4 for meshes with the 32BIT option, 2 for others and 0 without a mesh.
    return mesh ? ((mesh->GetOptions() & D3DXMESH_32BIT) ? 4 : 2) : 0;
}

int32_t WeMesh::GetNumVertices() const
{
    return mesh ? int32_t(mesh->GetNumVertices()) : 0;
}

int32_t WeMesh::GetNumFaces() const
{
    return mesh ? int32_t(mesh->GetNumFaces()) : 0;
}

WeMeshManager::~WeMeshManager()
{
    // Passing force frees fixed meshes too.
    FreeAll(true);
}

WeVirtualFileSystem* WeMeshManager::CurrentFileSystem() const
{
    // Uses the manager's own file system if one is set, and the global one otherwise.
    return fileSystem ? fileSystem : WeVirtualFileSystem::GetFileSystem();
}

WeMesh* WeMeshManager::Load(const WeString& name)
{
    // The loader always reads from a package, never from disk.
    return WeLoadByName(
        meshes, name, [&](WeMesh& mesh) { return mesh.Load(CurrentFileSystem(), name, true); });
}

bool WeMeshManager::LoadDefaults()
{
    WeBeginFixedLoading();
    // Only the box decides the result; the other defaults stay null if missing.
    box = Load("Config.Assets.Box");
    box1m = Load("Config.Assets.Box1m");
    sphere1m = Load("Config.Assets.Sphere1m");
    WeEndFixedLoading();
    defaultsLoaded = true;
    return box != nullptr;
}

bool WeMeshManager::FreeMesh(WeMesh* mesh, bool force)
{
    // An unfixed or forced mesh leaves the table, any default pointer to it is cleared, and it is
    // deleted.
    if (force || !mesh->fixed)
    {
        meshes.RemoveValue(mesh);
        for (WeMesh** slot : {&box, &box1m, &sphere1m})
            if (*slot == mesh)
                *slot = nullptr;
        delete mesh;
        return true;
    }
    // A fixed mesh stays, but its non-fixed materials are dropped and marked unassigned so that
    // they load again.
    for (WeMeshMaterialSet& set : mesh->sets)
        for (int32_t subset = 0; subset < mesh->subsetCount; ++subset)
            if (set.materials[subset] && !set.materials[subset]->fixed)
            {
                set.materials[subset] = nullptr;
                set.assigned[subset] = false;
            }
    return false;
}

void WeMeshManager::FreeAll(bool force)
{
    // Counts the forced calls.
    forcedFrees += force ? 1 : 0;
    // The cursor moves on only when the mesh is kept; after a removal it is read again where it
    // stands.
    for (meshes.Reset(); !meshes.IsEnd();)
        if (!FreeMesh(meshes.GetValue(), force))
            meshes.Next();
}
