// The screens as a player meets them through the game's window: the pause menu takes a click
// while it still fades in, a gate on the world map says why it cannot be taken yet, the map keeps
// its proportions on a wide screen, the level behind the result screen darkens alike in its
// lights and its shadows, the language list keeps its items off its border, and a quest's row in
// the score tables shows no level.
#include "../render/GlFrameFixture.h"
#include "MivoCityButtonStyle.h"
#include "MivoMenuIngamePhase.h"
#include "MivoQuestPhase.h"
#include "PlaythroughDriver.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"
#include "WeUIPainter.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{

struct ScreenSize
{
    int32_t width, height;
};

class ScreensPlaythrough : public Playthrough
{
protected:
    // The game set to start in a window of that size; the offscreen screen is 1024x768, so a
    // window with its frame must stay below it or it is made smaller to fit.
    void StartOn(ScreenSize screen) const
    {
        std::ofstream(folder / "options.ini") << "[Options]\nWindowed=1\nResolutionWidth=" << screen.width
                                              << "\nResolutionHeight=" << screen.height << "\n";
    }
    // The frame the game drew last, as a 24-bit BMP file.
    std::vector<uint8_t> Shot()
    {
        const std::string path = folder / "shot.bmp";
        bool saved = false;
        Do([&] { saved = renderDevice.SaveScreenshot(path.c_str()); });
        Frame();
        Require(saved, "a shot of the screen");
        return TempFolder::ReadBytes(path);
    }
    // The world map of a player whose quest is already under way.
    void OpenQuestMap()
    {
        Click("MainMenuNewGameButton");
        Click("NewGameQuestButton");
        WaitFor("QuestBackButton");
    }
    // The player's level of the skill ladder, on the screen and at rest.
    void PlaySkillLevel()
    {
        EnterSkillLevel();
        AwaitBoard();
    }

    // Every world is the first map, whose projector throws a window's light on its ground.
    const PinnedBackgrounds light;
};

// The game's own painter, keeping where each text it draws begins.
class TextPlaces : public WeUIDevicePainter
{
public:
    void DrawText(WeFont* font, const WeString& text, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint32_t argb, uint32_t argb2, int32_t flags, int32_t effect) override
    {
        int32_t width = 0, height = 0;
        MeasureText(font, text, &width, &height);
        const int32_t left = (flags & TEXT_CENTER)  ? x + (w - width) / 2
                             : (flags & TEXT_RIGHT) ? x + w - width
                                                    : x;
        placed.push_back({text.GetData(), left, y});
        WeUIDevicePainter::DrawText(font, text, x, y, w, h, argb, argb2, flags, effect);
    }
    // How far right of the widget's left edge its text begins, or -1 when it was not drawn on
    // the widget.
    int32_t Inset(const WeUIComponent& widget) const
    {
        for (const Placed& p : placed)
            if (p.text == widget.text.GetData() && p.left >= widget.x && p.left < widget.x + widget.w &&
                p.top >= widget.y && p.top < widget.y + widget.h)
                return p.left - widget.x;
        return -1;
    }

    struct Placed
    {
        std::string text;
        int32_t left, top;
    };
    std::vector<Placed> placed;
};

// A quest whose first region is finished and whose gate to the second region was taken: a city
// of the second region is open, and the gate to the sixth, which the first region opened too,
// waits for it.
void SecondRegionUnderWay(MivoUser& ana)
{
    MivoQuestProgress& quest = ana.quest;
    quest.difficulty = 1;
    quest.teleportsDone = 1;
    for (int32_t slot = 0; slot < 2; ++slot)
        for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        {
            MivoQuestCity& city = quest.regions[slot][c];
            city.key = 1000 * slot + c;
            city.orderNumber = c;
            city.completed = slot == 0;
            city.open = slot == 0 || c == 0;
        }
    quest.teleports[0].targetRegion = 1;
    quest.teleports[0].done = 1;
    quest.teleports[1].targetRegion = 5;
}

// The mean brightness of a square of pixels around the point, 0 to 255.
float Brightness(const std::vector<uint8_t>& bmp, ScreenSize screen, int32_t cx, int32_t cy)
{
    constexpr int32_t kHalf = 3;
    float sum = 0.0f;
    for (int32_t y = cy - kHalf; y <= cy + kHalf; ++y)
        for (int32_t x = cx - kHalf; x <= cx + kHalf; ++x)
        {
            const uint32_t rgb = PixelAt(bmp, screen.width, screen.height, x, y);
            sum += float((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3.0f;
        }
    return sum / float((2 * kHalf + 1) * (2 * kHalf + 1));
}

} // namespace

TEST_F(ScreensPlaythrough, ThePauseMenuTakesAClickAFifthOfASecondAfterItOpens)
{
    SavePlayer([](MivoUser&) {});
    Tune("UI.MenuWindow.FadeSpeed", 2.0f); // as shipped: its window fades in for half a second
    Play(
        [&]
        {
            PlaySkillLevel();
            // With steady frames the fade tells the time since the menu opened: twice the seconds.
            constexpr float kStep = 0.05f, kFade = 2.0f, kAfter = 0.2f;
            SteadyFrames(kStep);
            Key(SDL_SCANCODE_ESCAPE);
            const auto window = [] { return MivoFindWidget("MenuIngameWindow"); };
            // A press given in a frame is taken in the next.
            Until([&] { return window() && window()->visibilityValue >= kFade * (kAfter - kStep) - 0.001f; },
                  "the pause menu open", 20);
            const WeUIComponent* button = MivoFindWidget("MenuIngameContinue");
            PressAt(button->x + button->w / 2, button->y + button->h / 2);
            EXPECT_NEAR(window()->visibilityValue, kFade * kAfter, 0.01f) << "pressed 0.2 s after it opened";
            Release();
            Until([] { return !menuIngamePhase.open; }, "Continue taken", 10);
            SteadyFrames(0.0f);
            EXPECT_TRUE(playGamePhase.playing) << "back in the level";
        });
}

TEST_F(ScreensPlaythrough, AGateThatCannotBeTakenYetSaysWhyOnTheWorldMap)
{
    SavePlayer(SecondRegionUnderWay);
    Play(
        [&]
        {
            OpenQuestMap();
            const struct
            {
                const char* gate;
                MivoPlaceState drawn;
                const char* key;
                const char* noteKey;
            } gates[] = {
                {"QuestTeleport6", PLACE_ABSENT, "City: Teleport06", "UI: Cities first"},
                {"QuestTeleport7", PLACE_ABSENT, "City: Teleport07", "UI: Locked"},
                {"QuestTeleport2", PLACE_FINISHED, "City: Teleport02", "UI: Finished"},
            };
            for (const auto& gate : gates)
            {
                const WeUIComponent* button = MivoFindWidget(gate.gate);
                EXPECT_EQ(MivoCityButtonStyle::PlaceState(button), gate.drawn) << gate.gate;
                EXPECT_EQ(button->onMouseUp.id, MivoQuestPhase::kZoomId) << "a click only zooms";
                MoveTo(button->x + button->w / 2, button->y + button->h / 2);
                Frames(2);
                const WeUIComponent* label = MivoFindWidget("QuestCityNameLabel");
                EXPECT_TRUE(Shown("QuestCityNameLabel")) << gate.gate;
                EXPECT_GE(label->x, 0) << "inside the screen";
                EXPECT_LE(label->x + label->w, renderDevice.BackBufferWidth());
                EXPECT_EQ(Text("QuestCityNameLabel"),
                          Translated(gate.key) + "\n(" + Translated(gate.noteKey) + ")");
                MoveTo(1, 1);
                Frames(2);
            }
        });
}

class QuestMapScreens : public ScreensPlaythrough, public ::testing::WithParamInterface<ScreenSize>
{
};

TEST_P(QuestMapScreens, TheWorldMapKeepsTheProportionsOfTheDesignLayout)
{
    const ScreenSize screen = GetParam();
    SavePlayer(SecondRegionUnderWay);
    StartOn(screen);
    Play(
        [&]
        {
            OpenQuestMap();
            Require(renderDevice.BackBufferWidth() == screen.width &&
                        renderDevice.BackBufferHeight() == screen.height,
                    "the screen of the test's size");
            const WeUIComponent* map = MivoFindWidget("QuestMap");
            const WeUIComponent* region = MivoFindWidget("QuestRegion8");
            constexpr float kDesignMap = 800.0f / 504.0f, kDesignRegion = (0.16f * 800.0f) / (0.26f * 504.0f);
            EXPECT_NEAR(float(map->w) / float(map->h), kDesignMap, 0.01f * kDesignMap);
            EXPECT_NEAR(float(region->w) / float(region->h), kDesignRegion, 0.02f * kDesignRegion);
            EXPECT_GE(map->x, 0);
            EXPECT_LE(map->x + map->w, screen.width);
            EXPECT_NEAR(map->x + map->w / 2, screen.width / 2, 1) << "centred";
        });
}

INSTANTIATE_TEST_SUITE_P(FourToThreeAndSixteenToNine, QuestMapScreens,
                         ::testing::Values(ScreenSize{800, 600}, ScreenSize{960, 540}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(ScreensPlaythrough, BehindTheResultScreenTheWindowsLightDarkensAsTheLevelAroundItDoes)
{
    constexpr ScreenSize kScreen{800, 600};
    StartOn(kScreen);
    SavePlayer([](MivoUser&) {});
    Play(
        [&]
        {
            PlaySkillLevel();
            // The brightest spot of the window's light near where the projector aims, right of
            // the table, and a patch of the table's near edge lit by the lamps alone.
            const WeVector aim = ScreenOf({17.0f, -1.3f, -5.0f});
            const WeVector table = ScreenOf({5.0f, 0.0f, -6.5f});
            const std::vector<uint8_t> lit = Shot();
            int32_t poolX = 0, poolY = 0;
            float pool = 0.0f;
            for (int32_t y = int32_t(aim.y) - 80; y <= int32_t(aim.y) + 80; y += 4)
                for (int32_t x = int32_t(aim.x) - 80; x <= int32_t(aim.x) + 80; x += 4)
                    if (x >= 4 && y >= 4 && x < kScreen.width - 4 && y < kScreen.height - 4 &&
                        Brightness(lit, kScreen, x, y) > pool)
                    {
                        pool = Brightness(lit, kScreen, x, y);
                        poolX = x;
                        poolY = y;
                    }
            const float ground = Brightness(lit, kScreen, int32_t(table.x), int32_t(table.y));
            Require(pool > 110.0f && ground > 20.0f && pool > 2.0f * ground,
                    "the window's light bright on the ground, the table darker");

            WinShownLevel();
            WaitFor("StatisticNextButton");
            const WeUIComponent* window = MivoFindWidget("StatisticWindow");
            const auto beside = [window](int32_t x, int32_t y)
            { return x > window->x + window->w || y > window->y + window->h; };
            Require(beside(poolX, poolY) && beside(int32_t(table.x), int32_t(table.y)),
                    "the light and the table beside the result window");
            const std::vector<uint8_t> dark = Shot();
            const float poolShare = Brightness(dark, kScreen, poolX, poolY) / pool;
            const float groundShare = Brightness(dark, kScreen, int32_t(table.x), int32_t(table.y)) / ground;
            EXPECT_LT(poolShare, 0.35f) << "the light darkens";
            EXPECT_GT(groundShare, 0.1f) << "the level stays visible behind the window";
            EXPECT_NEAR(poolShare, groundShare, 0.08f) << "the light darkens as the table does";
            Click("StatisticNextButton");
        });
}

TEST_F(ScreensPlaythrough, TheLanguageListKeepsItsItemsOffItsBorderAsThePlayersListDoes)
{
    SavePlayer([](MivoUser&) {});
    TextPlaces places;
    // How far right of the widget's left edge the next frame draws its text.
    const auto insetOf = [&](const char* name)
    {
        WaitFor(name);
        places.placed.clear();
        Do([&] { uiMain.SetPainter(&places); });
        Frame();
        Do([] { uiMain.SetPainter(nullptr); });
        return places.Inset(*MivoFindWidget(name));
    };
    Play(
        [&]
        {
            Click("MainMenuUsersButton");
            const int32_t rowInset = insetOf("UsersMulti$0$0");
            Click("UsersOkButton");
            Click("MainMenuOptionsButton");
            Click("OptionsLanguageCombo$Button");
            const int32_t itemInset = insetOf("OptionsLanguageCombo$List$Item 0");
            EXPECT_GT(rowInset, 0) << "the players' row keeps its text off the list's border";
            EXPECT_EQ(itemInset, rowInset);
            Key(SDL_SCANCODE_ESCAPE);
        });
    uiMain.SetPainter(nullptr);
}

TEST_F(ScreensPlaythrough, AQuestsRowInTheScoreTablesShowsNoLevel)
{
    SavePlayer(
        [](MivoUser&)
        {
            ASSERT_TRUE(userData.scores.InsertGameScore(MivoScore{"Ana", 42161, 0, 1, MivoModeQuest}));
            ASSERT_TRUE(userData.SaveScores());
        });
    Play(
        [&]
        {
            Click("MainMenuHighScoreButton");
            WaitFor("HighScoreOkButton");
            const auto* list = dynamic_cast<const WeUIMultiList*>(MivoFindWidget("HighScoreMultiQ"));
            Require(list && list->GetCell(4, 0) && list->GetCell(4, 1), "the quest table");
            EXPECT_EQ(std::string(list->GetCell(2, 0)->text.GetData()), "42161");
            EXPECT_EQ(std::string(list->GetCell(4, 0)->text.GetData()), "-") << "the placeholder";
            EXPECT_EQ(std::string(list->GetCell(4, 0)->text.GetData()),
                      std::string(list->GetCell(4, 1)->text.GetData()))
                << "as an empty place shows";
            Click("HighScoreOkButton");
        });
}
