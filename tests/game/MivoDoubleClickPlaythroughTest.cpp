// A double click acts once: every button that opens or uncovers a window, double-clicked through the
// game's window as SDL reports a double click (the second press counted the second of a series),
// 0.1, 0.2, 0.3 and 0.5 s apart, leaves the game where a single click does. The second press would
// otherwise land on what the first one opened: the skill screen's Play behind Leave Level's Yes,
// the pause menu's Restart behind its No, the effects volume behind the pause menu's Options, the
// exit question behind the players' OK, the world map's zoom behind Easy, a row behind Practice.
#include "MivoMainMenuPhase.h"
#include "MivoPracticePhase.h"
#include "MivoQuestPhase.h"
#include "MivoSkillPhase.h"
#include "PlaythroughDriver.h"
#include "WeAudioDevice.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace
{

// The buttons to get to the one double-clicked, clicked once each, and that one.
struct DoubleClickCase
{
    std::vector<const char*> path;
    const char* button;
};

class DoubleClickPlaythrough : public Playthrough
{
protected:
    void SetUp() override
    {
        Playthrough::SetUp();
        Tune("UI.Defaults.FadeSpeed", 2.0f); // as shipped: a window fades in for half a second
        SavePlayer(
            [](MivoUser& ana)
            {
                for (int32_t table = 1; table <= kMivoTablesPerRegion; ++table)
                    ana.mapsPlayed[MivoScoreTables::LevelTableIndex(MivoRemappedMap(1, table))] = 1;
            });
    }

    // Each case from where `home` leads, clicked once for what a click does, then double-clicked
    // at each gap: the game must end up the same.
    void Walk(const std::vector<DoubleClickCase>& cases, const std::function<void()>& home)
    {
        SteadyFrames(0.05f);
        for (const DoubleClickCase& c : cases)
        {
            home();
            for (const char* step : c.path)
                Click(step);
            Click(c.button);
            const std::string once = Settled();
            for (const int32_t gap : {100, 200, 300, 500})
            {
                home();
                for (const char* step : c.path)
                    Click(step);
                DoubleClick(c.button, float(gap) / 1000.0f);
                EXPECT_EQ(Settled(), once) << c.button << " double-clicked " << gap << " ms apart";
            }
        }
    }

    // Escape until the main menu is up, its player without a quest: Quest asks the difficulty.
    void MainMenu()
    {
        for (int32_t i = 0; phaseStack.GetTop() != &mainMenuPhase; ++i)
        {
            Require(i < 10, "the main menu again");
            Key(SDL_SCANCODE_ESCAPE);
            Settled();
        }
        userData.CurrentUser()->quest.difficulty = 0;
    }

    // Escape, or Play on the skill screen, until the level is played again.
    void Level()
    {
        for (int32_t i = 0; phaseStack.GetTop() != &playGamePhase; ++i)
        {
            Require(i < 10, "the level again");
            if (phaseStack.GetTop() == &skillPhase)
                Click("SkillPlayButton");
            else
                Key(SDL_SCANCODE_ESCAPE);
            Settled();
        }
        AwaitBoard();
    }

    // What a player can tell of the game once its screens rest: the screens on the stack, the
    // windows shown, the volumes, the world map's zoom, the rows chosen and where the level is.
    std::string Settled()
    {
        std::string last;
        for (int32_t i = 0, same = 0; same < 5; ++i)
        {
            Require(i < 2000, "the screens at rest");
            Frame();
            const std::string now = Situation();
            const bool resting =
                !phaseStack.HasQueuedCommands() && uiMain.hiding.IsEmpty() && uiMain.showingCount == 0;
            same = resting && now == last ? same + 1 : 0;
            last = now;
        }
        return last;
    }

    static std::string Situation()
    {
        std::string seen = "screens:";
        for (WeAbstractPhase* phase : phaseStack.GetPhases())
            seen += std::string(" ") + typeid(*phase).name();
        seen += "\nwindows:";
        for (const WeUIComponent* window : uiMain.root->children)
            if (window->visible && window->visibilityDir >= 0)
                seen += std::string(" ") + window->name.GetData();
        seen += "\nvolumes: " + std::to_string(audioDevice.GetSoundVolume()) + " " +
                std::to_string(audioDevice.GetMusicVolume(0));
        seen += "\nmap zoom: " + std::to_string(questPhase.zoom + questPhase.zoomSpeed);
        for (const char* list : {"UsersMulti", "PracticeMapMulti"})
            if (const auto* rows = dynamic_cast<const WeUIMultiList*>(MivoFindWidget(list)))
                seen += std::string("\n") + list + " row " + std::to_string(rows->GetSelectedRow());
        seen += "\nlevel: state " + std::to_string(int32_t(playGamePhase.state)) + ", playing " +
                std::to_string(playGamePhase.playing) + ", lives " + std::to_string(LivesShown());
        return seen;
    }
};

} // namespace

TEST_F(DoubleClickPlaythrough, EveryMainMenuButtonActsOnce)
{
    Play(
        [&]
        {
            Walk(
                {
                    {{}, "MainMenuNewGameButton"},
                    {{}, "MainMenuUsersButton"},
                    {{}, "MainMenuOptionsButton"},
                    {{}, "MainMenuHighScoreButton"},
                    {{}, "MainMenuCreditsButton"},
                    {{}, "MainMenuExitButton"},
                    {{"MainMenuExitButton"}, "Confirmation1NoButton"},
                },
                [&] { MainMenu(); });
        });
}

TEST_F(DoubleClickPlaythrough, EveryButtonOfTheScreensBeyondTheMainMenuThatOpensAWindowActsOnce)
{
    Play(
        [&]
        {
            Walk(
                {
                    {{"MainMenuUsersButton"}, "UsersOkButton"},
                    {{"MainMenuUsersButton"}, "UsersNewButton"},
                    {{"MainMenuOptionsButton"}, "OptionsBackButton"},
                    {{"MainMenuNewGameButton"}, "NewGamePracticeButton"},
                    {{"MainMenuNewGameButton"}, "NewGameSkillButton"},
                    {{"MainMenuNewGameButton"}, "NewGameQuestButton"},
                    {{"MainMenuNewGameButton"}, "NewGameBackButton"},
                    {{"MainMenuNewGameButton", "NewGameQuestButton"}, "DiffQuestButtonEasy"},
                    {{"MainMenuNewGameButton", "NewGamePracticeButton"}, "PracticeBackButton"},
                    {{"MainMenuNewGameButton", "NewGameSkillButton"}, "SkillBackButton"},
                },
                [&] { MainMenu(); });
        });
}

TEST_F(DoubleClickPlaythrough, EveryPauseMenuButtonThatOpensAWindowActsOnce)
{
    const PinnedBackgrounds light;
    Play(
        [&]
        {
            Click("MainMenuNewGameButton");
            Click("NewGameSkillButton");
            Click("SkillPlayButton");
            AwaitBoard();
            Walk(
                {
                    {{}, "IngameMenuButton"},
                    {{"IngameMenuButton"}, "MenuIngameOptions"},
                    {{"IngameMenuButton"}, "MenuIngameRestart"},
                    {{"IngameMenuButton"}, "MenuIngameControls"},
                    {{"IngameMenuButton"}, "MenuIngameExit"},
                    {{"IngameMenuButton", "MenuIngameExit"}, "Confirmation1YesButton"},
                    {{"IngameMenuButton", "MenuIngameExit"}, "Confirmation1NoButton"},
                    {{"IngameMenuButton", "MenuIngameOptions"}, "OptionsBackButton"},
                },
                [&] { Level(); });
        });
}
