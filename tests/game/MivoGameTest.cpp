/*
 * Exercises MivoGame's start and frame logic: the command-line number, keyboard layout names, the
 * playlist order, the chain of display tries and Init's reading of options.ini, plus muting on
 * foreground changes and the save-problem dialog. RecordedGame replaces display creation and the
 * foreground check, so Init's fallback chain runs with no real display, failing as many tries as
 * asked and noting each try with the bloom and windowed flags of that moment. GameInit points the
 * game at a temporary player folder; UndoInit returns the shared phase stack, profiles, audio
 * device, display modes and UI styles to their start.
 */
#include "MivoGame.h"
#include "../core/RecordingEngineParts.h"
#include "../core/TempFolder.h"
#include "MivoCityButtonStyle.h"
#include "MivoConfirmationPhase.h"
#include "MivoIntroPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoPlayerFile.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WePhaseStack.h"
#include "WeRenderDevice.h"
#include "WeTimer.h"
#include "WeUIMain.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

namespace
{

// The game with the display creation recorded (and failing as often as asked) and the
// foreground chosen by the test.
class RecordedGame : public MivoGame
{
public:
    // Tries 1 to failures fail and the rest succeed: with failures 2 the third call finds 3 > 2
    // and returns true; failures 9, the chain's whole length, fails every try.
    bool CreateDisplay(WeWindowStyle style, int32_t width, int32_t height, WeDisplayMode mode,
                       bool antialias) override
    {
        tries.push_back({style, width, height, mode, antialias});
        // The flags are copied at each call, so a test can tell at which try Init turned bloom off
        // or went windowed.
        bloomAtTry.push_back(bloom);
        windowedAtTry.push_back(windowed);
        return static_cast<int32_t>(tries.size()) > failures;
    }
    bool InForeground() const override { return foreground; }

    int32_t failures = 0;
    bool foreground = true;
    std::vector<MivoDisplayTry> tries;
    std::vector<bool> bloomAtTry;
    std::vector<bool> windowedAtTry;
};

class GameInit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.playerFolder = folder / "";
        game.playerFolder.pop_back();
        // No offered display modes: Init keeps the requested size rather than matching it to a
        // list.
        renderDevice.displayModes.Clear();
    }
    void TearDown() override
    {
        UndoInit();
        // Init sets the timer's floor from the frame rate; the value from before the test is put
        // back.
        timer.minimumDelta = savedFloor;
    }
    // The screens Init queued are entered and left: the next test (or Init) finds an empty stack.
    void UndoInit()
    {
        phaseStack.Update();
        phaseStack.LeaveAll();
        userData.FreeAll();
        // Unmutes once per counted mute while the device runs, bringing the count back to 0 for
        // the next test.
        for (int32_t n = audioDevice.GetMuteCount(); audioDevice.IsInitialised() && n > 0; --n)
            audioDevice.MuteSounds(false);
        audioDevice.Shutdown();
        renderDevice.displayModes.Clear();
        // Frees the style Init registered, as the UI's shutdown would, and nothing else.
        WeUIStyle* city = nullptr;
        if (uiMain.styles.Remove("MivoCityButton", &city))
            delete city;
        engine.shutDown = false; // as before any start: the profile store saves again
    }
    void WriteOptions(const std::string& lines) const
    {
        // A temporary ofstream writes the section header and the lines and closes at the end of
        // the statement, before Init reads the file.
        std::ofstream(folder / "options.ini") << "[Options]\n" << lines;
    }

    TempFolder folder;
    RecordedGame game;
    // Taken when the fixture is built, before SetUp or Init touch the timer.
    double savedFloor = timer.minimumDelta;
};

} // namespace

// ---- command line ----

TEST(GameCommandLine, TheCharactersBeforeTheFirstBlankAreTheNumber)
{
    EXPECT_EQ(MivoGame::ParseCommandLineNumber(""), 0);
    // An empty and a null line both read as 0.
    EXPECT_EQ(MivoGame::ParseCommandLineNumber(nullptr), 0);
    EXPECT_EQ(MivoGame::ParseCommandLineNumber("0"), 0);
    EXPECT_EQ(MivoGame::ParseCommandLineNumber("1"), 1);
    EXPECT_EQ(MivoGame::ParseCommandLineNumber("12 x"), 12);
    // A leading blank ends the number before any digit.
    EXPECT_EQ(MivoGame::ParseCommandLineNumber(" 7"), 0);
    // Each character adds c - '0' to ten times the value: '-' gives 45 - 48 = -3, then -3 * 10 + 5
    // = -25.
    EXPECT_EQ(MivoGame::ParseCommandLineNumber("-5"), -25)
        << "'-' counts as the digit '-' - '0', as the launcher's reader did";
}

TEST(GameCommandLine, AVeryLongNumberWrapsInsteadOfOverflowing)
{
    // 99999999999 mod 2^32 = 1215752191 (as a signed word: the same, it is below 2^31).
    EXPECT_EQ(MivoGame::ParseCommandLineNumber("99999999999"), 1215752191);
}

TEST_F(GameInit, OnlyANumberOfOneOrMoreSkipsTheIntroAndAFastStartWithoutPlayersGoesToTheUsers)
{
    // The profile store reads the temporary folder, which holds no profile yet.
    userData.SetFolder(game.playerFolder);
    // 0, and -25 as "-5" reads, are both below 1, so the intro plays.
    for (int32_t number : {0, -25})
    {
        game.commandLineNumber = number;
        EXPECT_EQ(game.FirstScreen(), MivoFirstScreen::Intro) << number;
    }
    game.commandLineNumber = 1;
    EXPECT_EQ(game.FirstScreen(), MivoFirstScreen::Users) << "no profile: nobody to play as";
    ASSERT_TRUE(userData.CreateUser("Ana"));
    // With a profile there, a fast start opens the main menu.
    EXPECT_EQ(game.FirstScreen(), MivoFirstScreen::MainMenu);
}

// ---- language and keyboard ----

TEST(GameKeyboard, LayoutsByLanguageCodeAsEightHexadecimalDigits)
{
    // The layout numbers printed in hexadecimal and padded to eight digits: 2074 is 81A, 3098 is
    // C1A, 1033 is 409.
    EXPECT_EQ(MivoGame::KeyboardLayoutName(MivoGame::KeyboardLayoutOf("SR")), "0000081A");
    EXPECT_EQ(MivoGame::KeyboardLayoutName(MivoGame::KeyboardLayoutOf("SRC")), "00000C1A");
    EXPECT_EQ(MivoGame::KeyboardLayoutName(MivoGame::KeyboardLayoutOf("EN")), "00000409");
    // An empty or unknown code falls back to 1033, the number EN maps to.
    EXPECT_EQ(MivoGame::KeyboardLayoutOf(""), 1033);
    EXPECT_EQ(MivoGame::KeyboardLayoutOf("sr"), 1033) << "codes are compared exactly";
}

// ---- playlist ----

TEST(GamePlaylist, PlayTracksRotateAndTheMenuTrackRepeats)
{
    // Tracks 1 to 13 follow each other and 13 wraps to 1; 14, the menu track, follows itself.
    EXPECT_EQ(MivoGame::FollowingTrack(1), 2);
    EXPECT_EQ(MivoGame::FollowingTrack(12), 13);
    EXPECT_EQ(MivoGame::FollowingTrack(13), 1);
    EXPECT_EQ(MivoGame::FollowingTrack(14), 14);
    // The config key names the track by its number, without padding.
    EXPECT_EQ(MivoGame::MusicKey(14), "Sound.Music.M14Master");
    EXPECT_EQ(MivoGame::MusicKey(3), "Sound.Music.M3Master");
}

TEST(GamePlaylist, ChannelZeroPlaysTheTrackAfterTheOneThatEnded)
{
    // RunPlaylist plays on the real audio device, so it is started here and shut down at the end.
    ASSERT_TRUE(audioDevice.Init());
    RecordedGame game;
    game.musicTrack = 14;
    // Channel 0 is silent: the track after 14 is 14 again, and it starts.
    game.RunPlaylist();
    EXPECT_TRUE(audioDevice.IsMusicPlaying(0)) << "the generated menu music is in the package";
    EXPECT_EQ(game.musicTrack, 14);

    audioDevice.StopMusic(0);
    game.musicTrack = 13;
    // The track after 13 is 1.
    game.RunPlaylist();
    EXPECT_EQ(game.musicTrack, 1);
    EXPECT_TRUE(audioDevice.IsMusicPlaying(0));
    game.RunPlaylist();
    EXPECT_EQ(game.musicTrack, 1) << "nothing changes while the music plays";
    audioDevice.Shutdown();
}

// ---- display modes ----

TEST(GameDisplay, TheNineTriesOfAFullScreenRequest)
{
    // DisplayTries fills all kTryCount tries from the one request.
    MivoDisplayTry tries[MivoGame::kTryCount];
    MivoGame::DisplayTries(WeWindowStyle::PopUp, 800, 600, WeDisplayMode::FullScreen, false, tries);
    constexpr WeWindowStyle popUp = WeWindowStyle::PopUp, framed = WeWindowStyle::CaptionMinimise;
    constexpr WeDisplayMode full = WeDisplayMode::FullScreen, maximised = WeDisplayMode::Maximised,
                            window = WeDisplayMode::Windowed;
    // After the two full-screen tries at the asked size come maximised pop-ups at that size, then
    // at 1024 x 768 and 640 x 480 twice, then framed windows at those two sizes.
    const MivoDisplayTry expected[] = {
        {popUp, 800, 600, full, true},       {popUp, 800, 600, full, false},
        {popUp, 800, 600, maximised, false}, {popUp, 1024, 768, maximised, false},
        {popUp, 640, 480, maximised, false}, {popUp, 1024, 768, maximised, false},
        {popUp, 640, 480, maximised, false}, {framed, 1024, 768, window, false},
        {framed, 640, 480, window, false}};
    for (int32_t i = 0; i < MivoGame::kTryCount; ++i)
    {
        EXPECT_EQ(tries[i].windowStyle, expected[i].windowStyle) << i;
        EXPECT_EQ(tries[i].width, expected[i].width) << i;
        EXPECT_EQ(tries[i].height, expected[i].height) << i;
        EXPECT_EQ(tries[i].displayMode, expected[i].displayMode) << i;
        EXPECT_EQ(tries[i].antialias, expected[i].antialias) << i;
    }
}

TEST(GameDisplay, AWindowedRequestKeepsItsModeInTheMiddleTries)
{
    MivoDisplayTry tries[MivoGame::kTryCount];
    MivoGame::DisplayTries(WeWindowStyle::CaptionMinimise, 1280, 720, WeDisplayMode::Windowed, true, tries);
    // A windowed request stays windowed in tries 2 to 6, where a full-screen one is maximised.
    for (int32_t i = 2; i < 7; ++i)
        EXPECT_EQ(tries[i].displayMode, WeDisplayMode::Windowed) << i;
}

// ---- Init ----

TEST_F(GameInit, WithoutAnOptionsFileEveryOptionTakesItsDefault)
{
    // No options.ini in the player folder.
    ASSERT_TRUE(game.Init());
    // The options key is the folder's options path with a leading '*'.
    EXPECT_EQ(game.optionsKey, ("*" + folder / "options").c_str());
    EXPECT_FLOAT_EQ(game.brightness, 0.5f);
    EXPECT_FALSE(game.bloom);
    EXPECT_FALSE(game.windowed);
    ASSERT_EQ(game.tries.size(), 1u);
    EXPECT_EQ(game.tries[0].windowStyle, WeWindowStyle::PopUp) << "full screen";
    EXPECT_EQ(game.tries[0].displayMode, WeDisplayMode::FullScreen);
    EXPECT_FALSE(game.tries[0].antialias) << "no multisampling unless the options ask";
    EXPECT_DOUBLE_EQ(timer.minimumDelta, 1.0 / double(WeConfig::GetFloat("Mivo.GamePlay.FrameRate", 60.0f)))
        << "the menus are paced from the start";
    EXPECT_FLOAT_EQ(audioDevice.GetMusicVolume(3), 1.0f);
    EXPECT_FLOAT_EQ(audioDevice.GetSoundVolume(), 1.0f);
    // Music starts on track 14, the menu track; the next play track lies in the rotation 1 to 13.
    EXPECT_EQ(game.musicTrack, 14);
    EXPECT_GE(game.nextPlayTrack, 1);
    EXPECT_LE(game.nextPlayTrack, 13);
    EXPECT_EQ(renderDevice.bloomMode, 0) << "bloom off in the options";
    EXPECT_FALSE(renderDevice.refraction);
}

TEST_F(GameInit, InitRegistersTheCityButtonStyle)
{
    ASSERT_EQ(uiMain.GetStyle("MivoCityButton"), nullptr);
    ASSERT_TRUE(game.Init());
    EXPECT_NE(dynamic_cast<MivoCityButtonStyle*>(uiMain.GetStyle("MivoCityButton")), nullptr);
}

TEST_F(GameInit, TheOptionsFileIsReadFromThePlayerFolder)
{
    WriteOptions("Brightness=0.75\nBloom=1\nWindowed=1\nResolutionWidth=1024\nResolutionHeight=768\n"
                 "MusicVolume=0.25\nSoundVolume=0.5\n");
    ASSERT_TRUE(audioDevice.Init()); // the engine's start would have started it
    ASSERT_TRUE(game.Init());
    EXPECT_FLOAT_EQ(game.brightness, 0.75f);
    EXPECT_TRUE(game.bloom);
    EXPECT_TRUE(game.windowed);
    EXPECT_TRUE(game.windowedAtStart);
    ASSERT_EQ(game.tries.size(), 1u);
    EXPECT_EQ(game.tries[0].windowStyle, WeWindowStyle::CaptionMinimise);
    EXPECT_EQ(game.tries[0].displayMode, WeDisplayMode::Windowed);
    EXPECT_EQ(game.tries[0].width, 1024) << "no offered modes: the request stands";
    // The one MusicVolume option sets all four music channels.
    for (int32_t channel = 0; channel < 4; ++channel)
        EXPECT_FLOAT_EQ(audioDevice.GetMusicVolume(channel), 0.25f) << channel;
    EXPECT_FLOAT_EQ(audioDevice.GetSoundVolume(), 0.5f);
    EXPECT_EQ(renderDevice.bloomMode, WeConfig::GetInt("Mivo.Render.Bloom", 1));
    // The audio device outlives the test, so its volumes go back to 1 before it shuts down.
    audioDevice.SetSoundVolume(1.0f);
    for (int32_t channel = 0; channel < 4; ++channel)
        audioDevice.SetMusicVolume(1.0f, channel);
    audioDevice.Shutdown();
}

// Two failures make three tries: only the first can be multisampled, and only with Antialias=1.
TEST_F(GameInit, TheAntialiasOptionDecidesTheFirstTryAndTheRestArePlain)
{
    struct Row
    {
        const char* options;
        bool firstTryMultisampled;
    } rows[] = {{"", false}, {"Antialias=0\n", false}, {"Antialias=1\n", true}};
    for (const Row& row : rows)
    {
        WriteOptions(row.options);
        // A fresh game per row, on the same folder, so its try list starts empty; UndoInit clears
        // what each Init set up.
        RecordedGame fresh;
        fresh.playerFolder = game.playerFolder;
        fresh.failures = 2;
        ASSERT_TRUE(fresh.Init()) << row.options;
        ASSERT_EQ(fresh.tries.size(), 3u);
        EXPECT_EQ(fresh.tries[0].antialias, row.firstTryMultisampled) << row.options;
        EXPECT_FALSE(fresh.tries[1].antialias || fresh.tries[2].antialias) << row.options;
        UndoInit();
    }
}

TEST_F(GameInit, AFrameRateThatIsNotAPositiveNumberLeavesTheFloor)
{
    // A reference to the stored rate, so Init reads each value written here; the shipped value is
    // kept to restore at the end.
    float& rate = WeConfig::GetFloat("Mivo.GamePlay.FrameRate", 60.0f);
    const float shipped = rate;
    for (float bad : {0.0f, -30.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        rate = bad;
        // A marker floor: Init must leave it for zero, negative, infinite and NaN rates.
        timer.minimumDelta = 0.001;
        ASSERT_TRUE(game.Init());
        EXPECT_DOUBLE_EQ(timer.minimumDelta, 0.001) << bad;
        UndoInit();
    }
    rate = 30.0f;
    ASSERT_TRUE(game.Init());
    // A valid rate of 30 sets the floor to one frame's time, 1 / 30 s.
    EXPECT_DOUBLE_EQ(timer.minimumDelta, 1.0 / 30.0);
    rate = shipped;
}

TEST_F(GameInit, FailingTriesTurnBloomOffAtTheSixthAndGoWindowedAtTheEighth)
{
    WriteOptions("Bloom=1\n");
    // Seven failures, so the eighth try succeeds.
    game.failures = 7;
    ASSERT_TRUE(game.Init());
    ASSERT_EQ(game.tries.size(), 8u);
    // Index 4, the fifth try, still has bloom; the sixth, index 5, runs without it, and the render
    // device's bloom ends off.
    EXPECT_TRUE(game.bloomAtTry[4]);
    EXPECT_FALSE(game.bloomAtTry[5]);
    EXPECT_EQ(renderDevice.bloomMode, 0);
    // The seventh try is not yet windowed; the eighth goes windowed with a framed window.
    EXPECT_FALSE(game.windowedAtTry[6]);
    EXPECT_TRUE(game.windowedAtTry[7]);
    EXPECT_EQ(game.tries[7].windowStyle, WeWindowStyle::CaptionMinimise);
    EXPECT_TRUE(game.windowedAtStart) << "no restart question for a mode the start already chose";
    EXPECT_EQ(game.windowStyle, WeWindowStyle::CaptionMinimise);
}

TEST_F(GameInit, WhenEveryTryFailsInitReportsTheEngineTextOrItsOwn)
{
    // All nine tries fail.
    game.failures = 9;
    // With no text set, Init writes its own.
    engine.lastError = "";
    EXPECT_FALSE(game.Init());
    EXPECT_EQ(game.tries.size(), 9u);
    EXPECT_EQ(engine.lastError, "Cannot initialize game engine. Please, contact software author!");

    RecordedGame second;
    second.playerFolder = game.playerFolder;
    second.failures = 9;
    engine.lastError = "Device lost its way";
    EXPECT_FALSE(second.Init());
    EXPECT_EQ(engine.lastError, "Device lost its way") << "a more precise text is kept";
    engine.lastError = "";
}

TEST_F(GameInit, CreateDisplayWritesTheEngineSettingsAndStartsTheEngine)
{
    RecordingEngineScope scope;
    // A plain MivoGame, not RecordedGame, so its own CreateDisplay writes engine.settings and
    // starts the engine.
    MivoGame plain;
    // A window that fits the screen (the offscreen driver's is 1024 x 768) keeps its size.
    ASSERT_TRUE(plain.CreateDisplay(WeWindowStyle::CaptionMinimise, 800, 600, WeDisplayMode::Windowed, true));
    const WeEngineSettings& settings = engine.settings;
    EXPECT_EQ(settings.windowStyle, WeWindowStyle::CaptionMinimise);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(settings.displayMode, WeDisplayMode::Windowed);
    // Antialias true asks for 4 samples; the later call with false asks for 0.
    EXPECT_EQ(settings.multisampleType, 4);
    EXPECT_FALSE(settings.verticalSync);
    EXPECT_FLOAT_EQ(settings.gravity[1], 0.0f);
    EXPECT_FALSE(settings.physicsFlag);
    EXPECT_TRUE(settings.keyboardFlag);
    EXPECT_TRUE(engine.initialised);
    EXPECT_EQ(scope.parts.renderDeviceWidth, 800);
    // The engine is shut down before the second display, which starts it again.
    engine.Shutdown();
    ASSERT_TRUE(plain.CreateDisplay(WeWindowStyle::PopUp, 640, 480, WeDisplayMode::Maximised, false));
    EXPECT_EQ(engine.settings.multisampleType, 0);
}

TEST_F(GameInit, AFailingRenderDeviceWalksTheWholeChainOnTheRealEngine)
{
    RecordingEngineScope scope;
    // Every try's render device start fails, so the chain runs to its end.
    scope.parts.failing.insert("InitRenderDevice");
    MivoGame plain;
    plain.playerFolder = game.playerFolder;
    EXPECT_FALSE(plain.Init());
    EXPECT_EQ(scope.parts.Count("InitRenderDevice"), MivoGame::kTryCount) << "each failure undid its start";
    EXPECT_FALSE(engine.initialised);
    EXPECT_TRUE(plain.windowed) << "the last tries are windowed";
    engine.lastError = "";
}

// ---- foreground ----

TEST_F(GameInit, InitAndTheRunLoopsActivationLeaveEffectsAudible)
{
    // Init leaves one mute more than before; the run loop's OnActivate removes it.
    ASSERT_TRUE(audioDevice.Init());
    const int32_t before = audioDevice.GetMuteCount();
    ASSERT_TRUE(game.Init());
    EXPECT_EQ(audioDevice.GetMuteCount(), before + 1);
    game.OnActivate();
    EXPECT_EQ(audioDevice.GetMuteCount(), before);
    audioDevice.Shutdown();
}

TEST_F(GameInit, LosingTheForegroundPausesMusicAndMutesEffectsReturningUndoesBoth)
{
    ASSERT_TRUE(audioDevice.Init());
    const int32_t before = audioDevice.GetMuteCount();
    game.Update(); // the first frame in the foreground calls neither operation
    EXPECT_EQ(audioDevice.GetMuteCount(), before);
    EXPECT_TRUE(audioDevice.IsMusicPlaying(0)) << "the menu music started";

    uiMain.pressedMask = 1; // the left button held as the player switches away
    // The switch to the background is noticed on the next Update.
    game.foreground = false;
    game.Update();
    EXPECT_EQ(uiMain.pressedMask, 0) << "its release never reaches the poll: let go of it now";
    EXPECT_EQ(audioDevice.GetMuteCount(), before + 1);
    EXPECT_FALSE(audioDevice.IsMusicPlaying(0));
    game.Update();
    EXPECT_EQ(audioDevice.GetMuteCount(), before + 1) << "only the edge counts";

    game.foreground = true;
    game.Update();
    EXPECT_EQ(audioDevice.GetMuteCount(), before);
    EXPECT_TRUE(audioDevice.IsMusicPlaying(0)) << "resumed, not restarted by the playlist";
    EXPECT_EQ(game.musicTrack, 14);
    audioDevice.Shutdown();
}

TEST_F(GameInit, TheUICursorShowsOnlyWithTheMenuCursorFlag)
{
    uiMain.cursorVisible = true;
    // Without menuCursor an Update hides the UI cursor; with it, the cursor shows just while the
    // engine reports it inside the window.
    game.Update();
    EXPECT_FALSE(uiMain.cursorVisible);
    game.menuCursor = true;
    game.Update();
    EXPECT_EQ(uiMain.cursorVisible, engine.cursorInside);
    // The shared UI is left with the cursor hidden.
    uiMain.cursorVisible = false;
}

TEST_F(GameInit, ExitFreesTheProfilesAndEndsTheProgram)
{
    ASSERT_TRUE(game.Init());
    ASSERT_TRUE(userData.CreateUser("Ana"));
    // Exit frees every profile and leaves no current one.
    EXPECT_TRUE(game.Exit());
    EXPECT_EQ(userData.UserCount(), 0);
    EXPECT_EQ(userData.CurrentUser(), nullptr);
}

TEST_F(GameInit, ASaveProblemIsToldOnlyOverAScreenThatWaitsForThePlayer)
{
    ASSERT_TRUE(game.Init()); // the intro
    phaseStack.Update();
    ASSERT_EQ(phaseStack.GetTop(), &introPhase);
    // A disk-full failure on the profile file is recorded while the intro is on top.
    saveProblems.Failed(folder / "users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    for (int32_t frame = 0; frame < 3; ++frame)
        game.Update();
    EXPECT_NE(phaseStack.GetTop(), &confirmationPhase) << "the intro goes on by itself";
    // A queued change of screens goes first; the dialog comes over the screen it brings.
    phaseStack.Request(&mainMenuPhase, WePhaseCommand::Switch);
    // The switch is carried out first, with no dialog in the same frame.
    game.Update();
    EXPECT_EQ(phaseStack.GetTop(), &mainMenuPhase);
    // On the next frame the dialog comes over the main menu, with only an OK button.
    game.Update();
    ASSERT_EQ(phaseStack.GetTop(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Disk full");
    EXPECT_TRUE(confirmationPhase.okOnly);
    // Answered, it does not come back for the same cause.
    phaseStack.Request(nullptr, WePhaseCommand::Pop);
    // The same cause again after the answer.
    saveProblems.Failed(folder / "users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    for (int32_t frame = 0; frame < 3; ++frame)
        game.Update();
    EXPECT_EQ(phaseStack.GetTop(), &mainMenuPhase);
}

TEST(GameContent, TheLadderRemapNamesTheShippedLevels)
{
    // Each shipped map number from 1001 to 1020 remaps to itself.
    for (int32_t map = 1001; map <= 1020; ++map)
    {
        WeString key("Mivo.Remap.Map");
        key.AppendInt(map);
        EXPECT_EQ(WeConfig::GetInt(key, 0), map) << map;
    }
}
