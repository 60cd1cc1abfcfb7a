// The level played through the engine's input as a player plays it: the cursor placed by the
// window system over what the camera draws, the buttons, wheel and keys from scripted
// DirectInput devices, polled once a frame as the run loop polls them.
#include "../core/ScriptedDirectInput.h"
#include "MivoBoard.h"
#include "MivoGameScene.h"
#include "MivoMapDatabase.h"
#include "MivoMenuIngamePhase.h"
#include "MivoStatisticPhase.h"
#include "PlayFixture.h"
#include "WeAppWindow.h"
#include "WeEngine.h"
#include "WeInput.h"
#include "win32/Win32Cursor.h"

#include <algorithm>
#include <sstream>

namespace
{

using Phase = MivoPlayGamePhase;
// The window is created at this client size and the engine settings are set to it, so the pixels
// PointAt computes land on the same spot the camera projects to.
constexpr int32_t kWidth = 640, kHeight = 480;
// The DirectInput key code for Escape, fed to the scripted keyboard through devices.Key.
constexpr uint8_t kEscape = 1;

// Adds a real pop-up window and the engine input, read from scripted devices, to PlayPhase, so
// tests can drive a level with cursor, buttons, wheel and keys instead of calling the board
// directly.
class PlayByInput : public PlayPhase
{
protected:
    void SetUp() override
    {
        PlayPhase::SetUp();
        // Saved so TearDown can put the size back for tests that run after this fixture.
        savedSettings = engine.settings;
        engine.settings.width = kWidth;
        engine.settings.height = kHeight;
        // The window is needed because PointAt converts client pixels to screen coordinates
        // through its handle before moving the real cursor.
        ASSERT_TRUE(window.Create("PlayInput", "", nullptr, 0, 0, kWidth, kHeight, true,
                                  WeDisplayMode::Windowed, WeWindowStyle::PopUp, false, false, true,
                                  nullptr));
        // TearDown clears this pointer only after input is shut down, reversing the order used
        // here.
        engine.window = &window;
        ASSERT_TRUE(input.Init(nullptr, false));
        MivoUser& user = *userData.CurrentUser();
        // With every tutorial marked seen, no tutorial window opens and holds the level before
        // Playing; the pause test clears one entry on purpose.
        std::fill(std::begin(user.tutorialsSeen), std::end(user.tutorialsSeen), uint8_t(1));
        userData.gameMode = MivoModeSkill;
        // Every test starts on map 1002; the wall and teleport tests switch to 1003 and 1013
        // themselves.
        gameApp.mapToPlay = 1002;
    }
    void TearDown() override
    {
        PlayPhase::TearDown();
        input.Shutdown();
        engine.window = nullptr;
        engine.settings = savedSettings;
    }
    // One frame of the run loop: the poll, the phases and the UI with 0.1 s, and the camera's
    // view as the frame's drawing leaves it.
    void Frame()
    {
        // The poll comes before the step, as in the run loop, so the phases see this frame's
        // buttons, wheel and cursor.
        input.Poll();
        PlayStep();
        // The qualified call skips any override in the game camera and refreshes the base view,
        // whose viewProjection the next PointAt uses; the camera is null until the level has built
        // one.
        if (playGamePhase.camera)
            playGamePhase.camera->WeCamera::Update();
    }
    // Runs at most `frames` frames (400 is 40 s at 0.1 s each) and stops early once the condition
    // holds; the condition is tested again after the loop, so one met on the last frame still
    // counts.
    bool FrameUntil(const std::function<bool()>& condition, int32_t frames = 400)
    {
        for (int32_t i = 0; i < frames && !condition(); ++i)
            Frame();
        return condition();
    }
    bool StartPlaying()
    {
        StartLevel();
        return FrameUntil([] { return playGamePhase.state == Phase::Playing; });
    }
    dinput::DIMOUSESTATE2& Mouse()
    {
        // The scripted mouse keeps its state as raw bytes laid out as DIMOUSESTATE2; Button sets
        // the high bit, which DirectInput reads as pressed.
        return *reinterpret_cast<dinput::DIMOUSESTATE2*>(devices.script.mouse.state);
    }
    void Button(int32_t button, bool down) { Mouse().rgbButtons[button] = down ? 0x80 : 0; }
    // The cursor over the world point where the level's camera draws it.
    void PointAt(const WeVector& world)
    {
        // Clip space is divided by w to get device coordinates in -1..1, then mapped to pixels
        // with y flipped. For example, x/w = 0 gives 320 and y/w = 0.5 gives (1 − 0.5) · 0.5 · 480
        // = 120.
        const WeVector4 p = d3dx::D3DXVec3Transform(world, playGamePhase.camera->viewProjection);
        win32::POINT point{int32_t((p.x / p.w + 1.0f) * 0.5f * kWidth),
                           int32_t((1.0f - p.y / p.w) * 0.5f * kHeight)};
        // SetCursorPos takes screen coordinates, so the client point is converted first.
        win32::ClientToScreen(window.handle, &point);
        win32::SetCursorPos(point.x, point.y);
    }
    static MivoBlock* Top(int32_t x, int32_t y) { return playGamePhase.table->Cell(x, y)->top.get(); }
    static WeVector Drawn(const MivoBlock* block)
    {
        // presentation[0] holds the block's actor pointer as an integer, and the world position of
        // that actor is where the block is drawn.
        return reinterpret_cast<const WeActor*>(block->presentation[0])->GetWorldPosition();
    }
    // Presses on the block's drawn pixel and holds while its arrows grow.
    void PressOn(const MivoBlock* block)
    {
        PointAt(Drawn(block));
        Button(0, true);
        // Four held frames, 0.4 s, let the selection and its arrows appear before the caller
        // checks them.
        for (int32_t i = 0; i < 4; ++i)
            Frame();
    }
    // Drags onto the cell beyond the block in the direction, where its arrow points, and releases.
    void DragAndRelease(const MivoBlock* block, int32_t direction)
    {
        // (direction − 1) / 2 turns directions 1, 3, 5 and 7 into indices 0 to 3. For example,
        // direction 5 gives index 2, an offset of −1.01 in z, just past one cell.
        static const WeVector kBeyond[] = {{0, 0, 1.01f}, {1.01f, 0, 0}, {0, 0, -1.01f}, {-1.01f, 0, 0}};
        PointAt(Drawn(block) + kBeyond[(direction - 1) / 2]);
        // One frame with the cursor over the target before the release frame lets the drag be seen
        // while the button is still down.
        Frame();
        Button(0, false);
        Frame();
    }

    WeEngineSettings savedSettings;
    WeAppWindow window;
    // These scripted devices live as long as the fixture; Mouse() and devices.Key write into their
    // state between frames.
    ScriptedInputScope devices;
};

} // namespace

TEST_F(PlayByInput, AShippedLevelsSolutionWinsByPressingDraggingAndReleasing)
{
    ASSERT_TRUE(StartPlaying());
    // The solution is read as x,y,direction triples; `comma` takes each separator, and reading
    // stops at the end or on the first malformed value.
    std::istringstream moves(WeConfig::GetString("db001.Table2.Solution", "").GetData());
    int32_t x = 0, y = 0, direction = 0, played = 0;
    char comma = 0;
    while (moves >> x >> comma >> y >> comma >> direction)
    {
        // Each press waits for the board to rest, because a press while blocks move selects
        // nothing, as the wall test checks.
        ASSERT_TRUE(FrameUntil([] { return playGamePhase.board->IsAtRest(); }));
        MivoBlock* block = Top(x, y);
        ASSERT_NE(block, nullptr) << x << "," << y;
        PressOn(block);
        EXPECT_EQ(playGamePhase.board->selected, block);
        ASSERT_NE(playGamePhase.CurrentArrows(), nullptr);
        DragAndRelease(block, direction);
        EXPECT_EQ(playGamePhase.board->selected, nullptr);
        // A move counts as made if blocks are still moving or the cell's top block has changed.
        EXPECT_FALSE(playGamePhase.board->IsAtRest() && Top(x, y) == block) << "move " << played << " made";
        ++played;
    }
    EXPECT_EQ(played, 4);
    ASSERT_TRUE(FrameUntil([] { return phaseStack.GetTop() == &statisticPhase; }));
    EXPECT_FALSE(statisticPhase.lost);
    // Every expected vanish in the scoring tables equals ten times the number squared (3 gives 90,
    // 9 gives 810), so two fives give 250.
    EXPECT_EQ(userData.levelScore, 7 + 250) << "2 and 3 merged, then two fives vanished";
    EXPECT_EQ(userData.CurrentUser()->skill.level, 1);
    EXPECT_FALSE(playGamePhase.playing);
}

TEST_F(PlayByInput, ASkillLevelIsLostAtThreeHundredSecondsAndCostsALife)
{
    ASSERT_TRUE(StartPlaying());
    // 3100 frames at 0.1 s is 310 s, enough to pass the 300 s limit.
    ASSERT_TRUE(FrameUntil([] { return phaseStack.GetTop() == &statisticPhase; }, 3100));
    EXPECT_GT(playGamePhase.elapsed, 300.0f);
    // With 0.1 s steps the loss must come on the first frame past 300 s.
    EXPECT_LT(playGamePhase.elapsed, 300.15f);
    EXPECT_TRUE(statisticPhase.lost);
    EXPECT_EQ(userData.CurrentUser()->skill.lives, 2);
}

TEST_F(PlayByInput, ThePauseMenuStopsTheClockAndEscapeOnATutorialDoesNot)
{
    ASSERT_TRUE(StartPlaying());
    // Press and release fall on separate frames, so the key's change of state is seen on each.
    const auto escape = [this]
    {
        devices.Key(kEscape, true);
        Frame();
        devices.Key(kEscape, false);
        Frame();
    };
    escape();
    ASSERT_EQ(phaseStack.GetTop(), &menuIngamePhase);
    const float paused = playGamePhase.elapsed;
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    // An exact comparison: none of the 20 frames spent in the menu may add any time.
    EXPECT_EQ(playGamePhase.elapsed, paused);
    escape();
    ASSERT_EQ(phaseStack.GetTop(), &playGamePhase);
    Frame();
    EXPECT_GT(playGamePhase.elapsed, paused);

    // A tutorial on screen: Escape closes it and leaves the level running.
    playGamePhase.level.tutorialPending[0] = 1;
    userData.CurrentUser()->tutorialsSeen[0] = 0;
    // Forcing the state back to CheckTutorials makes the phase check again, and the pending flag
    // opens tutorial 0 now that it is unmarked.
    playGamePhase.state = Phase::CheckTutorials;
    Frame();
    ASSERT_TRUE(Visible("IngameTutorialWindow"));
    escape();
    EXPECT_EQ(phaseStack.GetTop(), &playGamePhase);
    // Closing may take a few frames, so up to 20 are allowed.
    EXPECT_TRUE(FrameUntil([] { return !Visible("IngameTutorialWindow"); }, 20));
}

TEST_F(PlayByInput, NothingIsPickedWhileBlocksMoveAndAWallTakesNoPress)
{
    ASSERT_TRUE(StartPlaying());
    MivoBlock* two = Top(4, 6);
    MivoBlock* three = Top(9, 6);
    // Starting a move directly leaves the board in motion for the press that follows.
    playGamePhase.board->TryMove(three, 5, false);
    PressOn(two);
    EXPECT_EQ(playGamePhase.board->selected, nullptr) << "blocks move";
    EXPECT_EQ(playGamePhase.level.pulsingActor, nullptr);
    // The button is released and the board brought to rest before the map switch, so the next
    // press starts from a clean state.
    Button(0, false);
    ASSERT_TRUE(FrameUntil([] { return playGamePhase.board->IsAtRest(); }));

    gameApp.mapToPlay = 1003; // a wall at 13,2
    phaseStack.Request(&playGamePhase, WePhaseCommand::Switch);
    // The switch request takes effect on this frame, rebuilding the play phase on map 1003.
    Frame();
    ASSERT_TRUE(FrameUntil([] { return playGamePhase.state == Phase::Playing; }));
    PressOn(Top(13, 2));
    EXPECT_EQ(playGamePhase.board->selected, nullptr);
    EXPECT_EQ(playGamePhase.level.pulsingActor, nullptr);
    EXPECT_TRUE(playGamePhase.level.arrowSets.empty());
}

TEST_F(PlayByInput, TheRightButtonTurnsTheCameraAndTheWheelZooms)
{
    ASSERT_TRUE(StartPlaying());
    const MivoGameCamera& camera = *playGamePhase.camera;
    const float h = camera.targets[MivoGameCamera::horizontal];
    const float d = camera.targets[MivoGameCamera::distance];
    struct Case
    {
        bool right;
        int32_t dx, wheel;
        bool turns, zooms;
    };
    const Case cases[] = {
        {false, 40, 0, false, false}, {true, 40, 0, true, false}, {false, 0, 120, false, true}};
    for (const Case& c : cases)
    {
        // The targets are reset for each case so a turn or zoom left by one case cannot hide the
        // next one's result.
        playGamePhase.camera->targets[MivoGameCamera::horizontal] = h;
        playGamePhase.camera->targets[MivoGameCamera::distance] = d;
        Button(1, c.right);
        Mouse().lX = c.dx;
        Mouse().lZ = c.wheel;
        Frame();
        Button(1, false);
        // The scripted state persists between polls, so relative motion and wheel are cleared or
        // they would repeat on the next frame.
        Mouse().lX = Mouse().lZ = 0;
        EXPECT_EQ(camera.targets[MivoGameCamera::horizontal] != h, c.turns) << c.dx << " " << c.right;
        // A wheel value of 120 must reduce the distance, which means zooming in.
        EXPECT_EQ(camera.targets[MivoGameCamera::distance] < d, c.zooms) << c.wheel;
    }
}

TEST_F(PlayByInput, APickerRingsAnEntranceWithTheBlocksItLetsThroughAndGoesWhenLeft)
{
    gameApp.mapToPlay = 1013; // a teleport of group 1 at 4,8 sending to 11,3
    ASSERT_TRUE(StartPlaying());
    MivoBlock* entrance = playGamePhase.table->Cell(4, 8)->floor.get();
    const WeActor* exit =
        reinterpret_cast<const WeActor*>(playGamePhase.table->Cell(11, 3)->floor->presentation[0]);
    ASSERT_TRUE(entrance && exit);
    struct Case
    {
        const char* numbers;
        bool others;
        std::vector<int32_t> ring; // the material sets of the ring's blocks
    };
    const Case cases[] = {
        {"357", false, {38, 46, 54}}, {"123456789", true, {}}, {"1", true, {30, 100, 104, 2, 1, 5}}};
    for (const Case& c : cases)
    {
        entrance->teleport.acceptsNumber.fill(0);
        for (const char* n = c.numbers; *n; ++n)
            entrance->teleport.acceptsNumber[size_t(*n - '1')] = 1;
        entrance->teleport.acceptsOthers = c.others ? 1 : 0;
        PointAt(Drawn(entrance));
        // Five frames is 0.5 s of hovering, which is why pickerFloat is expected above 0.3.
        for (int32_t i = 0; i < 5; ++i)
            Frame();
        ASSERT_EQ(playGamePhase.level.pickerBlock, entrance) << c.numbers;
        std::vector<int32_t> ring;
        for (const WeActor* actor : playGamePhase.level.pickerActors)
            ring.push_back(actor->materialPreset);
        EXPECT_EQ(ring, c.ring) << c.numbers;
        // The arrow stands over the exit a block would come out of, drawn in the picker's set.
        const WeActor* arrow = playGamePhase.level.pickerArrow;
        ASSERT_NE(arrow, nullptr);
        EXPECT_TRUE(arrow->visible);
        EXPECT_EQ(arrow->materialPreset, 5);
        EXPECT_FLOAT_EQ(arrow->GetLocation().x, exit->GetLocation().x);
        EXPECT_GT(playGamePhase.level.pickerFloat, 0.3f) << "grown for most of half a second";
        EXPECT_FLOAT_EQ(arrow->scale.x, playGamePhase.level.pickerFloat);

        // Away from the teleport the ring shrinks for as long as it grew, then it and the arrow go.
        PointAt(Drawn(Top(1, 8)));
        for (int32_t i = 0; i < 3; ++i)
            Frame();
        EXPECT_EQ(playGamePhase.level.pickerBlock, entrance) << "still shrinking";
        // The three frames away plus at most four more bound how long the ring shrinks before the
        // picker clears.
        ASSERT_TRUE(FrameUntil([] { return !playGamePhase.level.pickerBlock; }, 4)) << c.numbers;
        EXPECT_TRUE(playGamePhase.level.pickerActors.empty());
        EXPECT_EQ(playGamePhase.level.pickerArrow, nullptr);
    }
}
