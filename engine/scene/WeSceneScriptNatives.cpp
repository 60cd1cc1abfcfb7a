/*
 * Binds scenes, scene configs, actors, particle systems, lights and their states to scripts. Each
 * object a script makes or reaches gets a life, and actor and scene lives are tagged by kind. A
 * new actor belongs to the script until AddActor hands it to a scene: its destroy function is
 * cleared and the scene becomes its holder. After Load and Tick, and before a scene is deleted,
 * the lives of actors that scene held but no longer lists are ended. Member tables map script
 * names to getters, setters and methods, and registration also installs a guard that refuses to
 * free all resources while any actor or scene life exists.
 */
#include "WeSceneScriptNatives.h"

#include "WeLight.h"
#include "WeModel.h"
#include "WeParticleSystem.h"
#include "WeRecordReader.h"
#include "WeRenderDevice.h"
#include "WeScene.h"
#include "WeScriptNatives.h"
#include "WeVirtualFileSystem.h"

#include <unordered_set>

namespace
{
// The kinds of the lives of actors (whose holder is the scene that holds the actor, if any) and
// of scenes.
const char kActorKind = 'a';
// Lives are told apart only by the addresses of these constants (life->kind == &kActorKind), so
// their character values carry no meaning.
const char kSceneKind = 's';

// The destroy function of an actor the script owns; ActorDelete passes the same function to
// WeScriptDeleteObject.
void DestroyActor(lua_State*, void* object)
{
    delete static_cast<WeActor*>(object);
}

// Pushes a new actor of the class, owned by the script until a scene takes it.
template <typename T> int PushNewActor(lua_State* L, T* actor)
{
    // The life deletes the actor when it ends, until SceneAddActor clears its destroy function and
    // sets the scene as its holder.
    WeScriptBeginLife(L, actor, DestroyActor)->kind = &kActorKind;
    // Pushed under the class's own script name, so the class's member table applies.
    return WeScriptPushLiving(L, WeScriptName<T>::value, actor, actor);
}

// Pushes an actor that scripts may not have reached yet, or nil.
int PushActor(lua_State* L, WeActor* actor)
{
    if (!actor)
    {
        lua_pushnil(L);
        return 1;
    }
    // An actor a scene created (by a load, for instance) has no life until it is first pushed. It
    // gets one with no destroy function, because its scene deletes it, and with the actor's scene
    // as holder, so that scene's sweeps can end the life once the actor is gone.
    if (!WeScriptFindLife(L, actor))
    {
        WeScriptLife* life = WeScriptBeginLife(L, actor, nullptr);
        life->kind = &kActorKind;
        life->holder = actor->scene;
    }
    // Pushed under the base name WeActor, whatever the actor's own class.
    return WeScriptPushLiving(L, "WeActor", actor, actor);
}

// luaL_error does not return, so the render calls after this run only when a device exists.
void RequireDevice(lua_State* L)
{
    if (!renderDevice.device)
        luaL_error(L, "no render device");
}

// --- Scenes

struct SceneSweep
{
    // The scene whose held actor lives are checked.
    const WeScene* scene;
    // The actors still in the scene's actor index. It is left empty when the scene is being
    // deleted, so every actor life the scene holds ends.
    std::unordered_set<const void*> present;
};

// Ends the lives of actors the scene held and no longer holds.
bool KeepPresentActor(WeScriptLife* life, void* context)
{
    // True keeps a life: any life that is not an actor's, or that is held by another holder, or
    // whose actor is still present.
    const auto* sweep = static_cast<SceneSweep*>(context);
    return life->kind != &kActorKind || life->holder != sweep->scene ||
           sweep->present.count(life->object) != 0;
}

// keepActors is false only for a scene about to be deleted.
void SweepScene(lua_State* L, WeScene* scene, bool keepActors)
{
    SceneSweep sweep{scene, {}};
    // Only the actors index is read, so an actor taken out of it, for example by RemoveActor,
    // loses its life at the next sweep.
    if (keepActors)
        scene->actors.ForEach([&](const WeString&, WeActor* actor) { sweep.present.insert(actor); });
    // Visits every life; KeepPresentActor decides which ones stay.
    WeScriptForEachLife(L, KeepPresentActor, &sweep);
}

// No parent link crosses the scene's border: a scene deletes its actors without detaching their
// children or leaving their parents.
bool DetachAcrossScene(WeScriptLife* life, void* context)
{
    // Only actors that have a life are visited, and every life is kept (true).
    if (life->kind == &kActorKind)
    {
        auto* actor = static_cast<WeActor*>(life->object);
        // Detaches when exactly one of the actor and its parent belongs to this scene. Example: a
        // child in another scene whose parent is in this one is detached, so it keeps no pointer
        // to a parent this scene is about to delete.
        if (actor->parent && (actor->scene == context) != (actor->parent->scene == context))
            actor->Detach();
    }
    return true;
}

// The destroy function of a scene life; the order of its steps matters.
void DestroyScene(lua_State* L, void* object)
{
    auto* scene = static_cast<WeScene*>(object);
    // Cross-border parent links are cut first, while the scene's actors still exist.
    WeScriptForEachLife(L, DetachAcrossScene, scene);
    // The scene's actor lives end before the scene deletes the actors. Their destroy functions
    // were cleared (AddActor) or never set (PushActor), so ending them deletes nothing a second
    // time.
    SweepScene(L, scene, false);
    delete scene;
}

int NewScene(lua_State* L)
{
    auto* scene = new WeScene();
    // The life owns the scene; DestroyScene runs when it ends.
    WeScriptBeginLife(L, scene, DestroyScene)->kind = &kSceneKind;
    return WeScriptPushLiving(L, "WeScene", scene, scene);
}

int SceneDelete(lua_State* L)
{
    // Deletes through DestroyScene, with the same detach and sweep as any other end of a scene
    // life.
    WeScriptDeleteObject(L, "WeScene", DestroyScene);
    return 0;
}

int SceneLoad(lua_State* L)
{
    WeScene* scene = WeScriptSelf<WeScene>(L);
    // The argument is checked before the WeString is made, so a bad argument raises the script
    // error before any C++ object with a destructor exists.
    luaL_checkstring(L, 2);
    bool finished = false;
    {
        const WeString name = WeScriptCheckString(L, 2);
        // False for a load that failed or was cancelled; actors read before that point may already
        // be in the scene.
        finished = scene->Load(name);
    }
    // Ends the lives of actors this scene held that the load left out of its actor index.
    SweepScene(L, scene, true);
    lua_pushboolean(L, finished);
    return 1;
}

int SceneAddActor(lua_State* L)
{
    WeScene* scene = WeScriptSelf<WeScene>(L);
    auto* actor = WeScriptArg<WeActor>(L, 2);
    // The scene takes ownership and gives the actor an id; an actor already in this scene is left
    // as it is.
    scene->AddActor(actor);
    WeScriptLife* life = WeScriptFindLife(L, actor);
    // The script no longer deletes the actor, and the scene's sweeps now watch its life.
    life->destroy = nullptr;
    life->holder = scene;
    return 0;
}

int SceneTick(lua_State* L)
{
    WeScene* scene = WeScriptSelf<WeScene>(L);
    // Tick can delete actors (deferred deletes), so the sweep afterwards ends the lives that
    // pointed at them.
    scene->Tick();
    SweepScene(L, scene, true);
    return 0;
}

int SceneRender(lua_State* L)
{
    WeScene* scene = WeScriptSelf<WeScene>(L);
    auto* camera = WeScriptArg<WeCamera>(L, 2);
    // The camera argument is checked before the device, so a bad camera reports that error first.
    RequireDevice(L);
    scene->Render(camera);
    return 0;
}

int SceneFindActor(lua_State* L)
{
    WeScene* scene = WeScriptSelf<WeScene>(L);
    luaL_checkstring(L, 2);
    WeActor* found = nullptr;
    {
        const WeString name = WeScriptCheckString(L, 2);
        found = scene->FindActor(name);
    }
    // Nil when no actor has the name; otherwise the actor, with a life begun if scripts had not
    // reached it yet.
    return PushActor(L, found);
}

int SceneConfig(lua_State* L)
{
    // Exposes the scene's config member under the WeSceneConfig member table.
    return WeScriptPushField(L, "WeSceneConfig", &WeScriptSelf<WeScene>(L)->config);
}

int ConfigSetupRenderDevice(lua_State* L)
{
    const WeSceneConfig* config = WeScriptSelf<WeSceneConfig>(L);
    // The device check comes first; SetupRenderDevice writes the config's colours, fog and factors
    // to it.
    RequireDevice(L);
    config->SetupRenderDevice();
    return 0;
}

// An entry with a name and a getter only, so scripts can read the three HDR values but have no
// setter for them.
template <typename T, auto Field> constexpr WeScriptMemberEntry ReadOnly(const char* name)
{
    return {name, WeScriptGetNumber<T, Field>};
}

// Entries whose getter and setter are null and whose fourth field is set are methods; Config has a
// getter only.
const WeScriptMemberEntry kSceneMembers[] = {
    {"Config", SceneConfig},
    {"Delete", nullptr, nullptr, SceneDelete},
    {"Load", nullptr, nullptr, SceneLoad},
    {"AddActor", nullptr, nullptr, SceneAddActor},
    {"Tick", nullptr, nullptr, SceneTick},
    {"Render", nullptr, nullptr, SceneRender},
    {"FindActor", nullptr, nullptr, SceneFindActor},
};

const WeScriptMemberEntry kConfigMembers[] = {
    ReadOnly<WeSceneConfig, &WeSceneConfig::FHDRI0>("FHDRI0"),
    ReadOnly<WeSceneConfig, &WeSceneConfig::FHDRI1>("FHDRI1"),
    ReadOnly<WeSceneConfig, &WeSceneConfig::FHDRI2>("FHDRI2"),
    WeScriptPartMember<WeSceneConfig, &WeSceneConfig::AmbientColor>("AmbientColor"),
    WeScriptBoolMember<WeSceneConfig, &WeSceneConfig::FogEnabled>("FogEnabled"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::FogStart>("FogStart"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::FogEnd>("FogEnd"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::FogMin>("FogMin"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::FogMax>("FogMax"),
    WeScriptPartMember<WeSceneConfig, &WeSceneConfig::FogColor>("FogColor"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::Brightness>("Brightness"),
    WeScriptFloatMember<WeSceneConfig, &WeSceneConfig::Contrast>("Contrast"),
    {"SetupRenderDevice", nullptr, nullptr, ConfigSetupRenderDevice},
};

// --- Actors

int NewActor(lua_State* L)
{
    // Both argument checks run before the actor is allocated, so an argument error cannot leave an
    // actor without a life to delete it.
    luaL_checkstring(L, 1);
    const int32_t preset = lua_isnoneornil(L, 2) ? 0 : WeScriptCheckInt(L, 2);
    auto* actor = new WeActor();
    actor->modelName = WeScriptCheckString(L, 1);
    actor->materialPreset = preset;
    // The model is loaded by name with the preset (0 when the second argument is absent or nil),
    // and the actor takes it.
    actor->model.reset(modelManager.Load(actor->modelName, preset));
    return PushNewActor(L, actor);
}

// Views a row of the local matrix as a vector; the member table reads rows 0 to 2 as the axes and
// row 3 as the location.
template <int Row> WeVector& LocalRow(WeActor& actor)
{
    return *reinterpret_cast<WeVector*>(actor.localMatrix.m[Row]);
}

// The same view of the world matrix; only getters use it, so the world rows are read-only to
// scripts.
template <int Row> WeVector& WorldRow(WeActor& actor)
{
    return *reinterpret_cast<WeVector*>(const_cast<WeMatrix&>(actor.GetWorldMatrix()).m[Row]);
}

// A setter: the value is argument 3, and it goes through the actor's own method (SetLocation,
// SetRotation, SetScale) rather than being written into the field.
template <auto Operation, typename Value> int ActorSetBy(lua_State* L)
{
    WeActor* actor = WeScriptSelf<WeActor>(L);
    (actor->*Operation)(*WeScriptArg<Value>(L, 3));
    return 0;
}

int ActorParent(lua_State* L)
{
    // Nil when the actor has no parent.
    return PushActor(L, WeScriptSelf<WeActor>(L)->parent);
}

// A parent that is the actor or one of its descendants would make a loop.
int ActorSetParent(lua_State* L)
{
    WeActor* actor = WeScriptSelf<WeActor>(L);
    // Optional, so nil detaches the actor from its parent.
    auto* parent = static_cast<WeActor*>(WeScriptOptObjectAt(L, 3, "WeActor"));
    // Walks up from the new parent. Example: A is B's parent, and setting A's parent to B visits
    // B, then A, which is the actor, so the call fails before SetParent runs.
    for (const WeActor* up = parent; up; up = up->parent)
        if (up == actor)
            luaL_argerror(L, 3, "the actor or one of its children");
    actor->SetParent(parent);
    return 0;
}

const WeScriptMemberEntry kActorMembers[] = {
    {"Type", WeScriptGetNumber<WeActor, &WeActor::type>},
    WeScriptStringMember<WeActor, &WeActor::name>("Name"),
    {"Location", WeScriptGetPart<WeActor, LocalRow<3>>, ActorSetBy<&WeActor::SetLocation, WeVector>},
    {"Rotation", WeScriptGetPart<WeActor, &WeActor::rotation>,
     ActorSetBy<&WeActor::SetRotation, WeQuaternion>},
    {"XAxis", WeScriptGetPart<WeActor, LocalRow<0>>},
    {"YAxis", WeScriptGetPart<WeActor, LocalRow<1>>},
    {"ZAxis", WeScriptGetPart<WeActor, LocalRow<2>>},
    {"AbsLocation", WeScriptGetPart<WeActor, WorldRow<3>>},
    {"AbsXAxis", WeScriptGetPart<WeActor, WorldRow<0>>},
    {"AbsYAxis", WeScriptGetPart<WeActor, WorldRow<1>>},
    {"AbsZAxis", WeScriptGetPart<WeActor, WorldRow<2>>},
    {"Scale", WeScriptGetPart<WeActor, &WeActor::scale>, ActorSetBy<&WeActor::SetScale, WeVector>},
    {"ParentActor", ActorParent, ActorSetParent},
};

// --- Particle systems

int NewPS(lua_State* L)
{
    // The particle system takes an actor life, with DestroyActor as its destroy function.
    return PushNewActor(L, new WeParticleSystem());
}

template <typename T> int ActorDelete(lua_State* L)
{
    // Deletes through DestroyActor, the same destroy function the actor's life was given.
    WeScriptDeleteObject(L, WeScriptName<T>::value, DestroyActor);
    return 0;
}

int PSLoadPreset(lua_State* L)
{
    WeParticleSystem* system = WeScriptSelf<WeParticleSystem>(L);
    luaL_checkstring(L, 2);
    bool loaded = false;
    {
        const WeString name = WeScriptCheckString(L, 2);
        // Returns what LoadPreset returns, read through the global virtual file system.
        loaded = system->LoadPreset(WeVirtualFileSystem::GetFileSystem(), name);
    }
    lua_pushboolean(L, loaded);
    return 1;
}

int PSSetSpawnCount(lua_State* L)
{
    WeParticleSystem* system = WeScriptSelf<WeParticleSystem>(L);
    // Unlike the plain members, the count is checked by WeScriptCheckIndex with a bound one above
    // countLimit.
    system->SpawnCount = WeScriptCheckIndex(L, 3, WeParticleSystem::countLimit + 1);
    return 0;
}

const WeScriptMemberEntry kSystemMembers[] = {
    WeScriptStringMember<WeParticleSystem, &WeParticleSystem::MaterialName>("MaterialName"),
    WeScriptFloatMember<WeParticleSystem, &WeParticleSystem::EmittingRadius>("EmittingRadius"),
    WeScriptBoolMember<WeParticleSystem, &WeParticleSystem::AlignToMotion>("AlignToMotion"),
    WeScriptBoolMember<WeParticleSystem, &WeParticleSystem::Relative>("Relative"),
    {"SpawnCount", WeScriptGetNumber<WeParticleSystem, &WeParticleSystem::SpawnCount>, PSSetSpawnCount},
    {"RenderPass", WeScriptGetNumber<WeParticleSystem, &WeParticleSystem::RenderPass>,
     WeScriptSetInt<WeParticleSystem, &WeParticleSystem::RenderPass>},
    WeScriptBoolMember<WeParticleSystem, &WeParticleSystem::YAligned>("YAligned"),
    WeScriptFloatMember<WeParticleSystem, &WeParticleSystem::LifeTime>("LifeTime"),
    {"Delete", nullptr, nullptr, ActorDelete<WeParticleSystem>},
    {"LoadPresset", nullptr, nullptr, PSLoadPreset},
};

// For plain objects such as states: no kind is set, so the scene sweeps and the free-all guard
// pass over these lives.
template <typename T> int NewOwned(lua_State* L)
{
    auto* object = new T();
    WeScriptBeginLife(L, object, WeScriptDestroyNew<T>);
    return WeScriptPushLiving(L, WeScriptName<T>::value, object, object);
}

template <typename T> int DeleteOwned(lua_State* L)
{
    // Deletes through the same WeScriptDestroyNew<T> that NewOwned gave the life.
    WeScriptDeleteObject(L, WeScriptName<T>::value, WeScriptDestroyNew<T>);
    return 0;
}

using PSState = WeParticleSystemState;

const WeScriptMemberEntry kSystemStateMembers[] = {
    WeScriptFloatMember<PSState, &PSState::TimeLength>("TimeLength"),
    WeScriptFloatMember<PSState, &PSState::EmitRate>("EmitRate"),
    WeScriptFloatMember<PSState, &PSState::EmitRateDelta>("EmitRateDelta"),
    WeScriptFloatMember<PSState, &PSState::FadeInTime>("FadeInTime"),
    WeScriptFloatMember<PSState, &PSState::FadeInTimeDelta>("FadeInTimeDelta"),
    WeScriptFloatMember<PSState, &PSState::LifeTime>("LifeTime"),
    WeScriptFloatMember<PSState, &PSState::LifeTimeDelta>("LifeTimeDelta"),
    WeScriptFloatMember<PSState, &PSState::FadeOutTime>("FadeOutTime"),
    WeScriptFloatMember<PSState, &PSState::FadeOutTimeDelta>("FadeOutTimeDelta"),
    WeScriptPartMember<PSState, &PSState::EmitterSize>("EmitterSize"),
    WeScriptPartMember<PSState, &PSState::SpawnDirection>("SpawnDirection"),
    WeScriptPartMember<PSState, &PSState::SpawnSpread>("SpawnSpread"),
    WeScriptFloatMember<PSState, &PSState::SpawnVelocity>("SpawnVelocity"),
    WeScriptFloatMember<PSState, &PSState::SpawnVelocityDelta>("SpawnVelocityDelta"),
    WeScriptPartMember<PSState, &PSState::Wind>("Wind"),
    WeScriptFloatMember<PSState, &PSState::Angle>("Angle"),
    WeScriptFloatMember<PSState, &PSState::AngleDelta>("AngleDelta"),
    WeScriptFloatMember<PSState, &PSState::Spin>("Spin"),
    WeScriptFloatMember<PSState, &PSState::SpinDelta>("SpinDelta"),
    WeScriptFloatMember<PSState, &PSState::SizeFromX>("SizeFromX"),
    WeScriptFloatMember<PSState, &PSState::SizeFromXDelta>("SizeFromXDelta"),
    WeScriptFloatMember<PSState, &PSState::SizeToX>("SizeToX"),
    WeScriptFloatMember<PSState, &PSState::SizeToXDelta>("SizeToXDelta"),
    WeScriptFloatMember<PSState, &PSState::SizeFromY>("SizeFromY"),
    WeScriptFloatMember<PSState, &PSState::SizeFromYDelta>("SizeFromYDelta"),
    WeScriptFloatMember<PSState, &PSState::SizeToY>("SizeToY"),
    WeScriptFloatMember<PSState, &PSState::SizeToYDelta>("SizeToYDelta"),
    WeScriptPartMember<PSState, &PSState::ColorFrom>("ColorFrom"),
    WeScriptPartMember<PSState, &PSState::ColorTo>("ColorTo"),
    {"Delete", nullptr, nullptr, DeleteOwned<PSState>},
};

// --- Lights

int NewLight(lua_State* L)
{
    return PushNewActor(L, new WeLight());
}

int LightAddState(lua_State* L)
{
    WeLight* light = WeScriptSelf<WeLight>(L);
    // Argument 2 must be a light state object made by the script.
    light->states.PushBack(*WeScriptArg<WeLightState>(L, 2));
    return 0;
}

int LightRemoveState(lua_State* L)
{
    WeLight* light = WeScriptSelf<WeLight>(L);
    const WeLightState* state = WeScriptArg<WeLightState>(L, 2);
    // Matches by address; after RemoveCurrent the loop breaks, so at most one item goes and the
    // iteration does not carry on past the removed item.
    for (light->states.Reset(); !light->states.IsEnd(); light->states.Next())
    {
        if (&light->states.GetItem() == state)
        {
            light->states.RemoveCurrent();
            break;
        }
    }
    return 0;
}

int LightLoad(lua_State* L)
{
    WeLight* light = WeScriptSelf<WeLight>(L);
    luaL_checkstring(L, 2);
    bool opened = false;
    {
        const WeString name = WeScriptCheckString(L, 2);
        WeVirtualFileSystem* fileSystem = WeVirtualFileSystem::GetFileSystem();
        // False when there is no file system or the light asset cannot be opened.
        opened = fileSystem && fileSystem->Open(name, WeAssetType::Light);
        if (opened)
        {
            // The reader covers the whole opened file.
            WeRecordReader reader(fileSystem->GetStream(), fileSystem->GetFileSize());
            light->LoadLight(reader);
            // The file is closed before the textures are prepared; the result reports only whether
            // the file opened.
            fileSystem->Close();
            light->PrepareTextures();
        }
    }
    lua_pushboolean(L, opened);
    return 1;
}

// A pointer to member cannot name one array element, so these small accessors stand in for the
// member pointer.
template <int Index> bool& ShadowPlane(WeLight& light)
{
    return light.CastShadowPlane[Index];
}

template <int Index> WeString& FlareTexture(WeLight& light)
{
    return light.FlareTextureNames[Index];
}

// The script suffixes 1 to 5 map to flare indices 0 to 4; the shadow planes PX, NX, PY, NY, PZ and
// NZ map to indices 0 to 5.
const WeScriptMemberEntry kLightMembers[] = {
    WeScriptBoolMember<WeLight, &WeLight::IsDynamic>("IsDynamic"),
    {"LightType", WeScriptGetNumber<WeLight, &WeLight::LightType>,
     WeScriptSetInt<WeLight, &WeLight::LightType>},
    WeScriptBoolMember<WeLight, &WeLight::LoopKeyStates>("LoopKeyStates"),
    WeScriptBoolMember<WeLight, &WeLight::InterpolateStates>("InterpolateStates"),
    WeScriptBoolMember<WeLight, &WeLight::Active>("Active"),
    WeScriptFloatMember<WeLight, &WeLight::GlobalIntensity>("GlobalIntensity"),
    WeScriptFloatMember<WeLight, &WeLight::Range>("Range"),
    WeScriptBoolMember<WeLight, &WeLight::AffectDynamicActors>("AffectDynamicActors"),
    WeScriptBoolMember<WeLight, &WeLight::AlwaysActive>("AlwaysActive"),
    WeScriptStringMember<WeLight, &WeLight::ProjectorMaterialName>("ProjectorMaterialName"),
    WeScriptBoolMember<WeLight, &WeLight::Corona>("Corona"),
    WeScriptBoolMember<WeLight, &WeLight::Flares>("Flares"),
    WeScriptStringMember<WeLight, &WeLight::CoronaTextureName>("CoronaTextureName"),
    WeScriptStringMember<WeLight, FlareTexture<0>>("FlareTextureNames1"),
    WeScriptStringMember<WeLight, FlareTexture<1>>("FlareTextureNames2"),
    WeScriptStringMember<WeLight, FlareTexture<2>>("FlareTextureNames3"),
    WeScriptStringMember<WeLight, FlareTexture<3>>("FlareTextureNames4"),
    WeScriptStringMember<WeLight, FlareTexture<4>>("FlareTextureNames5"),
    WeScriptFloatMember<WeLight, &WeLight::CoronaSizeX>("CoronaSizeX"),
    WeScriptFloatMember<WeLight, &WeLight::CoronaSizeY>("CoronaSizeY"),
    WeScriptFloatMember<WeLight, &WeLight::FlareSizeX>("FlareSizeX"),
    WeScriptFloatMember<WeLight, &WeLight::FlareSizeY>("FlareSizeY"),
    WeScriptFloatMember<WeLight, &WeLight::FlaresFadeInTime>("FlaresFadeInTime"),
    WeScriptFloatMember<WeLight, &WeLight::FlaresFadeOutTime>("FlaresFadeOutTime"),
    WeScriptBoolMember<WeLight, &WeLight::CoronaFixedSize>("CoronaFixedSize"),
    WeScriptBoolMember<WeLight, &WeLight::CoronaRotation>("CoronaRotation"),
    WeScriptBoolMember<WeLight, &WeLight::AlwaysShowFlares>("AlwaysShowFlares"),
    WeScriptFloatMember<WeLight, &WeLight::IntensityFadeInTime>("IntensityFadeInTime"),
    WeScriptFloatMember<WeLight, &WeLight::IntensityFadeOutTime>("IntensityFadeOutTime"),
    WeScriptBoolMember<WeLight, &WeLight::CastShadows>("CastShadows"),
    WeScriptBoolMember<WeLight, ShadowPlane<0>>("CastShadowPlanePX"),
    WeScriptBoolMember<WeLight, ShadowPlane<1>>("CastShadowPlaneNX"),
    WeScriptBoolMember<WeLight, ShadowPlane<2>>("CastShadowPlanePY"),
    WeScriptBoolMember<WeLight, ShadowPlane<3>>("CastShadowPlaneNY"),
    WeScriptBoolMember<WeLight, ShadowPlane<4>>("CastShadowPlanePZ"),
    WeScriptBoolMember<WeLight, ShadowPlane<5>>("CastShadowPlaneNZ"),
    {"Delete", nullptr, nullptr, ActorDelete<WeLight>},
    {"AddLightState", nullptr, nullptr, LightAddState},
    {"RemoveLightState", nullptr, nullptr, LightRemoveState},
    {"Load", nullptr, nullptr, LightLoad},
};

template <int Index> float& FlareAlpha(WeLightState& state)
{
    return state.FlareAlpha[Index];
}

const WeScriptMemberEntry kLightStateMembers[] = {
    WeScriptPartMember<WeLightState, &WeLightState::Diffuse>("Diffuse"),
    WeScriptPartMember<WeLightState, &WeLightState::Specular>("Specular"),
    WeScriptFloatMember<WeLightState, &WeLightState::Duration>("Duration"),
    WeScriptFloatMember<WeLightState, &WeLightState::Intensity>("Intensity"),
    WeScriptFloatMember<WeLightState, &WeLightState::SpecularIntensity>("SpecularIntensity"),
    WeScriptFloatMember<WeLightState, &WeLightState::CoronaAlpha>("CoronaAlpha"),
    WeScriptFloatMember<WeLightState, FlareAlpha<0>>("FlareAlpha1"),
    WeScriptFloatMember<WeLightState, FlareAlpha<1>>("FlareAlpha2"),
    WeScriptFloatMember<WeLightState, FlareAlpha<2>>("FlareAlpha3"),
    WeScriptFloatMember<WeLightState, FlareAlpha<3>>("FlareAlpha4"),
    WeScriptFloatMember<WeLightState, FlareAlpha<4>>("FlareAlpha5"),
    {"Delete", nullptr, nullptr, DeleteOwned<WeLightState>},
};

bool NoteResourceUser(WeScriptLife* life, void* context)
{
    *static_cast<bool*>(context) |= life->kind == &kActorKind || life->kind == &kSceneKind;
    return true;
}

// Models, materials and textures of scenes and actors would be freed under them.
void RefuseWhileScenesLive(lua_State* L)
{
    bool used = false;
    WeScriptForEachLife(L, NoteResourceUser, &used);
    // Any live actor or scene refuses the free-all with a script error.
    if (used)
        luaL_error(L, "scenes or actors made or reached by scripts still use the resources");
}
} // namespace

void WeRegisterSceneScript(WeScriptRegistry& registry)
{
    registry.RegisterFunction("NewScene", NewScene);
    registry.RegisterFunction("NewActor", NewActor);
    registry.RegisterFunction("NewPSState", NewOwned<PSState>);
    registry.RegisterFunction("NewPS", NewPS);
    registry.RegisterFunction("NewLightState", NewOwned<WeLightState>);
    registry.RegisterFunction("NewLight", NewLight);
    WeScriptRegisterMembers(registry, "WeScene", kSceneMembers);
    WeScriptRegisterMembers(registry, "WeSceneConfig", kConfigMembers);
    WeScriptRegisterMembers(registry, "WeActor", kActorMembers);
    WeScriptRegisterMembers(registry, "WeParticleSystem", kSystemMembers);
    WeScriptRegisterMembers(registry, "WeParticleSystemState", kSystemStateMembers);
    WeScriptRegisterMembers(registry, "WeLight", kLightMembers);
    WeScriptRegisterMembers(registry, "WeLightState", kLightStateMembers);
    // WeParticleSystem and WeLight are registered with WeActor as their parent.
    registry.RegisterParent("WeParticleSystem", "WeActor");
    registry.RegisterParent("WeLight", "WeActor");
    // Installs RefuseWhileScenesLive as a guard on freeing all resources.
    WeAddScriptFreeAllGuard(RefuseWhileScenesLive);
}
