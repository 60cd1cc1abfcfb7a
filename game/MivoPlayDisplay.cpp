// The play phase's display and the end of a level: the map name, score, best score, time and
// moves labels, the time bar, the bonus cubes of the skill mode, and the results that book a
// level and lead to the statistic screen.
#include "MivoBoard.h"
#include "MivoConfirmationPhase.h"
#include "MivoGame.h"
#include "MivoGameScene.h"
#include "MivoMenuIngamePhase.h"
#include "MivoPlaceKey.h"
#include "MivoPlayGamePhase.h"
#include "MivoScreen.h"
#include "MivoStatisticPhase.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeLocalization.h"
#include "WeUIMain.h"

#include <algorithm>
#include <cmath>

namespace
{

// The level behind the result screen: every colour scaled to this share of itself. The
// composite's brightness and contrast, (c - 0.5) x (1 + contrast) + 0.5 + brightness, give that
// scale with contrast = s - 1 and brightness = (s - 1) / 2. A brightness alone would subtract,
// blacking out the darks but leaving any light brighter than that standing out.
constexpr float kResultSceneShare = 0.25f;

WeString Numbered(const char* prefix, int32_t n, const char* suffix = "")
{
    // For example ("IngameBonusCube", 3, "Count") gives "IngameBonusCube3Count"; the widget and
    // localisation names below are built this way.
    return WeString(prefix).AppendInt(n) + suffix;
}

WeString CubeName(int32_t cube, const char* suffix = "")
{
    return Numbered("IngameBonusCube", cube, suffix);
}

void SetAlpha(const WeString& name, float alpha)
{
    // A missing widget is skipped, as in SetVisible and SetText.
    if (WeUIComponent* component = MivoFindWidget(name))
        component->colour.a = alpha;
}

void SetVisible(const WeString& name, bool visible)
{
    if (WeUIComponent* component = MivoFindWidget(name))
        component->visible = visible;
}

void SetText(WeUIComponent* label, const WeString& text)
{
    if (label)
        label->text = text;
}

// The cube and its count label at full alpha while the player can pay for it.
void ShowCubeStock(int32_t cube, int32_t stock)
{
    // A stock below kCubePrice dims both to half alpha, the same 0.5 that UseCubeEvent uses once a
    // cube has been spent this level.
    const float alpha = stock < MivoPlayGamePhase::kCubePrice ? 0.5f : 1.0f;
    SetAlpha(CubeName(cube), alpha);
    SetAlpha(CubeName(cube, "Count"), alpha);
}

int32_t CubeStock(int32_t cube)
{
    const MivoUser* user = userData.CurrentUser();
    // Cubes are numbered from 1 and the stock array from 0; with no current user the stock reads
    // as 0.
    return user ? user->skill.cubes[cube - 1] : 0;
}

void SetStatisticBonusLevel()
{
    // A bonusIndex of -1 means the level is not a bonus one; callers set this before booking or
    // restarting the level.
    statisticPhase.bonusLevel = userData.bonusIndex != -1;
}

} // namespace

// ---- the display ----

void MivoPlayGamePhase::DrawLifeBar(WeUIComponent* component)
{
    const MivoPlayGamePhase& play = playGamePhase;
    // The clip is reset to the whole bar first, so without a time limit the bar shows full.
    component->clipRectEnabled = true;
    component->clipX = component->x;
    component->clipY = component->y;
    component->clipW = component->w;
    component->clipH = component->h;
    if (play.timeLimit <= 0.0f)
        return;
    // These are static references, so the config lookups happen on the first draw only.
    static const float& left = WeConfig::GetFloat("Mivo.GamePlay.LifebarLeft", 0.0f);
    static const float& right = WeConfig::GetFloat("Mivo.GamePlay.LifebarRight", 1.0f);
    // f runs from 1 at the start to 0 at the limit and is mapped onto left..right: with 0 and 1,
    // 45 of 60 seconds gone leaves a quarter of the width, and past the limit the clamp keeps the
    // share at 0.
    const float f = 1.0f - play.elapsed / play.timeLimit;
    const float share = std::clamp(left + (right - left) * f, 0.0f, 1.0f);
    component->clipW = static_cast<int32_t>(share * static_cast<float>(component->w));
}

void MivoPlayGamePhase::UpdateMapLabel()
{
    WeUIComponent* label = MivoFindWidget("IngameMapName");
    if (!label)
        return;
    const WeString name = MivoMapName(gameApp.mapToPlay);
    // A questPlace of -1 means no quest place, so the label is the map name alone.
    if (gameApp.questPlace == -1)
    {
        label->text = name;
        return;
    }
    WeString placeKey("City: ");
    if (userData.bonusIndex == -1)
    {
        // currentPlace holds region x 1000 + index: 2004 gives region 2 and index 4, which the key
        // writes as 3 and 5.
        const MivoPlaceKey city = MivoPlaceKey::Of(userData.currentPlace);
        placeKey += "Region";
        placeKey.AppendInt(city.region + 1, 2);
        placeKey += "City";
        placeKey.AppendInt(city.number + 1);
    }
    else
    {
        // A gate's place is the region it leads to.
        placeKey += "Teleport";
        // The gate's region counts from 0 too, so 1 is added as for cities.
        placeKey.AppendInt(userData.currentPlace + 1, 2);
    }
    label->text = localization.Translate(placeKey) + " - " + name;
}

void MivoPlayGamePhase::UpdateBonusCube()
{
    UpdateMapLabel();
    // Cubes are shown and counted only in skill mode, but click ids kFirstCubeId + 1 ..
    // kFirstCubeId + kCubeCount are set in every mode, and each hint starts hidden with its
    // translated text.
    const bool skill = userData.gameMode == MivoModeSkill;
    for (int32_t cube = 1; cube <= kCubeCount; ++cube)
    {
        MivoSetClickId(CubeName(cube), kFirstCubeId + cube);
        const WeString hint = Numbered("IngameBonusCubeHint", cube);
        SetText(MivoFindWidget(hint), localization.Translate(Numbered("Hint: BonusCube", cube)));
        SetVisible(hint, false);
        SetVisible(CubeName(cube), skill);
        SetVisible(CubeName(cube, "Count"), skill);
        if (skill)
            ShowCubeStock(cube, CubeStock(cube));
    }
    MivoSetClickId("IngameMenuButton", kPauseId);
}

void MivoPlayGamePhase::UpdateMovesLabel()
{
    const MivoUser* user = userData.CurrentUser();
    const int32_t mode = userData.gameMode;
    int32_t score = 0;
    if (user && mode == MivoModeQuest)
        score = MivoScoreSum({user->quest.score, userData.cityRunPoints, userData.levelScore});
    else if (user && mode == MivoModeSkill)
        score = MivoScoreSum({user->skill.score, userData.levelScore});
    const int32_t difficulty = mode == MivoModeQuest && user ? user->quest.difficulty : 0;
    // With a limit the label counts down the remaining seconds, otherwise up the elapsed ones;
    // trunc drops the fraction, so 12.9 shows 12.
    const float seconds = timeLimit > 0.0f ? timeLimit - elapsed : elapsed;

    SetText(scoreLabel, WeString().AppendInt(score));
    SetText(hiScoreLabel, WeString().AppendInt(userData.TopScore(mode, difficulty)));
    SetText(timeLabel, WeString().AppendInt(static_cast<int32_t>(std::trunc(seconds))));
    WeString moves;
    // Quest difficulty 1 shows no move count: the label is emptied.
    if (!(mode == MivoModeQuest && difficulty == 1))
        moves = localization.Translate("UI: Moves") + ": " + WeString().AppendInt(userData.moves);
    SetText(movesLabel, moves);

    for (int32_t cube = 1; cube <= kCubeCount; ++cube)
    {
        if (WeUIComponent* button = MivoFindWidget(CubeName(cube)))
        {
            // Hover ids are kHintShowId + cube and kHintHideId + cube, bound again on every
            // update.
            button->onMouseEnter = {kHintShowId + cube, nullptr};
            button->onMouseLeave = {kHintHideId + cube, nullptr};
        }
        if (mode == MivoModeSkill)
            SetText(MivoFindWidget(CubeName(cube, "Count")), "x " + WeString().AppendInt(CubeStock(cube)));
    }
}

bool MivoPlayGamePhase::UseBonusCube(int32_t cube)
{
    MivoUser* user = userData.CurrentUser();
    // Refused outside skill mode, with no user, for a number outside 1..kCubeCount, or when the
    // stock is below the price; nothing changes then.
    if (userData.gameMode != MivoModeSkill || !user || cube < 1 || cube > kCubeCount ||
        user->skill.cubes[cube - 1] < kCubePrice)
        return false;
    // Records which cube was bought, then takes the price from its stock and redraws its alpha.
    userData.usedCube = cube;
    user->skill.cubes[cube - 1] -= kCubePrice;
    WePlaySound("Sound.Effects.mi_bonus");
    ShowCubeStock(cube, user->skill.cubes[cube - 1]);
    return true;
}

void MivoPlayGamePhase::ShowStatistic()
{
    playing = false;
    if (scene)
    {
        // With a share of 0.25 this gives brightness -0.375 and contrast -0.75, so (c - 0.5) x
        // 0.25 + 0.5 - 0.375 = 0.25 c.
        scene->config.Brightness = (kResultSceneShare - 1.0f) / 2.0f;
        scene->config.Contrast = kResultSceneShare - 1.0f;
        scene->config.SetupRenderDevice();
    }
    uiMain.CloseComponent("IngameWindow");
    // Pushed, not switched, so the play phase stays below the statistic screen.
    phaseStack.Request(&statisticPhase, WePhaseCommand::Push);
}

// ---- bonus cubes ----

void MivoPlayGamePhase::UseCubeEvent(int32_t cube, bool free)
{
    // usedBonusCube allows one cube per level; it is set even when the purchase was refused, and
    // every cube is then dimmed.
    if (level.usedBonusCube)
        return;
    // A free cube skips payment.
    if (free || UseBonusCube(cube))
        ApplyCube(cube);
    level.usedBonusCube = 1;
    for (int32_t i = 1; i <= kCubeCount; ++i)
    {
        SetAlpha(CubeName(i), 0.5f);
        SetAlpha(CubeName(i, "Count"), 0.5f);
    }
}

void MivoPlayGamePhase::ApplyCube(int32_t cube)
{
    // The extra seconds table is indexed by the cube number itself; a cube with time to add stops
    // here.
    if (cube >= 1 && cube <= kCubeCount && kMivoCubeExtraSeconds[cube] > 0.0f)
    {
        timeLimit += kMivoCubeExtraSeconds[cube];
        return;
    }
    if (MivoCubeEndsTimeLimit(cube))
    {
        // A limit of 0 keeps the bar full in DrawLifeBar and turns the time label into elapsed
        // time in UpdateMovesLabel.
        timeLimit = 0.0f;
        for (const char* name :
             {"IngameProgressBar1", "IngameProgressBar2", "IngameProgressBar3", "IngameTime"})
            SetVisible(name, false);
        return;
    }
    MivoUser* user = userData.CurrentUser();
    switch (cube)
    {
    // Cube 6 adds a life and shows the new count, cube 9 wins the level at once, and any other
    // cube has no further effect here.
    case 6:
        if (user)
            UpdateLivesLabel(++user->skill.lives);
        break;
    case 9:
        LevelWon();
        break;
    default:
        break;
    }
}

// ---- level results ----

void MivoPlayGamePhase::LevelWon()
{
    SetStatisticBonusLevel();
    userData.FinishLevel(gameApp.mapToPlay, timeLimit, elapsed);
    ShowStatistic();
}

void MivoPlayGamePhase::LevelLostOnTime()
{
    SetStatisticBonusLevel();
    userData.BeginLevel(false);
    // The label above the lose screen counts the life just lost, as the screen does.
    UpdateLivesLabel(userData.outOfLives ? 0 : -1);
    ShowStatistic();
}

void MivoPlayGamePhase::ConfirmLeave()
{
    // Skill mode warns that a life is lost; both dialogs pass the answer to LeaveConfirmed.
    if (userData.gameMode == MivoModeSkill)
        confirmationPhase.Show("Medium", "UI: Are you sure lose life", LeaveConfirmed, false);
    else
        confirmationPhase.Show("1", "UI: Are you sure", LeaveConfirmed, false);
}

void MivoPlayGamePhase::LeaveConfirmed(bool yes)
{
    if (!yes)
        return;
    // The pause menu is popped first when it is open, and then the level is abandoned.
    if (menuIngamePhase.open)
        phaseStack.Request(nullptr, WePhaseCommand::Pop);
    playGamePhase.AbandonLevel();
}

void MivoPlayGamePhase::AbandonLevel()
{
    // The board is cleared in every case.
    board->Clear();
    MivoUser* user = userData.CurrentUser();
    if (userData.gameMode != MivoModeSkill || !user)
    {
        // Outside skill mode, or without a user, the level simply restarts by switching to this
        // phase.
        phaseStack.Request(this, WePhaseCommand::Switch);
        return;
    }
    // On the last life the level ends as a loss, and the statistic screen follows with 0 lives
    // shown.
    if (user->skill.lives <= 1)
    {
        SetStatisticBonusLevel();
        userData.BeginLevel(false);
        ShowStatistic();
        UpdateLivesLabel(0);
        return;
    }
    // Otherwise one life is taken, the label shows -1, and the level restarts.
    --user->skill.lives;
    UpdateLivesLabel(-1);
    phaseStack.Request(this, WePhaseCommand::Switch);
}
