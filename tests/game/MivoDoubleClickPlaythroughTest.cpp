// A double click acts once: every button that opens or uncovers a window, double-clicked through the
// game's window as SDL reports one (the second press counted the second of a series) 0.1 to 0.5 s
// apart, leaves the game where a single click does, not with the second press acting on what the
// first opened (Play behind Leave Level's Yes, Restart behind its No, a volume behind Options...).
#include "MivoMainMenuPhase.h"
#include "MivoQuestPhase.h"
#include "MivoSkillPhase.h"
#include "PlaythroughDriver.h"
#include "WeAudioDevice.h"
#include "WeTimer.h"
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
        // The level's camera (which moves in the time frames take to draw) flies in and turns to
        // a view in a few frames: here a level is only the way to its pause menu and its board.
        for (const char* axis : {"Distance", "AngleH", "AngleV"})
        {
            Tune((std::string("Mivo.Camera.") + axis + "MaxSpeed").c_str(), 10000.0f);
            Tune((std::string("Mivo.Camera.") + axis + "Accel").c_str(), 100000.0f);
        }
        SavePlayer(
            [](MivoUser& ana)
            {
                for (int32_t table = 1; table <= kMivoTablesPerRegion; ++table)
                    ana.mapsPlayed[MivoScoreTables::LevelTableIndex(MivoRemappedMap(1, table))] = 1;
            });
    }

    // Each case from the screen `start`, clicked once for what a click does, then double-clicked
    // at each gap: the game must end up the same.
    void Walk(WeAbstractPhase* start, const std::vector<DoubleClickCase>& cases)
    {
        for (const DoubleClickCase& c : cases)
        {
            std::string once;
            for (const int32_t gap : {0, 100, 200, 300, 500})
            {
                // The way there and the waits for rest in the longest frames the game's timer
                // gives, the clicks in frames of 50 ms, which a double click 100 ms apart needs.
                const float longest = float(timer.maximumDelta);
                SteadyFrames(longest);
                BackTo(start);
                for (const char* step : c.path)
                    Click(step);
                WaitFor(c.button);
                SteadyFrames(0.05f);
                gap == 0 ? Click(c.button) : DoubleClick(c.button, float(gap) / 1000.0f);
                SteadyFrames(longest);
                const std::string now = Settled();
                EXPECT_EQ(now, gap == 0 ? (once = now) : once)
                    << c.button << " double-clicked " << gap << " ms apart";
            }
        }
    }

    // Escape (on the way to the level, Play on the skill screen) until `start` is on top, its
    // player without a quest (Quest then asks the difficulty).
    void BackTo(WeAbstractPhase* start)
    {
        for (int32_t i = 0; phaseStack.GetTop() != start; ++i)
        {
            Require(i < 10, "back on the case's first screen");
            const bool play = start == &playGamePhase && phaseStack.GetTop() == &skillPhase;
            play ? Click("SkillPlayButton") : Key(SDL_SCANCODE_ESCAPE);
            Settled();
        }
        userData.CurrentUser()->quest.difficulty = 0;
        if (start == &playGamePhase)
            AwaitBoard();
    }

    // What a player can tell of the game once its screens rest: the screens on the stack, the
    // windows shown, the volumes, the world map's zoom, the rows chosen and where the level is.
    std::string Settled()
    {
        std::string last;
        for (int32_t i = 0, same = 0; same < 3; ++i)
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
                std::to_string(playGamePhase.playing) + ", lives " + std::to_string(LivesShown()) +
                ", a block picked " + std::to_string(playGamePhase.board && playGamePhase.board->selected);
        return seen;
    }
};

} // namespace

TEST_F(DoubleClickPlaythrough, EveryMenuButtonThatOpensAWindowActsOnce)
{
    Play(
        [&]
        {
            Walk(&mainMenuPhase,
                 {
                     {{}, "MainMenuNewGameButton"},
                     {{}, "MainMenuUsersButton"},
                     {{}, "MainMenuOptionsButton"},
                     {{}, "MainMenuHighScoreButton"},
                     {{}, "MainMenuCreditsButton"},
                     {{}, "MainMenuExitButton"},
                     {{"MainMenuExitButton"}, "Confirmation1NoButton"},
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
                 });
        });
}

TEST_F(DoubleClickPlaythrough, EveryPauseMenuButtonThatOpensAWindowActsOnce)
{
    const PinnedBackgrounds light;
    Play(
        [&]
        {
            EnterSkillLevel();
            Walk(&playGamePhase, {
                                     {{}, "IngameMenuButton"},
                                     {{"IngameMenuButton"}, "MenuIngameOptions"},
                                     {{"IngameMenuButton"}, "MenuIngameRestart"},
                                     {{"IngameMenuButton"}, "MenuIngameControls"},
                                     {{"IngameMenuButton"}, "MenuIngameExit"},
                                     {{"IngameMenuButton", "MenuIngameExit"}, "Confirmation1YesButton"},
                                     {{"IngameMenuButton", "MenuIngameExit"}, "Confirmation1NoButton"},
                                     {{"IngameMenuButton", "MenuIngameOptions"}, "OptionsBackButton"},
                                 });
        });
}

// The pause menu's Continue double-clicked where a block of the level is drawn behind it: the
// second press, held, lands on the board the first uncovered and picks nothing there, where a
// double click on the board itself picks the block.
TEST_F(DoubleClickPlaythrough, ContinueDoubleClickedOverABlockPicksNothing)
{
    const PinnedBackgrounds light;
    Play(
        [&]
        {
            EnterSkillLevel();
            AwaitBoard();
            SteadyFrames(0.05f);
            Click("IngameMenuButton");
            WaitFor("MenuIngameContinue");
            const WeUIComponent* button = MivoFindWidget("MenuIngameContinue");
            const int32_t left = button->x, top = button->y, right = left + button->w,
                          bottom = top + button->h;
            Click("MenuIngameContinue");
            // A fixed view that draws a block inside the button.
            WeVector under{-1.0f, -1.0f, 0.0f};
            for (int32_t view = 0; view < 7 && under.x < 0.0f; ++view)
            {
                Key(SDL_Scancode(SDL_SCANCODE_1 + view));
                AwaitBoard();
                for (const MivoBlock* block : playGamePhase.level.blocks)
                    if (const WeVector at = ScreenOf(Drawn(block));
                        at.x > left && at.x < right && at.y > top && at.y < bottom)
                        under = at;
            }
            Require(under.x >= 0.0f, "a view with a block behind Continue");
            const int32_t x = int32_t(under.x), y = int32_t(under.y);
            DoubleClickAt(x, y, 0.2f, true);
            Frames(5);
            EXPECT_NE(playGamePhase.board->selected, nullptr) << "a double click on the block picks it";
            Release();
            for (const float gap : {0.1f, 0.2f, 0.3f, 0.5f})
            {
                Frames(20);
                Click("IngameMenuButton");
                WaitFor("MenuIngameContinue");
                DoubleClickAt(x, y, gap, true);
                Frames(5);
                EXPECT_EQ(phaseStack.GetTop(), &playGamePhase) << gap;
                EXPECT_EQ(playGamePhase.board->selected, nullptr)
                    << "Continue double-clicked " << gap << " s apart";
                Release();
            }
        });
}
