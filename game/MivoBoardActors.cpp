// The play phase's board actors: the actor that shows each block (model, material set, place,
// turn, teleport colour), the blocks' places on the grid, picking under the mouse, and the move
// arrows around a selected block.
#include "MivoBoard.h"
#include "MivoGame.h"
#include "MivoGameCamera.h"
#include "MivoGameScene.h"
#include "MivoPlaceKey.h"
#include "MivoPlayGamePhase.h"
#include "MivoUserData.h"
#include "WeColor.h"
#include "WeConfig.h"
#include "WeInput.h"
#include "WeMesh.h"
#include "WeParticleSystem.h"
#include "WeRandom.h"
#include "WeTimer.h"

#include <algorithm>

using namespace d3dx;

namespace
{

// Half a turn in radians; BlockTurn turns blocks by multiples of kPi / 2.
constexpr float kPi = 3.14159265f;

// True when the block is not null and its kind is any of the listed kinds. A null block matches
// nothing, so callers need no null check of their own.
bool IsKind(const MivoBlock* block, std::initializer_list<MivoBlockKind> kinds)
{
    if (!block)
        return false;
    for (const MivoBlockKind kind : kinds)
        if (block->kind == kind)
            return true;
    return false;
}

// The kinds the player moves: arrows are grown for them and they are pickable.
bool HasArrows(const MivoBlock* block)
{
    using K = MivoBlockKind;
    // Track, Teleport, Magnet, Wall and Disappearing are absent, so no block placed with arrows is
    // a floor kind for BlockHeight. That is why SyncBlockActors can set their height to 0.
    return IsKind(block, {K::Number, K::Plus, K::Minus, K::Hardening, K::Joker, K::Plain});
}

// ARGB defaults of the eight teleport groups: yellow, magenta, cyan, blue, red, green, violet,
// orange.
constexpr uint32_t kTeleportDefaults[8] = {0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu, 0xFF0000FFu,
                                           0xFFFF0000u, 0xFF00FF00u, 0xFF8000FFu, 0xFFFF8000u};

} // namespace

// A null block gets the plain block model. For a track, part 0 is the middle and parts 1 and 2 are
// the two ends, which share one end model.
WeString MivoPlayGamePhase::BlockModelKey(const MivoBlock* block, int32_t part)
{
    using K = MivoBlockKind;
    if (!block)
        return "Ingame.Models.Block";
    const MivoTeleportData& teleport = block->teleport;
    switch (block->kind)
    {
    case K::Number:
    case K::Plus:
    case K::Minus:
    case K::Joker:
        return "Ingame.Models.block_number";
    case K::Magnet:
        // An odd magnetDirection picks the _h model and an even one the _d model.
        return block->magnetDirection % 2 ? "Ingame.Models.block_magnet_h" : "Ingame.Models.block_magnet_d";
    case K::Teleport:
        // Three teleport models: both entrance and exit, exit only, or neither (entrance only also
        // falls here).
        if (teleport.entrance && teleport.exit)
            return "Ingame.Models.block_teleport_o_i";
        return teleport.exit ? "Ingame.Models.block_teleport_o" : "Ingame.Models.block_teleport";
    case K::Track:
        return part == 0 ? "Ingame.Models.block_track" : "Ingame.Models.block_track_end";
    case K::Wall:
        return block->converted ? "Ingame.Models.Block" : "Ingame.Models.block_wall";
    case K::Disappearing:
        return "Ingame.Models.block_disappearing";
    default:
        return "Ingame.Models.Block";
    }
}

// Reads track directions from the live table. RehearseBoard passes its own table to
// MaterialIndexOn instead.
int32_t MivoPlayGamePhase::BlockMaterialIndex(const MivoBlock* block, int32_t part) const
{
    return MaterialIndexOn(table, block, part);
}

int32_t MivoPlayGamePhase::MaterialIndexOn(MivoMapTable* tracked, const MivoBlock* block, int32_t part)
{
    using K = MivoBlockKind;
    if (!block)
        return 0;
    switch (block->kind)
    {
    case K::Number:
        // Each number takes a stride of four presets from 26, so number 3 gives 4 * 3 + 26 = 38.
        return 4 * block->number + 26;
    case K::Plus:
        return 100;
    case K::Minus:
        return 104;
    case K::Track:
    {
        // Only the middle part looks up its track. Ends, a null table and an unknown trackId all
        // fall to direction 0.
        const MivoTrack* track = part == 0 && tracked ? tracked->FindTrack(block->trackId) : nullptr;
        const int32_t direction = track ? track->direction : 0;
        // Directions 1 and 7 give preset 1, directions 3 and 5 give preset 2, and any other
        // direction gives 0.
        return direction == 1 || direction == 7 ? 1 : direction == 3 || direction == 5 ? 2 : 0;
    }
    case K::Hardening:
        return 2;
    case K::Joker:
        return 1;
    case K::Wall:
        // A converted wall takes the plain block preset, matching the plain model BlockModelKey
        // gives it.
        return block->converted ? 3 : 110;
    case K::Plain:
        return 5;
    default:
        return 0;
    }
}

float MivoPlayGamePhase::BlockTurn(const MivoBlock& block, int32_t part) const
{
    switch (block.kind)
    {
    case MivoBlockKind::Track:
    {
        // A vertical track turns a quarter. The end at part 2 turns a further half so that it
        // faces the other way, e.g. vertical part 2 gives 3·kPi/2.
        const MivoTrack* track = table ? table->FindTrack(block.trackId) : nullptr;
        const float turn = track && track->vertical ? kPi / 2.0f : 0.0f;
        return part == 2 ? turn + kPi : turn;
    }
    case MivoBlockKind::Magnet:
    {
        const int32_t d = block.magnetDirection;
        // An odd d gives (d - 7) / 2 quarter turns: d = 3 gives -2, a half turn back, and d = 7
        // gives 0. An even d gives (d - 2) / 2: d = 2 gives 0 and d = 6 gives a half turn.
        return float(d % 2 ? (d - 7) / 2 : (d - 2) / 2) * kPi / 2.0f;
    }
    case MivoBlockKind::Wall:
        // A random turn for each wall actor. For a WeRand value below 32768, this is 0 to 3
        // quarter turns.
        return float((WeRand() * 4) >> 15) * kPi / 2.0f;
    default:
        return 0.0f;
    }
}

WeColor MivoPlayGamePhase::TeleportColor(int32_t group) const
{
    // Groups run 1 to 8. Any other group, 0 included, is drawn white.
    if (group < 1 || group > 8)
        return {1.0f, 1.0f, 1.0f, 1.0f};
    // Colours are stored ARGB, so the shifts take red from bit 16, green from 8, blue from 0 and
    // alpha from 24. For example, 0xFFFF8000 gives r 1, g 128/255 ≈ 0.50, b 0, a 1.
    const uint32_t c = teleportColors[group - 1];
    const auto channel = [c](int shift) { return float(c >> shift & 0xFFu) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

int32_t MivoPlayGamePhase::TutorialOfKind(int32_t kind)
{
    // By kind 0..11: N + - M T R U J W P D.
    static constexpr int32_t tutorials[12] = {-1, 0, 1, 2, 7, 9, 8, 6, 3, -1, 4, 5};
    // Kinds outside 0..11, and the kinds whose entry is -1, have no tutorial.
    return kind >= 0 && kind < 12 ? tutorials[kind] : -1;
}

void MivoPlayGamePhase::LayoutBlocks()
{
    // Lays out the live table around the centre PlaceBoard stored. It does nothing before a table
    // is built.
    if (table)
        table->LayOut(kCellPitch, boardCentreX, boardCentreZ);
}

void MivoPlayGamePhase::BuildBoard()
{
    // Cleared first so that a failed load leaves no table from an earlier map.
    table = nullptr;
    if (!scene || !board)
        return;
    WeSceneConfig& config = scene->config;
    config.clearBackground = true;
    // Read once, at the first build.
    static const bool& ownLook = WeConfig::GetBool("Mivo.Render.BrightnessContrast", true);
    // With the switch on, the scene's own brightness and contrast are dropped. The game's
    // brightness then counts from zero.
    if (ownLook)
    {
        config.Brightness = 0.0f;
        config.Contrast = 0.0f;
    }
    // The option is centred on 0.5: the default 0.5 adds nothing and 0.7 adds 0.2.
    config.Brightness += gameApp.brightness - 0.5f;
    config.SetupRenderDevice();

    database = LevelDatabase(gameApp.mapToPlay);
    // Without a database, or without the map's table in it, table stays null and no actor is
    // created.
    table = database ? database->Table(TableNumber(gameApp.mapToPlay)) : nullptr;
    if (table)
        PlaceBoard();
}

int32_t MivoPlayGamePhase::TableNumber(int32_t mapId)
{
    // The map id carries both the database region and the table number within it, split by
    // MivoPlaceKey.
    return MivoPlaceKey::Of(mapId).number;
}

std::unique_ptr<MivoMapDatabase> MivoPlayGamePhase::LevelDatabase(int32_t mapId)
{
    // Table numbers below 1 name no level, so no file is loaded.
    if (TableNumber(mapId) < 1)
        return nullptr;
    // Regions above 999 all load the file of region 999.
    return MivoMapDatabase::Load(MivoMapDatabase::FileName(std::min(MivoPlaceKey::Of(mapId).region, 999)));
}

float MivoPlayGamePhase::BoardCentre(int32_t cells)
{
    // The middle of cells placed kCellPitch apart from 0: 8 cells give 3.5 pitches, halfway
    // between cells 3 and 4.
    return (float(cells) * 0.5f - 0.5f) * kCellPitch;
}

void MivoPlayGamePhase::RehearseBoard()
{
    // Loads a separate copy of the level, laid out on its own, so the live table is not touched.
    const std::unique_ptr<MivoMapDatabase> source = LevelDatabase(gameApp.mapToPlay);
    MivoMapTable* rehearsed = source ? source->Table(TableNumber(gameApp.mapToPlay)) : nullptr;
    if (!rehearsed || !scene)
        return;
    BuildBlockMaterials();
    rehearsed->LayOut(kCellPitch, BoardCentre(rehearsed->width), BoardCentre(rehearsed->height));
    // Rehearsal actors are not written into the blocks' presentation words, not listed as blocks
    // and not pickable. They are kept only in level.rehearsal for DropRehearsal.
    const auto stage = [this, rehearsed](const MivoBlock& block, int32_t part)
    {
        std::unique_ptr<MivoActor> actor = BlockLook(rehearsed, block, part);
        // The grid's y runs along negative z in the scene.
        const WeVector at{block.x, BlockHeight(block), -block.y};
        actor->SetLocation(at);
        level.rehearsal.push_back(actor.get());
        // The scene takes the actor; the raw pointer stays in level.rehearsal.
        scene->AddActor(actor.release());
        // The glow stands on its own: its actor's end would leave it to the scene's next tick.
        if (block.kind == MivoBlockKind::Teleport && part == 0)
            if (WeParticleSystem* glow = SpawnTeleportGlow(nullptr, at))
                level.rehearsal.push_back(glow);
    };
    rehearsed->ForEachCell(
        [&stage](const MivoMapCell& cell)
        {
            // Both layers of a cell are staged: the floor block and the block on top of it.
            for (const MivoBlock* block : {cell.floor.get(), cell.top.get()})
                if (block)
                    stage(*block, 0);
        });
    // Track ends come after the cells, as in PlaceBoard.
    ForEachTrackEnd(*rehearsed, stage);
}

void MivoPlayGamePhase::DropRehearsal()
{
    for (WeActor* actor : level.rehearsal)
        delete actor; // which takes it out of the scene
    // Emptied so that a second call deletes nothing twice.
    level.rehearsal.clear();
}

void MivoPlayGamePhase::PlaceBoard()
{
    // Each group's colour is read from config key Mivo.Teleports.Color1 to Color8, falling back to
    // the ARGB defaults.
    for (int32_t g = 0; g < 8; ++g)
        teleportColors[g] = uint32_t(WeConfig::GetInt(WeString("Mivo.Teleports.Color").AppendInt(g + 1),
                                                      int32_t(kTeleportDefaults[g])));
    // Must be set before LayoutBlocks, which lays out around these centres.
    boardCentreX = BoardCentre(table->width);
    boardCentreZ = BoardCentre(table->height);
    LayoutBlocks();
    board->SetTable(table);

    // Tutorial 10 comes first and is always pending. The rest follow in order and become pending
    // only when the board has a block of their kind.
    static constexpr int32_t order[kTutorialCount] = {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::copy(std::begin(order), std::end(order), level.tutorialOrder);
    std::fill(std::begin(level.tutorialPending), std::end(level.tutorialPending), uint8_t(0));
    level.tutorialPending[10] = 1;
    table->ForEachCell(
        [this](MivoMapCell& cell)
        {
            for (MivoBlock* block : {cell.floor.get(), cell.top.get()})
            {
                if (!block)
                    continue;
                if (const int32_t tutorial = TutorialOfKind(int32_t(block->kind)); tutorial >= 0)
                    level.tutorialPending[tutorial] = 1;
                // Owned, so the block's actor word is set and the block listed. It is pickable
                // only for the kinds that grow arrows.
                MivoActor* actor = CreateBlockActor(block->x, -block->y, block, 0, true, HasArrows(block));
                // Only a floor teleport gets a glow. It is spawned on the actor at the actor's
                // origin, and its pointer is kept in the block's glow word.
                if (actor && block == cell.floor.get() && block->kind == MivoBlockKind::Teleport)
                    block->presentation[kGlowWord] =
                        reinterpret_cast<std::uintptr_t>(SpawnTeleportGlow(actor, {0.0f, 0.0f, 0.0f}));
            }
        });
    // Track end actors are neither owned nor pickable, so picking and ForgetBlock never see them.
    CreateTrackEnds();
}

void MivoPlayGamePhase::CreateTrackEnds()
{
    ForEachTrackEnd(
        *table, [this](MivoBlock& floor, int32_t part)
        { CreateBlockActor(floor.x, -floor.y, &floor, part, false, false); });
}

void MivoPlayGamePhase::ForEachTrackEnd(const MivoMapTable& tracked,
                                        const std::function<void(MivoBlock& floor, int32_t part)>& visit)
{
    for (const MivoTrack& track : tracked.tracks)
    {
        for (const int32_t part : {1, 2})
        {
            // Part 1 is the track's first cell and part 2 its last. A track of length 1 visits the
            // same cell twice.
            const int32_t i = part == 1 ? 0 : track.length - 1;
            const MivoMapCell* cell = tracked.Cell(track.CellX(i), track.CellY(i));
            // Ends whose cell or floor is missing are skipped.
            if (cell && cell->floor)
                visit(*cell->floor, part);
        }
    }
}

float MivoPlayGamePhase::BlockHeight(const MivoBlock& block)
{
    static const float& baseLayerY = WeConfig::GetFloat("Mivo.Blocks.BaseLayerY", 0.0f);
    // Tracks and teleports lie on the configured base layer. Every other kind stands at 0.
    const bool floor = block.kind == MivoBlockKind::Track || block.kind == MivoBlockKind::Teleport;
    return floor ? baseLayerY : 0.0f;
}

std::unique_ptr<MivoActor> MivoPlayGamePhase::BlockLook(MivoMapTable* tracked, const MivoBlock& block,
                                                        int32_t part) const
{
    auto actor = std::make_unique<MivoActor>();
    // The model depends on the part, so track middles and ends load different models.
    actor->model.reset(modelManager.Load(BlockModelKey(&block, part), WeMesh::allSets));
    actor->materialPreset = MaterialIndexOn(tracked, &block, part);
    if (block.kind == MivoBlockKind::Teleport && actor->model)
    {
        const WeColor colour = TeleportColor(block.teleport.group);
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        std::copy(std::begin(rgba), std::end(rgba), actor->model->colour);
        // Only the group's ring takes the colour.
        if (WeMesh* mesh = actor->model->mesh)
            std::fill(mesh->sets[0].tinted, mesh->sets[0].tinted + 5, false);
    }
    return actor;
}

MivoActor* MivoPlayGamePhase::CreateBlockActor(float x, float z, MivoBlock* block, int32_t part, bool own,
                                               bool pickable)
{
    if (!block || !scene)
        return nullptr;
    // Takes track directions from the live table; a null table gives direction 0 as in
    // MaterialIndexOn.
    std::unique_ptr<MivoActor> actor = BlockLook(table, *block, part);
    actor->SetLocation({x, BlockHeight(*block), z});
    actor->SetRotation(D3DXQuaternionRotationAxis({0.0f, 1.0f, 0.0f}, BlockTurn(*block, part)));
    // From here the scene holds the actor. The block keeps only its address.
    MivoActor* placed = actor.release();
    scene->AddActor(placed);
    // Only owned actors can later be found through MivoActorOf and removed by ForgetBlock.
    if (own)
    {
        block->presentation[kActorWord] = reinterpret_cast<std::uintptr_t>(placed);
        level.blocks.push_back(block);
    }
    if (pickable)
        level.pickableBlocks.push_back(block);
    return placed;
}

void MivoPlayGamePhase::SyncBlockActors()
{
    // Moves idle actors back onto their block's place. Actors marked busy are left where they are.
    for (auto it = level.pickableBlocks.rbegin(); it != level.pickableBlocks.rend(); ++it)
        if (MivoActor* actor = MivoActorOf(*it); actor && !actor->busy)
            actor->SetLocation({(*it)->x, 0.0f, -(*it)->y});
    // Runs after the actors are placed.
    if (board)
        board->ResolveMagnets(false);
}

bool MivoPlayGamePhase::ProbeBlock(const WeVector& centre, const WeVector& origin, const WeVector& direction)
{
    // An axis-aligned cube of side 2 · kPickHalfSize around the centre.
    const WeVector half{kPickHalfSize, kPickHalfSize, kPickHalfSize};
    return D3DXBoxBoundProbe(centre - half, centre + half, origin, direction);
}

bool MivoPlayGamePhase::RayNearBlock(const WeVector& centre, const WeVector& origin,
                                     const WeVector& direction)
{
    // Plain arithmetic: this runs for every block a pick passes.
    const float x = centre.x - origin.x, y = centre.y - origin.y, z = centre.z - origin.z;
    // The cross product of the offset with the direction. Its squared length divided by the
    // direction's squared length is the squared distance from the centre to the ray's line.
    const float cx = y * direction.z - z * direction.y, cy = z * direction.x - x * direction.z,
                cz = x * direction.y - y * direction.x;
    const float acrossSquared = cx * cx + cy * cy + cz * cz;
    const float lengthSquared =
        direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // Beyond the corners' distance, with a margin that keeps rounding on the side of probing;
    // NaN (no direction) probes too.
    const float cornerSquared =
        3.0f * kPickHalfSize * kPickHalfSize * 1.001f + (x * x + y * y + z * z) * 1e-10f;
    // Both sides are multiplied by lengthSquared, so no division is needed. Since this measures
    // from the whole line, blocks behind the origin can pass too; ProbeBlock still has to accept
    // them.
    return !(acrossSquared > cornerSquared * lengthSquared);
}

int32_t MivoPlayGamePhase::ArrowUnderRay(const WeVector& centre, const WeVector& origin,
                                         const WeVector& direction)
{
    // The floor plane y = 0, through which the arrows are found.
    const Plane floor = D3DXPlaneFromPointNormal({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    WeVector point;
    // Looks along origin to origin + 100 · direction. When no point is found, no arrow is under
    // the ray and -1 is returned.
    if (!D3DXPlaneIntersectLine(&point, floor, origin, origin + direction * 100.0f))
        return -1;
    // The quadrant of the floor point around the selected block picks the arrow index.
    return MivoArrowSet::Quadrant(point.x - centre.x, point.z - centre.z);
}

void MivoPlayGamePhase::PickBlock(WeActor*& actor, MivoBlock*& block)
{
    actor = nullptr;
    block = nullptr;
    if (!scene || !camera)
        return;
    int32_t cursorX = 0, cursorY = 0;
    input.GetCursorPosition(&cursorX, &cursorY);
    WeVector origin, direction;
    camera->GetPickRay(float(cursorX), float(cursorY), origin, direction);
    // Starts the ray one direction step out from the camera.
    origin = origin + direction;

    // While arrows are showing, only the selected actor and its arrows can be picked. The block
    // stays null, and an arrow skipped by CreateArrows leaves the actor null.
    if (const MivoArrowSet* set = CurrentArrows(); set && level.selectedActor)
    {
        const WeVector centre = level.selectedActor->GetWorldPosition();
        if (ProbeBlock(centre, origin, direction))
            actor = level.selectedActor;
        else if (const int32_t arrow = ArrowUnderRay(centre, origin, direction); arrow >= 0)
            actor = set->arrows[arrow].actor;
        return;
    }
    // Squared distance, so blocks more than 1000 units from the origin are never picked.
    float best = 1000000.0f;
    // Walks in reverse with a strict comparison. At equal distance, the block listed last wins.
    for (auto it = level.blocks.rbegin(); it != level.blocks.rend(); ++it)
    {
        MivoActor* candidate = MivoActorOf(*it);
        if (!candidate)
            continue;
        const WeVector centre = candidate->GetWorldPosition();
        // The cheap line test rules blocks out before the box probe.
        if (!RayNearBlock(centre, origin, direction) || !ProbeBlock(centre, origin, direction))
            continue;
        const WeVector apart = centre - origin;
        const float distance = D3DXVec3Dot(apart, apart);
        if (distance < best)
        {
            best = distance;
            actor = candidate;
            block = *it;
        }
    }
}

MivoArrowSet* MivoPlayGamePhase::CurrentArrows() const
{
    const std::vector<std::unique_ptr<MivoArrowSet>>& sets = level.arrowSets;
    // Only the newest set counts, and only while ClearSelection has not unmarked it.
    return !sets.empty() && sets.back()->wanted ? sets.back().get() : nullptr;
}

void MivoPlayGamePhase::CreateArrows(MivoBlock* block)
{
    MivoActor* actor = MivoActorOf(block);
    if (!actor || !scene)
        return;
    level.selectedActor = actor;
    auto set = std::make_unique<MivoArrowSet>(actor->GetWorldPosition());
    // Blocks without arrows still get an empty set, so PickBlock then offers only the selected
    // actor.
    for (int32_t i = 0; HasArrows(block) && i < 4; ++i)
    {
        // Directions 1, 3, 5 and 7, one for each arrow index 0 to 3. A direction the board refuses
        // leaves that arrow's actor null.
        if (!board->CanMove(block, 2 * i + 1, true))
            continue;
        auto arrow = std::make_unique<MivoActor>();
        arrow->model.reset(modelManager.Load("Ingame.Models.arrow", 0));
        if (arrow->model)
            arrow->model->LoadMaterials(1);
        arrow->physicModel.type = WePhysicModel::dynamicTriangleMesh;
        // Hidden until AnimateArrows receives Showed.
        arrow->visible = false;
        arrow->arrowSet = set.get();
        arrow->arrowIndex = i;
        set->arrows[i].actor = arrow.get();
        scene->AddActor(arrow.release());
    }
    set->wanted = true;
    level.arrowSets.push_back(std::move(set));
}

void MivoPlayGamePhase::ClearSelection()
{
    // Gives the selected model its full colour back.
    if (level.selectedActor && level.selectedActor->model)
        std::fill(std::begin(level.selectedActor->model->colour),
                  std::end(level.selectedActor->model->colour), 1.0f);
    level.selectedActor = nullptr;
    // Sets are only unmarked, not removed; their arrow actors live on until KillArrows.
    for (const std::unique_ptr<MivoArrowSet>& set : level.arrowSets)
        set->wanted = false;
}

void MivoPlayGamePhase::AnimateArrows(MivoArrowSet& set)
{
    // Advance reports, as bits, what changed in this step.
    const uint32_t changes = set.Advance(timer.deltaTime);
    for (const MivoArrowSet::Arrow& arrow : set.arrows)
    {
        MivoActor* actor = arrow.actor;
        if (!actor)
            continue;
        // Showed is applied before Hid, so an arrow that gets both in one step ends hidden.
        if (changes & MivoArrowSet::Showed)
            actor->visible = true;
        if (changes & MivoArrowSet::Placed)
            actor->SetLocationAndRotation(arrow.position, arrow.rotation);
        if (changes & MivoArrowSet::Rescaled)
            actor->SetScale(arrow.scale);
        if (changes & MivoArrowSet::Hid)
            actor->visible = false;
    }
}

void MivoPlayGamePhase::KillArrows(MivoArrowSet& set)
{
    for (MivoArrowSet::Arrow& arrow : set.arrows)
    {
        if (!arrow.actor)
            continue;
        // Detached before it is killed.
        if (arrow.actor->parent)
            arrow.actor->Detach();
        arrow.actor->Kill();
        // Nulled so that a second call skips it.
        arrow.actor = nullptr;
    }
}

void MivoPlayGamePhase::RefreshBlockLook(MivoBlock* block)
{
    MivoActor* actor = MivoActorOf(block);
    if (!actor)
        return;
    const WeString key = BlockModelKey(block, 0);
    // The model is reloaded only when the key changed, e.g. a converted wall or a teleport that
    // gained an exit. The material is always recomputed.
    if (key != actor->GetModelName())
        actor->model.reset(modelManager.Load(key, WeMesh::allSets));
    actor->materialPreset = BlockMaterialIndex(block, 0);
}

void MivoPlayGamePhase::ForgetBlock(MivoBlock* block)
{
    MivoActor* actor = MivoActorOf(block);
    if (!actor)
        return;
    // Every reference the level keeps to the actor is dropped before Kill, so no selection, pulse
    // or fade entry outlives it.
    if (actor == level.selectedActor)
        ClearSelection();
    if (actor == level.pulsingActor)
        level.pulsingActor = nullptr;
    if (const auto faded = std::find(level.fadeList.begin(), level.fadeList.end(), actor);
        faded != level.fadeList.end())
        level.fadeList.erase(faded);
    if (actor->parent)
        actor->Detach();
    actor->Kill();
    actor->slideTrail = nullptr;
    // Clears the word CreateBlockActor filled. The block is then taken out of both lists, so a
    // block that is not listed is not a problem.
    block->presentation[kActorWord] = 0;
    std::erase(level.blocks, block);
    std::erase(level.pickableBlocks, block);
}
