/*
 * Board events are turned into sounds, particles and timed ghost fades. OnBoardEvent handles slide
 * starts and stops at once. For the kinds from Combine to Hit it gives the event a MivoEventEffect
 * record in event.data on the first call, advances the record's tweens by the frame time and lets
 * Present pick the handler. The staged handlers step through effect.stage across repeated calls
 * and return true only when the presentation has ended, and OnEventDone then frees the record. The
 * level counters slideCount and magnetCount on playGamePhase keep one looping sound alive while
 * any slide or magnet is active.
 */
#include "MivoGameCallbacks.h"

#include "MivoBoard.h"
#include "MivoGameScene.h"
#include "MivoPlayGamePhase.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeParticleSystem.h"
#include "WeSound.h"
#include "WeTimer.h"

#include <algorithm>

namespace
{

using K = MivoEventKind;

const char* const kMeetSound = "Sound.Effects.mi_brojspa";

// The first word of an event's pair carries its actor. For Teleported, the second word of wordsA
// carries the glow particle system (see Teleport and OnEventDone).
MivoActor* ActorOfEvent(const std::array<std::uintptr_t, 2>& words)
{
    return reinterpret_cast<MivoActor*>(words[0]);
}

// A missing actor places its effect at the origin rather than being dereferenced.
WeVector PositionOf(const WeActor* actor)
{
    return actor ? actor->GetLocation() : WeVector{0.0f, 0.0f, 0.0f};
}

// Takes a copy: (2, 0, -3) raised by 1.5 gives (2, 1.5, -3).
WeVector Raised(WeVector position, float height)
{
    position.y += height;
    return position;
}

float BoxDeltaY2()
{
    // The config lookup runs once, on the first call, with 1.0 as the default passed, and the
    // reference is kept for later calls.
    static const float& height = WeConfig::GetFloat("Mivo.GamePlay.BoxDeltaY2", 1.0f);
    return height;
}

// A ghost over the position in its tween slot, fading from one opacity to the other in place.
void GhostFade(MivoEventEffect& effect, size_t slot, const WeVector& position, float fromOpacity,
               float toOpacity, float delay, float duration)
{
    // The ghost is kept in the slot so EndEffect can kill it later; the tween moves and fades the
    // ghost, not the block's actor.
    MivoActor* ghost = playGamePhase.MakeGhost(position);
    effect.ghosts[slot] = ghost;
    effect.tweens[slot] =
        MivoBlockTween::Create(ghost, position, fromOpacity, position, toOpacity, delay, duration);
}

// The ghosts detached and killed, every tween freed.
void EndEffect(MivoEventEffect& effect)
{
    // Nulling each slot keeps a second EndEffect, such as Meet's last stage followed by
    // OnEventDone, from killing the same ghost twice.
    for (MivoActor*& ghost : effect.ghosts)
    {
        playGamePhase.KillEffectActor(ghost);
        ghost = nullptr;
    }
    // The vectors keep their length and only the tweens are freed, so AllDone is true afterwards.
    for (std::unique_ptr<MivoBlockTween>& tween : effect.tweens)
        tween.reset();
}

// The position and opacity of a tween's actor now.
WeVector TweenPosition(const MivoBlockTween& tween)
{
    // Computed from progress rather than read from the actor: from (0,0,0) to (4,0,0) at progress
    // 0.25 gives (1,0,0).
    return tween.from + (tween.to - tween.from) * tween.progress;
}

} // namespace

// ---- tweens ----

std::unique_ptr<MivoBlockTween> MivoBlockTween::Create(WeActor* actor, const WeVector& from,
                                                       float fromOpacity, const WeVector& to, float toOpacity,
                                                       float delay, float duration)
{
    auto tween = std::make_unique<MivoBlockTween>();
    tween->actor = actor;
    // Start places the actor at once, so it shows its starting pose before the first Update.
    tween->Start(from, fromOpacity, to, toOpacity, delay, duration);
    return tween;
}

void MivoBlockTween::Start(const WeVector& fromPosition, float fromAlpha, const WeVector& toPosition,
                           float toAlpha, float wait, float time)
{
    from = fromPosition;
    fromOpacity = fromAlpha;
    to = toPosition;
    toOpacity = toAlpha;
    delay = wait;
    duration = time;
    elapsed = 0.0f;
    done = false;
    // With a zero or negative duration the actor jumps to the end pose, but done stays false until
    // the first Update after the delay.
    progress = time > 0.0f ? 0.0f : 1.0f;
    if (time > 0.0f)
        Place(from, fromOpacity);
    else
        Place(to, toOpacity);
}

void MivoBlockTween::Update(float frameTime)
{
    // Only the part of the frame after the delay runs the tween.
    float run = frameTime;
    // With a delay of 0.1 and a frame of 0.25, the delay ends at -0.15 and the tween runs 0.15
    // seconds this frame.
    if (delay > 0.0f)
    {
        delay -= frameTime;
        if (delay > 0.0f)
            return;
        run = -delay;
        delay = 0.0f;
    }
    // Capping elapsed at duration keeps progress at 1 or below, so the pose never overshoots the
    // target.
    elapsed = std::min(elapsed + run, duration);
    progress = duration > 0.0f ? elapsed / duration : 1.0f;
    Place(from + (to - from) * progress, fromOpacity + (toOpacity - fromOpacity) * progress);
    if (progress >= 1.0f)
        done = true;
}

// A tween with no actor still keeps time. The opacity only reaches the alpha channel of the
// model's colour, so an actor without a model only moves.
void MivoBlockTween::Place(const WeVector& position, float opacity) const
{
    if (!actor)
        return;
    actor->SetLocation(position);
    if (actor->model)
        actor->model->colour[3] = opacity;
}

// ---- the effect record ----

MivoEventEffect::MivoEventEffect()
{
    // Every record starts with kSlots entries in each of its four parallel vectors, which are
    // indexed by the same slot number.
    Reserve(kSlots);
}

void MivoEventEffect::Reserve(size_t n)
{
    // Resizing keeps the existing entries and never goes below kSlots, so slots 0 to 3 used by
    // Meet always exist.
    n = std::max(n, kSlots);
    tweens.resize(n);
    ghosts.resize(n, nullptr);
    started.resize(n, 0);
    cells.resize(n, nullptr);
}

bool MivoEventEffect::AllDone() const
{
    // Empty slots count as done, so a record with no tweens is all done.
    return std::all_of(
        tweens.begin(), tweens.end(),
        [](const std::unique_ptr<MivoBlockTween>& tween) { return !tween || tween->done; });
}

// ---- the callbacks ----

void MivoGameCallbacks::OnBlockCreated(MivoBlock* block)
{
    // TrackWave also calls this for floor cells, to give a cell its new look.
    playGamePhase.RefreshBlockLook(block);
}

void MivoGameCallbacks::OnBlockDestroyed(MivoBlock* block)
{
    playGamePhase.ForgetBlock(block);
}

// Each present tween advances once per call.
void MivoGameCallbacks::UpdateTweens(MivoEventEffect& effect, float frameTime)
{
    for (std::unique_ptr<MivoBlockTween>& tween : effect.tweens)
        if (tween)
            tween->Update(frameTime);
}

bool MivoGameCallbacks::OnBoardEvent(MivoBoardEvent& event)
{
    switch (event.kind)
    {
    // Slides get no record and count as finished on this call.
    case K::Started:
        SlideStarted(event);
        return true;
    case K::Stopped:
        SlideStopped(event);
        return true;
    default:
        break;
    }
    // This relies on every presented kind lying numerically between Combine and Hit; any other
    // kind is reported finished with no effect.
    if (int32_t(event.kind) < int32_t(K::Combine) || int32_t(event.kind) > int32_t(K::Hit))
        return true;
    // The record lives in event.data from the first call until OnEventDone deletes it.
    if (!event.data)
        event.data = new MivoEventEffect();
    MivoEventEffect& effect = *static_cast<MivoEventEffect*>(event.data);
    // Tweens advance before the handler runs, so a tween a handler starts on this call first moves
    // on the next call.
    UpdateTweens(effect, timer.deltaTime);
    return Present(event, effect);
}

void MivoGameCallbacks::OnEventDone(MivoBoardEvent& event)
{
    auto* effect = static_cast<MivoEventEffect*>(event.data);
    // The pointer is cleared before the delete so the event keeps no dangling record.
    event.data = nullptr;
    if (!effect)
        return;
    // A teleport that ends before its glow countdown runs out stops the glow here.
    if (effect->countdownRunning)
        playGamePhase.EndTeleportGlow(reinterpret_cast<WeParticleSystem*>(event.wordsA[1]));
    EndEffect(*effect);
    delete effect;
}

bool MivoGameCallbacks::Present(MivoBoardEvent& event, MivoEventEffect& effect)
{
    switch (event.kind)
    {
    case K::Combine:
    case K::Vanish:
        return Meet(event, effect);
    case K::Disappear:
        return Disappear(event, effect);
    case K::Hardened:
        return Hardened(event);
    case K::TrackStarted:
    case K::TrackStopped:
        return TrackWave(event, effect);
    case K::Teleported:
        return Teleport(event, effect);
    // The particles are attached to the actor at a configured height and the event ends on this
    // call.
    case K::MagnetPush:
    {
        static const float& height = WeConfig::GetFloat("Mivo.Blocks.MagnetPushPSY", 1.0f);
        playGamePhase.SpawnParticles(ActorOfEvent(event.wordsA), {0.0f, height, 0.0f},
                                     "Ingame.Particles.magnet_push");
        return true;
    }
    case K::MagnetPull:
        return MagnetPull(event);
    case K::MagnetIdle:
        return MagnetIdle(event);
    // Any kind in range that is not listed above is shown as a hit.
    default:
        return Hit(event);
    }
}

bool MivoGameCallbacks::Meet(MivoBoardEvent& event, MivoEventEffect& effect)
{
    const bool vanish = event.kind == K::Vanish;
    static const float& mergeIn = WeConfig::GetFloat("Mivo.Blocks.NumberMergeFadeInTime", 1.0f);
    static const float& mergeMove = WeConfig::GetFloat("Mivo.Blocks.NumberMergeFadeMoveTime", 1.0f);
    static const float& mergeOut = WeConfig::GetFloat("Mivo.Blocks.NumberMergeFadeOutTime", 1.0f);
    static const float& vanishIn = WeConfig::GetFloat("Mivo.Blocks.NumberDisappearFadeInTime", 1.0f);
    static const float& vanishMove = WeConfig::GetFloat("Mivo.Blocks.NumberDisappearFadeMoveTime", 1.0f);
    static const float& vanishOut = WeConfig::GetFloat("Mivo.Blocks.NumberDisappearFadeOutTime", 1.0f);
    MivoActor* a = ActorOfEvent(event.wordsA);
    MivoActor* b = ActorOfEvent(event.wordsB);
    const float up = BoxDeltaY2();
    // Each stage waits for the previous stage's tweens. On the first call there are none, so stage
    // 0 runs at once.
    if (!effect.AllDone())
        return false;
    switch (effect.stage)
    {
    case 0:
        // The score is counted once, when the presentation begins.
        playGamePhase.ScoreEvent(event);
        PlayOnce(kMeetSound);
        // Both ghosts appear in place, over A and over B, fading from 0 to 1 opacity.
        GhostFade(effect, 0, Raised(PositionOf(a), up), 0.0f, 1.0f, 0.0f, vanish ? vanishIn : mergeIn);
        GhostFade(effect, 1, Raised(PositionOf(b), up), 0.0f, 1.0f, 0.0f, vanish ? vanishIn : mergeIn);
        effect.stage = 1;
        return false;
    case 1:
    {
        // A merge meets at B, a vanishing pair halfway between.
        const WeVector meeting = vanish ? (PositionOf(a) + PositionOf(b)) * 0.5f : PositionOf(b);
        const float move = vanish ? vanishMove : mergeMove;
        // Ghost 0 glides from wherever it now is. In a merge, ghost 1 is already over the meeting
        // point at B and stays there.
        effect.tweens[0]->Start(TweenPosition(*effect.tweens[0]), 1.0f, Raised(meeting, up), 1.0f, 0.0f,
                                move);
        if (vanish)
            effect.tweens[1]->Start(TweenPosition(*effect.tweens[1]), 1.0f, Raised(meeting, up), 1.0f, 0.0f,
                                    move);
        // Slot 2 moves block A's own actor at ground height; slot 3 moves B only when the pair
        // vanishes.
        effect.tweens[2] = MivoBlockTween::Create(a, PositionOf(a), 1.0f, meeting, 1.0f, 0.0f, move);
        if (a)
            a->busy = true;
        if (vanish)
        {
            effect.tweens[3] = MivoBlockTween::Create(b, PositionOf(b), 1.0f, meeting, 1.0f, 0.0f, move);
            if (b)
                b->busy = true;
        }
        effect.stage = 2;
        return false;
    }
    case 2:
    {
        // The blocks go (or B takes the new number) as the glide ends.
        event.board->AnnounceEvent(event);
        // The glide tweens are dropped, so AllDone now waits only for the two ghost fades. In a
        // merge, slot 3 is already empty.
        effect.tweens[2].reset();
        effect.tweens[3].reset();
        const float out = vanish ? vanishOut : mergeOut;
        // Both ghosts fade out where they stand.
        for (size_t ghost : {size_t(0), size_t(1)})
        {
            const WeVector at = TweenPosition(*effect.tweens[ghost]);
            effect.tweens[ghost]->Start(at, 1.0f, at, 0.0f, 0.0f, out);
        }
        effect.stage = 3;
        return false;
    }
    // Stage 3 is reached after the fade-out: the ghosts are killed and the event is finished.
    default:
        EndEffect(effect);
        return true;
    }
}

bool MivoGameCallbacks::Disappear(MivoBoardEvent& event, MivoEventEffect& effect)
{
    static const float& fadeTime = WeConfig::GetFloat("Mivo.Blocks.DisappearDisappearingTime", 1.0f);
    MivoActor* a = ActorOfEvent(event.wordsA);
    // Stage 0 does not wait for tweens. It plays the sound, puts unattached particles 0.505 above
    // the block and fades the block's own actor from 1 to 0 in place.
    if (effect.stage == 0)
    {
        PlayOnce("Sound.Effects.mi_nestled");
        if (a)
            playGamePhase.SpawnParticles(nullptr, Raised(PositionOf(a), 0.505f),
                                         "Ingame.Particles.disappearing");
        effect.tweens[0] =
            MivoBlockTween::Create(a, PositionOf(a), 1.0f, PositionOf(a), 0.0f, 0.0f, fadeTime);
        effect.stage = 1;
        return false;
    }
    if (!effect.AllDone())
        return false;
    effect.tweens[0].reset(); // before the announcement kills the actor
    event.board->AnnounceEvent(event);
    return true;
}

// Ends on its first call: sound, particles over the block, then the announcement.
bool MivoGameCallbacks::Hardened(MivoBoardEvent& event)
{
    static const float& height = WeConfig::GetFloat("Mivo.Blocks.UTWallPSY", 1.0f);
    PlayOnce("Sound.Effects.mi_UT");
    if (const MivoActor* a = ActorOfEvent(event.wordsA))
        playGamePhase.SpawnParticles(nullptr, Raised(PositionOf(a), height), "Ingame.Particles.ut_wall");
    event.board->AnnounceEvent(event);
    return true;
}

bool MivoGameCallbacks::Hit(MivoBoardEvent& event)
{
    static const float& height = WeConfig::GetFloat("Mivo.Blocks.BlockHitPSY", 1.0f);
    // Hitting a wall block plays a different sound from hitting anything else.
    const bool wall = event.blockB && event.blockB->kind == MivoBlockKind::Wall;
    PlayOnce(wall ? "Sound.Effects.mi_ledozid" : "Sound.Effects.mi_ledoled");
    if (const MivoActor* a = ActorOfEvent(event.wordsA))
        playGamePhase.SpawnParticles(nullptr, Raised(PositionOf(a), height), "Ingame.Particles.hit");
    event.board->AnnounceEvent(event);
    return true;
}

bool MivoGameCallbacks::TrackWave(MivoBoardEvent& event, MivoEventEffect& effect)
{
    static const float& height = WeConfig::GetFloat("Mivo.Blocks.TrackEffectY", 1.0f);
    static const float& cellDelay = WeConfig::GetFloat("Mivo.Blocks.TrackCellDelay", 1.0f);
    static const float& fadeTime = WeConfig::GetFloat("Mivo.Blocks.TrackCellFadeTime", 1.0f);
    const MivoTrack* track = event.track;
    const MivoMapTable* table = event.board ? event.board->table : nullptr;
    if (effect.stage == 0)
    {
        PlayOnce(event.kind == K::TrackStarted ? "Sound.Effects.mi_trakaON" : "Sound.Effects.mi_trakaOFF");
        // With no track or no table the wave has no cells; a negative length counts as 0, and
        // Reserve still keeps kSlots.
        const int32_t length = track && table ? std::max(track->length, 0) : 0;
        effect.Reserve(size_t(length));
        // The wave runs in the switch direction: from the far end when it steps backwards.
        const bool backwards = track && (track->vertical ? event.b != 5 : event.b != 3);
        for (int32_t i = 0; i < length; ++i)
        {
            // For a backwards wave of length 4, slot 0 is cell 3. Slots stay in wave order, so
            // each slot's delay grows along the wave.
            const int32_t along = backwards ? length - 1 - i : i;
            const MivoMapCell* cell = table->Cell(track->CellX(along), track->CellY(along));
            // A cell the table lacks leaves its slot without a tween, and that slot counts as
            // done.
            if (!cell)
                continue;
            effect.cells[size_t(i)] = cell->floor.get();
            // Each ghost sits at the cell's fx, the configured height and -fy. With a cellDelay of
            // 0.1, slots 0, 1 and 2 begin fading in at 0, 0.1 and 0.2 seconds.
            GhostFade(effect, size_t(i), {cell->fx, height, -cell->fy}, 0.0f, 1.0f, float(i) * cellDelay,
                      fadeTime);
        }
        effect.stage = 1;
    }
    // Stage 1 also runs in the same call as stage 0, but the new tweens are not done yet, so it
    // only returns false.
    if (effect.stage == 1)
    {
        bool allStarted = true;
        for (size_t i = 0; i < effect.tweens.size(); ++i)
        {
            MivoBlockTween* tween = effect.tweens[i].get();
            // The started flag keeps a ghost whose fade-out has finished from refreshing its cell
            // a second time.
            if (!tween || effect.started[i])
                continue;
            if (!tween->done)
            {
                allStarted = false;
                continue;
            }
            // The cell takes its new look as its ghost is fully shown.
            OnBlockCreated(effect.cells[i]);
            tween->Start(tween->to, 1.0f, tween->to, 0.0f, 0.0f, fadeTime);
            effect.started[i] = 1;
        }
        // Stage 2 begins only once every present ghost has begun fading out; after that the event
        // waits for all the fades to finish.
        if (!allStarted)
            return false;
        effect.stage = 2;
    }
    if (!effect.AllDone())
        return false;
    EndEffect(effect);
    return true;
}

bool MivoGameCallbacks::Teleport(MivoBoardEvent& event, MivoEventEffect& effect)
{
    static const float& glowTime = WeConfig::GetFloat("Mivo.Blocks.TeleportActivePSTime", 1.0f);
    static const float& fadeTime = WeConfig::GetFloat("Mivo.Blocks.TeleportFadeTime", 1.0f);
    static const float& widen = WeConfig::GetFloat("Mivo.Blocks.TeleportFade1Scale", 3.0f);
    static const float& stretch = WeConfig::GetFloat("Mivo.Blocks.TeleportFade2Scale", 5.0f);
    auto* glow = reinterpret_cast<WeParticleSystem*>(event.wordsA[1]);
    if (effect.stage == 0)
    {
        PlayOnce("Sound.Effects.mi_teleport");
        if (glow)
        {
            playGamePhase.BeginTeleportGlow(glow);
            // The glow countdown runs separately from the ghosts, and the event cannot end while
            // it runs.
            effect.countdown = glowTime;
            effect.countdownRunning = true;
        }
        const WeVector over = Raised(PositionOf(ActorOfEvent(event.wordsA)), BoxDeltaY2());
        // Both ghosts start fully shown over the block and fade to nothing.
        GhostFade(effect, 0, over, 1.0f, 0.0f, 0.0f, fadeTime);
        GhostFade(effect, 1, over, 1.0f, 0.0f, 0.0f, fadeTime);
        effect.stage = 1;
        return false;
    }
    // Stage 0 returns before this point, so the countdown first goes down on the second call.
    if (effect.countdownRunning)
    {
        effect.countdown -= timer.deltaTime;
        if (effect.countdown <= 0.0f)
        {
            effect.countdownRunning = false;
            playGamePhase.EndTeleportGlow(glow);
        }
    }
    if (effect.stage == 1)
    {
        const MivoBlockTween& first = *effect.tweens[0];
        if (!first.done)
        {
            // One ghost swells, the other becomes a thin column that rises.
            const float p = first.progress;
            // With widen 3, stretch 5 and p 0.5, ghost 0 is scaled by 2 and ghost 1 becomes (0.5,
            // 3, 0.5).
            const float wide = (widen - 1.0f) * p + 1.0f, tall = (stretch - 1.0f) * p + 1.0f;
            if (effect.ghosts[0])
                effect.ghosts[0]->SetScale({wide, wide, wide});
            if (effect.ghosts[1])
                effect.ghosts[1]->SetScale({1.0f - p, tall, 1.0f - p});
            return false;
        }
        EndEffect(effect);
        effect.stage = 2;
        return false;
    }
    // Without a glow the countdown never runs, so the event ends on the call after the ghosts are
    // killed.
    return !effect.countdownRunning;
}

bool MivoGameCallbacks::MagnetPull(MivoBoardEvent& event)
{
    static const float& pullHeight = WeConfig::GetFloat("Mivo.Blocks.MagnetPullPSY", 1.0f);
    static const float& magnetHeight = WeConfig::GetFloat("Mivo.Blocks.MagnetY", 1.0f);
    static const float& magnetScale = WeConfig::GetFloat("Mivo.Blocks.MagnetScale", 1.0f);
    static const float& scaleTime = WeConfig::GetFloat("Mivo.Blocks.MagnetScaleTime", 1.0f);
    MivoPlayGamePhase& play = playGamePhase;
    // StartLoop does nothing while the loop exists, so any number of magnets share one sound.
    StartLoop(play.level.magnetLoopSound, "Sound.Effects.mi_magnet");
    MivoActor* a = ActorOfEvent(event.wordsA);
    // Each actor gets at most one pull particle system until MagnetIdle removes it.
    if (a && !a->pullEffect)
        a->pullEffect = play.SpawnParticles(a, {0.0f, pullHeight, 0.0f}, "Ingame.Particles.magnet_pull");
    if (MivoMagnetAnim* anim = MivoMagnetAnimOf(event.blockA))
    {
        // A magnet pulling again while its magnet fades holds the loop once more.
        if (anim->state == MivoMagnetAnim::FadingOut)
        {
            anim->Revive();
            // magnetCount goes up once per magnet pull and down once when its fade-out begins, so
            // the loop stops as the last magnet begins to fade.
            ++play.level.magnetCount;
        }
        play.AnimateMagnet(*anim);
        return true;
    }
    if (!event.blockA)
        return true;
    ++play.level.magnetCount;
    MivoActor* magnet = play.MakeEffectActor("Ingame.Models.magnet", 0, a, {0.0f, magnetHeight, 0.0f});
    // The new magnet model starts fully transparent.
    if (magnet && magnet->model)
        magnet->model->colour[3] = 0.0f;
    MivoMagnetAnim& anim = play.AddMagnetAnim(event.blockA);
    anim.Init(magnet, magnetScale, scaleTime);
    return true;
}

bool MivoGameCallbacks::MagnetIdle(MivoBoardEvent& event)
{
    static const float& scaleTime = WeConfig::GetFloat("Mivo.Blocks.MagnetScaleTime", 1.0f);
    MivoPlayGamePhase& play = playGamePhase;
    if (MivoActor* a = ActorOfEvent(event.wordsA); a && a->pullEffect)
    {
        play.KillEffectActor(a->pullEffect);
        a->pullEffect = nullptr;
    }
    MivoMagnetAnim* anim = MivoMagnetAnimOf(event.blockA);
    if (!anim)
        return true;
    // The magnet lets the loop go once, as its fade-out begins; an idle magnet is told so
    // every frame.
    if (anim->state != MivoMagnetAnim::FadingOut)
    {
        anim->BeginFadeOut(scaleTime);
        if (--play.level.magnetCount <= 0)
        {
            play.level.magnetCount = 0;
            play.StopLoop(play.level.magnetLoopSound);
        }
    }
    play.AnimateMagnet(*anim);
    // The animation record is removed only after its fade has finished, over later idle calls.
    if (anim->done)
        play.RemoveMagnetAnim(event.blockA);
    return true;
}

void MivoGameCallbacks::SlideStarted(MivoBoardEvent& event)
{
    static const float& height = WeConfig::GetFloat("Mivo.Blocks.TailPSY", 1.0f);
    MivoPlayGamePhase& play = playGamePhase;
    ++play.level.slideCount;
    // Only the first slide of a run starts the loop, so its block kind picks the sound: mi_plocica
    // for a plain block, mi_led otherwise.
    const bool plain = event.blockA && event.blockA->kind == MivoBlockKind::Plain;
    StartLoop(play.level.slideLoopSound, plain ? "Sound.Effects.mi_plocica" : "Sound.Effects.mi_led");
    MivoActor* a = ActorOfEvent(event.wordsA);
    if (!a)
        return;
    // Any earlier trail on the actor is killed before the new one is spawned, so an actor has at
    // most one trail.
    play.KillEffectActor(a->slideTrail);
    a->slideTrail = play.SpawnParticles(a, {0.0f, height, 0.0f}, "Ingame.Particles.tail");
}

void MivoGameCallbacks::SlideStopped(MivoBoardEvent& event)
{
    MivoPlayGamePhase& play = playGamePhase;
    // As with the magnets, the loop stops only when the last slide stops, and the count is kept
    // from going negative.
    if (--play.level.slideCount <= 0)
    {
        play.level.slideCount = 0;
        play.StopLoop(play.level.slideLoopSound);
    }
    if (MivoActor* a = ActorOfEvent(event.wordsA); a && a->slideTrail)
    {
        play.KillEffectActor(a->slideTrail);
        a->slideTrail = nullptr;
    }
    // Every stopped slide counts as one move for the player.
    ++userData.moves;
}

void MivoGameCallbacks::PlayOnce(const char* key)
{
    // When soundLog is set, every key is appended to it before the sound plays.
    if (soundLog)
        soundLog->emplace_back(key);
    WePlaySound(key);
}

void MivoGameCallbacks::StartLoop(std::unique_ptr<WeSound>& loop, const char* key)
{
    // A loop that already exists is neither restarted nor logged again. Its pointer, owned by the
    // caller, is what marks the loop as playing.
    if (loop)
        return;
    if (soundLog)
        soundLog->emplace_back(key);
    loop = std::make_unique<WeSound>(key, 0);
    loop->Play(true);
}
