/*
 * Places a rectangular portal in the scene from its world matrix, its width and its height, and
 * uses it to hide actors that lie behind it on screen. Each Tick feeds the size into the actor's
 * scale, rebuilds physics when that scale changes, and refreshes the corners, plane and bounding
 * sphere. Project turns those corners into a screen rectangle and depth range for one camera.
 * Covers then tests clip-space points against that rectangle, so Project must run first for the
 * same camera. Save and LoadPortal share one versioned field order.
 */
#include "WePortal.h"

#include "WeEngine.h"
#include "WeFileStream.h"
#include "WeRecordReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Projected corners this close to the camera's plane give no usable screen position.
constexpr float minimumW = 1e-6f;

// With the row vectors D3DX uses, row 3 holds the translation and rows 0 to 2 the transformed
// axes.
WeVector Row(const WeMatrix& matrix, int32_t row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]};
}

} // namespace

WePortal::WePortal()
{
    type = WeActorTypePortal;
    modelName = "Config.Assets.Portal";
}

void WePortal::Tick()
{
    SetScale({Width, Height, 1.0f});
    WeActor::Tick();
    // Physics is rebuilt only when the scale really changes, through the base setup, so the
    // portal's own editor and visibility setup is not run again.
    if (scale.x != storedScale.x || scale.y != storedScale.y || scale.z != storedScale.z)
    {
        DestroyPhysics();
        WeActor::OnAddedToScene();
        storedScale = scale;
    }
    UpdateGeometry();
}

void WePortal::UpdateGeometry()
{
    const WeMatrix& world = GetWorldMatrix();
    const WeVector x = Row(world, 0), y = Row(world, 1), p = Row(world, 3);
    const float hw = Width * 0.5f, hh = Height * 0.5f;
    // Corners go round the rectangle in order, so the cross product of the two edges from corner 0
    // gives the face normal.
    portalCorners[0] = p - x * hw - y * hh;
    portalCorners[1] = p - x * hw + y * hh;
    portalCorners[2] = p + x * hw + y * hh;
    portalCorners[3] = p + x * hw - y * hh;
    const WeVector normal = d3dx::D3DXVec3Normalize(
        d3dx::D3DXVec3Cross(portalCorners[1] - portalCorners[0], portalCorners[2] - portalCorners[0]));
    // The fourth term makes the dot product of the normal with any corner, plus that term, equal
    // zero.
    plane = {normal.x, normal.y, normal.z, -d3dx::D3DXVec3Dot(normal, portalCorners[0])};
    sphereCentre = p;
    // The radius reaches every corner: for width 4 and height 2 it is about 2.83, and the corner
    // distance is about 2.24.
    sphereRadius = std::numbers::sqrt2_v<float> * std::max(hw, hh);
}

bool WePortal::SavePortal(WeFileStream& stream) const
{
    // The order must match LoadPortal. The chain stops at the first failed write.
    return stream.WriteInt(portalVersion) && stream.WriteBool(flags[0]) && stream.WriteFloat(Width) &&
           stream.WriteFloat(Height) && stream.WriteBool(flags[1]) && stream.WriteBool(flags[2]) &&
           stream.WriteFloat(values[0]) && stream.WriteFloat(values[1]);
}

bool WePortal::Save(WeFileStream& stream)
{
    return WeActor::Save(stream) && SavePortal(stream);
}

bool WePortal::LoadPortal(WeRecordReader& reader)
{
    const int32_t stored = reader.ReadInt();
    // A version outside the known range reads nothing more and leaves every field as it was.
    if (stored < 1 || stored > portalVersion)
        return reader.Ok();
    // Records before version 4 hold eight bytes and two strings ahead of the first flag, and these
    // are read past.
    if (stored < 4)
    {
        WeString dropped;
        reader.Skip(8);
        reader.ReadString(dropped);
        reader.ReadString(dropped);
    }
    flags[0] = reader.ReadBool();
    Width = reader.ReadFloat();
    Height = reader.ReadFloat();
    if (stored >= 2)
        flags[1] = reader.ReadBool();
    if (stored >= 3)
    {
        flags[2] = reader.ReadBool();
        values[0] = reader.ReadFloat();
        // Records before version 4 carry one value, which fills both.
        values[1] = stored >= 4 ? reader.ReadFloat() : values[0];
    }
    return reader.Ok();
}

bool WePortal::Load(WeRecordReader& reader)
{
    return WeActor::Load(reader) && LoadPortal(reader);
}

void WePortal::OnAddedToScene()
{
    physicModel.type = WePhysicModel::none;
    const bool editor = engine.settings.editorMode;
    active = editor;
    if (editor)
        needsTick = true;
    else
    {
        visible = false;
        staticPhysics = true;
    }
    WeActor::OnAddedToScene();
    // These are set after the base setup, so these values stand whatever that setup assigned.
    keptHelperMarks[0] = keptHelperMarks[1] = true;
    shadowVolume = false;
    UpdateGeometry();
}

void WePortal::CopyFrom(const WeActor& source)
{
    WeActor::CopyFrom(source);
    const auto* other = dynamic_cast<const WePortal*>(&source);
    if (!other)
        return;
    Width = other->Width;
    Height = other->Height;
    flags[1] = other->flags[1];
    flags[2] = other->flags[2];
    values[0] = other->values[0];
    values[1] = other->values[1];
}

void WePortal::Project(const WeCamera& camera)
{
    const WeMatrix& m = camera.viewProjection;
    const WeVector4 c = d3dx::D3DXVec3Transform(Row(GetWorldMatrix(), 3), m);
    // A centre behind the camera or at its plane leaves the portal unprojected, and Covers is
    // never asked for it.
    projected = c.z >= 0.0f && c.w >= minimumW;
    if (!projected)
        return;
    const float cx = c.x / c.w, cy = c.y / c.w;
    // The rectangle starts at ±10. Each bound is pulled inward only by a corner on its side of the
    // centre. For example, with the centre at x 0.1 and corners at -0.3 and -0.2, minX ends at
    // -0.2.
    screen = {-10.0f, -10.0f, 0.0f, 10.0f, 10.0f, camera.farClip};
    for (const WeVector& corner : portalCorners)
    {
        const WeVector4 q = d3dx::D3DXVec3Transform(corner, m);
        if (q.w < minimumW)
            continue;
        const float qx = q.x / q.w, qy = q.y / q.w;
        if (qx > screen.minX && qx < cx)
            screen.minX = qx;
        if (qx < screen.maxX && qx > cx)
            screen.maxX = qx;
        if (qy > screen.minY && qy < cy)
            screen.minY = qy;
        if (qy < screen.maxY && qy > cy)
            screen.maxY = qy;
        if (q.z > screen.minDepth && q.z < c.z)
            screen.minDepth = q.z;
        if (q.z < screen.maxDepth && q.z > c.z)
            screen.maxDepth = q.z;
    }
    // The portal counts as projected only if its rectangle overlaps the screen from -1 to 1 and
    // the depth range from 0 to the far clip.
    projected = !(screen.minX > 1.0f || screen.minY > 1.0f || screen.minDepth > camera.farClip ||
                  screen.maxX < -1.0f || screen.maxY < -1.0f || screen.maxDepth < 0.0f);
}

bool WePortal::Separates(const WeVector& a, const WeVector& b) const
{
    const WeMatrix& world = GetWorldMatrix();
    const WeVector normal = Row(world, 2), place = Row(world, 3);
    // The signed distances from the plane through the portal's place along row 2 have opposite
    // signs. A point on the plane gives zero and so separates nothing.
    return d3dx::D3DXVec3Dot(normal, a - place) * d3dx::D3DXVec3Dot(normal, b - place) < 0.0f;
}

bool WePortal::Covers(const WeVector4& point) const
{
    // A point behind the camera is treated as covered.
    if (point.w < 0.0f)
        return true;
    // Multiplying by w avoids a division. With minX -0.5 and w 2, x must be at least -1. The point
    // must also lie at or beyond the portal's deepest depth.
    return screen.minX * point.w <= point.x && point.x <= screen.maxX * point.w &&
           screen.minY * point.w <= point.y && point.y <= screen.maxY * point.w && point.z >= screen.maxDepth;
}
