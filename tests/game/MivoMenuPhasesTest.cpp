/*
 * Drives the intro, the menu background and the main menu through the shared menu fixture. Each
 * test requests phases on the stack, advances it with Step or Steps, and then checks Top, Depth
 * and widgets found by name. Each request is followed by steps before any check. The Intro fixture
 * holds three config entries by reference. Each test rewrites them, and TearDown puts back the
 * values saved in SetUp, so later tests see the shipped intro.
 */
#include "../core/TempFolder.h"
#include "MenuFixture.h"
#include "MivoConfirmationPhase.h"
#include "MivoGame.h"
#include "MivoHighScorePhase.h"
#include "MivoIntroPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuPhase.h"
#include "MivoNewGamePhase.h"
#include "MivoOptionsPhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "MivoUsersPhase.h"
#include "WeConfig.h"
#include "WeRenderDevice.h"
#include "WeSubsystemParts.h"

#include <cstdlib>

namespace
{

// The intro with a list of images and times of the test's choosing, put back afterwards.
class Intro : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The references below were bound at construction, so copying through them saves the
        // current config values for TearDown to restore.
        shippedImages = images;
        shippedTime = imageTime;
        shippedFade = fade;
        gameApp.menuCursor = false;
    }
    void TearDown() override
    {
        images = shippedImages;
        imageTime = shippedTime;
        fade = shippedFade;
        MenuFixture::TearDown();
        // Both cursor flags are cleared so the next test starts with the cursor hidden, as SetUp
        // leaves it.
        uiMain.cursorVisible = false;
        gameApp.menuCursor = false;
    }
    // Frames from the push of the intro until it has gone, at most `limit`.
    static int32_t FramesUntilMenus(int32_t limit)
    {
        int32_t frames = 0;
        // A do-while runs at least one frame. The frame that removes the intro is counted too.
        do
        {
            Step();
            ++frames;
        } while (Top() == &introPhase && frames < limit);
        return frames;
    }

    // These are references into the config store, with the second argument as the default, so the
    // tests' assignments change the stored values.
    WeString& images = WeConfig::GetString("Mivo.Intro.Images", "");
    float& imageTime = WeConfig::GetFloat("Mivo.Intro.ImageTime", 1.0f);
    float& fade = WeConfig::GetFloat("Mivo.Intro.FadeDelta", 0.5f);
    WeString shippedImages;
    float shippedTime = 0, shippedFade = 0;
};

using MainMenu = MenuFixture;

} // namespace

TEST_F(Intro, TheShippedIntroShowsEachImageInTurnThenTheMenusAfterTheWindowHasFaded)
{
    ASSERT_EQ(images, "IntroImage1,IntroImage2,IntroImage3");
    phaseStack.Request(&introPhase, WePhaseCommand::Push);
    Step();
    ASSERT_NE(MivoFindWidget("IntroWindow"), nullptr);
    // The window fades at the configured speed. The first image starts opaque and the others
    // transparent.
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroWindow")->fadeSpeed, fade);
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroImage1")->colour.a, 1.0f);
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroImage2")->colour.a, 0.0f);
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroImage3")->colour.a, 0.0f);

    std::vector<int32_t> order; // the image fully in view, each time it changes
    int32_t frames = 0;
    // The 1000-frame cap makes a stuck intro fail the checks instead of hanging.
    for (; Top() == &introPhase && frames < 1000; ++frames)
    {
        for (int32_t i = 1; i <= 3; ++i)
        {
            WeString name("IntroImage");
            name.AppendInt(i);
            const WeUIComponent* image = MivoFindWidget(name);
            // An image counts as fully shown only when both alpha and visibility are 1. Comparing
            // with order.back() records each change once, however many frames the image stays.
            if (image && image->visible && image->colour.a == 1.0f && image->visibilityValue == 1.0f &&
                (order.empty() || order.back() != i))
                order.push_back(i);
        }
        // No key ends the intro early.
        if (MivoFindWidget("IntroWindow"))
        {
            // Three different keys are pressed every frame while the window exists. The image
            // order and frame count below prove that none of them cut the intro short.
            PressKey(1);
            PressKey(28);
            PressKey(57);
        }
        Step();
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
    // Three image times, the window's fade in and out, and two cross-fades: 1 / fade each.
    const float seconds = 3 * imageTime + 4 / fade;
    // Each Step is taken as 0.1 s. If imageTime were 1.0 and fade 0.5, seconds is 3 + 8 = 11, so
    // 110 frames, and the count must lie within 108..125.
    EXPECT_GE(frames, static_cast<int32_t>(seconds / 0.1f) - 2);
    EXPECT_LE(frames, static_cast<int32_t>(seconds / 0.1f) + 15) << "a frame's wait after each fade";
    Step();
    // Nobody to play as: the users screen, which asks for a name at once.
    EXPECT_EQ(Depth(), 3);
    EXPECT_EQ(phaseStack.GetPhases().First(), &menuPhase) << "the intro was replaced by the menu background";
    EXPECT_EQ(gameApp.MenuScreen(), &usersPhase);
    EXPECT_EQ(Top(), &createUserPhase);
    EXPECT_TRUE(gameApp.menuCursor);
    EXPECT_NE(MivoFindWidget("MenuOverlayCurrentUserLabel"), nullptr)
        << "the intro's Leave loaded the overlay";
    EXPECT_NE(MivoFindWidget("MenuBackImage"), nullptr);
    EXPECT_NE(MivoFindWidget("UsersWindow"), nullptr);
}

TEST_F(Intro, WithoutImagesTheFirstTimeOutClosesTheWindowAndANameWithoutWidgetShowsNothing)
{
    // With an empty list the first time-out ends the intro. At fade 10 each fade takes 0.1 s, one
    // frame, and the 0.5 s time-out takes five.
    images = "";
    imageTime = 0.5f;
    fade = 10.0f;
    phaseStack.Request(&introPhase, WePhaseCommand::Push);
    EXPECT_LE(FramesUntilMenus(100), 12) << "a fade in, the time-out, a fade out";
    EXPECT_NE(Top(), &introPhase);
    phaseStack.LeaveAll();
    Steps(5);

    // The second name has no widget and the third field is empty, so only two names take turns.
    images = "IntroImage1,NoSuchImage,,IntroImage3";
    phaseStack.Request(&introPhase, WePhaseCommand::Push);
    Step();
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroImage3")->colour.a, 1.0f)
        << "the list ends at its first empty field: the third is never touched";
    const int32_t frames = FramesUntilMenus(100);
    // Two image times of 0.5 s make ten frames, and fades at speed 10 add about a frame each.
    EXPECT_GE(frames, 10) << "two image times";
    EXPECT_LE(frames, 16);
}

TEST_F(Intro, NoImageTimeOrFadeSpeedKeepsTheIntroForGood)
{
    // A zero image time must not stall the intro, which still goes through each fade and ends.
    imageTime = 0.0f;
    phaseStack.Request(&introPhase, WePhaseCommand::Push);
    Step();
    EXPECT_FLOAT_EQ(MivoFindWidget("IntroWindow")->fadeSpeed, fade);
    // The window's fade in and out and two cross-fades, a frame's wait after each.
    EXPECT_LE(FramesUntilMenus(200), static_cast<int32_t>(4 / fade / 0.1f) + 10);
    EXPECT_NE(Top(), &introPhase);
    phaseStack.LeaveAll();
    Steps(30);

    imageTime = 0.2f;
    // A zero fade speed falls back to the window style's speed, so the intro still ends.
    fade = 0.0f;
    phaseStack.Request(&introPhase, WePhaseCommand::Push);
    Step();
    EXPECT_GT(MivoFindWidget("IntroWindow")->fadeSpeed, 0.0f) << "the style's own speed";
    EXPECT_LT(FramesUntilMenus(1000), 1000);
    EXPECT_NE(Top(), &introPhase);
}

TEST_F(MainMenu, TheMenuBackgroundStartsTheMenuMusicOnlyWhenAnotherTrackWasPlaying)
{
    // Any track other than the menu's makes the background start its music. Switching to the
    // background again while that music plays keeps the track.
    gameApp.musicTrack = 5;
    phaseStack.Request(&menuPhase, WePhaseCommand::Push);
    Step();
    EXPECT_EQ(gameApp.musicTrack, 14);
    EXPECT_NE(MivoFindWidget("MenuBackImage"), nullptr);
    phaseStack.Request(&menuPhase, WePhaseCommand::Switch);
    Step();
    EXPECT_EQ(gameApp.musicTrack, 14);
}

TEST_F(MainMenu, TheBackdropKeepsItsPicturesShapeAndCoversTheScreenCentred)
{
    // The recording painter gives this texture a 1:2 shape, so the backdrop must keep w:h at 1:2.
    painter.textureNames = {"Config.UI.MivoMenuBack"}; // 64 x 128 in the recording painter
    phaseStack.Request(&menuPhase, WePhaseCommand::Push);
    Step();
    const WeUIComponent* back = MivoFindWidget("MenuBackImage");
    ASSERT_NE(back, nullptr);
    struct Screen
    {
        int32_t w, h;
    } screens[] = {{800, 600}, {1280, 720}, {1280, 1024}, {600, 1000}, {200, 1000}};
    for (const Screen& screen : screens)
    {
        WeSetBackBufferSize(screen.w, screen.h);
        uiMain.Update();
        EXPECT_EQ(back->w * 128, back->h * 64) << screen.w << " x " << screen.h;
        // The smallest covering size has one side equal to the screen's.
        EXPECT_TRUE(back->w == screen.w || back->h == screen.h) << "no larger than it must be";
        EXPECT_LE(back->x, 0);
        EXPECT_LE(back->y, 0);
        EXPECT_GE(back->x + back->w, screen.w);
        EXPECT_GE(back->y + back->h, screen.h);
        // The image must sit within a pixel of centre, because an odd leftover cannot split
        // evenly.
        EXPECT_LE(std::abs(2 * back->x + back->w - screen.w), 1) << "centred";
        EXPECT_LE(std::abs(2 * back->y + back->h - screen.h), 1);
    }
    WeSetBackBufferSize(800, 600);
}

TEST_F(MainMenu, TheOverlayNamesTheCurrentUserOrNobody)
{
    TempFolder folder;
    // Points user data at an empty temporary folder so there is no current user at first.
    userData.SetFolder(folder / "");
    uiMain.LoadComponents("MenuOverlay");
    WeUIComponent* label = MivoFindWidget("MenuOverlayCurrentUserLabel");
    ASSERT_NE(label, nullptr);
    // The stale text proves that ShowCurrentUser clears the label when nobody is selected.
    label->text = "stale";
    MivoMenuPhase::ShowCurrentUser();
    EXPECT_EQ(label->text, "");
    ASSERT_TRUE(userData.CreateUser("Ana"));
    MivoMenuPhase::ShowCurrentUser();
    EXPECT_EQ(label->text, "Ana");
    // Frees the created user so later tests start without one.
    userData.FreeAll();
}

TEST_F(MainMenu, EveryButtonHasItsIdAndLeadsToItsScreen)
{
    phaseStack.Request(&menuPhase, WePhaseCommand::Push);
    phaseStack.Request(&mainMenuPhase, WePhaseCommand::Push);
    Steps(12);
    const std::pair<const char*, int32_t> buttons[] = {
        {"MainMenuUsersButton", 14}, {"MainMenuOptionsButton", 15},   {"MainMenuNewGameButton", 16},
        {"MainMenuExitButton", 17},  {"MainMenuHighScoreButton", 18}, {"MainMenuCreditsButton", 19}};
    for (const auto& [name, id] : buttons)
    {
        ASSERT_NE(MivoFindWidget(name), nullptr) << name;
        // With no callback, the click reaches the phase as an event carrying this id, for
        // OnUIEvent to route.
        EXPECT_EQ(MivoFindWidget(name)->onMouseUp.id, id) << name;
        EXPECT_EQ(MivoFindWidget(name)->onMouseUp.callback, nullptr) << name;
    }
    const std::pair<const char*, WeAbstractPhase*> screens[] = {{"MainMenuOptionsButton", &optionsPhase},
                                                                {"MainMenuHighScoreButton", &highScorePhase}};
    for (const auto& [name, screen] : screens)
    {
        // Options and high score replace the main menu above the background, keeping depth at 2,
        // and Escape brings the main menu back.
        Click(name);
        Steps(2);
        EXPECT_EQ(Top(), screen) << name << " replaced the main menu";
        EXPECT_EQ(Depth(), 2) << name;
        PressKey(kMivoEscapeKey);
        Steps(12);
        EXPECT_EQ(Top(), &mainMenuPhase) << "Escape leads back from " << name;
    }
    EXPECT_TRUE(optionsPhase.openedFromMainMenu);
    WeUIEvent other = MivoMadeEvent(20);
    // OnUIEvent returns false for an id it does not handle, leaving the event to the phases below.
    EXPECT_FALSE(mainMenuPhase.OnUIEvent(&other)) << "an id of no button goes on down the stack";
    Click("MainMenuNewGameButton");
    Steps(2);
    EXPECT_EQ(Top(), &newGamePhase) << "the choice of mode replaced the main menu";
    EXPECT_EQ(Depth(), 2);
    // Switch puts the main menu back in place of the mode choice before the users button is tried.
    phaseStack.Request(&mainMenuPhase, WePhaseCommand::Switch);
    Steps(12);
    Click("MainMenuUsersButton");
    Steps(2);
    EXPECT_EQ(Depth(), 3) << "the users screen replaced the main menu";
    EXPECT_EQ(Top(), &createUserPhase) << "with nobody yet, it asks for a name";
}

TEST_F(MainMenu, ExitAndEscapeAskTheExitQuestionAndEscapeAgainAnswersNo)
{
    phaseStack.Request(&menuPhase, WePhaseCommand::Push);
    phaseStack.Request(&mainMenuPhase, WePhaseCommand::Push);
    Steps(12);
    Click("MainMenuExitButton");
    Steps(12);
    ASSERT_EQ(Top(), &confirmationPhase);
    // The confirmation layout, text key and button set that the exit question uses.
    EXPECT_EQ(confirmationPhase.layoutSuffix, "1");
    EXPECT_EQ(confirmationPhase.textKey, "UI: Exit Game");
    EXPECT_FALSE(confirmationPhase.okOnly);
    Click("Confirmation1NoButton");
    Steps(12);
    EXPECT_EQ(Top(), &mainMenuPhase);

    // The same key that raises the question also answers No inside it, returning within two steps.
    PressKey(1);
    Steps(12);
    ASSERT_EQ(Top(), &confirmationPhase) << "Escape asks the same question";
    PressKey(1);
    Steps(2);
    EXPECT_EQ(Top(), &mainMenuPhase) << "and Escape in it answers No";
    EXPECT_EQ(Depth(), 2);
    EXPECT_NE(MivoFindWidget("MainMenuWindow"), nullptr);
}
