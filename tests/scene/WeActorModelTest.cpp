// Actors with the models of the program's packages, on the recording back end: loading through
// the model manager, bounds from the model, animation played and advanced by the scene's Tick,
// the model following the actor.
#include "WeActor.h"
#include "WeLight.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeModelFrame.h"
#include "WeScene.h"
#include "WeTimer.h"
#include "render/RenderDeviceFixture.h"

#include <cmath>

namespace
{

// True only when the scene's ticked set holds this very actor under its index key; comparing the
// pointer keeps another actor stored under the same key from passing.
bool Ticked(const WeScene& scene, const WeActor& actor)
{
    WeActor* found = nullptr;
    return scene.ticked.Find(actor.indexKey, found) && found == &actor;
}

// Depth-first: a frame is checked before its children, and a frame's whole subtree before its next
// sibling, so the first frame whose container has more than one bone wins; null when the tree has
// none.
WeModelFrame* SkinnedFrame(WeModelFrame* first)
{
    for (WeModelFrame* frame = first; frame; frame = frame->Sibling())
    {
        if (frame->Container() && frame->Container()->boneCount > 1)
            return frame;
        if (WeModelFrame* below = SkinnedFrame(frame->Child()))
            return below;
    }
    return nullptr;
}

// Compares each component within 1e-4 and names the vector in any failure.
void ExpectNear(const WeVector& actual, const WeVector& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The debug models' meshes and their material are loaded and fixed.
void ExpectDebugAssetsFixed()
{
    const std::pair<const char*, const char*> models[] = {{"Config.Assets.Box1m", "Config.Assets.Default"},
                                                          {"Config.Assets.Sphere1m", "Config.Assets.Default"},
                                                          {"Config.Assets.PathNode", "Config.Assets.Debug"},
                                                          {"Config.Assets.Light", "Config.Assets.Debug"},
                                                          {"Config.Assets.gizmo", "Config.Assets.Debug"}};
    // Each pair is a model name and the name its mesh's first set must carry as its first
    // material.
    for (const auto& [name, material] : models)
    {
        WeMesh* mesh = meshManager.Load(name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(mesh->fixed, 0) << name;
        EXPECT_EQ(mesh->sets[0].names[0], material) << name;
    }
    // The debug material must itself be loaded and fixed, not only named by the meshes.
    WeMaterial* debug = materialManager.Load("Config.Assets.Debug");
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->fixed);
}

} // namespace

// Each test gets a started recording device, a 0.1 s frame and an empty scene; tear-down drops the
// scene before the managers are emptied.
class ActorModelTest : public RecordingRenderDevice
{
protected:
    void SetUp() override
    {
        RecordingRenderDevice::SetUp();
        // A failed start stops the test and shows the engine's last error.
        ASSERT_TRUE(Start()) << engine.lastError.GetData();
        // A fixed frame time makes each Tick advance animation by the same 0.1 s.
        timer.deltaTime = 0.1f;
        scene = std::make_unique<WeScene>();
    }
    void TearDown() override
    {
        scene.reset();
        modelManager.FreeAll();
        meshManager.FreeAll(true);
        materialManager.FreeAll(true);
        RecordingRenderDevice::TearDown();
    }
    // A new actor of the model at the place, added to the scene.
    WeActor* Add(const char* modelName, const WeVector& at, bool allStatic)
    {
        // AddActor is where the model is loaded and the bounds are set, as the tests check them
        // right after it, so the name, place and static flag are all set first.
        auto* actor = new WeActor;
        actor->modelName = modelName;
        actor->SetLocation(at);
        actor->SetStatic(allStatic);
        scene->AddActor(actor);
        return actor;
    }

    std::unique_ptr<WeScene> scene;
};

TEST_F(ActorModelTest, AStaticMeshActorIsBoundedByItsScaledVertices)
{
    auto* actor = new WeActor;
    actor->modelName = "Config.Assets.Box1m";
    actor->SetLocation({3.0f, 1.0f, 0.0f});
    actor->SetScale({4.0f, 1.0f, 2.0f});
    actor->SetStatic(true);
    scene->AddActor(actor);
    ASSERT_NE(actor->model, nullptr);
    EXPECT_EQ(actor->GetModelName(), "Config.Assets.Box1m");
    EXPECT_TRUE(actor->boxCulling);
    // Box1m spans one metre, so the scale (4, 1, 2) gives half-extents 2, 0.5 and 1 around (3, 1,
    // 0): x from 1 to 5, y from 0.5 to 1.5, z from -1 to 1.
    ExpectNear(actor->boxMin, {1.0f, 0.5f, -1.0f}, "box min");
    ExpectNear(actor->boxMax, {5.0f, 1.5f, 1.0f}, "box max");
    ExpectNear(actor->corners[7], actor->boxMax, "last corner");
    // The radius grows by the largest scale factor, 4.
    EXPECT_NEAR(actor->sphereRadius, actor->model->mesh->sphereRadius * 4.0f, 1e-4f);
    EXPECT_TRUE(actor->fullyStatic);
    // A static actor without animation is left out of the scene's ticked set.
    EXPECT_FALSE(Ticked(*scene, *actor));
}

TEST_F(ActorModelTest, ActorsWithoutALoadableModelDrawNothing)
{
    // An unknown model name leaves no model, a zero radius and the sphere centred on the actor,
    // while the name itself is kept.
    WeActor* unknown = Add("Config.Assets.NoSuchModel", {2.0f, 0.0f, 0.0f}, true);
    EXPECT_EQ(unknown->model, nullptr);
    EXPECT_EQ(unknown->sphereRadius, 0.0f);
    ExpectNear(unknown->sphereCentre, {2.0f, 0.0f, 0.0f}, "centre at the actor");
    EXPECT_EQ(unknown->GetModelName(), "Config.Assets.NoSuchModel");

    auto* inactive = new WeActor;
    inactive->modelName = "Config.Assets.Box1m";
    // Cleared before AddActor, so even a loadable model name is not loaded.
    inactive->active = false;
    scene->AddActor(inactive);
    EXPECT_EQ(inactive->model, nullptr);
}

TEST_F(ActorModelTest, TheAnimationAdvancesWithTheSceneUnlessPaused)
{
    // The same flag model is added twice, playing and then paused; SetStatic(true) does not keep
    // an animated model out of the ticked set.
    for (const bool paused : {false, true})
    {
        auto* actor = new WeActor;
        actor->modelName = "Ingame.Models.flag";
        actor->animationName = "Wave";
        actor->animationPaused = paused;
        actor->SetStatic(true);
        scene->AddActor(actor);
        ASSERT_TRUE(actor->HasAnimatedModel());
        EXPECT_TRUE(actor->model->GetTrack(0).playing);
        EXPECT_FALSE(actor->fullyStatic);
        EXPECT_TRUE(Ticked(*scene, *actor)) << "animated models need their Tick";
        WeModelFrame* cloth = SkinnedFrame(actor->model->rootFrame.get());
        ASSERT_NE(cloth, nullptr);
        // One Tick comes before the baseline, so both compared matrices are ones the scene's Tick
        // produced.
        scene->Tick();
        // A copy of the last bone's matrix, while after is a reference read once the three further
        // Ticks are done.
        const WeMatrix before = cloth->skinMatrices[cloth->Container()->boneCount - 1];
        for (int i = 0; i < 3; ++i)
            scene->Tick();
        const WeMatrix& after = cloth->skinMatrices[cloth->Container()->boneCount - 1];
        float change = 0.0f;
        for (int i = 0; i < 16; ++i)
            change += std::fabs(after.m[i / 4][i % 4] - before.m[i / 4][i % 4]);
        // Playing must move the bone by more than 1e-3 in total; paused must not.
        EXPECT_EQ(change > 1e-3f, !paused) << (paused ? "paused" : "playing");
    }
}

TEST_F(ActorModelTest, AMovingModelFollowsItsActor)
{
    // Not static, so the actor is ticked and the next Tick carries its new place over to the
    // model.
    WeActor* actor = Add("Config.Assets.Box1m", {1.0f, 0.0f, 0.0f}, false);
    ASSERT_NE(actor->model, nullptr);
    scene->Tick();
    actor->SetLocation({2.0f, 0.0f, 0.0f});
    scene->Tick();
    // Row 3 holds the translation; the model takes the actor's x of 2 in the Tick that follows
    // SetLocation.
    EXPECT_FLOAT_EQ(actor->model->world.m[3][0], 2.0f);
    EXPECT_NEAR(actor->sphereCentre.x, 2.0f, 1e-4f);
}

TEST_F(ActorModelTest, ACopyGetsAModelOfItsOwn)
{
    WeActor* source = Add("Ingame.Models.flag", {}, true);
    ASSERT_NE(source->model, nullptr);
    // A stack actor in no scene; CopyFrom alone must give it a model.
    WeActor copy;
    copy.CopyFrom(*source);
    ASSERT_NE(copy.model, nullptr);
    // The model and its frame tree must both be distinct objects, so animating one cannot move the
    // other.
    EXPECT_NE(copy.model.get(), source->model.get());
    EXPECT_NE(copy.model->rootFrame.get(), source->model->rootFrame.get());
    EXPECT_EQ(copy.GetModelName(), "Ingame.Models.flag");
}

// Once per process, or again after a shut-down freed every mesh (as each test's tear-down does).
TEST_F(ActorModelTest, TheFirstSceneLoadsTheDebugAssetsAsFixed)
{
    // Two rounds: each frees every mesh and material, then a new scene must load and fix the debug
    // assets again.
    for (int32_t shutDown = 0; shutDown < 2; ++shutDown)
    {
        scene.reset();
        meshManager.FreeAll(true);
        materialManager.FreeAll(true);
        scene = std::make_unique<WeScene>();
        ExpectDebugAssetsFixed();
    }
}

TEST_F(ActorModelTest, ALightThatMovesAwayIsGatheredNoMore)
{
    // Worked: the light at (1, 1, 0) is about 1.41 from the box, inside its range of 3; moved to
    // (10, 0, 0) it is 10 away.
    WeActor* box = Add("Config.Assets.Box1m", {}, true);
    ASSERT_NE(box->model, nullptr);
    auto* light = new WeLight;
    light->Range = 3.0f;
    light->SetLocation({1.0f, 1.0f, 0.0f});
    scene->AddActor(light);
    scene->Tick();
    box->model->GatherLights(scene.get());
    ASSERT_EQ(box->model->pointLightCount, 1);
    scene->Tick();
    EXPECT_TRUE(box->model->lightsGathered) << "a light that stays leaves the lists alone";
    // Moving the light does not clear the flag by itself; the next Tick does, after which a fresh
    // gather finds no point light.
    light->SetLocation({10.0f, 0.0f, 0.0f});
    scene->Tick();
    EXPECT_FALSE(box->model->lightsGathered) << "the light left the box's reach";
    box->model->GatherLights(scene.get());
    EXPECT_EQ(box->model->pointLightCount, 0);
}
