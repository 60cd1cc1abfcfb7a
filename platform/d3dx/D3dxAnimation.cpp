/*
 * Animation sets hold, for each named output, key lists of scale, rotation and translation
 * measured in ticks, and give the pose of an output at a time wrapped into the set's period. A
 * controller holds reference-counted sets and a fixed number of tracks; each track plays one set
 * with its own position, speed, weight and enable flag. AdvanceTime moves the positions of enabled
 * tracks, then for each registered output blends the poses of enabled tracks with positive weight
 * and writes the composed matrix into the memory registered for that output. That memory must stay
 * valid while the output is registered.
 */
#include "d3dx/D3dxAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dx
{

using d3d9::D3D_OK;
using d3d9::D3DERR_INVALIDCALL;

namespace
{

// The ticks per second of a file that names none.
constexpr double defaultTicksPerSecond = 4800.0;

Vector3 Lerp(const Vector3& a, const Vector3& b, float t)
{
    return a + (b - a) * t;
}

// The value of rising keys at a time: the keys around it interpolated, or the nearer end.
template <typename Key, typename Value, typename Blend>
Value Sample(const std::vector<Key>& keys, float time, Value rest, Blend blend)
{
    if (keys.empty())
        return rest;
    // Keys must be sorted by time; upper_bound finds the first key strictly after time, e.g. keys
    // at ticks 0 and 10 with time 4 blend the two values with factor 0.4.
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const Key& key) { return t < key.time; });
    if (after == keys.begin())
        return keys.front().value;
    if (after == keys.end())
        return keys.back().value;
    const Key& before = *(after - 1);
    const float span = after->time - before.time;
    // Two keys at the same tick give the later value instead of dividing by zero.
    return span > 0.0f ? blend(before.value, after->value, (time - before.time) / span) : after->value;
}

template <typename Key> float LastTime(const std::vector<Key>& keys)
{
    return keys.empty() ? 0.0f : keys.back().time;
}

// Scale, then rotation, then translation, for row vectors.
Matrix Compose(const Vector3& scale, const Quaternion& rotation, const Vector3& translation)
{
    // Scaling each of the first three rows applies the scale before the rotation for row vectors;
    // the translation goes into the fourth row.
    Matrix m = D3DXMatrixRotationQuaternion(rotation);
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.m[row][column] *= s[row];
    m.m[3][0] = translation.x;
    m.m[3][1] = translation.y;
    m.m[3][2] = translation.z;
    return m;
}

} // namespace

// A non-positive tick rate falls back to the default; the period in seconds is the latest key of
// any list over the tick rate, e.g. a last key at 9600 ticks at 4800 per second gives 2 seconds.
AnimationSet::AnimationSet(std::string name, double ticksPerSecond, std::vector<AnimationKeys> animations)
    : name(std::move(name)), ticksPerSecond(ticksPerSecond > 0.0 ? ticksPerSecond : defaultTicksPerSecond),
      animations(std::move(animations))
{
    float last = 0.0f;
    for (const AnimationKeys& keys : this->animations)
        last = std::max({last, LastTime(keys.scales), LastTime(keys.rotations), LastTime(keys.translations)});
    period = last / this->ticksPerSecond;
}

// Deletes the set when the count reaches zero, so the pointer must not be used after the last
// release.
uint32_t AnimationSet::Release()
{
    const uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

double AnimationSet::GetPeriodicPosition(double position) const
{
    // A zero period, as with no keys or keys only at tick 0, and non-finite positions give 0.
    if (!(period > 0.0) || !std::isfinite(position))
        return 0.0;
    const double wrapped = std::fmod(position, period);
    // fmod keeps the sign of position, so negatives are moved up one period: -0.5 with a period of
    // 2 gives 1.5.
    return wrapped < 0.0 ? wrapped + period : wrapped;
}

int32_t AnimationSet::FindAnimation(const char* output) const
{
    // A null name finds nothing and gives -1.
    for (size_t i = 0; output && i < animations.size(); ++i)
        if (animations[i].name == output)
            return int32_t(i);
    return -1;
}

HRESULT AnimationSet::GetSRT(double periodicPosition, uint32_t animation, Vector3* scale,
                             Quaternion* rotation, Vector3* translation) const
{
    if (animation >= animations.size() || !scale || !rotation || !translation)
        return D3DERR_INVALIDCALL;
    const AnimationKeys& keys = animations[animation];
    // The position is in seconds; keys are in ticks.
    const float tick = float(periodicPosition * ticksPerSecond);
    *scale = Sample(keys.scales, tick, Vector3{1.0f, 1.0f, 1.0f}, Lerp);
    *rotation = Sample(keys.rotations, tick, Quaternion{}, D3DXQuaternionSlerp);
    *translation = Sample(keys.translations, tick, Vector3{}, Lerp);
    return D3D_OK;
}

// The track count is fixed here; maxEvents is only stored.
AnimationController::AnimationController(uint32_t maxOutputs, uint32_t maxSets, uint32_t maxTracks,
                                         uint32_t maxEvents)
    : maxOutputs(maxOutputs), maxSets(maxSets), maxEvents(maxEvents), tracks(maxTracks)
{
}

// Tracks and the set list each hold their own reference, so a set used by both is released twice.
AnimationController::~AnimationController()
{
    for (Track& track : tracks)
        if (track.set)
            track.set->Release();
    for (AnimationSet* set : sets)
        set->Release();
}

uint32_t AnimationController::Release()
{
    const uint32_t left = --refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AnimationController::RegisterAnimationOutput(const char* name, Matrix* matrix)
{
    if (!name || !matrix)
        return D3DERR_INVALIDCALL;
    // Registering a name again only replaces its matrix pointer and takes no further slot; new
    // names are limited to maxOutputs.
    for (Output& output : outputs)
    {
        if (output.name == name)
        {
            output.matrix = matrix;
            return D3D_OK;
        }
    }
    if (outputs.size() >= maxOutputs)
        return D3DERR_INVALIDCALL;
    outputs.push_back({name, matrix});
    return D3D_OK;
}

HRESULT AnimationController::RegisterAnimationSet(AnimationSet* set)
{
    // A set already in the list is rejected, so each registered set holds exactly one reference
    // from the list.
    if (!set || sets.size() >= maxSets || std::find(sets.begin(), sets.end(), set) != sets.end())
        return D3DERR_INVALIDCALL;
    set->AddRef();
    sets.push_back(set);
    return D3D_OK;
}

AnimationSet* AnimationController::GetAnimationSetByName(const char* name) const
{
    for (AnimationSet* set : sets)
        if (name && std::strcmp(set->GetName(), name) == 0)
            return set;
    return nullptr;
}

template <typename Value>
HRESULT AnimationController::SetTrackField(uint32_t track, Value TrackDesc::*field, Value value)
{
    if (track >= tracks.size())
        return D3DERR_INVALIDCALL;
    tracks[track].desc.*field = value;
    return D3D_OK;
}

HRESULT AnimationController::SetTrackAnimationSet(uint32_t track, AnimationSet* set)
{
    if (track >= tracks.size())
        return D3DERR_INVALIDCALL;
    // AddRef comes before Release so that assigning a track the set it already has cannot drop the
    // count to zero.
    if (set)
        set->AddRef();
    if (tracks[track].set)
        tracks[track].set->Release();
    tracks[track].set = set;
    return D3D_OK;
}

AnimationSet* AnimationController::GetTrackAnimationSet(uint32_t track) const
{
    return track < tracks.size() ? tracks[track].set : nullptr;
}

HRESULT AnimationController::SetTrackPosition(uint32_t track, double position)
{
    return SetTrackField(track, &TrackDesc::position, position);
}

HRESULT AnimationController::SetTrackSpeed(uint32_t track, float speed)
{
    return SetTrackField(track, &TrackDesc::speed, speed);
}

HRESULT AnimationController::SetTrackWeight(uint32_t track, float weight)
{
    return SetTrackField(track, &TrackDesc::weight, weight);
}

HRESULT AnimationController::SetTrackEnable(uint32_t track, bool enable)
{
    return SetTrackField(track, &TrackDesc::enable, enable);
}

HRESULT AnimationController::GetTrackDesc(uint32_t track, TrackDesc* desc) const
{
    if (track >= tracks.size() || !desc)
        return D3DERR_INVALIDCALL;
    *desc = tracks[track].desc;
    return D3D_OK;
}

HRESULT AnimationController::AdvanceTime(double seconds)
{
    // Positions of enabled tracks with a set move even when their weight is zero; speed scales the
    // elapsed seconds.
    for (Track& track : tracks)
        if (track.desc.enable && track.set)
            track.desc.position += seconds * track.desc.speed;
    for (const Output& output : outputs)
    {
        float total = 0.0f;
        Vector3 scale, translation;
        Quaternion rotation;
        for (const Track& track : tracks)
        {
            const int32_t animation = track.set ? track.set->FindAnimation(output.name.c_str()) : -1;
            if (!track.desc.enable || !(track.desc.weight > 0.0f) || animation < 0)
                continue;
            Vector3 s, t;
            Quaternion r;
            track.set->GetSRT(track.set->GetPeriodicPosition(track.desc.position), uint32_t(animation), &s,
                              &r, &t);
            // Each track moves the blend towards its own pose by its share of the weight so far.
            total += track.desc.weight;
            // This yields the weighted average: with weights 1 and 3, the first track sets the
            // pose with share 1 and the second moves it 3/4 of the way towards its own.
            const float share = track.desc.weight / total;
            scale = Lerp(scale, s, share);
            translation = Lerp(translation, t, share);
            rotation = D3DXQuaternionSlerp(rotation, r, share);
        }
        // Outputs that no track reached keep their previous matrix.
        if (total > 0.0f)
            *output.matrix = Compose(scale, rotation, translation);
    }
    return D3D_OK;
}

// The clone shares the same set objects, each gaining a reference, and copies track sets and
// descriptions for the first min(cloneTracks, track count) tracks; outputs are not copied and must
// be registered again.
HRESULT AnimationController::CloneAnimationController(uint32_t cloneOutputs, uint32_t cloneSets,
                                                      uint32_t cloneTracks, uint32_t cloneEvents,
                                                      AnimationController** clone) const
{
    if (!clone || cloneSets < sets.size())
        return D3DERR_INVALIDCALL;
    AnimationController* made = nullptr;
    const HRESULT result =
        D3DXCreateAnimationController(cloneOutputs, cloneSets, cloneTracks, cloneEvents, &made);
    if (d3d9::Failed(result))
        return result;
    for (AnimationSet* set : sets)
        made->RegisterAnimationSet(set);
    for (uint32_t track = 0; track < std::min(cloneTracks, uint32_t(tracks.size())); ++track)
    {
        made->SetTrackAnimationSet(track, tracks[track].set);
        made->tracks[track].desc = tracks[track].desc;
    }
    *clone = made;
    return D3D_OK;
}

HRESULT D3DXCreateAnimationController(uint32_t maxOutputs, uint32_t maxSets, uint32_t maxTracks,
                                      uint32_t maxEvents, AnimationController** controller)
{
    // maxEvents may be zero; the other limits must be at least 1.
    if (!controller || maxOutputs == 0 || maxSets == 0 || maxTracks == 0)
        return D3DERR_INVALIDCALL;
    *controller = new AnimationController(maxOutputs, maxSets, maxTracks, maxEvents);
    return D3D_OK;
}

} // namespace d3dx
