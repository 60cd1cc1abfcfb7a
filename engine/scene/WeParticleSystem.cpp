/*
 * Emits, ages and queues for drawing the particles of an emitter actor, and reads and writes the
 * emitter's record. Render calls Update, which runs at most once per scene frame. Update banks the
 * frame time in an accumulator. Emit spends that bank one interval per particle, the interval
 * being the inverse of a randomly varied emit rate, while walking through the timed states. Fill
 * then tops up a system that has a spawn count, and StepParticles ages each particle and hands
 * dead ones back to the pool. Particles are taken from a pool that allocates them in blocks and
 * reuses them; the system keeps only pointers to them. Kill only stops emission, and the actor
 * itself dies once no particle is left.
 */
#include "WeParticleSystem.h"

#include "WeEngine.h"
#include "WeFileStream.h"
#include "WeMaterial.h"
#include "WeRandom.h"
#include "WeRecordReader.h"
#include "WeRenderQueue.h"
#include "WeScene.h"
#include "WeTimer.h"
#include "WeVirtualFileSystem.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// A fresh draw from the random table, centred on 0: -0.5 to 0.5.
float Rnd()
{
    return float(WeRandom()) * 3.051851e-5f - 0.5f;
}

// Readers take the stored version's absolute value.
int32_t AbsoluteVersion(int32_t stored)
{
    // INT32_MIN has no positive counterpart in a 32-bit int, so std::abs of it would be undefined.
    // It is mapped to INT32_MAX instead, which passes every version test as the newest layout.
    return stored == INT32_MIN ? INT32_MAX : std::abs(stored);
}

WeVector TransformDirection(const WeVector& v, const WeMatrix& m)
{
    // Only the upper 3x3 of the row-vector matrix is used, so translation is left out. Directions
    // and wind turn with the emitter but are not shifted by its position.
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

void ReadVector(WeRecordReader& reader, WeVector& vector)
{
    // Fills x, y and z as three consecutive floats starting at x.
    reader.ReadFloats(&vector.x, 3);
}

bool WriteFloats(WeFileStream& stream, std::initializer_list<float> values)
{
    // Stops at the first failed write and reports it.
    for (const float value : values)
        if (!stream.WriteFloat(value))
            return false;
    return true;
}

const WeMatrix& Identity()
{
    // A function-local static, built once on first use and shared by every later call.
    static const WeMatrix identity = d3dx::D3DXMatrixIdentity();
    return identity;
}

} // namespace

void WeParticleSystemState::Read(WeRecordReader& reader)
{
    // Each field added in a later version sits right after the fields it extends, so each version
    // test decides whether the next word belongs to this state. Older records get values derived
    // from other fields instead.
    const int32_t v = AbsoluteVersion(reader.ReadInt());
    for (float* field : {&TimeLength, &EmitRate, &EmitRateDelta, &FadeInTime, &FadeInTimeDelta, &LifeTime,
                         &LifeTimeDelta, &FadeOutTime, &FadeOutTimeDelta})
        *field = reader.ReadFloat();
    ReadVector(reader, EmitterSize);
    ReadVector(reader, SpawnDirection);
    if (v >= 2)
        ReadVector(reader, SpawnSpread);
    else
        SpawnSpread.x = SpawnSpread.y = SpawnSpread.z = reader.ReadFloat();
    SpawnVelocity = reader.ReadFloat();
    SpawnVelocityDelta = reader.ReadFloat();
    ReadVector(reader, Wind);
    if (v < 3)
        Wind = Wind * reader.ReadFloat(); // older records keep a direction and a strength
    for (float* field :
         {&Angle, &AngleDelta, &Spin, &SpinDelta, &SizeFromX, &SizeFromXDelta, &SizeToX, &SizeToXDelta})
        *field = reader.ReadFloat();
    if (v >= 4)
    {
        for (float* field : {&SizeFromY, &SizeFromYDelta, &SizeToY, &SizeToYDelta})
            *field = reader.ReadFloat();
    }
    else
    {
        // Before version 4, sizes had no separate Y: the Y sizes and their variations copy the X
        // ones.
        SizeFromY = SizeFromX;
        SizeFromYDelta = SizeFromXDelta;
        SizeToY = SizeToX;
        SizeToYDelta = SizeToXDelta;
    }
    // Records older than version 5 count as uniform, so at spawn the Y size reuses the X draw.
    uniformStartSize = v >= 5 ? reader.ReadBool() : true;
    uniformEndSize = v >= 5 ? reader.ReadBool() : true;
    ColorFrom.Read(reader);
    ColorTo.Read(reader);
}

bool WeParticleSystemState::Write(WeFileStream& stream) const
{
    // Writes the class version with every field, in the order Read reads them when all of its
    // version tests pass. The && chain stops at the first failed write.
    return stream.WriteInt(version) &&
           WriteFloats(stream, {TimeLength, EmitRate, EmitRateDelta, FadeInTime, FadeInTimeDelta, LifeTime,
                                LifeTimeDelta, FadeOutTime, FadeOutTimeDelta}) &&
           stream.WriteVector(&EmitterSize.x) && stream.WriteVector(&SpawnDirection.x) &&
           stream.WriteVector(&SpawnSpread.x) && WriteFloats(stream, {SpawnVelocity, SpawnVelocityDelta}) &&
           stream.WriteVector(&Wind.x) &&
           WriteFloats(stream, {Angle, AngleDelta, Spin, SpinDelta, SizeFromX, SizeFromXDelta, SizeToX,
                                SizeToXDelta, SizeFromY, SizeFromYDelta, SizeToY, SizeToYDelta}) &&
           stream.WriteBool(uniformStartSize) && stream.WriteBool(uniformEndSize) &&
           stream.WriteVector4(&ColorFrom.r) && stream.WriteVector4(&ColorTo.r);
}

void WeParticle::Prepare()
{
    // Turns the times drawn at spawn into rates and into a piecewise-linear alpha, so that Step
    // only adds per-frame increments. The position at the spawn age is computed in closed form:
    // offset + velocity*age + wind*age²/2. For example, velocity (1,0,0), wind (0,-2,0) and age
    // 0.5 give offset + (0.5,-0.25,0). A particle born partway through a frame therefore starts
    // where it would already have been.
    const float a = age;
    fullPhaseEnd = fadeInTime + lifeTime;
    totalTime = fadeInTime + lifeTime + fadeOutTime;
    // A zero total time leaves every rate at zero instead of dividing by zero.
    inverseTotalTime = totalTime != 0.0f ? 1.0f / totalTime : 0.0f;
    position = spawnOffset + (velocity + wind * (a * 0.5f)) * a;
    angle = startAngle + spin * a;
    sizeXRate = (endSizeX - startSizeX) * inverseTotalTime;
    sizeX = sizeXRate * a + startSizeX;
    sizeYRate = (endSizeY - startSizeY) * inverseTotalTime;
    sizeY = sizeYRate * a + startSizeY;
    color = startColor;
    colorRate = {
        (endColor.r - startColor.r) * inverseTotalTime, (endColor.g - startColor.g) * inverseTotalTime,
        (endColor.b - startColor.b) * inverseTotalTime, (endColor.a - startColor.a) * inverseTotalTime};
    const float startAlpha = startColor.a, endAlpha = endColor.a;
    // Alpha rises from 0 to the start alpha over the fade-in, runs linearly to the end alpha over
    // the life, and falls to 0 at the total time. The intercepts join these lines without a jump.
    // Example: fade-in 1, life 2, fade-out 1, alphas 0.5 to 0.3. This gives lifeSlope -0.1 and
    // intercept 0.6, so alpha is 0.5 at age 1 and 0.3 at age 3. The fade-out slope is -0.3 with
    // intercept 1.2, so alpha is 0 at age 4.
    fadeInSlope = fadeInTime != 0.0f ? startAlpha / fadeInTime : 0.0f;
    lifeSlope = lifeTime != 0.0f ? (endAlpha - startAlpha) / lifeTime : 0.0f;
    lifeIntercept = startAlpha - lifeSlope * fadeInTime;
    fadeOutSlope = fadeOutTime != 0.0f ? -(endAlpha / fadeOutTime) : 0.0f;
    fadeOutIntercept = endAlpha - fadeOutSlope * fullPhaseEnd;
}

bool WeParticle::Step(float delta)
{
    // Returns false when the particle should go back to the pool: when its age reaches the total
    // time, or when its alpha is not above 0.0001. Colour, velocity, position, angle and size
    // advance by simple per-frame steps only for a particle that lives on. Position uses the
    // velocity already updated by the wind.
    age += delta;
    float alpha;
    if (age < fadeInTime)
        alpha = fadeInSlope * age;
    else if (age < fullPhaseEnd)
        alpha = lifeSlope * age + lifeIntercept;
    else if (age < totalTime)
        alpha = fadeOutSlope * age + fadeOutIntercept;
    else
        return false; // also for times that are not numbers
    color.a = alpha;
    // The negated comparison also drops an alpha that is not a number.
    if (!(alpha > 0.0001f))
        return false;
    color.r += colorRate.r * delta;
    color.g += colorRate.g * delta;
    color.b += colorRate.b * delta;
    velocity = velocity + wind * delta;
    position = position + velocity * delta;
    angle += spin * delta;
    sizeX += sizeXRate * delta;
    sizeY += sizeYRate * delta;
    return true;
}

WeParticle* WeParticlePool::Take()
{
    // With no spare slot left, a new block of blockSize particles is allocated. Its slots are
    // pushed in reverse, so they are handed out in address order. The blocks stay owned by the
    // pool, so pointers already handed out stay valid.
    if (spare.empty())
    {
        blocks.push_back(std::make_unique<WeParticle[]>(blockSize));
        WeParticle* block = blocks.back().get();
        for (size_t i = blockSize; i-- > 0;)
            spare.push_back(block + i);
    }
    WeParticle* particle = spare.back();
    spare.pop_back();
    ++live;
    *particle = WeParticle();
    return particle;
}

void WeParticlePool::Give(WeParticle* particle)
{
    spare.push_back(particle);
    --live;
}

WeParticleSystem::WeParticleSystem()
{
    type = WeActorTypeParticleSystem;
    overrideModelName = "Config.Assets.ParticleSys";
    renderFlag = false;
    MaterialName = "Config.Assets.DefaultParticle";
}

WeParticleSystem::~WeParticleSystem()
{
    // Particles are handed back to the pool rather than freed, since the pool owns their storage.
    for (WeParticle* particle : particles)
        particlePool.Give(particle);
}

void WeParticleSystem::Kill()
{
    // Only emission stops here. Tick or Update kill the actor once the last particle has died, so
    // the live particles play out their fades.
    stopped = true;
}

WeString WeParticleSystem::GetDisplayName() const
{
    WeString text = name + " [";
    text.AppendInt(GetParticleCount());
    text = text + "]";
    // For example "Smoke [12]", or "Smoke [12] INACTIVE" while the system is not emitting.
    return emitting ? text : text + " INACTIVE";
}

void WeParticleSystem::Tick()
{
    // A switch from not emitting to emitting restarts the state walk at the first state.
    if (emitting && !wasEmitting)
        Restart();
    wasEmitting = emitting;
    WeActor::Tick();
    // Nothing left to show, whether or not the system was drawn: a preset that could not load,
    // or a system killed out of view.
    if (stopped && particles.empty())
        WeActor::Kill();
}

bool WeParticleSystem::Save(WeFileStream& stream)
{
    return WeActor::Save(stream) && SaveSystem(stream);
}

bool WeParticleSystem::Load(WeRecordReader& reader)
{
    if (!WeActor::Load(reader) || !LoadSystem(reader))
        return false;
    // After loading, the render flag is off and the system is Y-aligned, whatever the actor record
    // held.
    renderFlag = false;
    YAligned = true;
    return true;
}

void WeParticleSystem::OnAddedToScene()
{
    physicModel.type = WePhysicModel::none;
    const bool editor = engine.settings.editorMode;
    active = editor; // the editor's marker model
    // Outside the editor the system takes static physics instead of staying active.
    if (!editor)
        staticPhysics = true;
    keptHelperMarks[0] = keptHelperMarks[1] = true;
    shadowVolume = false;
    needsTick = true;
    WeActor::OnAddedToScene();
    // Reset loads the material, makes sure there is a state, and restarts the walk. SetLifeTime is
    // called only outside the editor and only for a positive LifeTime.
    Reset();
    if (!editor && LifeTime > 0.0f)
        SetLifeTime(LifeTime);
}

void WeParticleSystem::CopyFrom(const WeActor& source)
{
    WeActor::CopyFrom(source);
    // A source of another actor type copies only the actor fields and leaves this emitter's
    // settings as they were.
    const auto* other = dynamic_cast<const WeParticleSystem*>(&source);
    if (!other)
        return;
    MaterialName = other->MaterialName;
    EmittingRadius = other->EmittingRadius;
    AlignToMotion = other->AlignToMotion;
    Relative = other->Relative;
    SpawnCount = other->SpawnCount;
    maxSpawn = other->maxSpawn;
    RenderPass = other->RenderPass;
    YAligned = other->YAligned;
    LifeTime = other->LifeTime;
    states = other->states;
    material = other->material;
    Restart();
}

void WeParticleSystem::Render(WeCamera* camera)
{
    // Without a material nothing updates either: no particle spawns or ages. Update is driven from
    // here, so it depends on Render being called.
    if (!material)
        return;
    Update();
    if (!particles.empty())
        renderQueue.Add(material, this, 0, nullptr, 0, &Identity(), camera);
}

bool WeParticleSystem::SaveSystem(WeFileStream& stream) const
{
    // The field order must match what LoadSystem reads at its newest version.
    bool written = stream.WriteInt(version) && stream.WriteFloat(EmittingRadius) &&
                   stream.WriteString(MaterialName) && stream.WriteBool(AlignToMotion) &&
                   stream.WriteBool(Relative) && stream.WriteInt(SpawnCount) && stream.WriteInt(maxSpawn) &&
                   stream.WriteInt(RenderPass) && stream.WriteFloat(LifeTime) &&
                   stream.WriteInt(states.GetCount());
    for (const WeParticleSystemState& state : states)
        written = written && state.Write(stream);
    return written;
}

bool WeParticleSystem::LoadSystem(WeRecordReader& reader)
{
    // Every field is read into a local and assigned only after all checks pass, so a refused
    // record leaves the system unchanged apart from lastError.
    const int32_t v = AbsoluteVersion(reader.ReadInt());
    const float radius = reader.ReadFloat();
    WeString materialName;
    reader.ReadString(materialName);
    const bool align = reader.ReadBool();
    const bool relative = reader.ReadBool();
    const int32_t spawnCount = v >= 2 ? reader.ReadInt() : 0;
    const int32_t spawnLimit = v >= 5 ? reader.ReadInt() : 0;
    const int32_t pass = v >= 3 ? reader.ReadInt() : 0;
    const float lifeTime = v >= 4 ? reader.ReadFloat() : 0.0f;
    const int32_t count = reader.ReadCount(WeParticleSystemState::minimumRecordSize);
    if (!reader.Ok())
        return Refuse(reader, "the record is cut short or its state count is wrong");
    // Negative spawn counts pass this check. A SpawnCount of zero or less means no per-system cap
    // in HasRoom.
    if (spawnCount > countLimit || spawnLimit > countLimit || count > stateLimit)
        return Refuse(reader, "a count is out of range");
    WeList<WeParticleSystemState> read;
    // Reading stops at the first failure, so a cut-short record is not parsed any further.
    for (int32_t i = 0; i < count && reader.Ok(); ++i)
        read.PushBack().Read(reader);
    if (!reader.Ok())
        return Refuse(reader, "a state record is cut short");
    EmittingRadius = radius;
    MaterialName = materialName;
    AlignToMotion = align;
    Relative = relative;
    SpawnCount = spawnCount;
    maxSpawn = spawnLimit;
    RenderPass = pass;
    LifeTime = lifeTime;
    states = read;
    // The material is cleared so that Reset loads it again from the new name.
    material = nullptr;
    Restart();
    return true;
}

bool WeParticleSystem::Refuse(WeRecordReader& reader, const char* reason)
{
    // Records the reason, prints it to stderr, and returns the reader's Fail result, which leaves
    // the reader in a failed state.
    lastError = "Particle system " + name + ": " + reason;
    std::fprintf(stderr, "%s\n", lastError.GetData());
    return reader.Fail();
}

bool WeParticleSystem::LoadPreset(WeVirtualFileSystem* fileSystem, const WeString& presetName)
{
    name = presetName;
    // A null file system counts as a missing preset.
    bool loaded = fileSystem && fileSystem->Open(presetName, WeAssetType::Particles);
    if (!loaded)
    {
        lastError = "Particle system " + presetName + ": no such preset";
        std::fprintf(stderr, "%s\n", lastError.GetData());
    }
    else
    {
        WeRecordReader reader(fileSystem->GetStream(), fileSystem->GetFileSize());
        loaded = LoadSystem(reader);
        // The file is closed whether or not the record loaded.
        fileSystem->Close();
    }
    // A system that failed emits nothing, so that it cannot become an endless default emitter.
    stopped = !loaded;
    // Reset runs in either case, so a failed system still gets a material and a state. Because it
    // is stopped, Tick then kills it.
    Reset();
    return loaded;
}

void WeParticleSystem::Reset()
{
    // The material is loaded from its name only when none is set yet, so a copied material is
    // kept. If the name is empty or the load yields nothing, the default particle material is
    // used.
    if (!material && !MaterialName.IsEmpty())
        material = materialManager.Load(MaterialName);
    if (!material)
        material = materialManager.defaultParticle;
    if (states.IsEmpty())
        states.PushBack(WeParticleSystemState());
    radiusOverride = EmittingRadius;
    UpdateBounds();
    Restart();
}

void WeParticleSystem::Restart()
{
    // Live particles, spawnedTotal and firstEmissionDone are left as they are.
    accumulator = 0.0f;
    stateTime = 0.0f;
    currentState = 0;
}

WeParticleSystemState& WeParticleSystem::CurrentState()
{
    // An index past the end, for example after the states were replaced by a shorter list, wraps
    // to the first state. The list is walked from its start, so the cost grows with the index.
    if (currentState >= states.GetCount())
        currentState = 0;
    auto state = states.begin();
    for (int32_t i = 0; i < currentState; ++i)
        ++state;
    return *state;
}

bool WeParticleSystem::HasRoom() const
{
    const int32_t live = GetParticleCount();
    // Two caps apply: the liveLimit, and SpawnCount when it is positive. For example, with
    // SpawnCount 20 and 20 particles alive there is no room.
    return live < liveLimit && (SpawnCount <= 0 || live < SpawnCount);
}

float WeParticleSystem::DrawRate()
{
    const WeParticleSystemState& state = CurrentState();
    return state.EmitRate + Rnd() * state.EmitRateDelta;
}

bool WeParticleSystem::AdvanceState()
{
    // When every state ends, whole rounds of them change nothing: drop them first, so that a
    // tiny time length cannot keep the walk going for long.
    float round = 0.0f;
    // Once any state has a length of zero or less, round stays INFINITY, so the shortcut applies
    // only when every state has a positive length. Example: lengths 0.5 and 1.5 with stateTime
    // 4.25 reduce to 0.25 in the same state. A state of length zero or less holds for good, and
    // the loop below ends on it.
    for (const WeParticleSystemState& state : states)
        round = state.TimeLength > 0.0f ? round + state.TimeLength : INFINITY;
    if (round > 0.0f && std::isfinite(round) && stateTime >= round)
        stateTime = std::fmod(stateTime, round);
    bool moved = false;
    for (float length = CurrentState().TimeLength; length > 0.0f && stateTime >= length;
         length = CurrentState().TimeLength)
    {
        stateTime -= length;
        currentState = (currentState + 1) % states.GetCount();
        moved = true;
    }
    return moved;
}

void WeParticleSystem::Emit()
{
    // Each pass of the outer loop draws a fresh rate. It repeats while more than one interval is
    // still banked, which happens when a state ended mid-frame and the next state's rate takes
    // over the rest. stateTime advances by one interval per spawned particle, so a state's time is
    // spent only by emission.
    float interval = 0.0f;
    do
    {
        // A full system banks no emission time: its replacements would otherwise be born old
        // enough to die at once.
        if (!HasRoom())
        {
            accumulator = 0.0f;
            return;
        }
        const float rate = DrawRate();
        // A zero, negative or not-a-number rate emits nothing and keeps the bank.
        if (!(rate > 0.0f))
            return;
        interval = 1.0f / rate;
        if (!firstEmissionDone)
        {
            accumulator += interval; // the first emitting frame emits at once
            firstEmissionDone = true;
        }
        bool emitted = false;
        // Each particle's initial age is the bank left after its interval is taken off, so
        // particles born earlier in the frame are older. Example: rate 4 gives an interval of
        // 0.25. A bank of 0.6 spawns particles aged 0.35 and 0.1 and leaves 0.1 banked.
        for (WeParticleSystemState* state = &CurrentState();
             !stopped && accumulator >= interval && HasRoom() &&
             (state->TimeLength <= 0.0f || stateTime < state->TimeLength);)
        {
            accumulator -= interval;
            SpawnParticle(*state, accumulator);
            stateTime += interval;
            emitted = true;
        }
        const bool moved = AdvanceState();
        // A stopped system, or a pass that neither emitted nor moved on, has nothing more to give
        // this frame.
        if (stopped || (!emitted && !moved))
            return;
    } while (accumulator > interval);
}

void WeParticleSystem::Fill(float t)
{
    // Only systems with a positive SpawnCount are filled. Every free slot is filled at once,
    // ignoring state time.
    if (stopped || SpawnCount <= 0 || !HasRoom())
        return;
    const float rate = DrawRate();
    if (!(rate > 0.0f))
        return;
    const float interval = 1.0f / rate;
    // Ages start at t, the bank before Emit spent it, and grow one interval per particle. With t
    // 0.3 and interval 0.1 the ages are 0.3, 0.4, 0.5 and so on, which makes them older than the
    // particles Emit made this frame.
    for (int32_t i = 0; !stopped && HasRoom(); ++i)
        SpawnParticle(CurrentState(), t + float(i) * interval);
}

void WeParticleSystem::StepParticles(float delta)
{
    // Compacts the list in place in one pass, keeping the survivors in their order.
    size_t kept = 0;
    for (WeParticle* particle : particles)
        if (particle->Step(delta))
            particles[kept++] = particle;
        else
            particlePool.Give(particle);
    particles.resize(kept);
}

void WeParticleSystem::Update()
{
    // Runs at most once per scene frame, even when the system is rendered from several cameras.
    if (!scene || scene->frame == lastUpdatedFrame || states.IsEmpty())
        return;
    const float delta = timer.deltaTime;
    if (emitting && !stopped)
    {
        accumulator += delta;
        // The bank is taken before Emit spends it, for Fill's ages.
        const float t = accumulator;
        Emit();
        Fill(t);
    }
    StepParticles(delta);
    // This is the same end-of-life check Tick makes, done here so a drawn system dies in the same
    // frame.
    if (stopped && particles.empty())
        WeActor::Kill();
    lastUpdatedFrame = scene->frame;
}

void WeParticleSystem::SpawnParticle(const WeParticleSystemState& state, float initialAge)
{
    WeParticle& p = *particlePool.Take();
    particles.push_back(&p);
    p.system = this;
    p.age = initialAge;
    // Each per-particle quantity is the base value plus Rnd() times its delta, so the delta is the
    // full width of a spread centred on the base. For example, LifeTime 2 with LifeTimeDelta 1
    // gives lives from 1.5 to 2.5.
    p.fadeInTime = state.FadeInTime + Rnd() * state.FadeInTimeDelta;
    p.lifeTime = state.LifeTime + Rnd() * state.LifeTimeDelta;
    p.fadeOutTime = state.FadeOutTime + Rnd() * state.FadeOutTimeDelta;
    const WeMatrix& world = GetWorldMatrix();
    p.spawnOffset.x = Rnd() * state.EmitterSize.x;
    p.spawnOffset.y = Rnd() * state.EmitterSize.y;
    p.spawnOffset.z = Rnd() * state.EmitterSize.z;
    // Without Relative, offsets, directions and wind are taken into world space at birth, so
    // particles stay where they were emitted when the emitter moves. With Relative they stay in
    // the emitter's own space.
    if (!Relative)
        p.spawnOffset = d3dx::D3DXVec3TransformCoord(p.spawnOffset, world);
    WeVector direction = state.SpawnDirection;
    direction.x += Rnd() * state.SpawnSpread.x;
    direction.y += Rnd() * state.SpawnSpread.y;
    direction.z += Rnd() * state.SpawnSpread.z;
    if (!Relative)
        direction = TransformDirection(direction, world);
    const float length = d3dx::D3DXVec3Length(direction);
    // A direction shorter than 0.0001 is kept as the velocity without applying a speed, which
    // avoids dividing by a length near zero.
    if (length >= 0.0001f)
    {
        const WeVector unit{direction.x / length, direction.y / length, direction.z / length};
        p.velocity = unit * (state.SpawnVelocity + Rnd() * state.SpawnVelocityDelta);
    }
    else
        p.velocity = direction;
    p.wind = Relative ? state.Wind : TransformDirection(state.Wind, world);
    p.startAngle = state.Angle + Rnd() * state.AngleDelta;
    p.spin = state.Spin + Rnd() * state.SpinDelta;
    p.startSizeX = state.SizeFromX + Rnd() * state.SizeFromXDelta;
    p.endSizeX = state.SizeToX + Rnd() * state.SizeToXDelta;
    // A uniform end reuses the X draw, so at that end the particle's X and Y sizes are equal.
    p.startSizeY = state.uniformStartSize ? p.startSizeX : state.SizeFromY + Rnd() * state.SizeFromYDelta;
    p.endSizeY = state.uniformEndSize ? p.endSizeX : state.SizeToY + Rnd() * state.SizeToYDelta;
    p.startColor = state.ColorFrom;
    p.endColor = state.ColorTo;
    p.Prepare();
    ++spawnedTotal;
    // A positive maxSpawn stops emission after that many births over the system's life; Restart
    // does not reset the count. The limit does not apply in the editor.
    if (maxSpawn > 0 && spawnedTotal >= maxSpawn && !engine.settings.editorMode)
        stopped = true;
}
