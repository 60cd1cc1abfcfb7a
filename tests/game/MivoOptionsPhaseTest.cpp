// The options screen over the shipped layout: the resolution list and its arrows, the windowed
// mode that waits for a restart, the test sound, bloom the device refuses, the way back to the
// main menu or the pause menu, and the options file written on leaving.
#include "MivoOptionsPhase.h"
#include "../core/RecordingEngineParts.h"
#include "../core/TempFolder.h"
#include "MenuFixture.h"
#include "MivoConfirmationPhase.h"
#include "MivoGame.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuIngamePhase.h"
#include "MivoPlayerFile.h"
#include "MivoScreen.h"
#include "PlayFixture.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeRenderDevice.h"
#include "WeUICheckBox.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Copies the sizes into a WeList in the given order, keeping duplicates, as ListModes takes them.
WeList<WeDisplayModeSize> Modes(std::initializer_list<WeDisplayModeSize> sizes)
{
    WeList<WeDisplayModeSize> modes;
    for (const WeDisplayModeSize& size : sizes)
        modes.PushBack(size);
    return modes;
}

// One ListModes case: the request, the size it should settle on, and the texts expected in list
// order.
struct ListCase
{
    const char* what;
    bool windowed;
    int32_t width, height;
    int32_t nearestWidth, nearestHeight;
    std::vector<std::string> texts;
};

class Options : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        engine.settings.width = 800;
        engine.settings.height = 600;
        gameApp.optionsPath = WeString((folder / "options").c_str());
        // Points the options file into the test's temporary folder, where saves land as
        // options.ini.
        gameApp.optionsKey = "*" + gameApp.optionsPath;
    }
    void Open(bool fromMainMenu)
    {
        // The screen reads this flag on entry to choose where Back leads and whether the windowed
        // option can be changed.
        optionsPhase.openedFromMainMenu = fromMainMenu;
        phaseStack.Request(&optionsPhase, WePhaseCommand::Push);
        // Twelve steps let the push finish before the top is checked.
        Steps(12);
        ASSERT_EQ(Top(), &optionsPhase);
    }
    // The screen's list as the device's modes would give it, the edit showing one entry.
    void OfferModes(const char* shown)
    {
        // Sets the list and the edit directly, so the arrows work on known entries without asking
        // the device for modes.
        optionsPhase.resolutions = {"640 x 480", "800 x 600", "1024 x 768"};
        MivoSetWidgetText("OptionsResolutionEdit", shown);
    }
    static WeString Shown() { return MivoFindWidget("OptionsResolutionEdit")->text; }
    static void Event(int32_t id)
    {
        WeUIEvent event = MivoMadeEvent(id);
        // Calls OnUIEvent directly, bypassing clicks, and expects every id used here to be
        // handled.
        EXPECT_TRUE(optionsPhase.OnUIEvent(&event)) << id;
    }

    // Records engine part calls such as ChangeDisplayMode and can be told to make named parts
    // fail.
    RecordingEngineScope recordingEngine;
    TempFolder folder;
};

// A level that plays, with the options file in the test's folder.
class OptionsOverALevel : public PlayPhase
{
protected:
    void SetUp() override
    {
        PlayPhase::SetUp();
        gameApp.optionsPath = WeString((folder / "options").c_str());
        gameApp.optionsKey = "*" + gameApp.optionsPath;
        // Marks every tutorial as seen so none opens over the level or the pause menu.
        std::fill(std::begin(userData.CurrentUser()->tutorialsSeen),
                  std::end(userData.CurrentUser()->tutorialsSeen), uint8_t(1));
    }
};

} // namespace

// Full screen takes the nearest mode; a window keeps the size asked for, listed among the modes,
// those too large for the screen included (the window is fitted to it).
TEST(OptionsResolutions, FullScreenTakesTheNearestModeAndAWindowKeepsItsSize)
{
    const WeList<WeDisplayModeSize> modes =
        Modes({{640, 480}, {800, 600}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}});
    const std::vector<std::string> all = {"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024",
                                          "1920 x 1080"};
    const ListCase cases[] = {
        {"nothing asked: the smallest", false, 0, 0, 640, 480, all},
        {"equal distances: the first", false, 720, 540, 640, 480, all},
        {"an exact mode", false, 1024, 768, 1024, 768, all},
        {"no such mode: the nearest", false, 1000, 700, 1024, 768, all},
        {"a window of the largest mode", true, 1920, 1080, 1920, 1080, all},
        {"a window of no mode's size",
         true,
         1000,
         700,
         1000,
         700,
         {"640 x 480", "800 x 600", "1000 x 700", "1024 x 768", "1280 x 1024", "1920 x 1080"}},
        {"a window beyond every mode",
         true,
         2560,
         1440,
         2560,
         1440,
         {"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024", "1920 x 1080", "2560 x 1440"}},
        {"a window of no size: the smallest mode", true, 0, 0, 640, 480, all},
    };
    for (const ListCase& c : cases)
    {
        std::vector<WeString> texts;
        // Starting at -1 makes a case fail if ListModes never writes the outputs.
        int32_t width = -1, height = -1;
        MivoOptionsPhase::ListModes(modes, c.windowed, c.width, c.height, texts, width, height);
        EXPECT_EQ(width, c.nearestWidth) << c.what;
        EXPECT_EQ(height, c.nearestHeight) << c.what;
        std::vector<std::string> got;
        for (const WeString& t : texts)
            got.emplace_back(t.GetData());
        EXPECT_EQ(got, c.texts) << c.what;
    }
    std::vector<WeString> texts;
    int32_t width = 0, height = 0;
    // With no modes at all the requested size is kept and the list stays empty.
    MivoOptionsPhase::ListModes(Modes({}), false, 900, 700, texts, width, height);
    EXPECT_EQ(width, 900) << "no mode: the request stays";
    EXPECT_EQ(height, 700);
    EXPECT_TRUE(texts.empty());
}

TEST(OptionsResolutions, OnlyWidthXHeightTextsParse)
{
    // A missing space, a missing side, a letter, a trailing space and a seven-digit width must all
    // be refused.
    for (const char* bad : {"", "800x600", "800 x ", " x 600", "80a x 600", "800 x 600 ", "9999999 x 1"})
    {
        int32_t width = 7, height = 7;
        EXPECT_FALSE(MivoOptionsPhase::ParseResolution(bad, width, height)) << bad;
        // A refused text leaves the outputs untouched.
        EXPECT_EQ(width, 7) << bad;
    }
    int32_t width = 0, height = 0;
    ASSERT_TRUE(MivoOptionsPhase::ParseResolution("1280 x 1024", width, height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
}

TEST_F(Options, TheArrowsWalkTheListAndStopAtItsEnds)
{
    Open(true);
    OfferModes("800 x 600");
    // From 800 x 600, going left twice stops at the first entry and going right three times stops
    // at the last.
    const std::pair<int32_t, const char*> steps[] = {
        {MivoOptionsPhase::kResolutionLeftId, "640 x 480"},
        {MivoOptionsPhase::kResolutionLeftId, "640 x 480"},
        {MivoOptionsPhase::kResolutionRightId, "800 x 600"},
        {MivoOptionsPhase::kResolutionRightId, "1024 x 768"},
        {MivoOptionsPhase::kResolutionRightId, "1024 x 768"},
    };
    for (const auto& [id, expected] : steps)
    {
        Event(id);
        EXPECT_EQ(Shown(), expected);
    }
    // A text not in the list has no position, so the arrows leave it as it is.
    OfferModes("999 x 999");
    Event(MivoOptionsPhase::kResolutionRightId);
    EXPECT_EQ(Shown(), "999 x 999") << "a text outside the list leaves the arrows without effect";
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 0) << "nothing is applied before leaving";
}

TEST_F(Options, AResolutionChosenIsAppliedOnLeavingAndARefusedOneFallsBack)
{
    Open(true);
    OfferModes("1024 x 768");
    // Leave applies the edit's resolution in full screen with one ChangeDisplayMode call.
    optionsPhase.Leave();
    EXPECT_EQ(engine.settings.width, 1024);
    EXPECT_EQ(engine.settings.displayMode, WeDisplayMode::FullScreen);
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 1);

    recordingEngine.parts.failing.insert("ChangeDisplayMode");
    // Enter is called directly so that 1024 x 768 is recorded as the size at entry before the
    // refused change.
    optionsPhase.Enter();
    OfferModes("640 x 480");
    optionsPhase.Leave();
    EXPECT_EQ(engine.settings.width, 1024) << "back to the size at entry";
    EXPECT_EQ(engine.settings.height, 768);
    // This Leave makes four more calls, all refused, and the settings then return to the size at
    // entry.
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 5);
}

TEST_F(Options, WindowedSaysAtOnceThatItWaitsAndAResolutionChosenThenWaitsWithIt)
{
    Open(true);
    auto* windowedBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsWindowedCheckBox"));
    ASSERT_NE(windowedBox, nullptr);
    EXPECT_EQ(windowedBox->onMouseUp.id, MivoOptionsPhase::kWindowedId);
    // The box is ticked by hand and the event sent, just as a click would do.
    windowedBox->isChecked = true;
    Event(MivoOptionsPhase::kWindowedId);
    EXPECT_TRUE(gameApp.windowed);
    Steps(12);
    ASSERT_EQ(Top(), &confirmationPhase) << "said when ticked";
    // A windowed change cannot apply before a restart, so an OK-only notice says so.
    EXPECT_EQ(confirmationPhase.textKey, "UI: Restart game to apply");
    EXPECT_TRUE(confirmationPhase.okOnly);
    Click("ConfirmationMediumOkButton");
    Steps(12);
    ASSERT_EQ(Top(), &optionsPhase);
    OfferModes("800 x 600");
    Event(MivoOptionsPhase::kResolutionRightId);
    // Within the same visit, a resolution change after the notice raises no second notice.
    EXPECT_EQ(Shown(), "1024 x 768");
    Steps(12);
    EXPECT_EQ(Top(), &optionsPhase) << "said once a visit";
    Event(MivoOptionsPhase::kBackId);
    Steps(12);
    EXPECT_EQ(Top(), &mainMenuPhase) << "nothing more to say on the way back";
    EXPECT_TRUE(gameApp.restartPending);
    // Back writes the options file but keeps the screen at 800 x 600 because a restart is pending.
    EXPECT_EQ(engine.settings.width, 800) << "the chosen resolution is not applied now";
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 0);
    const std::vector<unsigned char> file = TempFolder::ReadBytes(folder / "options.ini");
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("ResolutionWidth=1024\nResolutionHeight=768\n"), std::string::npos)
        << "but kept for the next start\n"
        << text;
    EXPECT_NE(text.find("Windowed=1\n"), std::string::npos) << text;

    // The next visit shows what waits; a resolution chosen then waits too, and says so.
    Click("MainMenuOptionsButton");
    Steps(12);
    ASSERT_EQ(Top(), &optionsPhase);
    // The second visit starts from the pending 1024 x 768, not the 800 the engine still uses.
    EXPECT_EQ(optionsPhase.resolutionAtEntry, "1024 x 768");
    OfferModes("1024 x 768");
    // Choosing 800 x 600 on the new visit raises the notice again. The pending restart size then
    // becomes 800 x 600, while the engine stays as it was.
    Event(MivoOptionsPhase::kResolutionLeftId);
    Steps(12);
    EXPECT_EQ(Top(), &confirmationPhase);
    Click("ConfirmationMediumOkButton");
    Steps(12);
    Event(MivoOptionsPhase::kBackId);
    Steps(12);
    EXPECT_EQ(engine.settings.width, 800);
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 0);
    EXPECT_EQ(gameApp.restartWidth, 800);
    EXPECT_EQ(gameApp.restartHeight, 600);
}

TEST_F(Options, ChangesAppliedNowKeepTheWindowModeInUse)
{
    // A windowed start whose option now asks for full screen at the next start.
    gameApp.windowed = gameApp.windowedAtStart = true;
    engine.settings.displayMode = WeDisplayMode::Windowed;
    Open(true);
    auto* windowedBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsWindowedCheckBox"));
    ASSERT_NE(windowedBox, nullptr);
    windowedBox->isChecked = false;
    Event(MivoOptionsPhase::kWindowedId);
    // gameApp.windowed now asks for full screen at the next start.
    EXPECT_FALSE(gameApp.windowed);
    auto* bloomBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsBloomCheckBox"));
    ASSERT_NE(bloomBox, nullptr);
    bloomBox->isChecked = true;
    // Bloom applies at once through one display mode change, which keeps the window mode in use
    // rather than the pending option.
    Event(MivoOptionsPhase::kBloomId);
    EXPECT_TRUE(gameApp.bloom);
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 1);
    EXPECT_EQ(engine.settings.displayMode, WeDisplayMode::Windowed) << "still a window";

    // A full-screen start whose option asks for a window: nothing changes now, bloom or not.
    gameApp.windowed = gameApp.windowedAtStart = false;
    // Clears the pending flag so the second half starts without a restart owed.
    gameApp.restartPending = false;
    engine.settings.displayMode = WeDisplayMode::FullScreen;
    // Steps let the screen settle before the boxes are looked up again.
    Steps(12);
    windowedBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsWindowedCheckBox"));
    ASSERT_NE(windowedBox, nullptr);
    windowedBox->isChecked = true;
    Event(MivoOptionsPhase::kWindowedId);
    bloomBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsBloomCheckBox"));
    ASSERT_NE(bloomBox, nullptr);
    bloomBox->isChecked = false;
    Event(MivoOptionsPhase::kBloomId);
    // Neither the windowed tick nor clearing bloom changes the full screen in use.
    EXPECT_EQ(engine.settings.displayMode, WeDisplayMode::FullScreen) << "still full screen";
}

TEST_F(Options, TheEffectsScrollBarPlaysTheTestSoundAtMostOnceASecond)
{
    Open(true);
    // Each pair is a clock time and the expected stamp. At 10.0 the sound plays. At 10.5 and 11.0,
    // no more than a second later, it does not. At 11.01 it plays and moves the stamp.
    const std::pair<double, float> moves[] = {{10.0, 10.0f}, {10.5, 10.0f}, {11.0, 10.0f}, {11.01, 11.01f}};
    for (const auto& [now, lastSound] : moves)
    {
        timer.absoluteTimeFloat = static_cast<float>(now);
        Event(MivoOptionsPhase::kSoundId);
        EXPECT_FLOAT_EQ(optionsPhase.lastTestSound, lastSound) << now;
    }
}

TEST_F(Options, BloomTheDeviceRefusesTwiceIsTurnedBack)
{
    Open(true);
    auto* bloomBox = dynamic_cast<WeUICheckBox*>(MivoFindWidget("OptionsBloomCheckBox"));
    ASSERT_NE(bloomBox, nullptr);
    // Every display mode change is refused, so bloom cannot be switched on.
    recordingEngine.parts.failing.insert("ChangeDisplayMode");
    bloomBox->isChecked = true;
    Event(MivoOptionsPhase::kBloomId);
    EXPECT_FALSE(gameApp.bloom);
    EXPECT_FALSE(bloomBox->isChecked);
    EXPECT_EQ(renderDevice.bloomMode, 0);
    // Four calls are made in all, and the box, the option and the device all end with bloom off.
    EXPECT_EQ(recordingEngine.parts.Count("ChangeDisplayMode"), 4);
}

TEST_F(Options, FromThePauseMenuTheWindowedModeIsDimmedAndBackLeadsThere)
{
    Open(false);
    // Opened from the pause menu, the windowed box and its label are disabled and drawn at half
    // alpha.
    for (const char* dimmed : {"OptionsWindowedCheckBox", "OptionsWindowedLabel"})
    {
        EXPECT_FALSE(MivoFindWidget(dimmed)->enabled) << dimmed;
        EXPECT_FLOAT_EQ(MivoFindWidget(dimmed)->colour.a, 0.5f) << dimmed;
    }
    // The box's click carries id 0 instead of kWindowedId, so it raises no windowed event.
    EXPECT_EQ(MivoFindWidget("OptionsWindowedCheckBox")->onMouseUp.id, 0);
    PressKey(kMivoEscapeKey);
    Steps(12);
    // With openedFromMainMenu false, Escape returns to the pause menu.
    EXPECT_EQ(Top(), &menuIngamePhase);
    Click("MenuIngameOptions");
    Steps(12);
    EXPECT_EQ(Top(), &optionsPhase) << "the pause menu's Options opens the screen again";
    EXPECT_FALSE(optionsPhase.openedFromMainMenu);
}

TEST_F(OptionsOverALevel, ThePauseMenusOptionsTakeClicksAboveTheDarkenedLevelAndLeadBackToThePauseMenu)
{
    StartLevel();
    // Waits for the level to await its UI, then skips the camera's fly-in by zeroing its distance
    // offset.
    ASSERT_TRUE(StepUntil([] { return playGamePhase.state == MivoPlayGamePhase::WaitUiSettled; }));
    playGamePhase.camera->offsets[MivoGameCamera::distance] = 0.0f; // flown in
    ASSERT_TRUE(StepToState(MivoPlayGamePhase::Playing));
    PressKey(kMivoEscapeKey);
    Steps(12);
    ASSERT_EQ(Top(), &menuIngamePhase);
    // Level time is noted once the pause menu is up, and it must stay the same until the menus
    // close.
    const float elapsed = playGamePhase.elapsed;
    Click("MenuIngameOptions");
    Steps(12);
    ASSERT_EQ(Top(), &optionsPhase);
    // The options screen replaces the pause menu above the level, so the depth stays at 2.
    EXPECT_EQ(Depth(), 2) << "the level beneath";
    Click("OptionsBackButton");
    Steps(12);
    EXPECT_EQ(Top(), &menuIngamePhase);
    EXPECT_EQ(Depth(), 2);
    // The darkening behind the pause menu shows again on return.
    EXPECT_TRUE(Visible("MenuBlackIngame"));
    EXPECT_EQ(playGamePhase.state, MivoPlayGamePhase::Playing);
    EXPECT_EQ(playGamePhase.elapsed, elapsed) << "no time passed behind the menus";
}

TEST_F(Options, TheFileHoldsThePlayersOwnVolumeWhileMutedAndReloadsIntoTheStore)
{
    ASSERT_TRUE(audioDevice.Init());
    // The device keeps its volumes from one start to the next: they go back as they were.
    const float soundBefore = audioDevice.GetSoundVolume(), musicBefore = audioDevice.GetMusicVolume(0);
    audioDevice.SetSoundVolume(0.25f);
    // Sounds are muted, yet the file must still hold the player's 0.25 rather than silence.
    audioDevice.MuteSounds(true);
    gameApp.brightness = 0.75f;
    gameApp.bloom = true;
    audioDevice.SetMusicVolume(0.5f, 0);
    MivoOptionsPhase::SaveOptions();
    audioDevice.MuteSounds(false);
    audioDevice.SetSoundVolume(soundBefore);
    audioDevice.SetMusicVolume(musicBefore, 0);
    // Balances the Init above.
    audioDevice.Shutdown();
    const std::vector<unsigned char> file = TempFolder::ReadBytes(folder / "options.ini");
    // The exact text: a section header, then floats with six decimals and booleans as 0 or 1, in
    // this order.
    const std::string expected =
        "[Options]\nResolutionWidth=800\nResolutionHeight=600\nSoundVolume=0.250000\n"
        "MusicVolume=0.500000\nBrightness=0.750000\nLanguage=" +
        std::string(localization.GetLanguageName().GetData()) + "\nBloom=1\nWindowed=0\n";
    EXPECT_EQ(std::string(file.begin(), file.end()), expected);
    // After saving, the store gives back the new values under the option keys.
    EXPECT_FLOAT_EQ(WeConfig::GetFloat(gameApp.OptionKey("SoundVolume"), 0.0f), 0.25f);
    EXPECT_TRUE(WeConfig::GetBool(gameApp.OptionKey("Bloom"), false));
}

TEST_F(Options, ALanguageNameOutsideAsciiComesBackAtTheNextStart)
{
    // A language whose name lies outside ASCII, loaded from text under the code SRC.
    const std::string language = "[Localization]\n<LANGUAGE NAME>=Српски\n";
    WeConfig::LoadText("LocalizationSRC", language.data(), language.size());
    localization.LoadLanguage("SRC");
    localization.SelectLanguageByName("Српски");
    ASSERT_EQ(localization.GetLanguageCode(), "SRC");
    MivoOptionsPhase::SaveOptions();
    const std::vector<unsigned char> file = TempFolder::ReadBytes(folder / "options.ini");
    // The file keeps the name's bytes unchanged.
    EXPECT_NE(std::string(file.begin(), file.end()).find("\nLanguage=Српски\n"), std::string::npos);
    // Selecting the first language means the lookup below can find SRC only by its name.
    localization.SelectLanguage(0);
    // As the game's start reads it.
    localization.SelectLanguageByName(WeConfig::GetString(gameApp.OptionKey("Language"), ""));
    EXPECT_EQ(localization.GetLanguageCode(), "SRC");
    // Back to the first language for later tests.
    localization.SelectLanguage(0);
}

TEST_F(Options, AKillDuringASaveLeavesTheOptionsFileWholeOldOrNew)
{
    // Builds the exact file text for a brightness, leaving gameApp.brightness at that value.
    const auto textWith = [](float brightness)
    {
        gameApp.brightness = brightness;
        const WeString text = MivoOptionsPhase::OptionsFileText();
        return std::string(text.GetData(), static_cast<size_t>(text.GetLength()));
    };
    const std::string dim = textWith(0.25f), bright = textWith(0.75f);
    // The last textWith call set 0.75, so the file starts as the bright text.
    ASSERT_TRUE(MivoOptionsPhase::SaveOptions()); // bright
    const std::string path = folder / "options.ini";
    // A child saves again and again, the two texts in turn, and is killed somewhere in a save;
    // the kills come later each round, so they fall into every part of one.
    for (int32_t round = 0; round < 24; ++round)
    {
        // The child saves in an endless loop, alternating brightness, and never returns to the
        // test.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (int32_t i = 0;; ++i)
            {
                gameApp.brightness = i % 2 ? 0.75f : 0.25f;
                MivoOptionsPhase::SaveOptions();
            }
        }
        // The delay grows from 0.5 ms in round 0 to 6.25 ms in round 23, so the kills land at
        // different points of a save.
        usleep(static_cast<useconds_t>(500 + 250 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The child must have died by the signal, not by exiting on its own.
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<unsigned char> file = TempFolder::ReadBytes(path);
        const std::string text(file.begin(), file.end());
        // Anything else would be a part-written file.
        EXPECT_TRUE(text == dim || text == bright) << round << ": \"" << text << "\"";
    }
}

TEST_F(Options, AFailedSaveLeavesTheFileAndTheStoreAndIsOwedUntilASaveWorks)
{
    // Clears earlier problems so the message checked below comes from this save.
    saveProblems.Clear();
    gameApp.brightness = 0.25f;
    ASSERT_TRUE(MivoOptionsPhase::SaveOptions());
    const std::vector<unsigned char> before = TempFolder::ReadBytes(folder / "options.ini");
    const std::string blocker = folder / "options.ini.tmp";
    // With a directory at the temporary file's name the save must fail, and options.ini must keep
    // its old bytes.
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0); // the file beside it cannot be made
    gameApp.brightness = 0.75f;
    EXPECT_FALSE(MivoOptionsPhase::SaveOptions());
    // The failed save marks the options as owed, keeps the store at the file's 0.25 and reports
    // the cannot-save message.
    EXPECT_TRUE(optionsPhase.optionsOwed);
    EXPECT_EQ(TempFolder::ReadBytes(folder / "options.ini"), before);
    EXPECT_FLOAT_EQ(WeConfig::GetFloat(gameApp.OptionKey("Brightness"), 0.0f), 0.25f)
        << "the store holds what the file holds";
    EXPECT_EQ(saveProblems.TakeMessage(), "UI: Cannot save");

    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    // Once the directory is gone a save works, clears both the debt and the problem, and the store
    // takes 0.75.
    EXPECT_TRUE(MivoOptionsPhase::SaveOptions());
    EXPECT_FALSE(optionsPhase.optionsOwed);
    EXPECT_FLOAT_EQ(WeConfig::GetFloat(gameApp.OptionKey("Brightness"), 0.0f), 0.75f);
    EXPECT_FALSE(saveProblems.Failing());
}
