/*
 * The in-game phase's per-frame driver: Update steps a state machine from the loading window
 * through the map's load (with rehearsal actors warming the scene), the board and clock set-up and
 * the display, and RunDisplayStates then passes the camera fly-in and the tutorials on to Play.
 * Each loading state returns after one step, so each costs a frame. Play ticks the highlights,
 * arrows, floating scores, clock, board and scene, and reports the level's end by sending itself
 * events through OnUIEvent. Enter and Leave reset the shared level, scene, board and database, and
 * Render draws nothing until the state reaches FirstFrame.
 */
#include "MivoPlayGamePhase.h"

#include "MivoBoard.h"
#include "MivoGame.h"
#include "MivoGameCamera.h"
#include "MivoGameScene.h"
#include "MivoMenuIngamePhase.h"
#include "MivoMenuPhase.h"
#include "MivoPlaceKey.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeFont.h"
#include "WeLocalization.h"
#include "WeMaterial.h"
#include "WeMesh.h"
#include "WeProfileBlock.h"
#include "WeRandom.h"
#include "WeSound.h"
#include "WeTexture.h"
#include "WeTimer.h"
#include "WeUIMain.h"

#include <cmath>

namespace
{

// UI component names; kBlackIngame names both the component set loaded and the component shown
// over the level.
const char* const kLoadingWindow = "LoadingWindow";
const char* const kIngameWindow = "IngameWindow";
const char* const kTutorialWindow = "IngameTutorialWindow";
const char* const kBlackIngame = "MenuBlackIngame";

// The first camera view, where every level starts: horizontal angle, vertical angle, distance.
constexpr float kFirstView[MivoGameCamera::axisCount] = {0.0f, 89.0f, 19.0f};
// How much farther out the camera starts its fly-in.
constexpr float kFlyInDistance = 40.0f;

// Appends n to the prefix, so Numbered("IngameTutorialCube", 3) is the widget name
// "IngameTutorialCube3".
WeString Numbered(const char* prefix, int32_t n)
{
    return WeString(prefix).AppendInt(n);
}

// The profile slots of the play's frame and of its scene tick.
constexpr int32_t kTickProfileSlot = 60, kTickSceneProfileSlot = 61;

// Won: no numbered, plus or minus block is left on top of a cell.
bool NoNumberLeft(MivoMapTable& table)
{
    // ForEachCell visits every cell, and left only ever turns true; a cell with no top block
    // counts as None.
    bool left = false;
    table.ForEachCell(
        [&left](const MivoMapCell& cell)
        {
            const MivoBlockKind kind = cell.top ? cell.top->kind : MivoBlockKind::None;
            left = left || kind == MivoBlockKind::Number || kind == MivoBlockKind::Plus ||
                   kind == MivoBlockKind::Minus;
        });
    return !left;
}

void SetVisible(const WeString& name, bool visible)
{
    // A name with no widget is ignored.
    if (WeUIComponent* component = MivoFindWidget(name))
        component->visible = visible;
}

} // namespace

MivoPlayGamePhase::MivoPlayGamePhase() = default;
MivoPlayGamePhase::~MivoPlayGamePhase() = default;

void MivoPlayGamePhase::Enter()
{
    camera = std::make_unique<MivoGameCamera>();
    camera->up = {0.0f, 1.0f, 0.0f};
    camera->intro = true;
    for (int32_t axis = 0; axis < MivoGameCamera::axisCount; ++axis)
    {
        camera->bases[axis] = kFirstView[axis];
        camera->offsets[axis] = 0.0f;
        camera->targets[axis] = 0.0f;
    }
    // The fly-in: the distance offset starts 40 out, and PrepareLevel later sets its target to 0;
    // CameraFlyingIn waits until the offset reaches 0.
    camera->offsets[MivoGameCamera::distance] = kFlyInDistance;
    camera->Update();
    timer.ResetDelta();

    // The level before is gone: its actors with its scene, then its board and database.
    scene.reset();
    level = {};
    board = MivoBoard::Create();
    // The callbacks are a member of the phase, so they outlive every board it creates.
    board->callbacks = &gameCallbacks;
    table = nullptr;
    database.reset();

    playing = false;
    state = WaitLoadingWindow;

    uiMain.enabled = false;
    gameApp.menuCursor = false;
    uiMain.LoadComponents("Loading");
    uiMain.ShowComponent(kLoadingWindow);
    // -1 makes the skill-mode label show the user's own stored lives.
    UpdateLivesLabel(-1);
}

void MivoPlayGamePhase::Leave()
{
    playing = false;
    if (board)
        board->Clear();
    StopLoop(level.slideLoopSound);
    StopLoop(level.magnetLoopSound);
    // Camera and scene go before level is reset, so the actors that level points at are freed with
    // their scene first.
    camera.reset();
    scene.reset();
    level = {};
    board.reset();
    table = nullptr;
    database.reset();
    uiMain.CloseComponent(kIngameWindow);
    // A level left while it loads gives the menus their UI and cursor back.
    uiMain.CloseComponent(kLoadingWindow);
    uiMain.enabled = true;
    gameApp.menuCursor = true;
}

void MivoPlayGamePhase::Covered(WeAbstractPhase* newTop)
{
    // Only the in-game menu darkens the level; any other phase covering it leaves the display as
    // it is.
    if (newTop != &menuIngamePhase)
        return;
    uiMain.LoadComponents(kBlackIngame);
    uiMain.ShowComponent(kBlackIngame);
}

void MivoPlayGamePhase::Uncovered(WeAbstractPhase* popped)
{
    if (popped == &menuIngamePhase)
        uiMain.CloseComponent(kBlackIngame);
}

bool MivoPlayGamePhase::OnUIEvent(WeUIEvent* event)
{
    // When the pause menu or another phase is on top, every event is refused, including those from
    // SendEvent.
    if (phaseStack.GetTop() != this)
        return false;
    const int32_t id = event->id;
    switch (id)
    {
    case kPauseId:
        phaseStack.Request(&menuIngamePhase, WePhaseCommand::Push);
        return true;
    case kTutorialOkId:
        uiMain.HideComponent(kTutorialWindow);
        uiMain.ClearModalComponent();
        return true;
    default:
        break;
    }
    // Outside play (loading, tutorials, camera fly-in) the end and bonus-cube events are not
    // handled.
    if (!playing)
        return false;
    switch (id)
    {
    case kWonId:
        LevelWon();
        return true;
    case kLostOnTimeId:
        LevelLostOnTime();
        return true;
    case kAbandonId:
        ConfirmLeave();
        return true;
    default:
        break;
    }
    if (userData.gameMode != MivoModeSkill)
        return false;
    // Ids 101 to 100 + kCubeCount give cubes 1 to kCubeCount; for example, id 103 uses cube 3. A
    // non-zero arg1 makes the use free. Id 100 itself is not a cube.
    if (id > kFirstCubeId && id <= kFirstCubeId + kCubeCount)
    {
        UseCubeEvent(id - kFirstCubeId, event->arg1 != 0);
        return true;
    }
    // Ids below kHintHideId show the hint and the rest hide it; for example, 200002 shows
    // "IngameBonusCubeHint2" and 300002 hides it.
    if (id >= kHintShowId)
    {
        const bool show = id < kHintHideId;
        SetVisible(Numbered("IngameBonusCubeHint", id - (show ? kHintShowId : kHintHideId)), show);
        return true;
    }
    return false;
}

void MivoPlayGamePhase::SendEvent(int32_t id)
{
    // Routed through OnUIEvent, so the top-phase and playing checks apply to the phase's own
    // events too.
    WeUIEvent event = MivoMadeEvent(id);
    OnUIEvent(&event);
}

void MivoPlayGamePhase::UpdateLivesLabel(int32_t lives)
{
    WeUIComponent* label = MivoFindWidget("MenuOverlayCurrentUserLabel");
    if (!label)
        return;
    const MivoUser* user = userData.CurrentUser();
    if (!user)
    {
        label->text = "";
        return;
    }
    label->text = user->name;
    if (userData.gameMode != MivoModeSkill)
        return;
    // Gives, for example, "Name (Lives: 3)", where "Lives" is the translation of "UI: Lives".
    label->text += " (" + localization.Translate("UI: Lives") + ": ";
    label->text.AppendInt(lives >= 0 ? lives : user->skill.lives);
    label->text += ")";
}

int32_t MivoPlayGamePhase::WorldNumber(int32_t questPlace, int32_t bonusIndex, int32_t random)
{
    if (questPlace == -1)
        return random * kMivoRegionCount / (WE_RAND_MAX + 1) + 1;
    if (bonusIndex != -1)
        return questPlace + 2 > kMivoRegionCount ? questPlace + 2 - kMivoRegionCount : questPlace + 2;
    return MivoPlaceKey::Of(questPlace).region + 1;
}

float MivoPlayGamePhase::TimeLimitFor(int32_t mode, int32_t questDifficulty)
{
    if (mode == MivoModeSkill)
        return kMivoSkillTimeLimit;
    // Practice and any other mode get 0, which CheckLevelEnd and ShowDisplay treat as no limit.
    return mode == MivoModeQuest ? MivoQuestTimeLimit(questDifficulty) : 0.0f;
}

void MivoPlayGamePhase::Update()
{
    switch (state)
    {
    case WaitLoadingWindow:
        // Loading starts only once the loading window has settled, so the window is up before the
        // heavy frames.
        if (const WeUIComponent* window = uiMain.GetComponent(kLoadingWindow); window && window->IsSettled())
            state = StartSceneLoad;
        return;
    case StartSceneLoad:
        LoadBackground();
        return;
    case LoadSceneStep:
        LoadBackgroundStep();
        return;
    case BuildLevel:
        PrepareLevel();
        return;
    // FirstFrame costs one frame, in which Render (which starts at FirstFrame) draws the built
    // level before the HUD loads.
    case FirstFrame:
        state = ShowHud;
        return;
    case ShowHud:
        ShowDisplay();
        // ShowHud falls through to RunDisplayStates in the same call.
        break;
    default:
        break;
    }
    RunDisplayStates();
}

void MivoPlayGamePhase::LoadBackground()
{
    uiMain.DeleteComponentsByPrefix("MenuBack");
    const int32_t world = WorldNumber(gameApp.questPlace, userData.bonusIndex, WeRand());
    // The map is read from "Mivo.Maps.World<n>"; a missing key gives an empty name.
    const WeString& mapName = WeConfig::GetString(Numbered("Mivo.Maps.World", world), "");
    scene = std::make_unique<MivoGameScene>();
    scene->BeginLoad(mapName);
    // The rehearsal is placed right after the load begins, so every load step's warm-up draws the
    // level's blocks with the map.
    RehearseBoard();
    state = LoadSceneStep;
}

void MivoPlayGamePhase::LoadBackgroundStep()
{
    // The finished check keeps LoadStep from running on a completed scene. The warm-up still runs
    // on the last step, before the rehearsal goes.
    const bool more = !scene->finished && scene->LoadStep();
    WarmUpScene();
    if (more)
        return;
    DropRehearsal();
    state = BuildLevel;
}

void MivoPlayGamePhase::WarmUpScene()
{
    // Without a camera there is no warm-up.
    if (!camera)
        return;
    scene->config.SetupRenderDevice();
    scene->WarmUp(camera.get(), kWarmUpMilliseconds);
}

void MivoPlayGamePhase::PrepareLevel()
{
    BuildBoard();
    // With no returnPhase the state stays BuildLevel, and the next Update tries to build again.
    if (!table)
    {
        // No level to play: back to the menus and the phase that chose it, nothing booked.
        if (returnPhase)
        {
            phaseStack.Request(&menuPhase, WePhaseCommand::Switch);
            phaseStack.Request(returnPhase, WePhaseCommand::Push);
        }
        return;
    }
    elapsed = 0.0f;
    const MivoUser* user = userData.CurrentUser();
    timeLimit = TimeLimitFor(userData.gameMode, user ? user->quest.difficulty : 0);

    // Read once per run: the floor holds for the rest of the run, menus included. A rate that
    // is not a positive number leaves the floor as it is.
    if (!runFrameRate)
        runFrameRate = WeConfig::GetFloat("Mivo.GamePlay.FrameRate", 60.0f);
    if (*runFrameRate > 0.0f && std::isfinite(*runFrameRate))
        timer.minimumDelta = 1.0 / double(*runFrameRate);

    hudFont = fonts.GetFont("Arial:30");
    BuildBlockMaterials();

    timer.ResetUserTimers();
    userData.ResetLevelCounters();
    // Releases the fly-in: the distance offset now heads from 40 toward 0.
    camera->targets[MivoGameCamera::distance] = 0.0f;
    state = FirstFrame;
}

void MivoPlayGamePhase::BuildBlockMaterials()
{
    // The old materials stay alive in previous until the function returns, after every mesh set
    // has been re-pointed at the new ones.
    std::vector<std::unique_ptr<WeMaterial>> previous;
    previous.swap(blockMaterials);
    for (int32_t i = 1; i <= 11; ++i)
    {
        WeString texture("Ingame.Textures.block_");
        if (i == 10)
            texture += "plus";
        else if (i == 11)
            texture += "minus";
        else
            texture.AppendInt(i);
        // Numbers 1 to 9 get 4i + 26, that is 30 to 62; for example, i = 3 gives the texture
        // "Ingame.Textures.block_3_a" in set 38.
        const int32_t set = i == 10 ? 100 : i == 11 ? 104 : 4 * i + 26;
        MakeBlockMaterial("Ingame.Models.block_number", texture + "_a", set);
    }
    MakeBlockMaterial("Ingame.Models.block_wall", "Ingame.Textures.block_wall_a", 110);
    // The meshes now hold the new materials; the last level's go.
}

void MivoPlayGamePhase::MakeBlockMaterial(const WeString& meshName, const WeString& textureName,
                                          int32_t materialSet)
{
    WeMesh* mesh = meshManager.Load(meshName);
    // A mesh that fails to load gets no material set.
    if (!mesh)
        return;
    mesh->LoadMaterials(0, false);
    // Bounded by maxSubsets as well as subsetCount.
    for (int32_t subset = 0; subset < mesh->subsetCount && subset < WeMesh::maxSubsets; ++subset)
    {
        WeMaterial* source = mesh->sets[0].materials[subset];
        if (!source)
            continue;
        // The other subsets draw with the mesh's own materials: every set shares them, so the
        // blocks of all numbers draw them together.
        if (subset != 0)
        {
            mesh->SetMaterial(subset, materialSet, source);
            continue;
        }
        // Only subset 0 gets its own copy, owned by blockMaterials; the other subsets point at set
        // 0's materials, which blockMaterials does not own.
        auto material = std::make_unique<WeMaterial>();
        source->CopyTo(*material);
        material->textureNames[0] = textureName;
        material->textures[0] = textures.Load(textureName);
        mesh->SetMaterial(subset, materialSet, material.get());
        blockMaterials.push_back(std::move(material));
    }
}

void MivoPlayGamePhase::ShowDisplay()
{
    gameApp.menuCursor = true;
    uiMain.enabled = true;
    uiMain.CloseComponent(kLoadingWindow);
    uiMain.LoadComponents("Ingame");
    uiMain.ShowComponent(kIngameWindow);
    // The cached widgets may be null; DrawLifeBar is attached only when the bar exists.
    scoreLabel = MivoFindWidget("IngameScore");
    hiScoreLabel = MivoFindWidget("IngameHiScore");
    timeLabel = MivoFindWidget("IngameTime");
    movesLabel = MivoFindWidget("IngameMoves");
    timeBar = MivoFindWidget("IngameProgressBar2");
    if (timeBar)
        timeBar->onUpdate = DrawLifeBar;

    if (userData.gameMode == MivoModePractice)
        for (const char* name : {"IngameScoreText", "IngameScore", "IngameHiScoreText", "IngameHiScore"})
            SetVisible(name, false);
    const MivoUser* user = userData.CurrentUser();
    const bool timed = TimeLimitFor(userData.gameMode, user ? user->quest.difficulty : 0) > 0.0f;
    for (const char* name : {"IngameTime", "IngameProgressBar1", "IngameProgressBar2", "IngameProgressBar3"})
        SetVisible(name, timed);
    UpdateBonusCube();
    UpdateMovesLabel();
    SetVisible(kTutorialWindow, false);

    audioDevice.StopMusic(0);
    // Cycles 1 to kLastPlayTrack: the last track gives 0 + 1 = 1, and a value of 0 also gives 1.
    gameApp.nextPlayTrack = gameApp.nextPlayTrack % MivoGame::kLastPlayTrack + 1;
    gameApp.musicTrack = gameApp.nextPlayTrack;
    state = WaitUiSettled;
}

void MivoPlayGamePhase::RunDisplayStates()
{
    // Loops so that several states can pass in one frame; each waiting state ticks the scene and
    // returns.
    for (;;)
    {
        switch (state)
        {
        case WaitUiSettled:
            // Waits while any UI component is still hiding.
            if (!uiMain.hiding.IsEmpty())
            {
                TickScene();
                return;
            }
            state = CheckTutorials;
            break;
        case CheckTutorials:
        // TutorialOpen shares the fly-in check. While its window is visible it waits; once OK
        // hides the window, the next pending tutorial is offered in the same pass, or play starts.
        case TutorialOpen:
            if (CameraFlyingIn())
            {
                TickScene();
                return;
            }
            if (state == TutorialOpen)
            {
                const WeUIComponent* window = MivoFindWidget(kTutorialWindow);
                if (window && window->visible)
                {
                    TickScene();
                    return;
                }
                state = CheckTutorials;
            }
            if (OfferTutorial())
                state = TutorialOpen;
            else
                StartPlay();
            break;
        case Playing:
            Play();
            return;
        default:
            return;
        }
    }
}

bool MivoPlayGamePhase::CameraFlyingIn()
{
    if (!level.cameraIntro)
        return false;
    // The offset falls toward its target outside this code. Once it is 0 or below, it is snapped
    // to exactly 0 and the intro ends, once per level.
    if (camera->offsets[MivoGameCamera::distance] > 0.0f)
        return true;
    state = CheckTutorials;
    level.cameraIntro = false;
    camera->targets[MivoGameCamera::distance] = 0.0f;
    camera->offsets[MivoGameCamera::distance] = 0.0f;
    camera->intro = false;
    return false;
}

bool MivoPlayGamePhase::OfferTutorial()
{
    // Every picture, tutorial 10's included, so none stays beside the next one.
    for (int32_t k = 0; k < kTutorialCount; ++k)
        SetVisible(Numbered("IngameTutorialCube", k), false);
    MivoUser* user = userData.CurrentUser();
    if (!user)
        return false;
    for (const int32_t k : level.tutorialOrder)
    {
        // tutorialOrder sets the order. Out-of-range, not pending or already seen entries are
        // skipped.
        if (k < 0 || k >= kTutorialCount || !level.tutorialPending[k] || user->tutorialsSeen[k])
            continue;
        // Marked seen and saved before the player presses OK, so it is not offered again even if
        // the level is left now.
        user->tutorialsSeen[k] = 1;
        level.tutorialPending[k] = 0;
        const WeString key = "Tutorial: " + WeConfig::GetString(Numbered("Mivo.Tutorials.Tutorial", k), "");
        if (WeUIComponent* label = MivoFindWidget("IngameTutorialLabel"))
            label->text = localization.Translate(key);
        // The headline is replaced only when the translation has a ".Headline" key.
        if (WeUIComponent* headline = MivoFindWidget("IngameTutorialHeadline");
            headline && localization.HasKey(key + ".Headline"))
            headline->text = localization.Translate(key + ".Headline");
        MivoSetClickId("IngameTutorialOkButton", kTutorialOkId);
        SetVisible(Numbered("IngameTutorialCube", k), true);
        SetVisible(kTutorialWindow, true);
        uiMain.ShowComponent(kTutorialWindow);
        uiMain.SetModalComponent(kTutorialWindow);
        userData.SaveUsers();
        return true;
    }
    return false;
}

void MivoPlayGamePhase::StartPlay()
{
    playing = true;
    // The board's tracks, teleports and magnets are resolved once, before the first playing tick.
    board->ResolveTracks();
    board->ResolveTeleports();
    board->ResolveMagnets(true);
    state = Playing;
}

void MivoPlayGamePhase::Play()
{
    const float dt = timer.deltaTime;
    const WeProfileScope tick(timer.profileSlots[kTickProfileSlot], "Tick");
    AnimateHighlights(dt);
    AnimateArrowSets();
    AnimateFloatingScores(dt);
    // The clock counts only while this phase is on top, so the pause menu stops it.
    if (playing && phaseStack.GetTop() == this)
        elapsed += dt;
    // Bound once on the first frame; board speed is reassigned from it every frame.
    static const float& speed = WeConfig::GetFloat("Mivo.GamePlay.Speed", 5.0f);
    board->speed = speed;
    board->Tick(playing ? dt : 0.0f);
    SyncBlockActors();
    AnimatePicker();
    {
        const WeProfileScope tickScene(timer.profileSlots[kTickSceneProfileSlot], "Tick Scene");
        TickScene();
    }
    CheckLevelEnd();
    if (playing)
        UpdateMovesLabel();
}

void MivoPlayGamePhase::AnimateHighlights(float dt)
{
    if (level.pulsingActor && level.pulsingActor->model)
    {
        level.pulseTime += dt;
        while (level.pulseTime >= 2.0f)
            level.pulseTime -= 2.0f;
        // pulseTime stays in [0, 2). For example, t = 0 gives 1, t = 1 gives 0 and t = 1.5 gives
        // 0.5, so the actor goes from white to red and back every 2 s.
        const float fade = std::fabs(1.0f - level.pulseTime);
        float* colour = level.pulsingActor->model->colour;
        colour[0] = 1.0f;
        colour[1] = colour[2] = fade;
        colour[3] = 1.0f;
    }
    for (size_t i = 0; i < level.fadeList.size();)
    {
        float* colour = level.fadeList[i]->model ? level.fadeList[i]->model->colour : nullptr;
        if (colour)
            colour[1] = colour[2] = colour[1] + dt;
        if (colour && colour[1] < 1.0f)
        {
            ++i;
            continue;
        }
        if (colour)
            colour[1] = colour[2] = 1.0f;
        level.fadeList.erase(level.fadeList.begin() + std::ptrdiff_t(i));
    }
}

void MivoPlayGamePhase::AnimateFloatingScores(float dt)
{
    for (size_t i = 0; i < level.floatingScores.size();)
    {
        MivoFloatingScore& score = *level.floatingScores[i];
        score.life -= dt;
        if (score.life < 0.0f)
        {
            level.floatingScores.erase(level.floatingScores.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (score.life < score.fadeTime)
            score.alpha = 1.0f - (score.fadeTime - score.life) / score.fadeTime;
        score.stepTimer -= dt;
        if (score.stepTimer < 0.0f)
        {
            // At most one rise step per frame; a long frame's deficit carries over to the next
            // frames.
            score.stepTimer += 0.025f;
            score.rise -= 1.0f / 1024.0f;
        }
        ++i;
    }
}

void MivoPlayGamePhase::CheckLevelEnd()
{
    // Waits until the board is at rest, so moves in progress finish first.
    if (!playing || !board->IsAtRest())
        return;
    // Winning is checked before time, so a board cleared after the limit still wins; no table also
    // counts as won.
    if (!table || NoNumberLeft(*table))
        SendEvent(kWonId);
    else if (timeLimit > 0.0f && elapsed > timeLimit)
        SendEvent(kLostOnTimeId);
}

void MivoPlayGamePhase::AnimateArrowSets()
{
    for (size_t i = 0; i < level.arrowSets.size();)
    {
        AnimateArrows(*level.arrowSets[i]);
        // A finished set's actors are killed and the set is freed. The index advances only past
        // kept sets.
        if (level.arrowSets[i]->state == MivoArrowSet::Finished)
        {
            KillArrows(*level.arrowSets[i]);
            level.arrowSets.erase(level.arrowSets.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
    }
}

void MivoPlayGamePhase::TickScene()
{
    if (scene)
        scene->Tick();
}

void MivoPlayGamePhase::Render()
{
    // The loading states are numbered below FirstFrame, so nothing draws while loading.
    if (state < FirstFrame || !camera)
        return;
    camera->Update();
    if (scene)
        scene->Render(camera.get());
    // Drawn after the scene, with the view-projection updated this frame.
    for (const std::unique_ptr<MivoFloatingScore>& score : level.floatingScores)
        score->Draw(camera->viewProjection);
}
