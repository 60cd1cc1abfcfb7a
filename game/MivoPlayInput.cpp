// The play phase's input: Escape and F2, the camera on keys, the right button and the wheel,
// pointing at blocks, picking one and moving it by releasing over one of its arrows, the number
// picker over an entrance teleport, and the developer keys.
#include "MivoBoard.h"
#include "MivoGameCamera.h"
#include "MivoGameScene.h"
#include "MivoPlayGamePhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeAudioDevice.h"
#include "WeConfig.h"
#include "WeInput.h"
#include "WeMesh.h"
#include "WeTimer.h"
#include "WeUIMain.h"

#include <algorithm>
#include <cmath>

namespace
{

// DirectInput key codes.
constexpr int32_t kEscapeKey = 1, kFirstDigitKey = 2, kF2Key = 0x3C, kF3Key = 0x3D, kF4Key = 0x3E;
constexpr int32_t kPageUpKey = 0xC9, kPageDownKey = 0xD1;
constexpr int32_t kLeftButton = 0, kRightButton = 1;
constexpr int32_t kPresetCount = 7;

// The camera views on keys 1 to 7: horizontal angle, vertical angle, distance.
constexpr float kPresets[kPresetCount][MivoGameCamera::axisCount] = {
    {0.0f, 89.0f, 19.0f},   {0.0f, 89.0f, 16.0f},  {0.0f, 60.0f, 13.5f},  {15.0f, 75.0f, 16.0f},
    {-15.0f, 75.0f, 16.0f}, {45.0f, 90.0f, 20.0f}, {-45.0f, 90.0f, 20.0f}};

// The blocks a picker offers, besides the numbers, to a teleport that lets others through.
struct PickerExtra
{
    const char* model;
    int32_t materialSet;
};
constexpr PickerExtra kPickerExtras[] = {{"Ingame.Models.block_number", 100},
                                         {"Ingame.Models.block_number", 104},
                                         {"Ingame.Models.Block", 2},
                                         {"Ingame.Models.block_number", 1},
                                         {"Ingame.Models.Block", 5}};

const char* const kSelectSound = "Sound.Effects.mi_izbor";

WeActor* MakeActor(const WeString& model, int32_t materialSet)
{
    auto actor = std::make_unique<WeActor>();
    actor->model.reset(modelManager.Load(model, materialSet));
    actor->materialPreset = materialSet;
    actor->SetScale({0.0f, 0.0f, 0.0f}); // the picker grows it
    return actor.release();
}

} // namespace

// Order matters here. The tutorial's Escape check runs before the top-of-stack test, so it acts
// even while another phase sits above this one. Once this phase is on top, Escape pauses even when
// play has stopped. F2, the camera, pointing and the developer keys run only while playing.
void MivoPlayGamePhase::HandleInput()
{
    level.pickerTouched = false;
    if (const WeUIComponent* tutorial = MivoFindWidget("IngameTutorialWindow");
        tutorial && tutorial->visible && input.UseKeyClicked(kEscapeKey))
        SendEvent(kTutorialOkId);
    if (phaseStack.GetTop() != this)
        return;
    if (input.UseKeyClicked(kEscapeKey))
        SendEvent(kPauseId);
    if (!playing)
        return;
    if (input.UseKeyClicked(kF2Key))
        SendEvent(kAbandonId);
    // This is a frame time. Every camera input is scaled by it, so turning and zooming speed does
    // not depend on the frame rate.
    const float dt = timer.deltaTime;
    SteerCamera(dt);
    // A press the screens leave is none for the board either: the second press of a double click
    // on the pause menu's Continue picks nothing on the board the first one uncovered.
    const bool left = input.MousePressed(kLeftButton) && uiMain.PressActs(kLeftButton);
    // previousLeftButton is updated even while blocks move. A press held through a move therefore
    // does not count as a fresh press once the board comes to rest.
    if (board->IsAtRest())
        PointAndMove(left);
    previousLeftButton = left;
    DeveloperKeys();
}

// Keys 1 to 7 jump to a preset view, the right button turns, and the wheel or PageUp/PageDown
// zoom. Turning and zooming go through camera->MoveTarget.
void MivoPlayGamePhase::SteerCamera(float dt)
{
    static const float& angleHInput = WeConfig::GetFloat("Mivo.Camera.AngleHInput", 5.0f);
    static const float& angleVInput = WeConfig::GetFloat("Mivo.Camera.AngleVInput", 5.0f);
    static const float& distanceInput = WeConfig::GetFloat("Mivo.Camera.DistanceInput", 0.25f);
    for (int32_t preset = 0; preset < kPresetCount; ++preset)
    {
        if (!input.UseKeyClicked(kFirstDigitKey + preset))
            continue;
        // The preset becomes the base, and the offset absorbs the difference, so base plus offset
        // is unchanged this frame and only the offset's target becomes 0. For example, base 89
        // with offset 1 (90 in all) under preset 4 becomes base 75 with offset 15.
        for (int32_t axis = 0; axis < MivoGameCamera::axisCount; ++axis)
        {
            const float now = camera->bases[axis] + camera->offsets[axis];
            camera->bases[axis] = kPresets[preset][axis];
            camera->offsets[axis] = now - kPresets[preset][axis];
            camera->targets[axis] = 0.0f;
        }
    }
    const bool turning = input.MousePressed(kRightButton);
    const float dx = turning ? float(input.mouseMovedX) * dt : 0.0f;
    const float dy = turning ? float(input.mouseMovedY) * dt : 0.0f;
    // Zoom has two sources. For example, PageUp held for dt 0.02 adds 0.2, which MoveTarget
    // receives as -0.05 at the default distanceInput of 0.25.
    float dz = float(input.mouseMovedZ) * dt;
    if (input.KeyPressed(kPageDownKey))
        dz -= dt * 10.0f;
    if (input.KeyPressed(kPageUpKey))
        dz += dt * 10.0f;
    // With no movement above the dead zone, MoveTarget is not called at all.
    constexpr float kDeadZone = 0.0001f;
    if (std::fabs(dx) > kDeadZone || std::fabs(dy) > kDeadZone || std::fabs(dz) > kDeadZone)
        camera->MoveTarget(dx * angleHInput, dy * angleVInput, -(dz * distanceInput));
}

// Each frame this highlights the arrow under the pointer, pulses a selectable block and fades the
// last one, and opens the teleport picker. A fresh press selects a block, and a release over one
// of its arrows moves it. A selection lasts only while the button is held: the first frame with
// the button up that did not move the block drops it.
void MivoPlayGamePhase::PointAndMove(bool left)
{
    WeActor* picked = nullptr;
    MivoBlock* block = nullptr;
    PickBlock(picked, block);
    // Only block and arrow actors are ever picked, and both are game actors.
    MivoActor* actor = static_cast<MivoActor*>(picked);

    // The arrow hovered last frame is put back to material preset 0 before the current one gets
    // preset 1.
    if (level.hoveredArrow)
        level.hoveredArrow->materialPreset = 0;
    level.hoveredArrow = nullptr;
    if (actor && actor->arrowIndex >= 0)
    {
        actor->materialPreset = 1;
        level.hoveredArrow = actor;
    }

    // A block that stops pulsing joins the fade list at most once.
    if (level.pulsingActor && level.pulsingActor != actor)
    {
        if (std::find(level.fadeList.begin(), level.fadeList.end(), level.pulsingActor) ==
            level.fadeList.end())
            level.fadeList.push_back(level.pulsingActor);
        level.pulsingActor = nullptr;
    }
    const bool selectable = actor && block && block->IsSelectable();
    // The new pulse is taken off the fade list and starts from the model's colour[1], or from 0
    // without a model.
    if (selectable && !level.pulsingActor)
    {
        std::erase(level.fadeList, actor);
        level.pulsingActor = actor;
        level.pulseTime = actor->model ? actor->model->colour[1] : 0.0f;
    }

    if (actor && block && block->kind == MivoBlockKind::Teleport && block->teleport.entrance)
    {
        if (!level.pickerBlock)
            OpenPicker(block, actor);
        // pickerTouched stays true for the frame if the pointed teleport is the one whose picker
        // is open.
        level.pickerTouched = level.pickerTouched || level.pickerBlock == block;
    }

    // On the press frame any old selection is dropped, and a selectable block is then selected
    // with its arrows. The return means a press never moves a block.
    if (left && !previousLeftButton)
    {
        if (board->selected)
        {
            board->selected = nullptr;
            ClearSelection();
        }
        if (selectable)
        {
            WePlaySound(kSelectSound);
            board->Select(block);
            CreateArrows(block);
        }
        return;
    }
    if (left)
        return;
    // Release frame over an arrow: arrow index i gives direction 2*i+1, so arrow 0 gives 1 and
    // arrow 2 gives 5. When CanMove refuses, the selection stays until the next frame reaches the
    // branch below.
    if (previousLeftButton && CurrentArrows() && actor && actor->arrowIndex >= 0)
    {
        level.hoveredArrow = nullptr;
        const int32_t direction = 2 * actor->arrowIndex + 1;
        if (board->CanMove(board->selected, direction, true))
        {
            // The selection is cleared before TryMove, and board->selected is reset only after
            // TryMove, which is passed it.
            ClearSelection();
            board->TryMove(board->selected, direction, false);
            board->selected = nullptr;
        }
        return;
    }
    if (board->selected)
    {
        WePlaySound(kSelectSound);
        board->selected = nullptr;
        ClearSelection();
    }
}

// Only one picker opens at a time. When the teleport accepts others and every number, no ring
// actors are made and only the picker arrow is added.
void MivoPlayGamePhase::OpenPicker(MivoBlock* block, MivoActor* actor)
{
    level.pickerBlock = block;
    level.pickerBlockActor = actor;
    level.pickerActors.clear();
    level.pickerTime = 0.0f;
    const MivoTeleportData& teleport = block->teleport;
    const bool all =
        teleport.acceptsOthers && std::all_of(teleport.acceptsNumber.begin(), teleport.acceptsNumber.end(),
                                              [](uint8_t accepts) { return accepts != 0; });
    if (!all)
    {
        for (int32_t n = 1; n <= 9; ++n)
            if (teleport.acceptsNumber[size_t(n - 1)])
                level.pickerActors.push_back(MakeActor("Ingame.Models.block_number", 4 * n + 26));
        if (teleport.acceptsOthers)
            for (const PickerExtra& extra : kPickerExtras)
                level.pickerActors.push_back(MakeActor(extra.model, extra.materialSet));
    }
    for (WeActor* ring : level.pickerActors)
        scene->AddActor(ring);
    // Drawn in the arrow model's picker material set.
    level.pickerArrow = MakeActor("Ingame.Models.arrow", 5);
    level.pickerArrow->visible = false;
    scene->AddActor(level.pickerArrow);
    level.pickerOpen = true;
}

// Ctrl+Alt without Shift and F3 clears the board and wins, while F4 loses on time. In skill mode
// with a user, Ctrl without Shift and a digit key adds a bonus cube. Both checks run even while
// blocks move.
void MivoPlayGamePhase::DeveloperKeys()
{
    if (input.ctrl && input.alt && !input.shift)
    {
        if (input.UseKeyClicked(kF3Key))
        {
            board->Clear();
            SendEvent(kWonId);
        }
        if (input.UseKeyClicked(kF4Key))
        {
            board->Clear();
            SendEvent(kLostOnTimeId);
        }
    }
    MivoUser* user = userData.CurrentUser();
    if (userData.gameMode != MivoModeSkill || !user || !input.ctrl || input.shift)
        return;
    for (int32_t cube = 1; cube <= kCubeCount; ++cube)
    {
        if (!input.UseKeyClicked(kFirstDigitKey + cube - 1))
            continue;
        // For cube 3 going from 3 to 4, this sets "IngameBonusCube3Count" to "x 4". Once the stock
        // reaches kCubePrice, the cube and count widgets get alpha 1. Only the first clicked digit
        // is handled per frame.
        const int32_t stock = ++user->skill.cubes[cube - 1];
        WeString count("x ");
        MivoSetWidgetText(WeString("IngameBonusCube").AppendInt(cube) + "Count", count.AppendInt(stock));
        if (stock >= kCubePrice)
            for (const WeString& name : {WeString("IngameBonusCube").AppendInt(cube),
                                         WeString("IngameBonusCube").AppendInt(cube) + "Count"})
                if (WeUIComponent* widget = MivoFindWidget(name))
                    widget->colour.a = 1.0f;
        return;
    }
}
