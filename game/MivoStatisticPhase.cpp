/*
 * Runs the screen that follows a finished level and decides which phase comes next. Enter reads
 * userData's level flags. When left is set, it fakes an OK at once; otherwise it loads the lose or
 * the won layout, fills it from userData's bonuses, and books the level score of a won skill or
 * quest level. The OK click, or Escape through MivoResultPhase, pops this phase, and GoOn then
 * queues the next phaseStack requests: the end-game screen, the next ladder or city level, or the
 * mode's menu over the menu background. Leave closes whichever window Enter showed, chosen by the
 * same lost flag.
 */
#include "MivoStatisticPhase.h"

#include "MivoEndGamePhase.h"
#include "MivoMenuPhase.h"
#include "MivoNetWaitPhase.h"
#include "MivoNewGamePhase.h"
#include "MivoPlayGamePhase.h"
#include "MivoPracticePhase.h"
#include "MivoQuestPhase.h"
#include "MivoScreen.h"
#include "MivoSkillPhase.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeLocalization.h"
#include "WeRandom.h"
#include "WeUIMain.h"

namespace
{

const char* const kStatisticWindow = "StatisticWindow";
const char* const kLoseWindow = "LoseWindow";
// The fact screen's avatars, numbered 01 to 03.
constexpr int32_t kAvatarCount = 3;

// Each name goes through MivoSetWidgetShown, so it is disabled as well as made invisible.
void Hide(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        MivoSetWidgetShown(name, false);
}

// Example: Numbered("Fact", 4) gives "Fact4", and a prefix ending in "MivoAvatar" with n 1 and
// minDigits 2 gives "...MivoAvatar01", matching the names hidden in ShowWonScreen.
WeString Numbered(const char* prefix, int32_t n, int32_t minDigits = 0)
{
    WeString name(prefix);
    name.AppendInt(n, minDigits);
    return name;
}

void ShowTimeAndMovesBonus()
{
    MivoSetWidgetNumber("StatisticInfoTime", userData.timeBonus);
    MivoSetWidgetNumber("StatisticInfoMoves", userData.movesBonus);
}

// Of the nine cube pictures only that of the kind (none for 0); their common label stays hidden.
void ShowCubePicture(int32_t kind)
{
    MivoSetWidgetShown("StatisticInfoBonusCube", false);
    // A kind of 0, or any kind outside 1..kMivoCubeKinds, hides every picture.
    for (int32_t k = 1; k <= kMivoCubeKinds; ++k)
        MivoSetWidgetShown(Numbered("StatisticInfoBonusCube", k), k == kind);
}

// The menu background at the bottom, in place of the level, and `screen` over it.
void BackToMenus(WeAbstractPhase* screen)
{
    // The switch is requested before the push, so the menu background lies under the pushed
    // screen.
    phaseStack.Request(&menuPhase, WePhaseCommand::Switch);
    phaseStack.Request(screen, WePhaseCommand::Push);
}

} // namespace

// ---- shared ----

void MivoResultPhase::HandleInput()
{
    // Escape stands in for the one button: it sends a made event with kOkId through the same
    // OnUIEvent as a click.
    if (!MivoEscapeClicked())
        return;
    WeUIEvent ok = MivoMadeEvent(kOkId);
    OnUIEvent(&ok);
}

WeString MivoResultPhase::CurrentUserName()
{
    const MivoUser* user = userData.CurrentUser();
    // Without a current player the name is empty, and AddLevelScore still books the score under
    // it.
    return user ? user->name : WeString();
}

void MivoStatisticPhase::ShowFact(const char* prefix, int32_t k)
{
    const WeString fact = Numbered("Fact", k);
    MivoSetWidgetText(WeString(prefix) + "Headline", localization.Translate(fact + ":Headline"));
    MivoSetWidgetText(WeString(prefix) + "Text", localization.Translate(fact + ":Text"));
    // Scales WeRand's range onto 0..2 and adds 1. For example, a value just under WE_RAND_MAX + 1
    // gives 2 + 1 = 3.
    const int32_t chosen = 1 + WeRand() * kAvatarCount / (WE_RAND_MAX + 1);
    for (int32_t n = 1; n <= kAvatarCount; ++n)
        MivoSetWidgetShown(Numbered((WeString(prefix) + "MivoAvatar").GetData(), n, 2), n == chosen);
}

// ---- statistic ----

void MivoStatisticPhase::Enter()
{
    // Copied here so that Leave and GoOn use the flags as Enter found them, after userData has
    // moved on.
    left = userData.noLifeLost;
    lost = userData.levelRunning;
    if (left)
    {
        // Nothing is loaded: the OK path pops this phase and runs GoOn within Enter.
        WeUIEvent ok = MivoMadeEvent(kOkId);
        OnUIEvent(&ok);
        return;
    }
    if (lost)
        ShowLoseScreen();
    else
        ShowWonScreen();
}

void MivoStatisticPhase::ShowLoseScreen()
{
    WePlaySound("Sound.Effects.mi_Lose");
    uiMain.LoadComponents("Lose");
    const MivoUser* user = userData.CurrentUser();
    // The lives label appears only in skill mode with a current player.
    const bool skill = userData.gameMode == MivoModeSkill && user;
    MivoSetWidgetShown("LoseLifesLabel", skill);
    if (skill)
    {
        WeString text = localization.Translate("UI: Lives") + ": ";
        // BeginLevel's EndGame has already reset the skill progress to 3 lives once they ran out,
        // so outOfLives forces 0 in its place.
        text.AppendInt(userData.outOfLives ? 0 : user->skill.lives);
        MivoSetWidgetText("LoseLifesLabel", text);
    }
    MivoSetClickId("LoseOkButton", kOkId);
    uiMain.ShowComponent(kLoseWindow);
}

void MivoStatisticPhase::ShowWonScreen()
{
    WePlaySound("Sound.Effects.mi_Win");
    uiMain.LoadComponents("Statistic");
    MivoSetClickId("StatisticNextButton", kOkId);
    const int32_t mode = userData.gameMode;
    // Read before the switch, for the fact test below; in skill mode this is the ladder level
    // after FinishSkillLevel advanced it.
    const int32_t level = userData.CurrentLevelNumber(mode);
    switch (mode)
    {
    case MivoModePractice:
        // Practice earns no bonuses, so the whole info window is hidden.
        Hide({"StatisticCongratulationsLabel", "StatisticInfoWindow"});
        break;
    case MivoModeSkill:
        Hide({"StatisticCongratulationsLabelPractice", "StatisticInfoLevelBonusText",
              "StatisticInfoLevelBonus"});
        ShowTimeAndMovesBonus();
        MivoSetWidgetNumber("StatisticInfoBonusCube", userData.awardedCube);
        ShowCubePicture(userData.awardedCube);
        MivoSetWidgetNumber("StatisticInfoTotal", userData.totalBonus);
        break;
    case MivoModeQuest:
        Hide({"StatisticCongratulationsLabelPractice", "StatisticInfoBonusCubeText"});
        // The running game's difficulty: a last gate has ended the quest and reset the profile's.
        if (userData.runningQuestDifficulty == 1)
            Hide({"StatisticInfoTimeText", "StatisticInfoTime", "StatisticInfoMovesText",
                  "StatisticInfoMoves"});
        else
            ShowTimeAndMovesBonus();
        // Quest shows a level bonus and no awarded cube, so every cube picture is hidden.
        MivoSetWidgetNumber("StatisticInfoLevelBonus", userData.levelBonus);
        ShowCubePicture(0);
        MivoSetWidgetNumber("StatisticInfoTotal", userData.totalBonus);
        break;
    default:
        break;
    }

    // With kFactEvery 6, levels 6, 12 and 18 show facts 1, 2 and 3; level 0 shows none.
    const bool fact =
        (mode == MivoModeSkill || mode == MivoModeQuest) && level > 0 && level % kFactEvery == 0;
    MivoSetWidgetShown("StatisticGlobalWarmingWindow", fact);
    if (fact)
        ShowFact("StatisticGlobalWarming", level / kFactEvery);
    else
        Hide({"StatisticGlobalWarmingMivoAvatar01", "StatisticGlobalWarmingMivoAvatar02",
              "StatisticGlobalWarmingMivoAvatar03"});
    uiMain.ShowComponent(kStatisticWindow);

    // Bonus levels and other modes book nothing, and the score is booked once, when the won screen
    // is built.
    if (!bonusLevel && (mode == MivoModeSkill || mode == MivoModeQuest))
    {
        const MivoLevelResult& result = userData.lastLevelResult;
        userData.AddLevelScore({CurrentUserName(), result.bonus, result.moves, result.mapId, result.time});
    }
}

void MivoStatisticPhase::Leave()
{
    // The same lost flag that chose the layout in Enter chooses the window, so the one closed is
    // the one shown.
    uiMain.CloseComponent(lost ? kLoseWindow : kStatisticWindow);
}

bool MivoStatisticPhase::OnUIEvent(WeUIEvent* event)
{
    if (event->id != kOkId)
        return false;
    MivoPlaySelectionSound();
    // The pop is queued first, so the switches and pushes GoOn requests come after it.
    phaseStack.Request(nullptr, WePhaseCommand::Pop);
    GoOn();
    return true;
}

void MivoStatisticPhase::GoOn()
{
    // A game that is over, complete or with its lives spent, closes on the end screen, which
    // books its score.
    if (!left && (userData.outOfLives || userData.gameComplete))
        return BackToMenus(&endGamePhase);
    switch (userData.gameMode)
    {
    case MivoModeSkill:
        // The ladder plays on at once; a level left goes back to its screen.
        if (left)
            return BackToMenus(&skillPhase);
        // FinishSkillLevel does not save, so the advanced ladder is written here before the next
        // level starts.
        userData.SaveUsers();
        MivoSkillPhase::PlayNextLevel();
        phaseStack.Request(&playGamePhase, WePhaseCommand::Switch);
        return;
    case MivoModePractice:
        return BackToMenus(&practicePhase);
    case MivoModeQuest:
        // When the run stops, the player goes back to the quest screen.
        if (!CityRunGoesOn())
            return BackToMenus(&questPhase);
        MivoQuestPhase::ChooseCurrentMap();
        phaseStack.Request(&playGamePhase, WePhaseCommand::Switch);
        return;
    default:
        return BackToMenus(&newGamePhase);
    }
}

// mapInCity reaches kMivoMapsPerCity after a city's last map, because FinishQuestLevel increments
// it past the end, so the run stops there.
bool MivoStatisticPhase::CityRunGoesOn() const
{
    // A teleport has reset the bonus index by now, and the map in city is not kept in the
    // players' file: the level's own flag tells a teleport from a city's map.
    return !bonusLevel && userData.bonusIndex == -1 && userData.mapInCity < kMivoMapsPerCity && !lost &&
           !left;
}
