/*
 * Runs the quest's two screens: a difficulty choice that starts the quest, and the world map,
 * where each city and teleport button is coloured, given a cursor and wired to numbered UI event
 * ids from the player's progress. OnUIEvent decodes those ids by range into play, zoom, region
 * choice and hover actions. Playing a place selects it in userData, prepares the play phase and
 * swaps it in through the phase stack. The zoom lives in questPhase's fields: clicks start it,
 * Update advances it between 0 and 1 and shares it with MivoCityButtonStyle, and the static layout
 * hooks read it to enlarge and shift the map, scale the region labels and place the name label.
 * HandleInput moves the zoom centre at the screen edges only while fully zoomed, and the map's
 * layout hook keeps that centre inside the view.
 */
#include "MivoQuestPhase.h"

#include "MivoCityButtonStyle.h"
#include "MivoConfirmationPhase.h"
#include "MivoEndGamePhase.h"
#include "MivoGame.h"
#include "MivoNewGamePhase.h"
#include "MivoPlaceKey.h"
#include "MivoPlaceState.h"
#include "MivoPlayGamePhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeConfig.h"
#include "WeLocalization.h"
#include "WeRandom.h"
#include "WeRenderDevice.h"
#include "WeTimer.h"
#include "WeUIButton.h"
#include "WeUIMain.h"

#include <algorithm>
#include <cmath>

namespace
{

const char* const kDiffWindow = "DiffQuestWindow";
const char* const kWindow = "QuestWindow";
constexpr int32_t kNameGap = 4; // pixels between a place and its name

// The map's colours, zoom and scrolling, each key looked up once.
struct QuestTuning
{
    // References bound once by Tuning; the two colours are signed ARGB values that SetPlace casts
    // to unsigned before converting them.
    const int32_t& disabled;
    const int32_t& finished;
    const float& zoomSpeed;
    const float& zoomFactor;
    const float& scale;
    const float& zoomedScale;
    const float& marginX;
    const float& marginY;
    const float& scrollX;
    const float& scrollY;
};

// Built on the first call as a function-local static, so every later call returns the same
// bindings. With the zoom speed left at its default of 0, StartZoom never gets a positive speed
// and the map never zooms.
const QuestTuning& Tuning()
{
    static const QuestTuning tuning{
        WeConfig::GetInt("Mivo.QuestMap.DisabledColor", -65536),
        WeConfig::GetInt("Mivo.QuestMap.FinishedColor", -1),
        WeConfig::GetFloat("Mivo.QuestMap.ZoomSpeed", 0.0f),
        WeConfig::GetFloat("Mivo.QuestMap.Zoom", 2.0f),
        WeConfig::GetFloat("Mivo.QuestMap.Scale", 1.0f),
        WeConfig::GetFloat("Mivo.QuestMap.ZoomedScale", 1.0f),
        WeConfig::GetFloat("Mivo.QuestMap.ScrollMarginsX", 0.1f),
        WeConfig::GetFloat("Mivo.QuestMap.ScrollMarginsY", 0.1f),
        WeConfig::GetFloat("Mivo.QuestMap.ScrollSpeedX", 0.1f),
        WeConfig::GetFloat("Mivo.QuestMap.ScrollSpeedY", 0.1f),
    };
    return tuning;
}

// Appends n to the prefix through AppendInt with the given digit count; CityName joins two of
// these, so region 3, city 2 looks up the widget QuestCityR3C2.
WeString Numbered(const char* prefix, int32_t n, int32_t digits = 0)
{
    WeString text(prefix);
    text.AppendInt(n, digits);
    return text;
}

WeString CityName(int32_t region, int32_t city)
{
    return Numbered("QuestCityR", region) + Numbered("C", city);
}

// Each draw falls in 1..10000, and the two are joined as a * 10000 + b, so draws of 3 and 42 give
// the seed 30042.
int32_t BlinkSeed()
{
    const auto draw = [] { return WeRand() * 10000 / (WE_RAND_MAX + 1) + 1; };
    const int32_t a = draw();
    return a * 10000 + draw();
}

// A place's look and click by its state: open places play, the others zoom the map.
void SetPlace(WeUIComponent* place, MivoPlaceState state, int32_t playId, WeTexture* zoomCursor)
{
    // Widgets that are not buttons are left untouched; the style gets a fresh seed on each call.
    auto* button = dynamic_cast<WeUIButton*>(place);
    if (!button)
        return;
    MivoCityButtonStyle::SetPlace(*button, state, BlinkSeed());
    const QuestTuning& t = Tuning();
    // Open places keep a plain white tint, finished places take the configured finished colour,
    // and every other state takes the disabled colour.
    button->colour = state == PLACE_OPEN       ? WeColor{1.0f, 1.0f, 1.0f, 1.0f}
                     : state == PLACE_FINISHED ? WeUIArgbToColour(static_cast<uint32_t>(t.finished))
                                               : WeUIArgbToColour(static_cast<uint32_t>(t.disabled));
    button->selected = state == PLACE_FINISHED;
    // A click on an open place sends its play id. On any other place it sends kZoomId, so a locked
    // place only zooms the map, and the zoom cursor shows this.
    button->onMouseUp = {state == PLACE_OPEN ? playId : MivoQuestPhase::kZoomId, nullptr};
    button->cursorTexture = state == PLACE_OPEN ? nullptr : zoomCursor;
}

bool AnyCityOpen()
{
    // Place keys count from 0 here, unlike the 1-based widget names; the scan stops at the first
    // open city.
    for (int32_t k = 0; k < kMivoRegionCount; ++k)
        for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
            if (userData.CityState(MivoPlaceKey{k, c}.Key()) == PLACE_OPEN)
                return true;
    return false;
}

// A teleport opens only when no city is left to play.
MivoPlaceState ShownTeleportState(int32_t teleport)
{
    // Teleports are numbered from 1 on the map and from 0 in the store. Only an open teleport is
    // hidden; OnUIEvent compares this result with the stored state to tell that case apart.
    const MivoPlaceState state = userData.TeleportState(teleport - 1);
    return state == PLACE_OPEN && AnyCityOpen() ? PLACE_ABSENT : state;
}

// The line under a place's name: why it cannot be played, or that it is done; null for none.
const char* PlaceNote(MivoPlaceState state)
{
    // The returned strings are localization keys that ShowPlaceName translates.
    if (state == PLACE_FINISHED)
        return "UI: Finished";
    return state == PLACE_OPEN ? nullptr : "UI: Locked";
}

void SetHoverIds(const WeString& name, int32_t enterId, int32_t leaveId)
{
    // A missing widget is skipped, leaving its hover events unset.
    if (WeUIComponent* place = MivoFindWidget(name))
    {
        place->onMouseEnter = {enterId, nullptr};
        place->onMouseLeave = {leaveId, nullptr};
    }
}

// The half of the view a zoomed map must keep filled, as a fraction of the map; 0.5 (the middle)
// for a map without size or a zoom factor that is no enlargement.
float HalfView(int32_t screen, float factor, int32_t laidOut)
{
    // The size uses the full zoom factor. A screen of 800 with factor 2 and a laid-out 1000 gives
    // 2000 and 800/2/2000 = 0.2, so the centre ranges over 0.2..0.8. A screen wider than the
    // enlarged map gives 0.5 and pins the centre. The negated test also sends NaN to 0.5.
    const float size = factor * static_cast<float>(laidOut);
    if (!(size > 0.0f))
        return 0.5f;
    return std::clamp(static_cast<float>(screen) / 2.0f / size, 0.0f, 0.5f);
}

int32_t ZoomedOffset(float centre, float zoom, int32_t laidOut, int32_t enlarged)
{
    // The shift added to the laid-out position so that the map point at fraction centre lands at
    // ((0.5 - centre) * zoom + centre) of the laid-out size: at zoom 0 it stays where it was, and
    // at zoom 1 it moves to the middle. With centre 0.2, zoom 1, laid-out 1000 and enlarged 2000
    // the shift is 500 - 400 = +100, which puts that point at 100 + 400 = 500.
    return static_cast<int32_t>(
               std::lround(((0.5f - centre) * zoom + centre) * static_cast<float>(laidOut))) -
           static_cast<int32_t>(std::lround(static_cast<float>(enlarged) * centre));
}

// The scroll of the zoom centre for a mouse at fraction m of the screen.
float EdgeScroll(float m, float margin, float speed, float dt)
{
    // A margin of zero, below zero or NaN turns scrolling off, which also keeps the divisions
    // below from dividing by zero.
    if (!(margin > 0.0f))
        return 0.0f;
    // The speed grows linearly from 0 at the margin to full at the edge. An m of 0.05 with margin
    // 0.1, speed 0.1 and dt 0.016 gives -0.5 * 0.0016 = -0.0008; an m of 0.95 gives +0.0008.
    if (m < margin)
        return -(1.0f - m / margin) * dt * speed;
    if (m > 1.0f - margin)
        return (1.0f - (1.0f - m) / margin) * dt * speed;
    return 0.0f;
}

} // namespace

// ---- difficulty ----

void MivoQuestDiffPhase::Enter()
{
    // The three buttons send 110, 111 and 112, the whole range OnUIEvent accepts.
    uiMain.LoadComponents("DiffQuest");
    MivoSetClickId("DiffQuestButtonEasy", kEasyId);
    MivoSetClickId("DiffQuestButtonMedium", kEasyId + 1);
    MivoSetClickId("DiffQuestButtonHard", kHardId);
    uiMain.ShowComponent(kDiffWindow);
}

void MivoQuestDiffPhase::Leave()
{
    uiMain.CloseComponent(kDiffWindow);
}

bool MivoQuestDiffPhase::OnUIEvent(WeUIEvent* event)
{
    if (event->id < kEasyId || event->id > kHardId)
        return false;
    MivoPlaySelectionSound();
    // The ids 110..112 become difficulty 1..3. The difficulty is written both to the running quest
    // and to the current user, if there is one.
    const int32_t difficulty = event->id - kEasyId + 1;
    userData.gameMode = MivoModeQuest;
    userData.runningQuestDifficulty = difficulty;
    if (MivoUser* user = userData.CurrentUser())
        user->quest.difficulty = difficulty;
    // The place in the quest restarts from its beginning before the users' file is saved.
    userData.regionSlot = userData.cityIndex = userData.mapInCity = userData.cityRunPoints = 0;
    userData.SaveUsers();
    // The pop removes the choice first, so the switch replaces the phase beneath it with the map.
    phaseStack.Request(nullptr, WePhaseCommand::Pop);
    phaseStack.Request(&questPhase, WePhaseCommand::Switch);
    return true;
}

void MivoQuestDiffPhase::HandleInput()
{
    if (!MivoEscapeClicked())
        return;
    MivoPlaySelectionSound();
    phaseStack.Request(nullptr, WePhaseCommand::Pop);
}

// ---- the map ----

void MivoQuestPhase::Enter()
{
    // Each entry starts unzoomed. The button style's shared copy of the zoom is reset along with
    // it, since Update only writes that copy while a zoom runs.
    centreX = centreY = zoomSpeed = zoom = 0.0f;
    MivoCityButtonStyle::questMapZoom = 0.0f;
    zoomCursor = uiMain.painter->LoadTexture("Config.UI.cursor_zoom");
    uiMain.LoadComponents("Quest");
    MivoSetClickId("QuestBackButton", kBackId);
    MivoSetClickId("QuestQuitButton", kQuitId);
    map = MivoFindWidget("QuestMap");
    if (map)
    {
        // Clicks on the bare map start a zoom, and the map's layout hook applies the zoom to it.
        map->onMouseUp = {kZoomId, nullptr};
        map->onLayout = &MivoQuestPhase::OnMapLayout;
        map->cursorTexture = zoomCursor;
    }
    nameLabel = MivoFindWidget("QuestCityNameLabel");
    if (nameLabel)
    {
        // The label stays hidden and not enabled until a hover shows it. hoveredPlace is cleared
        // so that its layout hook follows no place from an earlier visit.
        nameLabel->visible = nameLabel->enabled = false;
        nameLabel->onLayout = &MivoQuestPhase::OnNameLabelLayout;
    }
    hoveredPlace = WeString();
    BuildMap();
    uiMain.ShowComponent(kWindow);
}

void MivoQuestPhase::Leave()
{
    userData.SaveUsers();
    uiMain.CloseComponent(kWindow);
    // These widgets went with the closed window; StartZoom, ShowPlaceName and the leave branch of
    // OnUIEvent test them for null.
    map = nameLabel = nullptr;
}

void MivoQuestPhase::BuildMap()
{
    // Stays true only while every city is absent, that is, before any region is chosen; the loops
    // stop at the first city that is not absent.
    bool atStart = true;
    for (int32_t k = 0; k < kMivoRegionCount && atStart; ++k)
        for (int32_t c = 0; c < kMivoCitiesPerRegion && atStart; ++c)
            atStart = userData.CityState(MivoPlaceKey{k, c}.Key()) == PLACE_ABSENT;
    // Regions and cities count from 1 in widget names and from 0 in place keys.
    for (int32_t region = 1; region <= kMivoRegionCount; ++region)
    {
        bool played = false;
        for (int32_t c = 1; c <= kMivoCitiesPerRegion; ++c)
        {
            const int32_t key = MivoPlaceKey{region - 1, c - 1}.Key();
            const MivoPlaceState state = userData.CityState(key);
            // A region with an open or finished city counts as played, and that hides its label.
            played = played || state == PLACE_OPEN || state == PLACE_FINISHED;
            SetHoverIds(CityName(region, c), kCityEnter + key, kCityLeave + key);
            SetPlace(MivoFindWidget(CityName(region, c)), state, kCityPlay + key, zoomCursor);
        }
        if (WeUIComponent* label = MivoFindWidget(Numbered("QuestRegionLabel", region)))
        {
            label->onLayout = &MivoQuestPhase::OnRegionLabelLayout;
            // Region labels take clicks only at the start, and a click sends kRegionChoice plus
            // the 1-based region.
            label->enabled = atStart;
            label->visible = !played;
            label->onMouseUp = {kRegionChoice + region, nullptr};
        }
        if (WeUIComponent* area = MivoFindWidget(Numbered("QuestRegion", region)))
        {
            // A region's area behaves like the bare map: a click zooms.
            area->onMouseUp = {kZoomId, nullptr};
            area->cursorTexture = zoomCursor;
        }
    }
    for (int32_t t = 1; t <= kMivoTeleportCount; ++t)
    {
        const WeString name = Numbered("QuestTeleport", t);
        SetHoverIds(name, kTeleportEnter + t, kTeleportLeave + t);
        // Each teleport takes the state that ShownTeleportState gives, so an open teleport stays
        // hidden while any city is open.
        SetPlace(MivoFindWidget(name), ShownTeleportState(t), kTeleportPlay + t, zoomCursor);
    }
}

void MivoQuestPhase::StartZoom()
{
    // A click during a running zoom is ignored. A stopped zoom is either 0 or 1, so the map zooms
    // in from 0 and out from anywhere else.
    if (zoomSpeed != 0.0f)
        return;
    zoomSpeed = zoom == 0.0f ? Tuning().zoomSpeed : -Tuning().zoomSpeed;
    // The centre is only taken when zooming in; zooming out keeps the current centre.
    if (zoomSpeed <= 0.0f || !map)
        return;
    // Zooming in around the mouse; a map without size zooms around its middle.
    centreX = map->w > 0 ? static_cast<float>(uiMain.lastMouseX - map->x) / static_cast<float>(map->w) : 0.5f;
    centreY = map->h > 0 ? static_cast<float>(uiMain.lastMouseY - map->y) / static_cast<float>(map->h) : 0.5f;
}

void MivoQuestPhase::ShowPlaceName(WeUIComponent* place, const WeString& key, const char* noteKey)
{
    if (!nameLabel || !place)
        return;
    // With a note, the text becomes two lines: the translated name, then the translated note in
    // brackets.
    WeString text = localization.Translate(key);
    if (noteKey)
        text += "\n(" + localization.Translate(noteKey) + ")";
    nameLabel->text = text;
    // Placed against the place by its name, but kept where it is in the tree: a place that is
    // gone leaves nothing to follow.
    hoveredPlace = place->name;
    nameLabel->visible = true;
    // Laid out at once, so that OnNameLabelLayout moves the label over the new place.
    nameLabel->UpdateLayout(true, true);
}

bool MivoQuestPhase::PlayCity(int32_t key)
{
    // Counts the finished cities in the key's region before the key is mapped through CityKey.
    const int32_t region = MivoPlaceKey::Of(key).region;
    int32_t finished = 0;
    for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        finished += userData.CityState(MivoPlaceKey{region, c}.Key()) == PLACE_FINISHED ? 1 : 0;
    // The n-th city entered in a region always plays the region's maps of order n.
    const int32_t cityKey = userData.CityKey(key);
    const auto [slot, index] = MivoPlaceKey::Of(cityKey);
    MivoUser* user = userData.CurrentUser();
    // Example: with two cities finished, entering a city whose order number is 4 swaps it with the
    // city whose order number is 2, and the exchange is saved. The swap happens before the zoom
    // test below.
    if (user && user->quest.regions[slot][index].orderNumber != finished)
        for (int32_t other = 0; other < kMivoCitiesPerRegion; ++other)
            if (user->quest.regions[slot][other].orderNumber == finished)
            {
                userData.ExchangeCities(slot, index, other);
                userData.SaveUsers();
                break;
            }
    // During a zoom the click is not played and false is returned.
    if (zoomSpeed != 0.0f)
        return false;
    MivoPlaySelectionSound();
    userData.SelectCity(key);
    Play();
    return true;
}

bool MivoQuestPhase::PlayTeleport(int32_t teleport)
{
    if (zoomSpeed != 0.0f)
        return false;
    MivoPlaySelectionSound();
    // The store counts teleports from 0.
    userData.SelectTeleport(teleport - 1);
    Play();
    return true;
}

void MivoQuestPhase::ChooseCurrentMap()
{
    gameApp.mapToPlay = userData.QuestMapId();
    gameApp.questPlace = userData.currentPlace;
    playGamePhase.returnPhase = &questPhase;
}

void MivoQuestPhase::Play()
{
    ChooseCurrentMap();
    // The same pop-then-switch as in the difficulty choice, here bringing in the play screen.
    phaseStack.Request(nullptr, WePhaseCommand::Pop);
    phaseStack.Request(&playGamePhase, WePhaseCommand::Switch);
}

bool MivoQuestPhase::OnUIEvent(WeUIEvent* event)
{
    const int32_t id = event->id;
    // The ranges are tested in order; the final test relies on every id above kTeleportLeave that
    // is still left being a leave event.
    if (id == kBackId)
    {
        MivoPlaySelectionSound();
        phaseStack.Request(&newGamePhase, WePhaseCommand::Switch);
        return true;
    }
    if (id == kZoomId)
    {
        StartZoom();
        return true;
    }
    if (id == kQuitId)
    {
        confirmationPhase.Show("Large", "UI: Are you sure Quest", &MivoQuestPhase::OnQuitAnswer, false);
        return true;
    }
    // Teleport play ids run from kTeleportPlay + 1 to kTeleportPlay + kMivoTeleportCount; city ids
    // add 100000, 200000 or 300000 to the place key.
    if (id > kTeleportPlay && id <= kTeleportPlay + kMivoTeleportCount)
        return PlayTeleport(id - kTeleportPlay);
    if (id > kRegionChoice && id <= kRegionChoice + kMivoRegionCount)
    {
        // The store takes the region from 0; the map is then rebuilt from the new states.
        userData.ChooseRegion(id - kRegionChoice - 1);
        BuildMap();
        return false;
    }
    if (id > kTeleportEnter && id <= kTeleportEnter + kMivoTeleportCount)
    {
        const int32_t t = id - kTeleportEnter;
        const MivoPlaceState shown = ShownTeleportState(t);
        ShowPlaceName(MivoFindWidget(Numbered("QuestTeleport", t)), Numbered("City: Teleport", t, 2),
                      shown == userData.TeleportState(t - 1) ? PlaceNote(shown) : "UI: Cities first");
        return false;
    }
    if (id >= kCityPlay && id < kCityEnter)
        return PlayCity(id - kCityPlay);
    if (id >= kCityEnter && id < kCityLeave)
    {
        const int32_t key = id - kCityEnter;
        const MivoPlaceKey parts = MivoPlaceKey::Of(key);
        // Place keys count from 0, while widget names and text keys count from 1.
        const int32_t region = parts.region + 1, city = parts.number + 1;
        WeUIComponent* place = MivoFindWidget(CityName(region, city));
        if (!place)
            return false;
        ShowPlaceName(place, Numbered("City: Region", region, 2) + Numbered("City", city),
                      PlaceNote(userData.CityState(key)));
        return false;
    }
    // Leaving a teleport or a city.
    if (id > kTeleportLeave && nameLabel)
        nameLabel->visible = false;
    return false;
}

void MivoQuestPhase::OnQuitAnswer(bool yes)
{
    MivoPlaySelectionSound();
    // A no only plays the sound, and the map stays.
    if (!yes)
        return;
    if (MivoUser* user = userData.CurrentUser())
    {
        // Clears the quest's score, difficulty and teleport count and rebuilds its progress before
        // returning to the new game screen.
        user->quest.score = 0;
        user->quest.difficulty = 0;
        user->quest.teleportsDone = 0;
        MivoUserData::BuildQuestProgress(user->quest);
    }
    phaseStack.Request(&newGamePhase, WePhaseCommand::Switch);
}

void MivoQuestPhase::HandleInput()
{
    if (MivoEscapeClicked())
    {
        MivoPlaySelectionSound();
        // Escape goes through OnUIEvent as a made-up Back event, so both share one path.
        WeUIEvent back = MivoMadeEvent(kBackId);
        OnUIEvent(&back);
        return;
    }
    // Scrolling runs only at full zoom with no zoom moving, and only with a back buffer of some
    // size, which the divisions below need.
    if (zoom != 1.0f || zoomSpeed != 0.0f || renderDevice.BackBufferWidth() <= 0 ||
        renderDevice.BackBufferHeight() <= 0)
        return;
    const QuestTuning& t = Tuning();
    const float dt = timer.deltaTime;
    // The centre is moved without a bound here; OnMapLayout clamps it at the next layout.
    centreX +=
        EdgeScroll(static_cast<float>(uiMain.lastMouseX) / static_cast<float>(renderDevice.BackBufferWidth()),
                   t.marginX, t.scrollX, dt);
    centreY += EdgeScroll(static_cast<float>(uiMain.lastMouseY) /
                              static_cast<float>(renderDevice.BackBufferHeight()),
                          t.marginY, t.scrollY, dt);
}

void MivoQuestPhase::Update()
{
    if (zoomSpeed != 0.0f)
    {
        // Example: a speed of 2 and a dt of 0.016 add 0.032 a frame, so a zoom from 0 passes 1 on
        // the 32nd frame, where it is clamped and stopped.
        zoom += zoomSpeed * timer.deltaTime;
        if (zoom <= 0.0f || zoom >= 1.0f)
        {
            zoom = std::clamp(zoom, 0.0f, 1.0f);
            zoomSpeed = 0.0f;
        }
        // Shared with the city button style.
        MivoCityButtonStyle::questMapZoom = zoom;
    }
    // Read once, on the first Update: the colour string is parsed as an integer ARGB value, and
    // the speed stays bound to the config value.
    static const WeColor base = WeUIArgbToColour(
        static_cast<uint32_t>(WeConfig::GetString("Mivo.QuestMap.SelDestColor", "#FF11A8B5").ToInt()));
    static const float& speed = WeConfig::GetFloat("Mivo.QuestMap.SelDestFactor", 2.0f);
    // The label is looked up each frame; without it, nothing is pulsed.
    if (WeUIComponent* label = MivoFindWidget("QuestLabel"))
        label->colour = MivoEndGamePhase::PulseColour(base, speed, timer.absoluteTime);
}

void MivoQuestPhase::OnMapLayout(WeUIComponent* c)
{
    const MivoQuestPhase& q = questPhase;
    // Unzoomed, the map keeps its plain layout.
    if (!(q.zoom > 0.0f))
        return;
    const QuestTuning& t = Tuning();
    const int32_t laidW = c->w, laidH = c->h;
    // The scale grows linearly with the zoom: a factor of 2 at zoom 0.5 gives 1.5, so 1000 pixels
    // become 1500.
    const float s = (t.zoomFactor - 1.0f) * q.zoom + 1.0f;
    c->w = static_cast<int32_t>(std::lround(static_cast<float>(laidW) * s));
    c->h = static_cast<int32_t>(std::lround(static_cast<float>(laidH) * s));
    // The limits use the full zoom factor, not the current scale.
    const float hx = HalfView(renderDevice.BackBufferWidth(), t.zoomFactor, laidW);
    const float hy = HalfView(renderDevice.BackBufferHeight(), t.zoomFactor, laidH);
    // q is questPhase itself, so the offsets below read the clamped centres.
    questPhase.centreX = std::clamp(q.centreX, hx, 1.0f - hx);
    questPhase.centreY = std::clamp(q.centreY, hy, 1.0f - hy);
    c->x += ZoomedOffset(q.centreX, q.zoom, laidW, c->w);
    c->y += ZoomedOffset(q.centreY, q.zoom, laidH, c->h);
}

void MivoQuestPhase::OnNameLabelLayout(WeUIComponent* label)
{
    const WeString& placeName = questPhase.hoveredPlace;
    // An empty name or a place that is gone leaves the label where it is.
    const WeUIComponent* place = placeName.IsEmpty() ? nullptr : MivoFindWidget(placeName);
    if (!place)
        return;
    // Centred above the place, or below it at the top of the screen; kept inside the screen's
    // sides for a place near one.
    label->x = std::clamp(place->x + place->w / 2 - label->w / 2, 0,
                          std::max(0, renderDevice.BackBufferWidth() - label->w));
    label->y = place->y - label->h - kNameGap;
    if (label->y < 0)
        label->y = place->y + place->h + kNameGap;
}

void MivoQuestPhase::OnRegionLabelLayout(WeUIComponent* label)
{
    const QuestTuning& t = Tuning();
    const float zoom = questPhase.zoom;
    // The scale moves from Scale at zoom 0 to ZoomedScale at zoom 1, so 1 and 0.5 at zoom 0.5 give
    // 0.75. With both at their default of 1, the labels keep their laid-out size.
    const float s = (1.0f - zoom) * t.scale + zoom * t.zoomedScale;
    label->w = static_cast<int32_t>(std::lround(static_cast<float>(label->w) * s));
    label->h = static_cast<int32_t>(std::lround(static_cast<float>(label->h) * s));
}
