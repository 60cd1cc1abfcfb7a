/*
 * Light actor whose record follows the base actor record, and whose key states each carry their
 * own versioned record. Each Tick clamps the range, works out a fade from the fade-in age and any
 * running fade-out timer, and walks the key states to find the current one, blended with the next
 * when interpolation is on. It then invalidates the lighting of models that the light's old or new
 * sphere of influence reaches. Kill with a fade-out time only starts the timer, and Tick kills the
 * light when that timer runs out. The projector material, corona and flare textures are loaded
 * lazily after a load and when the light joins a scene.
 */
#include "WeLight.h"

#include "WeEngine.h"
#include "WeFileStream.h"
#include "WeFlareRenderer.h"
#include "WeMaterial.h"
#include "WeRandom.h"
#include "WeRecordReader.h"
#include "WeScene.h"
#include "WeTexture.h"
#include "WeTimer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

// The smallest state record: one without a version word.
constexpr int64_t minimumStateRecord = 10 * 4;
// LoadLight accepts only versions in this range and fails the reader on any other first word.
constexpr int32_t oldestVersion = 6, newestReadable = 100;

// This writes four floats starting at r, so it relies on g, b and a following r in memory.
bool WriteColor(WeFileStream& stream, const WeColor& color)
{
    return stream.WriteVector4(&color.r);
}

float Lerp(float from, float to, float phase)
{
    return from + (to - from) * phase;
}

WeColor Lerp(const WeColor& from, const WeColor& to, float phase)
{
    return {Lerp(from.r, to.r, phase), Lerp(from.g, to.g, phase), Lerp(from.b, to.b, phase),
            Lerp(from.a, to.a, phase)};
}

// Each listed field is interpolated linearly, so phase 0 gives from and 1 gives to. For example,
// Intensity 2 to 4 at phase 0.25 gives 2.5. Fields not listed keep WeLightState's defaults.
WeLightState Blend(const WeLightState& from, const WeLightState& to, float phase)
{
    WeLightState out;
    out.Diffuse = Lerp(from.Diffuse, to.Diffuse, phase);
    out.Specular = Lerp(from.Specular, to.Specular, phase);
    out.Duration = Lerp(from.Duration, to.Duration, phase);
    out.variation = Lerp(from.variation, to.variation, phase);
    out.effectiveDuration = Lerp(from.effectiveDuration, to.effectiveDuration, phase);
    out.Intensity = Lerp(from.Intensity, to.Intensity, phase);
    out.SpecularIntensity = Lerp(from.SpecularIntensity, to.SpecularIntensity, phase);
    out.CoronaAlpha = Lerp(from.CoronaAlpha, to.CoronaAlpha, phase);
    for (int32_t i = 0; i < WeLightState::flareCount; ++i)
        out.FlareAlpha[i] = Lerp(from.FlareAlpha[i], to.FlareAlpha[i], phase);
    return out;
}

} // namespace

// Layouts: below 10, diffuse, specular, duration and intensity; at 10, intensity, specular
// intensity and duration after the colours; at 11, corona and flare alphas added; from 12,
// variation before the corona alpha.
void WeLightState::Read(WeRecordReader& reader)
{
    const int32_t stored = reader.ReadInt();
    // A first word below 10 is not a version but the start of the diffuse colour, so the reader
    // moves back and reads it again.
    if (stored < 10)
        reader.StepBack(4);
    Diffuse.Read(reader);
    Specular.Read(reader);
    if (stored < 10)
    {
        Duration = reader.ReadFloat();
        Intensity = reader.ReadFloat();
        return;
    }
    Intensity = reader.ReadFloat();
    SpecularIntensity = reader.ReadFloat();
    Duration = reader.ReadFloat();
    if (stored == 10)
        return;
    if (stored >= 12)
        variation = reader.ReadFloat();
    CoronaAlpha = reader.ReadFloat();
    reader.ReadFloats(FlareAlpha, flareCount);
}

// Writes the full layout: the version field, both colours, the five floats in the order Read
// expects from version 12 on, then every flare alpha.
bool WeLightState::Write(WeFileStream& stream) const
{
    bool written = stream.WriteInt(version) && WriteColor(stream, Diffuse) && WriteColor(stream, Specular);
    // Each write is chained with &&, so nothing more is written after the first failure.
    for (const float value : {Intensity, SpecularIntensity, Duration, variation, CoronaAlpha})
        written = written && stream.WriteFloat(value);
    for (const float value : FlareAlpha)
        written = written && stream.WriteFloat(value);
    return written;
}

WeLight::WeLight()
{
    type = WeActorTypeLight;
    overrideModelName = "Config.Assets.Light";
}

WeLight::~WeLight()
{
    // Removes this light from the flare renderer before the light is destroyed.
    flareRenderer.RemoveLight(this);
}

// With a fade-out time, Kill only starts the timer; a negative timer means it is not running, so a
// second Kill does not restart it.
void WeLight::Kill()
{
    if (IntensityFadeOutTime > 0.0f)
    {
        if (fadeOutTimer < 0.0f)
            fadeOutTimer = 0.0f;
        return;
    }
    WeActor::Kill();
}

WeString WeLight::GetDisplayName() const
{
    return IsDynamic ? name + " <DYNAMIC>" : name;
}

// Example with no variation: durations 1 and 2 give a total of 3. A looping lightTime of 3.5 wraps
// to 0.5, which gives the first state at phase 0.5. A lightTime of 1.5 gives the second state at
// phase 0.25, blended toward the first. Past the end without looping, or with no states, current
// resets to a default state.
void WeLight::AdvanceStates(float delta)
{
    float total = 0.0f;
    for (WeLightState& state : states)
    {
        // The effective durations are drawn again on every call, so state boundaries can shift
        // from frame to frame by up to the variation.
        state.effectiveDuration = state.Duration + (float(WeRand()) * 3.051851e-5f - 0.5f) * state.variation;
        total += state.effectiveDuration;
    }
    lightTime += delta;
    // The total > 0 check keeps fmod from dividing by zero.
    if (LoopKeyStates && total > 0.0f && lightTime >= total)
        lightTime = std::fmod(lightTime, total);
    float start = 0.0f;
    for (auto state = states.begin(); state != states.end(); ++state)
    {
        const float end = start + state->effectiveDuration;
        // A zero-length state never satisfies end > lightTime, so it is skipped. The phase guard
        // below covers a non-positive effective duration.
        if (end > lightTime)
        {
            statePhase =
                state->effectiveDuration > 0.0f ? (lightTime - start) / state->effectiveDuration : 0.0f;
            auto next = state;
            ++next;
            // The last state blends back toward the first, so a loop has no jump.
            const WeLightState& following = next == states.end() ? states.First() : *next;
            if (InterpolateStates)
                current = Blend(*state, following, statePhase);
            else
                current = *state;
            return;
        }
        start = end;
    }
    current = WeLightState();
}

void WeLight::Tick()
{
    const float delta = timer.deltaTime;
    // Range is held at maxRange before UpdateInfluence compares it.
    if (Range > maxRange)
        Range = maxRange;
    fade = 1.0f;
    shadowSampler = 0; // the shadow-map renderer hands out this frame's slots
    const float age = (scene ? scene->time : 0.0f) - creationTime;
    // Example: at age 0.5 with a fade-in of 2, fade is 0.25. Outside a scene the age counts from
    // time 0.
    if (IntensityFadeInTime > age)
        fade = age / IntensityFadeInTime;
    if (fadeOutTimer >= 0.0f)
    {
        fadeOutTimer += delta;
        // The base Kill is called directly here, because this class's Kill would only restart the
        // fade. Before that, a timer at 1 of 4 seconds scales fade by 0.75.
        if (fadeOutTimer >= IntensityFadeOutTime)
            WeActor::Kill();
        else
            fade *= 1.0f - fadeOutTimer / IntensityFadeOutTime;
    }
    AdvanceStates(delta);
    WeActor::Tick();
    // This runs after the base Tick and reads the world position as it stands then.
    UpdateInfluence();
}

void WeLight::UpdateInfluence()
{
    const WeVector centre = GetWorldPosition();
    // Exact float comparisons: any change in position or range, however small, triggers a rescan.
    const bool moved = centre.x != influenceCentre.x || centre.y != influenceCentre.y ||
                       centre.z != influenceCentre.z || Range != influenceRadius;
    if (scene && (moved || influenceDirty))
    {
        // A sphere of no radius yet (or a negative range) reaches nothing.
        const auto reaches = [](const WeVector& at, float radius, const WeActor& actor)
        {
            const float reach = radius + actor.sphereRadius;
            return radius >= 0.0f && reach > 0.0f && d3dx::D3DXVec3Length(actor.sphereCentre - at) < reach;
        };
        // Both spheres are tested, so models the light has just left lose its lighting as well as
        // models it now reaches.
        scene->actors.ForEach(
            [&](const WeString&, WeActor* actor)
            {
                if (actor->model &&
                    (reaches(influenceCentre, influenceRadius, *actor) || reaches(centre, Range, *actor)))
                    actor->model->InvalidateLights();
            });
    }
    // The new sphere is stored even without a scene, so a later scene sees only moves made after
    // this point.
    influenceCentre = centre;
    influenceRadius = Range;
    influenceDirty = false;
}

// The field order must match what LoadLight reads at the newest version. Every field is written
// unconditionally, including all shadow planes.
bool WeLight::SaveLight(WeFileStream& stream) const
{
    bool written = stream.WriteInt(version) && stream.WriteBool(IsDynamic) && stream.WriteInt(LightType) &&
                   stream.WriteBool(LoopKeyStates) && stream.WriteBool(AffectDynamicActors) &&
                   stream.WriteFloat(Range) && stream.WriteFloat(angles[0]) && stream.WriteFloat(angles[1]) &&
                   stream.WriteBool(InterpolateStates) && stream.WriteBool(projectorSwitch) &&
                   stream.WriteBool(secondSwitch) && stream.WriteString(ProjectorMaterialName) &&
                   stream.WriteBool(Corona) && stream.WriteBool(Flares) && stream.WriteFloat(CoronaSizeX) &&
                   stream.WriteFloat(CoronaSizeY) && stream.WriteFloat(FlareSizeX) &&
                   stream.WriteFloat(FlareSizeY) && stream.WriteString(CoronaTextureName);
    for (const WeString& flare : FlareTextureNames)
        written = written && stream.WriteString(flare);
    written = written && stream.WriteFloat(FlaresFadeInTime) && stream.WriteFloat(FlaresFadeOutTime) &&
              stream.WriteInt(states.GetCount());
    for (const WeLightState& state : states)
        written = written && state.Write(stream);
    written = written && stream.WriteBool(CoronaFixedSize) && stream.WriteBool(CoronaRotation) &&
              stream.WriteBool(AlwaysShowFlares) && stream.WriteFloat(furtherValue) &&
              stream.WriteBool(CastShadows);
    for (const bool plane : CastShadowPlane)
        written = written && stream.WriteBool(plane);
    return written;
}

bool WeLight::LoadLight(WeRecordReader& reader)
{
    const int32_t stored = reader.ReadInt();
    // Records without a version word and the earliest versions have layouts of their own.
    if (stored < oldestVersion || stored > newestReadable)
        return reader.Fail();
    IsDynamic = reader.ReadBool();
    LightType = reader.ReadInt();
    LoopKeyStates = reader.ReadBool();
    AffectDynamicActors = reader.ReadBool();
    Range = reader.ReadFloat();
    reader.ReadFloats(angles, 2);
    InterpolateStates = reader.ReadBool();
    projectorSwitch = reader.ReadBool();
    secondSwitch = reader.ReadBool();
    reader.ReadString(ProjectorMaterialName);
    Corona = reader.ReadBool();
    Flares = reader.ReadBool();
    CoronaSizeX = reader.ReadFloat();
    CoronaSizeY = reader.ReadFloat();
    FlareSizeX = reader.ReadFloat();
    FlareSizeY = reader.ReadFloat();
    reader.ReadString(CoronaTextureName);
    for (WeString& flare : FlareTextureNames)
        reader.ReadString(flare);
    // Versions up to 9 store six words here that are read past.
    if (stored <= 9)
        reader.Skip(6 * 4);
    FlaresFadeInTime = reader.ReadFloat();
    FlaresFadeOutTime = reader.ReadFloat();
    const int32_t count = reader.ReadCount(minimumStateRecord);
    states.Clear();
    // The loop stops once the reader fails, so a short record leaves fewer states.
    for (int32_t i = 0; i < count && reader.Ok(); ++i)
        states.PushBack().Read(reader);
    if (stored >= 7)
        CoronaFixedSize = reader.ReadBool();
    if (stored >= 11)
        CoronaRotation = reader.ReadBool();
    if (stored >= 12)
        AlwaysShowFlares = reader.ReadBool();
    // Versions 8 to 12 store two words here that are read past.
    if (stored >= 8 && stored <= 12)
        reader.Skip(2 * 4);
    if (stored >= 9)
        furtherValue = reader.ReadFloat();
    if (stored >= 14)
        CastShadows = reader.ReadBool();
    for (int32_t plane = 0; plane < 6 && stored >= 15; ++plane)
        CastShadowPlane[plane] = reader.ReadBool();
    return reader.Ok();
}

bool WeLight::Save(WeFileStream& stream)
{
    // The actor record comes first and the light record follows, the same order Load reads them
    // in.
    return WeActor::Save(stream) && SaveLight(stream);
}

bool WeLight::Load(WeRecordReader& reader)
{
    if (!WeActor::Load(reader) || !LoadLight(reader))
        return false;
    // Textures are prepared only when both records have read.
    PrepareTextures();
    return true;
}

void WeLight::PrepareTextures()
{
    // Each resource loads only when its switch is on, it is not yet loaded and it has a name, so
    // repeated calls do not reload anything.
    if (projectorSwitch && !projectorMaterial && !ProjectorMaterialName.IsEmpty())
        projectorMaterial = materialManager.Load(ProjectorMaterialName);
    if (Corona && !coronaTexture && !CoronaTextureName.IsEmpty())
        coronaTexture = textures.Load(CoronaTextureName);
    for (int32_t i = 0; i < WeLightState::flareCount && Flares; ++i)
        if (!flareTextures[i] && !FlareTextureNames[i].IsEmpty())
            flareTextures[i] = textures.Load(FlareTextureNames[i]);
}

void WeLight::OnAddedToScene()
{
    // These flags are set before the base call runs. Outside the editor the light is inactive and
    // static; in the editor it is active and can move. needsTick is raised in both cases.
    physicModel.type = WePhysicModel::none;
    const bool editor = engine.settings.editorMode;
    active = editor;
    needsTick = true;
    SetStatic(!editor);
    WeActor::OnAddedToScene();
    PrepareTextures();
}

void WeLight::CopyFrom(const WeActor& source)
{
    WeActor::CopyFrom(source);
    // For a source that is not a light, only the actor part is copied.
    const auto* other = dynamic_cast<const WeLight*>(&source);
    if (!other)
        return;
    IsDynamic = other->IsDynamic;
    CastShadows = other->CastShadows;
    std::copy(std::begin(other->CastShadowPlane), std::end(other->CastShadowPlane), CastShadowPlane);
    LightType = other->LightType;
    LoopKeyStates = other->LoopKeyStates;
    InterpolateStates = other->InterpolateStates;
    states = other->states;
    Active = other->Active;
    GlobalIntensity = other->GlobalIntensity;
    Range = other->Range;
    furtherValue = other->furtherValue;
    angles[0] = other->angles[0];
    angles[1] = other->angles[1];
    AffectDynamicActors = other->AffectDynamicActors;
    AlwaysActive = other->AlwaysActive;
    projectorSwitch = other->projectorSwitch;
    secondSwitch = other->secondSwitch;
    ProjectorMaterialName = other->ProjectorMaterialName;
    Corona = other->Corona;
    Flares = other->Flares;
    CoronaTextureName = other->CoronaTextureName;
    std::copy(std::begin(other->FlareTextureNames), std::end(other->FlareTextureNames), FlareTextureNames);
    CoronaSizeX = other->CoronaSizeX;
    CoronaSizeY = other->CoronaSizeY;
    FlareSizeX = other->FlareSizeX;
    FlareSizeY = other->FlareSizeY;
    FlaresFadeInTime = other->FlaresFadeInTime;
    FlaresFadeOutTime = other->FlaresFadeOutTime;
    CoronaFixedSize = other->CoronaFixedSize;
    CoronaRotation = other->CoronaRotation;
    AlwaysShowFlares = other->AlwaysShowFlares;
    IntensityFadeInTime = other->IntensityFadeInTime;
    IntensityFadeOutTime = other->IntensityFadeOutTime;
    // The copy shares the source's loaded material and textures instead of loading them again.
    projectorMaterial = other->projectorMaterial;
    coronaTexture = other->coronaTexture;
    std::copy(std::begin(other->flareTextures), std::end(other->flareTextures), flareTextures);
}
