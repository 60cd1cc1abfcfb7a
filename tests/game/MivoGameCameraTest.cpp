// The orbit camera: easing, limits, poses and eye offsets against values worked by hand.
#include "MivoGameCamera.h"
#include "WeConfig.h"
#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

// Each test starts from fixed camera tuning on a square back buffer, and TearDown puts back every
// config value and the back buffer size it found, so the shared configuration leaves the fixture
// as it came.
class GameCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedWidth = renderDevice.BackBufferWidth();
        savedHeight = renderDevice.BackBufferHeight();
        WeSetBackBufferSize(600, 600); // an aspect of 1
        // Every tuning value the camera reads, at its default unless a test sets it.
        Set({{"AngleHMinSpeed", 10},
             {"AngleHMaxSpeed", 10},
             {"AngleHAccel", 10},
             {"AngleVMinSpeed", 10},
             {"AngleVMaxSpeed", 10},
             {"AngleVAccel", 10},
             {"DistanceMinSpeed", 2},
             {"DistanceMaxSpeed", 2},
             {"DistanceAccel", 2},
             {"MaxAngleH", 180},
             {"MinAngleV", 0},
             {"MaxAngleV", 90},
             {"MinDistance", 5},
             {"MaxDistance", 100},
             {"Fov", 45}});
        // The eye-offset keys (AngleVX, MinAngleVY and the rest) start at 0, so positions are the
        // bare orbit unless a test sets them.
        for (const char* prefix : {"AngleV", "MinAngleV", "MaxAngleV"})
            for (const char* axis : {"X", "Y", "Z"})
                Set({{std::string(prefix) + axis, 0}});
    }
    void TearDown() override
    {
        // Restored newest first: a key Set twice has two saved entries, and the oldest, holding
        // the value from before the test, is written last.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            *it->first = it->second;
        WeSetBackBufferSize(savedWidth, savedHeight);
    }
    void Set(const std::vector<std::pair<std::string, float>>& values)
    {
        for (const auto& [key, value] : values)
        {
            // GetFloat gives a reference the configuration keeps, so the camera reads the value
            // written through it; the pointer and the old value go into saved for TearDown.
            float& stored = WeConfig::GetFloat(WeString("Mivo.Camera.") + key.c_str(), 0.0f);
            saved.emplace_back(&stored, stored);
            stored = value;
        }
    }
    static void ExpectVector(const WeVector& v, float x, float y, float z, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(v.x, x, tolerance);
        EXPECT_NEAR(v.y, y, tolerance);
        EXPECT_NEAR(v.z, z, tolerance);
    }
    // A camera with these effective values, offsets and targets 0.
    static void Pose(MivoGameCamera& camera, float h, float v, float d)
    {
        camera.bases[MivoGameCamera::horizontal] = h;
        camera.bases[MivoGameCamera::vertical] = v;
        camera.bases[MivoGameCamera::distance] = d;
        // An update of zero time moves no offset but recomputes position and direction from the
        // bases, as the zero-time test checks.
        camera.Update(0.0f);
    }

    std::vector<std::pair<float*, float>> saved;
    int32_t savedWidth = 0, savedHeight = 0;
};

} // namespace

TEST_F(GameCamera, EasingStopsExactlyOnItsTarget)
{
    struct Case
    {
        float minSpeed, maxSpeed, accel, dt;
    };
    // Equal limits move at a constant speed; a lower minimum accelerates and brakes.
    for (const Case& c : {Case{10, 10, 10, 0.1f}, Case{10, 10, 10, 0.033f}, Case{0, 30, 20, 0.016f}})
    {
        Set({{"AngleHMinSpeed", c.minSpeed}, {"AngleHMaxSpeed", c.maxSpeed}, {"AngleHAccel", c.accel}});
        MivoGameCamera camera;
        camera.targets[MivoGameCamera::horizontal] = 25.0f;
        float last = 0.0f;
        int frames = 0;
        // The 10000-frame bound ends a camera that never lands exactly on 25 instead of hanging
        // the test.
        while (camera.offsets[MivoGameCamera::horizontal] != 25.0f && frames < 10000)
        {
            camera.Update(c.dt);
            const float now = camera.offsets[MivoGameCamera::horizontal];
            ASSERT_GE(now, last) << "never turns back";
            // The 0.01 percent margin absorbs float rounding of maxSpeed * dt.
            ASSERT_LE(now - last, c.maxSpeed * c.dt * 1.0001f) << "never faster than the highest speed";
            last = now;
            ++frames;
        }
        EXPECT_EQ(camera.offsets[MivoGameCamera::horizontal], 25.0f) << c.dt;
        // Only a constant speed gets there in the fewest frames the highest speed allows.
        const int fewest = int(std::ceil(25.0f / (c.maxSpeed * c.dt) - 1e-4f));
        // Worked: at 10 per second and dt 0.1 a frame moves at most 1, so 25 frames; dt 0.033
        // gives 25 / 0.33 = 75.76, so 76; the 1e-4 keeps an exact quotient such as 25 from
        // rounding up to 26. The third case, starting from speed 0, must take more than ceil(25 /
        // 0.48) = 53.
        EXPECT_EQ(frames == fewest, c.minSpeed == c.maxSpeed) << frames << " frames, " << c.dt;
        // A frame after arrival must neither overshoot nor keep a leftover speed.
        camera.Update(c.dt);
        EXPECT_EQ(camera.offsets[MivoGameCamera::horizontal], 25.0f);
        EXPECT_EQ(camera.speeds[MivoGameCamera::horizontal], 0.0f);
    }
}

TEST_F(GameCamera, ZeroFrameTimeMovesNothingButAppliesTheLimitsAndThePose)
{
    MivoGameCamera camera;
    camera.offsets[MivoGameCamera::vertical] = 30.0f; // 80 + 30 lies above 90
    camera.targets[MivoGameCamera::distance] = 10.0f;
    camera.fov = 1.0f;
    camera.Update(0.0f);
    // The vertical offset is cut to 10 so base plus offset meets MaxAngleV 90, though zero time
    // moves nothing towards any target.
    EXPECT_EQ(camera.offsets[MivoGameCamera::vertical], 10.0f);
    // The distance target 10 is not approached in zero time: offset and speed stay 0.
    EXPECT_EQ(camera.offsets[MivoGameCamera::distance], 0.0f);
    EXPECT_EQ(camera.speeds[MivoGameCamera::distance], 0.0f);
    // The fov is replaced by the tuned 45 degrees in radians, pi / 4.
    EXPECT_NEAR(camera.fov, 0.7853982f, 1e-6f);
    // Straight up (80 + 10 = 90 degrees) at the base distance puts the camera at height 20.
    ExpectVector(camera.position, 0.0f, 20.0f, 0.0f);

    camera.intro = true; // the fly-in may lie beyond the limits
    camera.offsets[MivoGameCamera::distance] = 90.0f;
    camera.Update(0.0f);
    EXPECT_EQ(camera.offsets[MivoGameCamera::distance], 90.0f);
    // In the intro the distance 20 + 90 = 110 passes MaxDistance 100 and is kept.
    EXPECT_NEAR(camera.position.y, 110.0f, 1e-3f);
}

TEST_F(GameCamera, MoveTargetClampsTheAbsoluteTargetsExceptInTheIntro)
{
    MivoGameCamera camera;
    Pose(camera, 170.0f, 80.0f, 19.0f);
    camera.MoveTarget(20.0f, -100.0f, 200.0f);
    // Horizontal: 170 + 20 = 190 passes MaxAngleH 180, so the target becomes 10 and the sum 180.
    EXPECT_EQ(camera.targets[MivoGameCamera::horizontal], 10.0f);
    // Vertical: 80 - 100 = -20 falls below MinAngleV 0, so -80 brings the sum to 0.
    EXPECT_EQ(camera.targets[MivoGameCamera::vertical], -80.0f);
    // Distance: 19 + 200 passes MaxDistance 100, so the target is 81.
    EXPECT_EQ(camera.targets[MivoGameCamera::distance], 81.0f);
    camera.MoveTarget(-400.0f, 0.0f, -200.0f); // the deltas add to the targets
    // 10 - 400 = -390 would put the angle at 170 - 390 = -220; clamped to -180 the target is -350,
    // so MaxAngleH bounds both sides.
    EXPECT_EQ(camera.targets[MivoGameCamera::horizontal], -350.0f);
    // 81 - 200 = -119 would put the distance at -100, under MinDistance 5, so -14 (19 - 14 = 5).
    EXPECT_EQ(camera.targets[MivoGameCamera::distance], -14.0f);

    camera.intro = true;
    camera.MoveTarget(0.0f, 0.0f, 200.0f);
    // In the intro -14 + 200 = 186 stands, though 19 + 186 passes 100.
    EXPECT_EQ(camera.targets[MivoGameCamera::distance], 186.0f);
}

TEST_F(GameCamera, PosesOrbitTheOriginAndLookAtIt)
{
    struct Case
    {
        float h, v, d;
        WeVector position;
    };
    // r is 10 times cos 45 and sin 45, the legs of a 45 degree pose at distance 10.
    const float r = 10.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {0, 0, 10, {0, 0, -10}},  {0, 90, 10, {0, 10, 0}}, {90, 0, 10, {-10, 0, 0}}, {-90, 0, 10, {10, 0, 0}},
        {180, 0, 10, {0, 0, 10}}, {0, 45, 10, {0, r, -r}}, {90, 45, 10, {-r, r, 0}},
    };
    // By these cases horizontal 0 looks from -z, a positive yaw swings the camera toward -x, and
    // the vertical angle lifts it toward +y.
    for (const Case& c : cases)
    {
        MivoGameCamera camera;
        Pose(camera, c.h, c.v, c.d);
        ExpectVector(camera.position, c.position.x, c.position.y, c.position.z);
        // The direction must be the unit vector from the camera to the origin.
        const WeVector towardsOrigin = d3dx::D3DXVec3Normalize(c.position * -1.0f);
        ExpectVector(camera.direction, towardsOrigin.x, towardsOrigin.y, towardsOrigin.z);
    }
}

TEST_F(GameCamera, EyeOffsetBlendsByTheVerticalAngleAlongTheYawOnly)
{
    // MinAngleV 20 stays for every case, so the blend runs from 20 to 60 and from 60 to MaxAngleV
    // 90.
    Set({{"MinAngleVY", 4}, {"AngleVY", 2}, {"MaxAngleVX", 3}, {"MinAngleV", 20}});
    struct Case
    {
        float h, v;
        WeVector offset;
    };
    const Case cases[] = {
        {0, 60, {0, 2, 0}},   // at 60 degrees: the AngleV keys
        {0, 20, {0, 4, 0}},   // at MinAngleV: the MinAngleV keys
        {0, 40, {0, 3, 0}},   // half way down
        {0, 90, {3, 0, 0}},   // at MaxAngleV: the MaxAngleV keys
        {90, 90, {0, 0, -3}}, // x turns with the horizontal angle (the yaw's first row)
        {0, 75, {1.5f, 1, 0}},
    };
    // Worked: 40 lies halfway from 20 to 60, so y = (4 + 2) / 2 = 3; 75 lies halfway from 60 to
    // 90, so x = 3 / 2 = 1.5 and y = 2 / 2 = 1.
    for (const Case& c : cases)
    {
        MivoGameCamera plain, offset;
        // A plain and an offset camera at the same pose: their position difference is the offset
        // alone, and their directions must match, so the offset moves the eye without turning it.
        Set({{"MaxAngleVX", 0}, {"MinAngleVY", 0}, {"AngleVY", 0}});
        Pose(plain, c.h, c.v, 10.0f);
        Set({{"MinAngleVY", 4}, {"AngleVY", 2}, {"MaxAngleVX", 3}});
        Pose(offset, c.h, c.v, 10.0f);
        ExpectVector(offset.position - plain.position, c.offset.x, c.offset.y, c.offset.z);
        ExpectVector(offset.direction, plain.direction.x, plain.direction.y, plain.direction.z, 1e-6f);
    }
}

// At vertical 90 the camera looks straight down the y axis; the view-projection must hold no NaN
// or infinity and put the origin at the screen's centre, at yaws 45, -45 and 0.
TEST_F(GameCamera, StraightDownPresetsStayFiniteAndCentreTheBoard)
{
    for (float h : {45.0f, -45.0f, 0.0f})
    {
        MivoGameCamera camera;
        Pose(camera, h, 90.0f, 20.0f);
        camera.Update();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                ASSERT_TRUE(std::isfinite(camera.viewProjection.m[row][column])) << h;
        // The origin's clip-space x and y divided by w are its normalised screen position, 0 at
        // the centre.
        const WeVector4 centre = d3dx::D3DXVec3Transform({0, 0, 0}, camera.viewProjection);
        EXPECT_NEAR(centre.x / centre.w, 0.0f, 1e-4f);
        EXPECT_NEAR(centre.y / centre.w, 0.0f, 1e-4f);
    }
}

// With the shipped tuning a level's fly-in and a change of camera view are over in about a second.
TEST(ShippedCamera, FliesInAndReachesAViewInAboutASecond)
{
    // Not the fixture: the shipped tuning is read as it stands, with only the back buffer made
    // square.
    const int32_t savedWidth = renderDevice.BackBufferWidth(), savedHeight = renderDevice.BackBufferHeight();
    WeSetBackBufferSize(600, 600); // an aspect of 1
    MivoGameCamera flyIn;
    flyIn.intro = true;
    flyIn.offsets[MivoGameCamera::distance] = 40.0f;
    MivoGameCamera view; // from the first preset to the fourth
    view.bases[MivoGameCamera::horizontal] = 15.0f;
    view.bases[MivoGameCamera::vertical] = 75.0f;
    view.bases[MivoGameCamera::distance] = 16.0f;
    view.offsets[MivoGameCamera::horizontal] = -15.0f;
    view.offsets[MivoGameCamera::vertical] = 14.0f;
    view.offsets[MivoGameCamera::distance] = 3.0f;
    for (MivoGameCamera* camera : {&flyIn, &view})
    {
        int frames = 0;
        // 600 frames, ten seconds at 60 per second, bound a camera that never settles.
        while ((camera->offsets[0] != 0.0f || camera->offsets[1] != 0.0f || camera->offsets[2] != 0.0f) &&
               frames < 600)
        {
            camera->Update(1.0f / 60.0f);
            ++frames;
        }
        // 30 to 84 frames at 60 per second is half a second to 1.4 seconds.
        EXPECT_GE(frames, 30);
        EXPECT_LE(frames, 84) << "seconds: " << frames / 60.0f;
    }
    WeSetBackBufferSize(savedWidth, savedHeight);
}
