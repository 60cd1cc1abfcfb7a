// Camera matrices, history ring, pick rays and frustum culling against hand-computed values.
#include "WeCamera.h"
#include "WeEngine.h"
#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"
#include "WeTimer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace d3dx;

namespace
{

// The timer's time and the back-buffer size are process-wide, so they are saved here and put back
// in TearDown; every test starts at time 1 on a 100 by 100 buffer, an aspect of 1.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedTime = timer.absoluteTimeFloat;
        savedWidth = renderDevice.BackBufferWidth();
        savedHeight = renderDevice.BackBufferHeight();
        WeSetBackBufferSize(100, 100); // an aspect of 1
        timer.absoluteTimeFloat = 1.0f;
    }
    void TearDown() override
    {
        timer.absoluteTimeFloat = savedTime;
        WeSetBackBufferSize(savedWidth, savedHeight);
    }
    float savedTime = 0;
    int32_t savedWidth = 0, savedHeight = 0;
};

} // namespace

// A default camera reads its aspect from the device, but only when the projection is rebuilt:
// after the resize to 200 by 100 the stored matrix stays square until UpdateProjection, and then
// the x scale is half the y scale.
TEST_F(CameraTest, ZeroAspectFollowsTheDeviceAtTheNextProjection)
{
    WeCamera camera;
    EXPECT_NEAR(camera.projection.m[0][0], camera.projection.m[1][1], 1e-6f);
    WeSetBackBufferSize(200, 100);
    EXPECT_NEAR(camera.projection.m[0][0], camera.projection.m[1][1], 1e-6f);
    camera.UpdateProjection();
    EXPECT_NEAR(camera.projection.m[0][0] * 2.0f, camera.projection.m[1][1], 1e-6f);
}

// Entry m[2][3] is 1 in a left-handed perspective matrix, which copies z into w, and 0 in an
// orthographic one; after Update, m[0][0] = 2 / 100 is the x scale of a view 100 units wide.
TEST_F(CameraTest, OrthogonalSwitchWaitsForUpdate)
{
    WeCamera camera;
    camera.SetOrthogonal(true);
    EXPECT_EQ(camera.projection.m[2][3], 1.0f); // still perspective
    camera.Update();
    EXPECT_EQ(camera.projection.m[2][3], 0.0f);
    EXPECT_NEAR(camera.projection.m[0][0], 2.0f / 100.0f, 1e-7f);
}

// The first Update records nothing; later Updates add at most one entry per timer value, so two
// calls at time 1 leave a single entry.
TEST_F(CameraTest, HistoryRecordsOncePerTimeStampAfterTheFirstUpdate)
{
    WeCamera camera;
    camera.Update();
    EXPECT_EQ(camera.HistoryCount(), 0);
    camera.position = {1, 2, 3};
    camera.Update();
    camera.Update();
    EXPECT_EQ(camera.HistoryCount(), 1);
    EXPECT_EQ(camera.HistoryEntry(0).position.x, 1.0f);
    // Only a new timer value lets the next Update add a second entry.
    timer.absoluteTimeFloat = 2.0f;
    camera.direction = {1, 0, 0};
    camera.Update();
    ASSERT_EQ(camera.HistoryCount(), 2);
    // The entry holds the axes as they were before this update: still looking along z.
    EXPECT_EQ(camera.HistoryEntry(1).axes.m[2][2], 1.0f);
    EXPECT_EQ(camera.axes.m[2][0], 1.0f);
}

// After the first Update, 1005 Updates at distinct times record x = 0 to 1004; the ring keeps the
// newest 999, dropping x = 0 to 5, so entry 0 holds 6 and entry 998 holds 1004.
TEST_F(CameraTest, RingKeepsTheNewest999Entries)
{
    WeCamera camera;
    camera.Update();
    for (int i = 0; i < 1005; ++i)
    {
        timer.absoluteTimeFloat = 10.0f + float(i);
        camera.position.x = float(i);
        camera.Update();
    }
    ASSERT_EQ(camera.HistoryCount(), 999);
    EXPECT_EQ(camera.HistoryEntry(998).position.x, 1004.0f);
    EXPECT_EQ(camera.HistoryEntry(0).position.x, 6.0f);
}

// The rows of axes are right, up and direction, with right = normalise(up x direction) and up
// rebuilt as direction x right; levelAxes keeps a unit x and y on its diagonal although the given
// up is tilted.
TEST_F(CameraTest, AxesAreRightUpDirection)
{
    WeCamera camera;
    camera.direction = {0, 0, 1};
    camera.up = {1, 1, 0};
    camera.Update();
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(camera.axes.m[0][0], s, 1e-6f); // normalise((1,1,0) x (0,0,1)) = (s, -s, 0)
    EXPECT_NEAR(camera.axes.m[0][1], -s, 1e-6f);
    EXPECT_NEAR(camera.axes.m[1][0], s, 1e-6f); // (0,0,1) x right
    EXPECT_NEAR(camera.axes.m[1][1], s, 1e-6f);
    EXPECT_NEAR(camera.levelAxes.m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(camera.levelAxes.m[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(camera.axes.m[3][3], 1.0f);
}

TEST_F(CameraTest, PickRayThroughCentreAndCorner)
{
    WeSetBackBufferSize(800, 600);
    WeCamera camera;
    camera.position = {0, 0, -10};
    camera.SetPerspective(float(M_PI) / 2.0f, 1.0f, 100.0f, 4.0f / 3.0f);
    camera.Update();
    WeVector origin, direction;
    // The centre pixel of the 800 by 600 buffer gives a ray starting at the camera and running
    // straight along +z.
    camera.GetPickRay(400, 300, origin, direction);
    EXPECT_NEAR(origin.z, -10.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 1.0f, 1e-6f);
    camera.GetPickRay(800, 0, origin, direction);
    // Top right at 90 degrees vertical: (4/3, 1, 1) normalised.
    const float length = std::sqrt(16.0f / 9.0f + 2.0f);
    EXPECT_NEAR(direction.x, 4.0f / 3.0f / length, 1e-5f);
    EXPECT_NEAR(direction.y, 1.0f / length, 1e-5f);
}

// With an orthographic view 20 by 10, the bottom-right pixel of a 100 by 100 buffer moves the
// ray's origin to half the width right (10) and half the height down (-5), while the direction
// stays +z.
TEST_F(CameraTest, OrthogonalPickRayMovesTheOriginNotTheDirection)
{
    WeSetBackBufferSize(100, 100);
    WeCamera camera;
    camera.orthogonal = true;
    camera.SetOrthoSize(20.0f, 10.0f);
    camera.Update();
    WeVector origin, direction;
    camera.GetPickRay(100, 100, origin, direction);
    EXPECT_NEAR(origin.x, 10.0f, 1e-5f);
    EXPECT_NEAR(origin.y, -5.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 1.0f, 1e-6f);
}

// With an identity view, a 90-degree square field, near 1 and far 100, each side plane is tilted
// 45 degrees, so its normal has components of sqrt(0.5); the near plane is z - 1 >= 0 and the far
// plane 100 - z >= 0.
TEST(Frustum, PlanesOfASquareNinetyDegreeView)
{
    WeFrustum frustum;
    const Matrix view = D3DXMatrixIdentity();
    frustum.Build({0, 0, 0}, view, D3DXMatrixPerspectiveFovLH(float(M_PI) / 2.0f, 1.0f, 1.0f, 100.0f));
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(frustum.planes[WeFrustum::leftPlane].a, s, 1e-6f); // x + z >= 0
    EXPECT_NEAR(frustum.planes[WeFrustum::leftPlane].c, s, 1e-6f);
    EXPECT_NEAR(frustum.planes[WeFrustum::topPlane].b, -s, 1e-6f);
    EXPECT_NEAR(frustum.planes[WeFrustum::nearPlane].c, 1.0f, 1e-6f);
    EXPECT_NEAR(frustum.planes[WeFrustum::nearPlane].d, -1.0f, 1e-5f);
    EXPECT_NEAR(frustum.planes[WeFrustum::farPlane].c, -1.0f, 1e-6f);
    EXPECT_NEAR(frustum.planes[WeFrustum::farPlane].d, 100.0f, 1e-3f);
    // Near and far recovered from the projection give the pyramid's corners.
    EXPECT_NEAR(frustum.corners[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(frustum.corners[7].x, 100.0f, 1e-2f);
    EXPECT_NEAR(frustum.farCentre.z, 100.0f, 1e-2f);
    EXPECT_GT(frustum.sphereRadius, 100.0f);
}

TEST(Frustum, CornersAndSphereOfTheSquarePyramidMovedByTheView)
{
    WeFrustum frustum;
    const Matrix view = D3DXMatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    frustum.Build({0, 0, -10}, view, D3DXMatrixPerspectiveFovLH(1.0f, 2.0f, 1.0f, 100.0f));
    // x outer, y, then depth: near (x, y, 1), far (100x, 100y, 100), 10 back along z.
    const WeVector expected[8] = {{-1, -1, -9}, {-100, -100, 90}, {-1, 1, -9}, {-100, 100, 90},
                                  {1, -1, -9},  {100, -100, 90},  {1, 1, -9},  {100, 100, 90}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(frustum.corners[i].x, expected[i].x, 1e-2f) << "corner " << i;
        EXPECT_NEAR(frustum.corners[i].y, expected[i].y, 1e-2f) << "corner " << i;
        EXPECT_NEAR(frustum.corners[i].z, expected[i].z, 1e-2f) << "corner " << i;
    }
    // The camera stands at z = -10, so the near and far distances of 1 and 100 put the centres at
    // -9 and 90.
    EXPECT_NEAR(frustum.nearCentre.z, -9.0f, 1e-4f);
    EXPECT_NEAR(frustum.farCentre.z, 90.0f, 1e-2f);
    // t = ((|F - C7| - b) - (|F - C0| - a)) / (a - b) = 0.752293 along the axis from the near centre.
    EXPECT_NEAR(frustum.sphereCentre.x, 0.0f, 1e-4f);
    // The centre lies 0.752293 of the way along the 99-unit axis from the near centre: -9 +
    // 0.752293 * 99 = 65.477.
    EXPECT_NEAR(frustum.sphereCentre.z, 65.4770f, 1e-2f);
    EXPECT_NEAR(frustum.sphereRadius, 144.967f, 1e-2f);
}

// Each sphere is x, y, z and radius; a sphere counts as visible while it reaches inside every
// plane, so one crossing a plane by less than its radius is kept.
TEST(Frustum, SphereTouchingFromOutsideIsVisibleTangentIsNot)
{
    WeFrustum frustum;
    frustum.Build({0, 0, 0}, D3DXMatrixIdentity(),
                  D3DXMatrixPerspectiveFovLH(float(M_PI) / 2.0f, 1.0f, 1.0f, 100.0f));
    EXPECT_TRUE(frustum.IsSphereVisible({0, 0, 50, 1}));
    EXPECT_FALSE(frustum.IsSphereVisible({0, 0, -5, 1}));
    // Behind the near plane (z = 1) by 0.5 with radius 1: still visible.
    EXPECT_TRUE(frustum.IsSphereVisible({0, 0, 0.5f, 1}));
    // Beyond the far plane (z = 100) by more than the radius: outside.
    EXPECT_FALSE(frustum.IsSphereVisible({0, 0, 102.5f, 2}));
    EXPECT_TRUE(frustum.IsSphereVisible({0, 0, 101.5f, 2}));
    // At x = -200 and z = 50 the left plane gives (x + z) * sqrt(0.5), about -106, far beyond the
    // radius of 10.
    EXPECT_FALSE(frustum.IsSphereVisible({-200, 0, 50, 10}));
}
