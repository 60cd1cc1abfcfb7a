// Map loading step by step, damaged maps, indexes, Tick order and deferred deletes.
#include "SceneFixture.h"
#include "WeCameraActor.h"
#include "WeLight.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace
{

// Records the frame each actor was ticked in, and the order.
class TickLog : public WeActor
{
public:
    // TickLog keeps a reference to the caller's vector, so that vector must outlive every TickLog.
    // All instances append to it, which makes it one shared record of tick order across the scene.
    explicit TickLog(std::vector<TickLog*>& log) : log(log) {}
    void Tick() override
    {
        // The base Tick runs before the entry is pushed, so each entry marks a finished tick. A
        // parent's entry therefore comes before any entry its children add in the same frame.
        WeActor::Tick();
        log.push_back(this);
    }
    std::vector<TickLog*>& log;
};

// Notes where it was when killed.
class KillWatch : public WeActor
{
public:
    void Kill() override
    {
        // The position is captured before the base Kill runs. The test can then see where the
        // actor was while it was still attached to its parent.
        positionAtKill = GetWorldPosition();
        WeActor::Kill();
    }
    // This is one static value shared by every KillWatch, so the most recent kill overwrites it.
    static inline WeVector positionAtKill;
};

} // namespace

// The header is written with 0.5, followed by four actors. BeginLoad reads the config, and each
// LoadStep advances the rest; the test expects five steps and five progress reports, the last one
// being 1.
TEST_F(SceneTest, AMapLoadsStepByStep)
{
    RecordBytes map = Header(0.5f);
    WeActor first, second;
    first.name = "first";
    second.name = "second";
    WeLight light;
    light.name = "lamp";
    WeCameraActor camera;
    camera.name = "eye";
    // The write order fixes each actor's index key: "second" is written fourth, so it is expected
    // to load with indexKey "4".
    for (WeActor* actor : std::initializer_list<WeActor*>{&first, &light, &camera, &second})
        AddActor(map, *actor);
    WriteMap("steps", map.Int(0));

    WeScene scene;
    std::vector<float> progress;
    // The callback returns true so the load carries on; every value reported is kept for the
    // checks below.
    scene.progressCallback = [&](float value)
    {
        progress.push_back(value);
        return true;
    };
    ASSERT_TRUE(scene.BeginLoad("steps"));
    EXPECT_FLOAT_EQ(scene.config.AmbientColor.r, 0.5f);
    EXPECT_FLOAT_EQ(scene.config.backgroundColor.b, 0.3f);
    EXPECT_FLOAT_EQ(scene.config.factorA, 1.0f) << "raised to 1";
    EXPECT_FLOAT_EQ(scene.config.Contrast, 0.5f);
    EXPECT_EQ(scene.skyBox.kind, WeSkyBox::flatTexture);
    int32_t steps = 0;
    // The loop ends when the scene reports finished or a step fails, and steps counts only the
    // steps that succeeded.
    while (!scene.finished && scene.LoadStep())
        ++steps;
    EXPECT_TRUE(scene.finished);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(scene.actors.GetCount(), 5) << "and a new path node: the map has none";
    EXPECT_EQ(scene.lights.GetCount(), 1);
    EXPECT_EQ(scene.indexedLights.GetCount(), 1);
    EXPECT_EQ(scene.cameraActors.GetCount(), 1);
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(scene.loadMessage.IsEmpty());
    WeActor* found = scene.FindActor("second");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->fromMap);
    EXPECT_EQ(found->indexKey, "4");
    EXPECT_TRUE(found->AllStatic()) << "physic type 0";
}

// Each case damages one config colour with a NaN channel while the other colours keep the
// kMapColours values. The damaged channel must read back as 0 and the rest as written.
TEST_F(SceneTest, AConfigColourChannelThatIsNotANumberLoadsAsZero)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* colour;
        // This pointer to member lets one loop read whichever config colour the case damages.
        WeColor WeSceneConfig::*member;
        std::array<float, 4> channels;
    };
    const Case cases[] = {
        {"background", &WeSceneConfig::backgroundColor, {kNaN, 0.2f, 0.3f, 1.0f}},
        {"ambient", &WeSceneConfig::AmbientColor, {0.5f, kNaN, 0.5f, 1.0f}},
        {"outline", &WeSceneConfig::outlineColor, {0.25f, 0.5f, -kNaN, 1.0f}},
        {"fog", &WeSceneConfig::FogColor, {1.0f, 1.0f, 1.0f, kNaN}},
    };
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const Case& c = cases[index];
        // The case index also picks the colour slot to damage. The cases must stay in the same
        // order as the MapColours entries: background, ambient, outline, fog.
        MapColours colours = kMapColours;
        colours[index] = c.channels;
        WriteMap("damaged", Header(2.0f, colours).Int(0));
        WeScene scene;
        ASSERT_TRUE(scene.Load("damaged")) << c.colour;
        const WeColor& read = scene.config.*c.member;
        const float channels[4] = {read.r, read.g, read.b, read.a};
        for (size_t channel = 0; channel < 4; ++channel)
            EXPECT_EQ(channels[channel], std::isnan(c.channels[channel]) ? 0.0f : c.channels[channel])
                << c.colour << " channel " << channel;
    }
}

// A file holding only a version 0 int and one actor must still load, keeping the config defaults.
TEST_F(SceneTest, MapsWithoutHeaderOrEndMarkLoad)
{
    WeActor actor;
    RecordBytes bare;
    bare.Int(0);
    WriteMap("bare", AddActor(bare, actor)); // file version 0, no end mark
    WeScene scene;
    ASSERT_TRUE(scene.Load("bare"));
    EXPECT_EQ(scene.actors.GetCount(), 2) << "and a new path node";
    EXPECT_FLOAT_EQ(scene.config.AmbientColor.r, 0.5f) << "defaults kept";

    // Loading a map name with no file returns false.
    WeScene missing;
    EXPECT_FALSE(missing.Load("nowhere"));
}

// The version-1 config below declares 2 embedded actors, each followed by Int(99). The load must
// skip them, so only "kept" and a new path node end up in the scene.
TEST_F(SceneTest, OldConfigsDropTheirEmbeddedActors)
{
    WeActor embedded;
    const std::vector<uint8_t> actorBytes = Saved(embedded);
    RecordBytes map;
    map.Int(1).Int(17).String("a").String("b").String("c").String("d").Float(0).String("e");
    map.Floats({0.25f, 0.25f, 0.25f, 1}).Bool(false).Floats({1, 2, 3, 4}).Floats({1, 1, 1, 1});
    // This is the embedded-actor count, and two records follow it.
    map.Int(2);
    for (int i = 0; i < 2; ++i)
        map.Raw(actorBytes.data(), actorBytes.size()).Int(99);
    map.Float(0.5f).Float(700).Floats({0, 1, 2}).Float(0.3f).Float(0.4f).Bool(true).Floats({1, 2});
    // Sky box version 1 writes no kind field, and the test expects such a sky box to load as
    // meshModel.
    map.Int(1).String(""); // sky box version 1: no kind
    WeActor kept;
    kept.name = "kept";
    WriteMap("old", AddActor(map, kept).Int(0));

    WeScene scene;
    ASSERT_TRUE(scene.Load("old"));
    // Expected values trace back to the writes: 0.25 is the first Floats, 700 follows the 0.5
    // after the actors, and 0.3 comes after the three-float vector.
    EXPECT_FLOAT_EQ(scene.config.AmbientColor.r, 0.25f);
    EXPECT_FLOAT_EQ(scene.config.distanceA, 700.0f);
    EXPECT_FLOAT_EQ(scene.config.Brightness, 0.3f);
    EXPECT_FLOAT_EQ(scene.config.factorA, 1.0f);
    // The 2.0 is the second value of the final Floats({1, 2}).
    EXPECT_FLOAT_EQ(scene.config.distanceZ, 2.0f);
    EXPECT_EQ(scene.skyBox.kind, WeSkyBox::meshModel);
    EXPECT_EQ(scene.actors.GetCount(), 2) << "and a new path node";
    EXPECT_NE(scene.FindActor("kept"), nullptr);
}

// Each case appends a bad tail after a good actor. The load still succeeds, the good actor stays,
// and loadMessage is set unless the tail is empty.
TEST_F(SceneTest, DamagedRecordsEndTheListAndKeepEarlierActors)
{
    WeActor good;
    good.name = "good";
    WeLight light;
    std::vector<uint8_t> lightBytes = Saved(light);
    const std::vector<uint8_t> actorPart = Saved(good);
    int32_t five = 5;
    std::memcpy(&lightBytes[lightBytes.size() - 84], &five, 4); // a light record (84 bytes) of version 5

    struct Case
    {
        const char* name;
        RecordBytes tail;
    };
    const Case cases[] = {
        {"cut", RecordBytes().Int(WeActorTypeMesh).Raw(actorPart.data(), actorPart.size() / 2)},
        {"light5", RecordBytes().Int(WeActorTypeLight).Raw(lightBytes.data(), lightBytes.size()).Int(0)},
        {"portal", RecordBytes().Int(WeActorTypePortal).Int(5).Int(0)},
        {"config", RecordBytes()},
    };
    for (const Case& test : cases)
    {
        RecordBytes map = Header();
        AddActor(map, good).Raw(test.tail.bytes.data(), test.tail.Size());
        WriteMap(test.name, map);
        WeScene scene;
        ASSERT_TRUE(scene.Load(test.name)) << test.name;
        EXPECT_EQ(scene.actors.GetCount(), 2) << test.name << ": and a new path node";
        EXPECT_NE(scene.FindActor("good"), nullptr);
        EXPECT_EQ(scene.loadMessage.IsEmpty(), test.tail.Size() == 0) << test.name;
    }
    RecordBytes cutConfig;
    cutConfig.Int(1).Int(17).String("a").String("b").String("c").String("d").Float(0).String("e");
    cutConfig.Floats({0.25f, 0.25f, 0.25f, 1})
        .Bool(false)
        .Floats({1, 2, 3, 4})
        .Floats({1, 1, 1, 1})
        .Int(1000000);
    WriteMap("header", cutConfig);
    WeScene scene;
    EXPECT_FALSE(scene.BeginLoad("header")) << "an embedded-actor count past the file";
    EXPECT_FALSE(scene.open);
}

// The callback refuses only the final report of 1, so the cancel comes after all actors have been
// read.
TEST_F(SceneTest, ACallbackCancellingAtTheEndStopsTheLoadWork)
{
    RecordBytes map = Header();
    WeActor a, b;
    a.name = "spawn:1";
    b.name = "spawn:2";
    AddActor(map, a);
    WriteMap("cancel", AddActor(map, b).Int(0));
    WeScene scene;
    scene.progressCallback = [](float value) { return value < 1.0f; };
    EXPECT_FALSE(scene.Load("cancel"));
    EXPECT_FALSE(scene.finished);
    EXPECT_FALSE(scene.LoadStep());
    EXPECT_EQ(scene.actors.GetCount(), 2) << "actors read before the cancel stay";
    // Spawn linking happens only after the final report, so a cancelled load leaves nextSpawn
    // null.
    EXPECT_EQ(scene.FindActor("spawn:1")->nextSpawn, nullptr) << "spawns are not linked";

    // With the callback cleared, the same scene object can load again, and this time the spawns
    // get linked.
    scene.progressCallback = nullptr;
    ASSERT_TRUE(scene.Load("cancel"));
    EXPECT_NE(scene.FindActor("spawn:1")->nextSpawn, nullptr);
}

TEST_F(SceneTest, ActorsEnterOnceAndLeaveCleanly)
{
    WeScene scene, other;
    auto* actor = new WeActor();
    // A second AddActor of the same actor is a no-op: the count stays 1 and the key stays "1".
    scene.AddActor(actor);
    scene.AddActor(actor);
    EXPECT_EQ(scene.actors.GetCount(), 1);
    EXPECT_EQ(actor->indexKey, "1");
    // IndexActor places the actor in both the ticked list and the moving list.
    scene.IndexActor(actor);
    EXPECT_EQ(scene.ticked.GetCount(), 1);
    EXPECT_EQ(scene.moving.size(), 1u);

    // Adding to another scene takes the actor out of every list of the first scene and points
    // actor->scene at the new one.
    other.AddActor(actor);
    EXPECT_EQ(scene.actors.GetCount(), 0);
    EXPECT_EQ(scene.ticked.GetCount(), 0);
    EXPECT_TRUE(scene.moving.empty());
    EXPECT_EQ(other.moving.size(), 1u);
    EXPECT_EQ(actor->scene, &other);
    // RemoveActor returns false for an actor that belongs to another scene, and for null.
    EXPECT_FALSE(scene.RemoveActor(actor));
    EXPECT_FALSE(scene.RemoveActor(nullptr));

    WeActor loose;
    loose.SetLifeTime(5.0f);
    EXPECT_TRUE(loose.HasLifetime()) << "outside a scene no index is touched";
    auto* child = new WeActor();
    child->SetParent(&loose);
    delete child;
    EXPECT_EQ(loose.children.GetCount(), 0) << "a deleted child leaves its parent's list";
}

// The parent is static and has no parent, so it is not in ticked. It still ticks first, and each
// actor ticks once per frame: four entries per Tick.
TEST_F(SceneTest, ParentsTickFirstAndOnce)
{
    std::vector<TickLog*> log;
    WeScene scene;
    auto* parent = new TickLog(log);
    parent->SetStatic(true);
    scene.AddActor(parent);
    ASSERT_EQ(scene.ticked.GetCount(), 0) << "a static actor without parent needs no tick";
    std::vector<TickLog*> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(new TickLog(log));
        children.back()->SetParent(parent);
        scene.AddActor(children.back());
    }
    scene.Tick();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], parent);
    scene.Tick();
    EXPECT_EQ(log.size(), 8u);
}

// A lifetime of 0.15 outlives one Tick but not two, and the killed actor is removed at the end of
// the Tick in which it dies.
TEST_F(SceneTest, KilledActorsGoAtTheEndOfTheTick)
{
    WeScene scene;
    auto* parent = new WeActor();
    auto* child = new KillWatch();
    parent->SetLocation({5, 0, 0});
    child->SetParent(parent);
    child->SetLocation({1, 0, 0});
    scene.AddActor(parent);
    scene.AddActor(child);
    child->SetLifeTime(0.15f);
    scene.Tick();
    EXPECT_EQ(scene.actors.GetCount(), 2);
    scene.Tick();
    // 6 = parent x 5 + child local x 1, which shows the child was still attached when its Kill
    // ran.
    EXPECT_NEAR(KillWatch::positionAtKill.x, 6.0f, 1e-5f) << "a timed child keeps its place";
    EXPECT_EQ(scene.actors.GetCount(), 1);
    EXPECT_EQ(parent->children.GetCount(), 0) << "a deleted child leaves its parent";

    // Kill only marks the actor; it stays in the actors list until the next Tick.
    parent->Kill();
    EXPECT_EQ(scene.actors.GetCount(), 1);
    delete parent; // a dead actor deleted before the Tick leaves the deferred list
    scene.Tick();
    EXPECT_EQ(scene.actors.GetCount(), 0);
}

// Each case takes one of four actors out by kill, remove or delete. The moving list must shrink to
// three, and every remaining actor's movingSlot must equal its index.
TEST_F(SceneTest, TheMovingListKeepsEveryOtherActorWhenOneLeaves)
{
    enum Leave
    {
        killed,
        removed,
        deleted
    };
    const struct
    {
        size_t leaving;
        Leave how;
    } cases[] = {{0, killed}, {1, removed}, {3, deleted}, {3, killed}, {2, deleted}};
    for (const auto& c : cases)
    {
        WeScene scene;
        std::vector<WeActor*> added;
        for (int i = 0; i < 4; ++i)
        {
            added.push_back(new WeActor());
            scene.AddActor(added.back());
        }
        WeActor* leaving = added[c.leaving];
        if (c.how == killed)
            leaving->Kill();
        else if (c.how == removed)
            scene.RemoveActor(leaving);
        else
            delete leaving;
        // A kill clears the actor from moving at once, even though it stays in actors until the
        // Tick.
        ASSERT_EQ(scene.moving.size(), 3u) << c.leaving;
        for (size_t slot = 0; slot < scene.moving.size(); ++slot)
        {
            EXPECT_NE(scene.moving[slot], leaving);
            EXPECT_EQ(scene.moving[slot]->movingSlot, int32_t(slot)) << "the list and the slots agree";
        }
        scene.Tick();
        // A removed actor is no longer in the scene, so the test deletes it itself.
        if (c.how == removed)
            delete leaving;
    }
}

// The camera's fov and ortho size must survive a save and load, and the camera must follow its
// parent after a Tick.
TEST_F(SceneTest, CameraActorsCarryTheirCamera)
{
    RecordBytes map = Header();
    WeActor carrier;
    carrier.name = "carrier";
    WeCameraActor eye;
    eye.camera->SetFov(1.0f);
    eye.camera->SetOrthoSize(30.0f, 40.0f);
    WriteMap("camera", AddActor(AddActor(map, carrier), eye).Int(0));
    WeScene scene;
    ASSERT_TRUE(scene.Load("camera"));
    // Reset rewinds the list so GetValue returns its first entry; the map holds just one camera
    // actor.
    scene.cameraActors.Reset();
    auto* camera = static_cast<WeCameraActor*>(scene.cameraActors.GetValue());
    EXPECT_FLOAT_EQ(camera->camera->fov, 1.0f);
    EXPECT_FLOAT_EQ(camera->camera->orthoWidth, 30.0f);
    EXPECT_FLOAT_EQ(camera->camera->orthoHeight, 40.0f);
    WeActor* parent = scene.FindActor("carrier");
    // The parent link is made after loading, so the camera's y of 7 can only come from the Tick
    // applying the parent's location.
    camera->SetParent(parent);
    parent->SetLocation({0, 7, 0});
    scene.Tick();
    EXPECT_FLOAT_EQ(camera->camera->position.y, 7.0f);
}
