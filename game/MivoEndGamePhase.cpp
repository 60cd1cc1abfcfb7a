/*
 * Runs the screen after a game. Enter loads the EndGame components, shows a fact and the final
 * score, and for quest and skill games writes the ending, books the score, saves the users and
 * pushes the network wait phase above this screen. Update pulses both result labels each frame.
 * The OK button switches to the new game phase, and Leave closes the window.
 */
#include "MivoEndGamePhase.h"

#include "MivoNetWaitPhase.h"
#include "MivoNewGamePhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeConfig.h"
#include "WeLocalization.h"
#include "WeTimer.h"
#include "WeUIMain.h"

#include <cmath>
#include <numbers>

namespace
{

const char* const kEndGameWindow = "EndGameWindow";
constexpr int32_t kEndGameFact = 50;

} // namespace

void MivoEndGamePhase::Enter()
{
    uiMain.LoadComponents("EndGame");
    MivoSetClickId("EndGameOkButton", kOkId);
    MivoStatisticPhase::ShowFact("EndGameGlobalWarming", kEndGameFact);
    const int32_t mode = userData.gameMode;
    // Difficulty is recorded only for quest games; other modes store 0.
    const MivoScore score{CurrentUserName(), userData.finalScore, userData.finalLevel,
                          mode == MivoModeQuest ? userData.runningQuestDifficulty : 0, mode};
    MivoSetWidgetNumber("EndGameInfoTotalScore", score.score);
    // Other modes show the score without booking it.
    if (mode == MivoModeQuest || mode == MivoModeSkill)
    {
        ShowEnding(mode);
        userData.AddGameScore(score);
        // The new ladder or quest the store has dealt is kept with the score: the profile must
        // not go on with the game just booked.
        userData.SaveUsers();
        // Pushed, so that this screen is still below when the wait ends.
        phaseStack.Request(&netWaitPhase, WePhaseCommand::Push);
    }
    uiMain.ShowComponent(kEndGameWindow);
}

void MivoEndGamePhase::ShowEnding(int32_t mode)
{
    if (userData.outOfLives)
    {
        MivoSetWidgetText("EndGameWinLoseLabel1", localization.Translate("UI: Game over"));
        MivoSetWidgetText("EndGameWinLoseLabel2", localization.Translate("UI: LoseSkill"));
        return;
    }
    MivoSetWidgetText("EndGameWinLoseLabel2",
                      localization.Translate(mode == MivoModeQuest ? "UI: WinQuest" : "UI: WinSkill"));
}

void MivoEndGamePhase::Leave()
{
    uiMain.CloseComponent(kEndGameWindow);
}

WeColor MivoEndGamePhase::PulseColour(const WeColor& base, float speed, double seconds)
{
    // The sine gives f from 0 to 1, so f = 0.5 at seconds 0. At speed 2, the first crest comes at
    // 0.125 s.
    const float f = static_cast<float>((std::sin(speed * seconds * 2.0 * std::numbers::pi) + 1.0) / 2.0);
    // Blends toward 1: c = 0.2 with f = 0.5 gives 0.6.
    const auto towardWhite = [f](float c) { return (1.0f - c) * f + c; };
    const WeColor mixed{towardWhite(base.r), towardWhite(base.g), towardWhite(base.b), base.a};
    return WeUIArgbToColour(WeUIColourToArgb(mixed)); // whole bytes, as the labels keep them
}

void MivoEndGamePhase::Update()
{
    // Both settings are read once, at the first Update.
    static const WeColor base = WeUIArgbToColour(
        static_cast<uint32_t>(WeConfig::GetString("Mivo.QuestMap.SelDestColor", "#FF11A8B5").ToInt()));
    static const float& speed = WeConfig::GetFloat("Mivo.QuestMap.SelDestFactor", 2.0f);
    const WeColor colour = PulseColour(base, speed, timer.absoluteTime);
    for (const char* name : {"EndGameWinLoseLabel1", "EndGameWinLoseLabel2"})
        if (WeUIComponent* label = MivoFindWidget(name))
            label->colour = colour;
}

bool MivoEndGamePhase::OnUIEvent(WeUIEvent* event)
{
    if (event->id != kOkId)
        return false;
    MivoPlaySelectionSound();
    // Switch replaces this screen rather than stacking over it.
    phaseStack.Request(&newGamePhase, WePhaseCommand::Switch);
    return true;
}
