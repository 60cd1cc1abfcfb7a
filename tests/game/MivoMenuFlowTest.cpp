// The menus as a player meets them: the whole game started through the engine's run loop on the
// headless drivers, with a player who reads the screens each frame, presses keys on a scripted
// keyboard and clicks through the UI's input queue.
#include "../core/ScriptedDirectInput.h"
#include "../core/TempFolder.h"
#include "MivoConfirmationPhase.h"
#include "MivoCreditsPhase.h"
#include "MivoEndGamePhase.h"
#include "MivoGame.h"
#include "MivoHighScorePhase.h"
#include "MivoIntroPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuIngamePhase.h"
#include "MivoMenuPhase.h"
#include "MivoNetWaitPhase.h"
#include "MivoNewGamePhase.h"
#include "MivoOptionsPhase.h"
#include "MivoPlayGamePhase.h"
#include "MivoPracticePhase.h"
#include "MivoQuestPhase.h"
#include "MivoScreen.h"
#include "MivoSkillPhase.h"
#include "MivoStatisticPhase.h"
#include "MivoUserData.h"
#include "MivoUsersPhase.h"
#include "PlaythroughDriver.h"
#include "WeAppWindow.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeLocalization.h"
#include "WeTimer.h"
#include "WeUIEditBox.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"
#include "support/ScoreServiceFake.h"
#include "win32/Win32Cursor.h"
#include "win32/Win32Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kFrameLimit = 2000;
constexpr float kFrameTime = 0.1f;
// Backspace goes to uiMain.PostKeyDown as this plain key code, while typed characters go as their
// negated value (see the name typed below).
constexpr int32_t kBackspaceKey = 14;
// PressWin presses Ctrl, Alt and F3 in the same frame. F2 is pressed alone on the ladder, where it
// brings up the medium confirmation that abandons the level.
constexpr int32_t kLeftCtrlKey = 0x1D, kLeftAltKey = 0x38, kF2Key = 0x3C, kF3Key = 0x3D;

// The player sits at the bottom of the phase stack, under every screen, so it is updated and
// drawn first each frame. It gives the game a steady 0.1 s a frame, in the update and again in
// the drawing (the engine's timer has measured the real frame in between, and the play screen's
// camera moves as it draws), so the walk takes the same frames on any machine, and works
// through its steps: each one runs every frame until it says it is done.
class Player : public WeAbstractPhase
{
public:
    using Step = std::function<bool()>;

    // Only a reference is kept. The fixture declares its ScriptedInputScope before its Player, so
    // the scope is built first and outlives the player.
    explicit Player(ScriptedInputScope& keyboard) : keyboard(keyboard) {}
    void Enter() override {}
    void Leave() override {}
    void Render() override { timer.deltaTime = kFrameTime; }
    void Update() override
    {
        // A frame runs in this order: set the fixed time, release last frame's keys and button,
        // count the frame, then run at most the current step.
        timer.deltaTime = kFrameTime;
        // Every key pressed in the previous frame goes up now, so a Press is down for exactly one
        // poll.
        for (int32_t key : held)
            keyboard.Key(static_cast<uint8_t>(key), false);
        held.clear();
        // The left button goes up unconditionally, so a ClickWhenReady from the previous frame
        // gets its release here. A step that clicks again sets it down after this line.
        MouseButton(false);
        // Frames are counted before the step runs. The 2001st Update reports the index of the step
        // it stuck on and closes the window, so the run loop ends instead of hanging. At 0.1 s a
        // frame the limit is 200 s of game time.
        if (++frames > kFrameLimit)
        {
            ADD_FAILURE() << "the walk got stuck at step " << next;
            engine.window->alive = false;
            return;
        }
        // Only the step at `next` runs, and the index moves on by at most one per frame. Even a
        // step that returns true at once costs a frame before its successor runs.
        if (next < steps.size() && steps[next]())
            ++next;
    }

    // Down in the next poll, up in the one after: one click.
    void Press(int32_t key)
    {
        // The key is down in the scripted state at once. Update takes it back up a frame later
        // through `held`.
        keyboard.Key(static_cast<uint8_t>(key), true);
        held.push_back(key);
    }
    // The player lies at the bottom of the stack, so any screen the game pushed is above it and
    // this returns that screen.
    static WeAbstractPhase* Top() { return phaseStack.GetTop(); }
    // Once the widget is ready: the cursor to its centre and the left button down in the next
    // poll, up in the one after. True when it clicked.
    bool ClickWhenReady(const char* name)
    {
        // Not ready yet returns false, and the calling step simply tries again next frame.
        if (!MivoWidgetReady(name))
            return false;
        const WeUIComponent* c = MivoFindWidget(name);
        // The centre is in client coordinates. ClientToScreen turns it into the screen coordinates
        // SetCursorPos expects.
        win32::POINT point{c->x + c->w / 2, c->y + c->h / 2};
        win32::ClientToScreen(engine.window->handle, &point);
        win32::SetCursorPos(point.x, point.y);
        // Pressed now, released by the next Update: the UI sees a full down-up click.
        MouseButton(true);
        return true;
    }

    // Run in order, each called every frame until it returns true. Set by each test before Run,
    // and cleared and refilled for a second run.
    std::vector<Step> steps;
    // Index of the step being tried. Run checks it reached steps.size(), meaning every step
    // returned true before the loop ended.
    size_t next = 0;
    // Total Update calls. Nothing resets it between two runs in one test, so the frame limit
    // covers both runs of the language test together.
    int32_t frames = 0;

private:
    // Writes the first button byte of the scripted DIMOUSESTATE2. 0x80 is the high bit DirectInput
    // reports for a pressed button.
    void MouseButton(bool down)
    {
        reinterpret_cast<dinput::DIMOUSESTATE2*>(keyboard.script.mouse.state)->rgbButtons[0] =
            down ? 0x80 : 0;
    }

    // Carries the scripted mouse state as well as the keys, so both Press and MouseButton write
    // through it.
    ScriptedInputScope& keyboard;
    // Keys pressed since the last Update, released and cleared at the start of the next one.
    std::vector<int32_t> held;
};

class MenuFlow : public ::testing::Test
{
protected:
    // The game is pointed at the fresh temporary folder before any test saves a profile into it.
    void SetUp() override { MivoStartInFolder(folder); }
    void TearDown() override { MivoForgetTheRun(); }
    // The game's run loop from start to end, with the player under the first screen.
    void Run(int32_t commandLineNumber)
    {
        // The tests pass 0 for a start that plays the intro first and 1 for a start that opens the
        // main menu without the intro.
        gameApp.commandLineNumber = commandLineNumber;
        // The push is requested before gameApp.Run, so the player is the lowest phase, beneath the
        // first screen the game itself pushes.
        phaseStack.Request(&player, WePhaseCommand::Push);
        // Returns once the run loop ends, either through the exit question's Yes or because a step
        // or the frame limit cleared window->alive.
        gameApp.Run("");
        // A walk ended by the frame limit leaves `next` short of the step count and fails here as
        // well.
        EXPECT_EQ(player.next, player.steps.size()) << "every step was taken";
        EXPECT_EQ(engine.window, nullptr) << "the run loop ended and shut the engine down";
        EXPECT_TRUE(phaseStack.GetPhases().IsEmpty());
    }
    // Presses the key once and goes on.
    Player::Step PressOnce(int32_t key)
    {
        return [this, key]
        {
            player.Press(key);
            return true;
        };
    }
    // Clicks `name` once it is ready on `phase`, the screen on top.
    Player::Step Click(const WeAbstractPhase* phase, const char* name)
    {
        // Testing the top screen first keeps a same-named widget on a screen lower down from being
        // clicked too early.
        return [this, phase, name] { return Player::Top() == phase && player.ClickWhenReady(name); };
    }
    // Waits for `frames` frames.
    static Player::Step Wait(int32_t frames)
    {
        // Each Wait step keeps its own counter in the mutable lambda. Wait(5) returns true on its
        // fifth call, that is five frames after the step is reached.
        return [count = 0, frames]() mutable { return ++count >= frames; };
    }
    // Until a level plays: the tutorials of a new player's level are read and closed.
    Player::Step Playing()
    {
        return [this]
        {
            // Done only when the play screen is on top and in its Playing state. Until then, any
            // tutorial dialog in front of the level is dismissed.
            if (Player::Top() == &playGamePhase && playGamePhase.state == MivoPlayGamePhase::Playing)
                return true;
            // Clicking only on even frames leaves an odd frame between clicks, in which Update
            // raises the button, so each click gets its release.
            if (player.frames % 2 == 0) // up between two clicks
                player.ClickWhenReady("IngameTutorialOkButton");
            return false;
        };
    }
    // A player who has read every tutorial, their ladder changed by `set`, saved for the game.
    static void SaveSkilledPlayer(const std::function<void(MivoSkillProgress&)>& set)
    {
        ASSERT_TRUE(userData.CreateUser("Ana"));
        MivoUser& ana = *userData.CurrentUser();
        // Every entry of tutorialsSeen is set to 1, then `set` adjusts the ladder progress before
        // the profile is written.
        std::fill(std::begin(ana.tutorialsSeen), std::end(ana.tutorialsSeen), uint8_t(1));
        set(ana.skill);
        ASSERT_TRUE(userData.SaveUsers());
        // The profile is written and dropped from memory, so the game reads it back from the
        // folder as it would at a real start.
        userData.FreeAll();
    }
    // The developer's keys that win the level at once.
    void PressWin()
    {
        // All three go down in one frame and come up together in the next Update.
        for (const int32_t key : {kLeftCtrlKey, kLeftAltKey, kF3Key})
            player.Press(key);
    }

    // Declared before the scripted input and the player, so it is built first and removed last.
    TempFolder folder;
    ScriptedInputScope keyboard;
    Player player{keyboard};
};

} // namespace

TEST_F(MenuFlow, TheIntroPlaysThroughToTheMainMenuAndYesToTheExitQuestionEndsTheRun)
{
    ASSERT_TRUE(userData.CreateUser("Ana")); // someone to play as: the menus follow the intro
    // Written and then freed: the game has to find Ana in the folder, not in memory.
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // Frame numbers taken from player.frames, used after Run to show how long the intro lasted
    // after the keys.
    int32_t escapeFrame = 0, menuFrame = 0;
    player.steps = {
        [&] { return Player::Top() == &introPhase && MivoWidgetReady("IntroImage1"); },
        [&]
        {
            player.Press(kMivoEscapeKey); // the intro cannot be skipped
            player.Press(kMivoReturnKey);
            // The frame in which Escape and Return were pressed during the intro.
            escapeFrame = player.frames;
            return true;
        },
        Wait(5),
        [&] { return Player::Top() == &introPhase; },
        [&]
        {
            // Reassigned each frame until the main menu is on top, so it ends as the first frame
            // the menu showed.
            menuFrame = player.frames;
            return Player::Top() == &mainMenuPhase;
        },
        [&]
        {
            // Three phases: the player at the bottom, then the two screens the game pushed.
            EXPECT_EQ(phaseStack.GetPhases().GetCount(), 3)
                << "the player, the menu background, the main menu";
            EXPECT_TRUE(gameApp.menuCursor);
            EXPECT_NE(MivoFindWidget("MenuOverlayCurrentUserLabel"), nullptr);
            EXPECT_NE(MivoFindWidget("MenuBackImage"), nullptr);
            // Retried every frame until the Exit button is ready, so the Escape below reaches a
            // menu that can react.
            return MivoWidgetReady("MainMenuExitButton");
        },
        // Escape asks the exit question; Escape in it answers No.
        [&]
        {
            player.Press(kMivoEscapeKey);
            return true;
        },
        [&] { return Player::Top() == &confirmationPhase && MivoWidgetReady("Confirmation1NoButton"); },
        [&]
        {
            player.Press(kMivoEscapeKey);
            return true;
        },
        [&] { return Player::Top() == &mainMenuPhase && MivoFindWidget("Confirmation1Window") == nullptr; },
        // The Exit button asks it too; No keeps the menu.
        [&] { return player.ClickWhenReady("MainMenuExitButton"); },
        Click(&confirmationPhase, "Confirmation1NoButton"),
        [&] { return Player::Top() == &mainMenuPhase && MivoFindWidget("Confirmation1Window") == nullptr; },
        Wait(3),
        [&]
        {
            // After the No, the window is still running before the final Exit is clicked.
            EXPECT_TRUE(engine.window->IsRunning());
            return player.ClickWhenReady("MainMenuExitButton");
        },
        // Yes: the frame ends and so does the run.
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    // 0 takes the start through the intro.
    Run(0);
    // With the keys at frame e, the menu must appear after frame e + 50, that is more than 5 s of
    // game time later. Neither key cut the intro short.
    EXPECT_GT(menuFrame, escapeFrame + 50) << "the intro ran its course after the keys";
    // The walk ended well within the limit, not by the frame guard.
    EXPECT_LT(player.frames, kFrameLimit);
}

TEST_F(MenuFlow, AFastStartWithAPlayerOpensTheMainMenuAtOnceWithTheirName)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    player.steps = {
        [&]
        {
            // This first step runs in the first frame after the game's start. The main menu is
            // already on top with the fast start.
            EXPECT_EQ(Player::Top(), &mainMenuPhase) << "no intro";
            EXPECT_EQ(phaseStack.GetPhases().GetCount(), 3);
            EXPECT_TRUE(gameApp.menuCursor);
            const WeUIComponent* label = MivoFindWidget("MenuOverlayCurrentUserLabel");
            EXPECT_TRUE(label && label->text == "Ana");
            // The menu music is the track playing.
            EXPECT_EQ(gameApp.musicTrack, MivoGame::kMenuTrack);
            return true;
        },
        [&] { return MivoWidgetReady("MainMenuCreditsButton"); },
        [&]
        {
            player.Press(kMivoEscapeKey);
            return true;
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    // 1 skips the intro.
    Run(1);
    // After the exit, the global userData holds no profiles.
    EXPECT_EQ(userData.UserCount(), 0) << "the game's Exit freed the profiles";
}

// ---- the players' road ----

TEST_F(MenuFlow, AFirstStartLeadsThroughANewPlayerToTheMainMenuAndTheNextStartFindsThem)
{
    // The fresh folder holds no saved profiles, so the game starts with nobody to play as.
    ASSERT_EQ(userData.UserCount(), 0);
    player.steps = {
        // Nobody to play as: after the intro, the users screen asks for a name at once.
        [&] { return Player::Top() == &createUserPhase && MivoWidgetReady("CreateUserOkButton"); },
        [&]
        {
            EXPECT_EQ(phaseStack.GetPhases().GetCount(), 4)
                << "the player, the menu background, the users, the name dialog";
            // The name box starts with the default name, which other tests keep as it stands.
            const WeUIEditBox* box = MivoCreateUserNameBox();
            EXPECT_TRUE(box && box->text == "Player");
            // With the box focused, the posted keys land in it. Six backspaces remove the six
            // letters of "Player" before "Mia" is typed.
            EXPECT_TRUE(uiMain.HasFocus(box));
            // Typed as the window reports characters: the default name goes, a new one comes.
            for (int32_t i = 0; i < 6; ++i)
                uiMain.PostKeyDown(kBackspaceKey);
            // Each character is posted as its negated code, which the UI takes as a typed
            // character rather than a key.
            for (char c : std::string("Mia"))
                uiMain.PostKeyDown(-c);
            return true;
        },
        [&]
        {
            // Checked a frame later, after the UI has worked through the posted queue.
            EXPECT_TRUE(MivoCreateUserNameBox()->text == "Mia");
            // Return confirms the name dialog, as its OK button would.
            player.Press(kMivoReturnKey);
            return true;
        },
        [&] { return Player::Top() == &usersPhase && MivoWidgetReady("UsersOkButton"); },
        [&]
        {
            // The name dialog made exactly one profile, so the key was not taken twice.
            EXPECT_EQ(userData.UserCount(), 1) << "one Return, one player";
            const WeUIMultiList* list = MivoUsersList();
            // One row in the users list, and it is selected.
            EXPECT_TRUE(list && list->rowCount == 1 && list->GetSelectedRow() == 0);
            return player.ClickWhenReady("UsersOkButton");
        },
        [&] { return Player::Top() == &mainMenuPhase && MivoWidgetReady("MainMenuExitButton"); },
        [&]
        {
            const WeUIComponent* label = MivoFindWidget("MenuOverlayCurrentUserLabel");
            EXPECT_TRUE(label && label->text == "Mia");
            return player.ClickWhenReady("MainMenuExitButton");
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(0);

    // A separate MivoUserData reads the saved folder, as the next start of the game would.
    MivoUserData next;
    // The game's own playerFolder, which the run used for its saves.
    next.SetFolder(gameApp.playerFolder);
    ASSERT_TRUE(next.LoadUsers());
    ASSERT_EQ(next.UserCount(), 1);
    EXPECT_TRUE(next.CurrentUser()->name == "Mia");
}

TEST_F(MenuFlow, PlayersAreChosenAddedAndDeletedFromTheMainMenuButTheLastOneStays)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    player.steps = {
        Click(&mainMenuPhase, "MainMenuUsersButton"),
        Click(&usersPhase, "UsersNewButton"),
        // The default name as it stands.
        Click(&createUserPhase, "CreateUserOkButton"),
        [&] { return Player::Top() == &usersPhase && MivoWidgetReady("UsersDeleteButton"); },
        [&]
        {
            EXPECT_EQ(userData.UserCount(), 2);
            // The new player is row 1, after Ana at row 0, and selected.
            EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 1) << "the new player is the current one";
            return player.ClickWhenReady("UsersDeleteButton");
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
        [&] { return Player::Top() == &usersPhase && userData.UserCount() == 1; },
        [&]
        {
            // Deleting the current player made Ana current again, and the overlay label followed.
            EXPECT_TRUE(userData.CurrentUser()->name == "Ana");
            const WeUIComponent* label = MivoFindWidget("MenuOverlayCurrentUserLabel");
            EXPECT_TRUE(label && label->text == "Ana");
            return player.ClickWhenReady("UsersDeleteButton");
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
        // The last player cannot go.
        Click(&confirmationPhase, "Confirmation2OkButton"),
        [&] { return Player::Top() == &usersPhase && MivoWidgetReady("UsersOkButton"); },
        [&]
        {
            // The refused delete left the count at one.
            EXPECT_EQ(userData.UserCount(), 1);
            player.Press(kMivoEscapeKey); // Escape is OK
            return true;
        },
        [&] { return Player::Top() == &mainMenuPhase && MivoWidgetReady("MainMenuExitButton"); },
        PressOnce(kMivoEscapeKey),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);

    MivoUserData next;
    next.SetFolder(gameApp.playerFolder);
    ASSERT_TRUE(next.LoadUsers());
    ASSERT_EQ(next.UserCount(), 1);
    // The player who stayed is Ana, at index 0.
    EXPECT_TRUE(next.GetUser(0)->name == "Ana");
}

TEST_F(MenuFlow, TheCreditsScrollFromTheMainMenuAndBackAndEscapeReturnToIt)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // Vertical position of the credits text when the screen first became ready.
    float startY = 0.0f;
    player.steps = {
        [&] { return player.ClickWhenReady("MainMenuCreditsButton"); },
        [&] { return Player::Top() == &creditsPhase && MivoWidgetReady("CreditsBackButton"); },
        [&]
        {
            // yR is taken once the Back button is ready.
            startY = MivoFindWidget("CreditsTextWindow")->yR;
            return true;
        },
        Wait(20),
        [&]
        {
            // After 20 frames (2 s of game time), the text's yR is lower than at the start.
            EXPECT_LT(MivoFindWidget("CreditsTextWindow")->yR, startY) << "the text moves up";
            return player.ClickWhenReady("CreditsBackButton");
        },
        Click(&mainMenuPhase, "MainMenuCreditsButton"),
        [&] { return Player::Top() == &creditsPhase && MivoWidgetReady("CreditsBackButton"); },
        PressOnce(kMivoEscapeKey),
        [&] { return Player::Top() == &mainMenuPhase && MivoWidgetReady("MainMenuExitButton"); },
        PressOnce(kMivoEscapeKey),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
}

// ---- every choice of the main menu ----

namespace
{

// A click on a widget of the screen on top, once the widget is ready.
struct Move
{
    // The screen that must be on top before the click.
    WeAbstractPhase* screen;
    // Name of the widget to click on that screen.
    const char* click;
};

// Appends one step for each move. The move is captured by value, because callers pass braced
// temporaries that are gone before the steps run.
void AddClicks(Player& player, const std::vector<Move>& moves)
{
    for (const Move& move : moves)
        player.steps.push_back([&player, move]
                               { return Player::Top() == move.screen && player.ClickWhenReady(move.click); });
}

// The city of the first region that can be played, once the map stands still.
const char* OpenCityOfTheFirstRegion()
{
    // Static, so the pointer from c_str stays valid after return. The step calls this every frame,
    // and the name is rebuilt each time.
    static std::string name;
    // The loop runs only while zoomSpeed is 0, once the map stands still. While it is zooming, or
    // when no city qualifies, the empty name is returned.
    for (int32_t c = 1; c <= kMivoCitiesPerRegion && questPhase.zoomSpeed == 0.0f; ++c)
    {
        // Cities of region 1 are tried in order, QuestCityR1C1 upward, and the first qualifying
        // one wins.
        name = "QuestCityR1C" + std::to_string(c);
        const WeUIComponent* city = MivoFindWidget(name.c_str());
        // A missing widget counts as id 0.
        const int32_t id = city ? city->onMouseUp.id : 0;
        // A city qualifies when its mouse-up id lies in [kCityPlay, kCityEnter).
        if (id >= MivoQuestPhase::kCityPlay && id < MivoQuestPhase::kCityEnter)
            return name.c_str();
    }
    return "";
}

// The two clicks that end a run from the main menu: Exit, then Yes.
const std::vector<Move> kExit = {{&mainMenuPhase, "MainMenuExitButton"},
                                 {&confirmationPhase, "Confirmation1YesButton"}};

} // namespace

TEST_F(MenuFlow, EveryMainMenuChoiceOpensItsScreenAndReturnsAndAQuestStartsFromTheWorldMap)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // Each pair names the screen expected on top and the button that moves to the next screen.
    // Back buttons return to the screen that opened them.
    const std::vector<Move> walk = {
        {&mainMenuPhase, "MainMenuUsersButton"},
        {&usersPhase, "UsersOkButton"},
        {&mainMenuPhase, "MainMenuCreditsButton"},
        {&creditsPhase, "CreditsBackButton"},
        {&mainMenuPhase, "MainMenuOptionsButton"},
        {&optionsPhase, "OptionsBackButton"},
        {&mainMenuPhase, "MainMenuHighScoreButton"},
        {&highScorePhase, "HighScoreOkButton"},
        {&mainMenuPhase, "MainMenuNewGameButton"},
        {&newGamePhase, "NewGamePracticeButton"},
        {&practicePhase, "PracticeBackButton"},
        {&newGamePhase, "NewGameSkillButton"},
        {&skillPhase, "SkillBackButton"},
        {&newGamePhase, "NewGameQuestButton"},
        {&questDiffPhase, "DiffQuestButtonEasy"},
        {&questPhase, "QuestRegionLabel1"},
    };
    AddClicks(player, walk);
    // Clicked only once the world map is on top and a playable city has been found.
    player.steps.push_back(
        [&] { return Player::Top() == &questPhase && player.ClickWhenReady(OpenCityOfTheFirstRegion()); });
    // The city's first level loads; the run ends there, for the play has walks of its own.
    player.steps.push_back(
        [&]
        {
            // Waits, frame by frame, for the level screen to come up.
            if (Player::Top() != &playGamePhase)
                return false;
            EXPECT_EQ(userData.gameMode, MivoModeQuest);
            // Integer division by 1000 gives 0 for any questPlace from -999 to 999, for example 5
            // / 1000 = 0.
            EXPECT_EQ(gameApp.questPlace / 1000, 0) << "a city of the first region";
            EXPECT_EQ(phaseStack.GetPhases().GetCount(), 2) << "the player and the level, no menus";
            // Ends the run loop directly, since no menu is left to exit through. Run still checks
            // the engine shut down.
            engine.window->alive = false;
            return true;
        });
    Run(1);
}

TEST_F(MenuFlow, ALanguageChosenInTheOptionsShowsAtOnceAndAgainAtTheNextStart)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // Opens the language combo's list and picks its item 1.
    AddClicks(player, {{&mainMenuPhase, "MainMenuOptionsButton"},
                       {&optionsPhase, "OptionsLanguageCombo$Button"},
                       {&optionsPhase, "OptionsLanguageCombo$List$Item 1"}});
    player.steps.push_back(
        [&]
        {
            // Waits until the language code has switched to DE and the screen is ready again.
            if (localization.GetLanguageCode() != "DE" || !MivoWidgetReady("OptionsBackButton"))
                return false;
            EXPECT_EQ(MivoFindWidget("OptionsBackButton")->text, "Zurück")
                << "the screen in the new language";
            EXPECT_EQ(MivoFindWidget("OptionsLanguageCombo")->text, "Deutsch");
            return player.ClickWhenReady("OptionsBackButton");
        });
    AddClicks(player, kExit);
    Run(1);
    // The options file the run wrote into the temporary folder.
    const std::vector<unsigned char> file = TempFolder::ReadBytes(folder / "options.ini");
    // The newlines on both sides match the whole Language line, not a longer key or value that
    // merely contains it.
    EXPECT_NE(std::string(file.begin(), file.end()).find("\nLanguage=Deutsch\n"), std::string::npos);

    // The next start.
    player.steps.clear();
    // The step index restarts for the second run. The frame count does not.
    player.next = 0;
    player.steps.push_back(
        [&]
        {
            if (Player::Top() != &mainMenuPhase || !MivoWidgetReady("MainMenuExitButton"))
                return false;
            EXPECT_EQ(localization.GetLanguageCode(), "DE");
            // The German text shows at once on the main menu at the next start.
            EXPECT_EQ(MivoFindWidget("MainMenuExitButton")->text, "Beenden");
            return true;
        });
    AddClicks(player, kExit);
    Run(1);
    // Language 0 is selected again, so later tests do not start in German.
    localization.SelectLanguage(0);
}

// ---- the net-wait window ----

TEST_F(MenuFlow, ThePlayerCancelsAWaitForASilentServiceWithTheMouseAndKeepsTheScores)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    // A level score is added for Ana, and the size of upload.dat is read after it as the record
    // waiting to be sent.
    ASSERT_TRUE(userData.AddLevelScore({"Ana", 300, 12, 3017, 41.0f}));
    userData.FreeAll();
    // The fake score service is created with its Silent behaviour.
    ScoreServiceFake silent(ScoreServiceFake::Behaviour::Silent);
    // A reference into the config, so assigning to it changes the server address the game uses. It
    // is cleared again after the run.
    WeString& address = WeConfig::GetString("Mivo.Network.ServerAddress", "");
    // Points the game at the local fake's port.
    address = ("127.0.0.1:" + std::to_string(silent.Port())).c_str();
    // Size of upload.dat in the player folder, read fresh each call.
    const auto queued = [&] { return std::filesystem::file_size(folder / "upload.dat"); };
    // The size right after the score was added.
    const auto recordFile = queued();
    player.steps = {
        [&] { return Player::Top() == &mainMenuPhase && MivoWidgetReady("MainMenuExitButton"); },
        [&]
        {
            // The pending uploads are loaded into the game before the wait screen is pushed
            // directly onto the stack.
            EXPECT_TRUE(userData.LoadPendingUploads());
            phaseStack.Request(&netWaitPhase, WePhaseCommand::Push);
            return true;
        },
        [&] { return Player::Top() == &netWaitPhase && silent.Accepted() == 1; },
        [&] { return player.ClickWhenReady("NetCancel"); },
        [&] { return Player::Top() == &mainMenuPhase && MivoFindWidget("NetWindow") == nullptr; },
        [&]
        {
            EXPECT_EQ(netWaitPhase.outcome, MivoNetWaitPhase::Outcome::Cancelled);
            // Cancelling left upload.dat at its earlier size.
            EXPECT_EQ(queued(), recordFile) << "the record waits for the next round";
            return player.ClickWhenReady("MainMenuExitButton");
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
    // The address is cleared so later tests do not use it.
    address = "";
}

// ---- the skill ladder's screens ----

TEST_F(MenuFlow, TheSkillLadderIsPlayedFromTheMainMenuLevelAfterLevel)
{
    const PinnedBackgrounds light;
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // One step object reused twice in the list. The list holds copies, and Playing's lambda keeps
    // no state of its own.
    const Player::Step playing = Playing();
    player.steps = {
        Click(&mainMenuPhase, "MainMenuNewGameButton"),
        Click(&newGamePhase, "NewGameSkillButton"),
        Click(&skillPhase, "SkillPlayButton"),
        playing,
        [&]
        {
            // The first level played is the map at ladder[0].
            EXPECT_EQ(gameApp.mapToPlay, userData.CurrentUser()->skill.ladder[0].mapId);
            EXPECT_EQ(phaseStack.GetPhases().GetCount(), 2) << "the player and the level, no menus";
            PressWin();
            return true;
        },
        Click(&statisticPhase, "StatisticNextButton"),
        playing,
        [&]
        {
            // One win moved the ladder from level 0 to 1, and the next map is ladder[1].
            EXPECT_EQ(userData.CurrentUser()->skill.level, 1);
            EXPECT_EQ(gameApp.mapToPlay, userData.CurrentUser()->skill.ladder[1].mapId);
            // Escape opens the in-game menu, whose Exit leads back to the skill screen.
            player.Press(kMivoEscapeKey);
            return true;
        },
        Click(&menuIngamePhase, "MenuIngameExit"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
        [&] { return Player::Top() == &skillPhase && MivoWidgetReady("SkillBackButton"); },
        [&]
        {
            // The label shows level + 1: level 1 reads "2 / 300", as level 40 reads "41 / 300" in
            // a later test.
            EXPECT_EQ(MivoFindWidget("SkillLevel")->text, "2 / 300");
            EXPECT_EQ(MivoFindWidget("SkillLives")->text, "3") << "leaving costs no life";
            return player.ClickWhenReady("SkillBackButton");
        },
        Click(&newGamePhase, "NewGameBackButton"),
        Click(&mainMenuPhase, "MainMenuExitButton"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
}

// A player who knows the game, before the sixth level with two lives and cubes in stock.
TEST_F(MenuFlow, OnTheLadderACubeAnAbandonedLevelAFactAndTheFiftiethBonusLevelComeInTurn)
{
    const PinnedBackgrounds light;
    SaveSkilledPlayer(
        [](MivoSkillProgress& skill)
        {
            // Level 5 comes before the sixth level. Two lives and a stock of cubes are set as the
            // profile is saved.
            skill.level = 5;
            skill.lives = 2;
            // Cube slots 0 and 6 are stocked at kCubePrice, matching IngameBonusCube1 and
            // IngameBonusCube7.
            skill.cubes[0] = skill.cubes[6] = MivoPlayGamePhase::kCubePrice;
        });
    // Reads the current user each call, so it follows the profile the game holds at that moment.
    const auto skill = [] { return &userData.CurrentUser()->skill; };
    // A widget counts as shown only if it exists and is visible.
    const auto shown = [](const char* name) { return MivoFindWidget(name) && MivoFindWidget(name)->visible; };
    int32_t firstMap = 0;
    const Player::Step playing = Playing();
    // The two clicks that leave a level from its in-game menu, placed in the list twice.
    const Player::Step leaveToSkill[] = {
        Click(&menuIngamePhase, "MenuIngameExit"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    player.steps = {
        Click(&mainMenuPhase, "MainMenuNewGameButton"),
        Click(&newGamePhase, "NewGameSkillButton"),
        Click(&skillPhase, "SkillPlayButton"),
        playing,
        [&]
        {
            // Kept so the retry after the abandoned level can be compared with it.
            firstMap = gameApp.mapToPlay;
            EXPECT_EQ(playGamePhase.timeLimit, 300.0f);
            // Cube 7 is used while the level's 300 s limit is set.
            return player.ClickWhenReady("IngameBonusCube7");
        },
        [&] { return playGamePhase.timeLimit == 0.0f; },
        [&]
        {
            EXPECT_FALSE(shown("IngameTime")) << "no limit, no clock";
            // Using the cube spent its whole stock in slot 6.
            EXPECT_EQ(skill()->cubes[6], 0);
            // A second cube in the same level, cube 1, is tried next.
            return player.ClickWhenReady("IngameBonusCube1");
        },
        Wait(3),
        [&]
        {
            // Slot 0 still holds its stock: only one cube works per level.
            EXPECT_EQ(skill()->cubes[0], MivoPlayGamePhase::kCubePrice) << "one cube a level";
            EXPECT_EQ(playGamePhase.timeLimit, 0.0f);
            // F2 asks whether to abandon the level.
            player.Press(kF2Key);
            return true;
        },
        [&] {
            return Player::Top() == &confirmationPhase &&
                   player.ClickWhenReady("ConfirmationMediumYesButton");
        },
        [&] { return Player::Top() == &playGamePhase && playGamePhase.state != MivoPlayGamePhase::Playing; },
        playing,
        [&]
        {
            // Abandoning cost a life, 2 down to 1, and the same map loads again.
            EXPECT_EQ(skill()->lives, 1);
            EXPECT_EQ(gameApp.mapToPlay, firstMap) << "the same level again";
            EXPECT_EQ(playGamePhase.timeLimit, 300.0f) << "the cube lasted one level";
            PressWin();
            return true;
        },
        [&] { return Player::Top() == &statisticPhase && MivoWidgetReady("StatisticNextButton"); },
        [&]
        {
            // The sixth level won brings up the first fact on the statistics screen.
            EXPECT_TRUE(shown("StatisticGlobalWarmingWindow")) << "a fact after the sixth level";
            EXPECT_EQ(MivoFindWidget("StatisticGlobalWarmingHeadline")->text,
                      localization.Translate("Fact1:Headline"));
            return player.ClickWhenReady("StatisticNextButton");
        },
        playing,
        [&]
        {
            // Level 6 now, so the next map is ladder[6].
            EXPECT_EQ(gameApp.mapToPlay, skill()->ladder[6].mapId);
            player.Press(kMivoEscapeKey);
            return true;
        },
        leaveToSkill[0],
        leaveToSkill[1],
        [&]
        {
            // The in-memory profile is set to level 50 before Play is clicked.
            skill()->level = 50; // a bonus level comes before the fiftieth
            return Player::Top() == &skillPhase && player.ClickWhenReady("SkillPlayButton");
        },
        playing,
        [&]
        {
            // Map 20001 plays before ladder level 50, and it is the first bonus level, bonusIndex
            // 0.
            EXPECT_EQ(gameApp.mapToPlay, 20001) << "the first bonus level";
            EXPECT_EQ(userData.bonusIndex, 0);
            PressWin();
            return true;
        },
        Click(&statisticPhase, "StatisticNextButton"),
        playing,
        [&]
        {
            // After the bonus level the ladder resumes at ladder[50].
            EXPECT_EQ(gameApp.mapToPlay, skill()->ladder[50].mapId) << "the ladder goes on";
            EXPECT_EQ(skill()->bonusLevelsDone, 1);
            // The bonus win raised the lives from 1 back to 2.
            EXPECT_EQ(skill()->lives, 2) << "a bonus level gives a life";
            player.Press(kMivoEscapeKey);
            return true;
        },
        leaveToSkill[0],
        leaveToSkill[1],
        Click(&skillPhase, "SkillBackButton"),
        Click(&newGamePhase, "NewGameBackButton"),
        Click(&mainMenuPhase, "MainMenuExitButton"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
}

TEST_F(MenuFlow, TheLastLevelOfTheLadderWonEndsTheGameOnTheEndScreenWhichBooksItOnce)
{
    const PinnedBackgrounds light;
    // Level 299, so the next level played is the ladder's last, the 300th.
    SaveSkilledPlayer([](MivoSkillProgress& skill) { skill.level = 299; });
    // Number of entries in the skill score table.
    const auto skillScores = [] { return userData.scores.skillTable.size(); };
    player.steps = {
        Click(&mainMenuPhase, "MainMenuNewGameButton"),
        Click(&newGamePhase, "NewGameSkillButton"),
        Click(&skillPhase, "SkillPlayButton"),
        Playing(),
        [&]
        {
            PressWin();
            return true;
        },
        Click(&statisticPhase, "StatisticNextButton"),
        [&] { return Player::Top() == &endGamePhase && MivoWidgetReady("EndGameOkButton"); },
        [&]
        {
            // Winning the last level added one entry, with level 300, and reset the ladder to 0.
            EXPECT_EQ(skillScores(), 1u);
            EXPECT_EQ(userData.scores.skillTable[0].level, 300);
            EXPECT_EQ(userData.CurrentUser()->skill.level, 0) << "a new ladder waits";
            return player.ClickWhenReady("EndGameOkButton");
        },
        Click(&newGamePhase, "NewGameBackButton"),
        [&]
        {
            // Back on the main menu the table still holds one entry: leaving the end screen added
            // none.
            EXPECT_EQ(skillScores(), 1u) << "booked once";
            return Player::Top() == &mainMenuPhase && player.ClickWhenReady("MainMenuExitButton");
        },
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
}

TEST_F(MenuFlow, NewGameLeadsToTheSkillLadderWhereAPlayerCanStartAgain)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    // The level is set on the new profile before it is saved.
    userData.CurrentUser()->skill.level = 40;
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    player.steps = {
        Click(&mainMenuPhase, "MainMenuNewGameButton"),
        Click(&newGamePhase, "NewGameSkillButton"),
        [&] { return Player::Top() == &skillPhase && MivoWidgetReady("SkillQuitButton"); },
        [&]
        {
            EXPECT_EQ(userData.gameMode, MivoModeSkill);
            // Level 40 shows as "41 / 300", with 3 lives.
            EXPECT_EQ(MivoFindWidget("SkillLevel")->text, "41 / 300");
            EXPECT_EQ(MivoFindWidget("SkillLives")->text, "3");
            // Quit asks through the large confirmation and, on Yes, returns to the new-game
            // screen.
            return player.ClickWhenReady("SkillQuitButton");
        },
        Click(&confirmationPhase, "ConfirmationLargeYesButton"),
        Click(&newGamePhase, "NewGameSkillButton"),
        [&] { return Player::Top() == &skillPhase && MivoWidgetReady("SkillBackButton"); },
        [&]
        {
            // After quitting, the ladder restarts at level 0, shown as "1 / 300".
            EXPECT_EQ(MivoFindWidget("SkillLevel")->text, "1 / 300") << "a new ladder";
            return player.ClickWhenReady("SkillBackButton");
        },
        Click(&newGamePhase, "NewGameBackButton"),
        Click(&mainMenuPhase, "MainMenuExitButton"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
}

// ---- saves that fail ----

TEST_F(MenuFlow, AFolderThatStopsTakingSavesIsToldOnceAndTheNextStartFindsEverything)
{
    ASSERT_TRUE(userData.CreateUser("Ana"));
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    // Beside each file a folder of its name: no save can make its file.
    const std::vector<std::string> blockers = {folder / "users.dat.tmp", folder / "options.ini.tmp"};
    for (const std::string& blocker : blockers)
        ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    // Counts how many times the cannot-save dialog appeared.
    int32_t told = 0;
    // Builds a step that waits `frames` frames, failing any frame in which a confirmation is on
    // top. Each step built gets its own counter.
    const auto noDialog = [&](int32_t frames)
    {
        return [&, count = 0, frames]() mutable
        {
            EXPECT_NE(Player::Top(), &confirmationPhase) << "told once";
            return ++count >= frames;
        };
    };
    AddClicks(player, {{&mainMenuPhase, "MainMenuUsersButton"},
                       {&usersPhase, "UsersNewButton"},
                       {&createUserPhase, "CreateUserOkButton"},
                       {&usersPhase, "UsersOkButton"}});
    // The later steps are appended after the four clicks that create and confirm a new player.
    player.steps.insert(
        player.steps.end(),
        {// Leaving the users screen saved the new player, and failed.
         [&]
         {
             if (Player::Top() != &confirmationPhase || !MivoWidgetReady("ConfirmationMediumOkButton"))
                 return false;
             // Counted once each time the dialog is reached ready.
             ++told;
             EXPECT_TRUE(confirmationPhase.textKey == "UI: Cannot save");
             // After the loop, `last` holds the final phase GetPhases yields and `below` the one
             // before it. With the dialog on top, `below` must be the main menu.
             const WeAbstractPhase *below = nullptr, *last = nullptr;
             for (const WeAbstractPhase* phase : phaseStack.GetPhases())
                 below = std::exchange(last, phase);
             EXPECT_EQ(below, &mainMenuPhase) << "the dialog is over the menu";
             return player.ClickWhenReady("ConfirmationMediumOkButton");
         },
         Click(&mainMenuPhase, "MainMenuOptionsButton"), Click(&optionsPhase, "OptionsBackButton"),
         [&] { return Player::Top() == &mainMenuPhase; }, noDialog(20),
         // The players' screen reloads the file: the new player is still there.
         Click(&mainMenuPhase, "MainMenuUsersButton"),
         [&]
         {
             if (Player::Top() != &usersPhase || !MivoWidgetReady("UsersOkButton"))
                 return false;
             // Two rows: Ana and the new player, who is still there although the save failed.
             EXPECT_EQ(MivoUsersList()->rowCount, 2);
             return true;
         },
         Click(&usersPhase, "UsersOkButton"), noDialog(20),
         // The folder takes saves again; the exit saves what is owed.
         [&]
         {
             // rmdir returns 0 once each blocker folder is gone, so the exit's saves can make
             // their files.
             for (const std::string& blocker : blockers)
                 EXPECT_EQ(rmdir(blocker.c_str()), 0);
             return true;
         },
         Click(&mainMenuPhase, "MainMenuExitButton"), Click(&confirmationPhase, "Confirmation1YesButton")});
    Run(1);
    // One dialog in the whole run, although both users.dat and options.ini were blocked.
    EXPECT_EQ(told, 1);

    MivoUserData next;
    next.SetFolder(gameApp.playerFolder);
    ASSERT_TRUE(next.LoadUsers());
    ASSERT_EQ(next.UserCount(), 2);
    // The second profile kept the default name, "Player".
    EXPECT_TRUE(next.GetUser(1)->name == "Player");
    const std::vector<unsigned char> options = TempFolder::ReadBytes(folder / "options.ini");
    EXPECT_NE(std::string(options.begin(), options.end()).find("\nBrightness=0.500000\n"), std::string::npos)
        << "the options the run had to keep";
}

TEST_F(MenuFlow, WithoutAPlayerFolderTheGameSaysSoOnceAndPlaysOnWritingNothing)
{
    // The four save files, checked both at the filesystem root and in the working directory, where
    // the game might fall back when it has no folder.
    const char* const stray[] = {"/options.ini", "/users.dat", "/hiscores.dat", "/upload.dat",
                                 "options.ini",  "users.dat",  "hiscores.dat",  "upload.dat"};
    // None of them may exist before the run, or the check after it would prove nothing.
    for (const char* path : stray)
        ASSERT_FALSE(std::filesystem::exists(path)) << path;
    // The documents folder lies under a file: no folder can be made.
    const std::string blocked = folder / "file";
    // A plain file, so no directory can be made under it.
    std::ofstream(blocked) << "x";
    // The current value, if any, is kept so it can be restored after the run.
    const char* oldDocuments = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string savedDocuments = oldDocuments ? oldDocuments : "";
    // The documents folder now points below the plain file, so no folder can be created there.
    setenv("XDG_DOCUMENTS_DIR", (blocked + "/Documents").c_str(), 1);
    // Cleared so the game has to look for its player folder again at start.
    gameApp.playerFolder.clear();
    int32_t told = 0;
    player.steps = {
        [&]
        {
            if (Player::Top() != &confirmationPhase || !MivoWidgetReady("ConfirmationMediumOkButton"))
                return false;
            ++told;
            // The dialog carries the no-player-folder text.
            EXPECT_TRUE(confirmationPhase.textKey == "UI: No player folder");
            return player.ClickWhenReady("ConfirmationMediumOkButton");
        },
        // Nobody to play as: the name dialog was waiting beneath.
        Click(&createUserPhase, "CreateUserOkButton"),
        Click(&usersPhase, "UsersOkButton"),
        [&]
        {
            // The dialog does not come back on reaching the main menu.
            EXPECT_NE(Player::Top(), &confirmationPhase) << "said once";
            return Player::Top() == &mainMenuPhase;
        },
        Click(&mainMenuPhase, "MainMenuOptionsButton"),
        Click(&optionsPhase, "OptionsBackButton"),
        Click(&mainMenuPhase, "MainMenuUsersButton"),
        [&]
        {
            if (Player::Top() != &usersPhase || !MivoWidgetReady("UsersOkButton"))
                return false;
            // The player made in this run is still listed, although nothing could be saved.
            EXPECT_EQ(MivoUsersList()->rowCount, 1) << "the player of the run stays";
            return player.ClickWhenReady("UsersOkButton");
        },
        Click(&mainMenuPhase, "MainMenuExitButton"),
        Click(&confirmationPhase, "Confirmation1YesButton"),
    };
    Run(1);
    // The environment variable is restored, or removed if it was unset before.
    if (oldDocuments)
        setenv("XDG_DOCUMENTS_DIR", savedDocuments.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    // The dialog appeared once in the whole run.
    EXPECT_EQ(told, 1);
    // The run left none of the save files at the root or in the working directory.
    for (const char* path : stray)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
}
