/*
 * Runs the rules of a block-sliding puzzle on a table of map cells. Each moving block has one
 * MivoMoveRecord in moving, advanced every Tick by speed * dt. While a block is between two cells,
 * the source is marked vacating and the target reserved, so no two blocks claim one cell.
 * RunPasses, called after each step and on a clock, lets tracks carry blocks, teleports relocate
 * them and magnets steer number blocks, with a guard that keeps passes from nesting. Rule outcomes
 * are queued as MivoBoardEvent entries; DispatchEvents offers them to the callbacks and applies
 * the accepted ones. NoteChange and NoteEmptied record which cells a move really changed.
 */
#include "MivoBoard.h"

#include <algorithm>

namespace
{
// The four axis directions in the order the magnet checks visit them; when two magnets both give a
// result, MagnetDirection keeps the last one in this order.
constexpr std::array<int32_t, 4> kAxes = {MivoDirection::Up, MivoDirection::Right, MivoDirection::Down,
                                          MivoDirection::Left};

// Only the four axis directions change x or y. Any other value gives 0 on both axes, so a
// neighbour in such a direction is the block's own cell.
int32_t StepX(int32_t direction)
{
    return direction == MivoDirection::Right ? 1 : direction == MivoDirection::Left ? -1 : 0;
}

int32_t StepY(int32_t direction)
{
    return direction == MivoDirection::Down ? 1 : direction == MivoDirection::Up ? -1 : 0;
}

// A cell a block may step into: empty or being left, and not promised to another block.
bool IsFreeFor(const MivoMapCell& cell, const MivoMoveRecord* record)
{
    // A reservation made by this same record's current step does not block it, so a block may
    // check again the cell it is already stepping into.
    const bool ownReservation = record && record->stepTo == &cell;
    return (!cell.top || cell.vacating) && (!cell.reserved || ownReservation);
}
} // namespace

// ownTable_ keeps the created table alive even if SetTable later points the board at another one.
std::unique_ptr<MivoBoard> MivoBoard::Create()
{
    auto board = std::make_unique<MivoBoard>();
    board->ownTable_ = std::make_unique<MivoMapTable>();
    board->SetTable(board->ownTable_.get());
    return board;
}

MivoBoard::MivoBoard() = default;
MivoBoard::~MivoBoard() = default;

// Clears the selection and all move records but leaves events and pendingBlocking untouched. The
// passes walk only the cell lists built here, so they match the table as it was at this call.
void MivoBoard::SetTable(MivoMapTable* newTable)
{
    table = newTable;
    selected = nullptr;
    moving.clear();
    trackCells_ = CellsWith(MivoBlockKind::Track);
    teleportCells_ = CellsWith(MivoBlockKind::Teleport);
    magnetCells_ = CellsWith(MivoBlockKind::Magnet);
}

std::vector<MivoMapCell*> MivoBoard::CellsWith(MivoBlockKind kind) const
{
    std::vector<MivoMapCell*> cells;
    if (!table)
        return cells;
    table->ForEachCell(
        [&](MivoMapCell& cell)
        {
            // Magnets are looked for among top blocks, every other kind among floors.
            const MivoBlock* block = kind == MivoBlockKind::Magnet ? cell.top.get() : cell.floor.get();
            if (block && block->Is(kind))
                cells.push_back(&cell);
        });
    return cells;
}

// Drops every move record and queued event, still reporting each dropped event as done. The list
// is swapped out first, so events queued by OnEventDone land in a fresh list rather than the one
// being walked.
void MivoBoard::Clear()
{
    moving.clear();
    std::vector<MivoBoardEvent> dropped;
    dropped.swap(events);
    pendingBlocking = 0;
    if (callbacks)
        for (MivoBoardEvent& event : dropped)
            callbacks->OnEventDone(event);
}

// Trusts the cached boardCell if that cell is still in play and still holds the block as top or
// floor. Otherwise it scans every cell column by column and refreshes the cache. Returns null for
// a block found on no cell.
MivoMapCell* MivoBoard::FindCellOfBlock(const MivoBlock* block) const
{
    if (!table || !block)
        return nullptr;
    const auto holds = [block](const MivoMapCell& cell)
    { return cell.top.get() == block || cell.floor.get() == block; };
    if (MivoMapCell* known = block->boardCell; known && table->IsCellInPlay(known) && holds(*known))
        return known;
    for (int32_t x = 0; x < table->width; ++x)
    {
        for (int32_t y = 0; y < table->height; ++y)
        {
            if (MivoMapCell* cell = table->Cell(x, y); cell && holds(*cell))
            {
                block->boardCell = cell;
                return cell;
            }
        }
    }
    return nullptr;
}

// Every top placement goes through here so that boardCell stays right. The caller's source
// unique_ptr is left empty.
void MivoBoard::PutTop(MivoMapCell& cell, std::unique_ptr<MivoBlock> block)
{
    if (block)
        block->boardCell = &cell;
    cell.top = std::move(block);
}

MivoMapCell* MivoBoard::NeighbourCell(const MivoBlock* block, int32_t direction) const
{
    const MivoMapCell* cell = FindCellOfBlock(block);
    if (!cell)
        return nullptr;
    return table->Cell(cell->x + StepX(direction), cell->y + StepY(direction));
}

// A disappearing block is never selected; it queues a blocking Disappear event instead. Only a
// movable block becomes the selection, and StepIntoCombination combines only for the selection.
void MivoBoard::Select(MivoBlock* block)
{
    if (!block)
        return;
    if (block->Is(MivoBlockKind::Disappearing))
        QueueEvent(MivoEventKind::Disappear, true, block, nullptr, 0, 0);
    else if (block->IsMovable())
        selected = block;
}

// Gives how a magnet acts on a number block lying in direction d from it, with 0 meaning no
// effect. When m is near o, even numbers get o (towards the magnet) and odd numbers get d (away
// from it); when m is near d, it is the reverse. With m near d, number 4 gives d, a push, and
// number 3 gives o, a pull.
int32_t MivoBoard::MagnetResult(const MivoBlock& magnet, int32_t d, const MivoBlock& block) const
{
    // d runs from the magnet to the block, o back towards the magnet.
    const int32_t o = MivoDirection::Opposite(d);
    const int32_t m = magnet.magnetDirection;
    const bool even = block.number % 2 == 0;
    if (MivoDirection::IsNear(m, o))
        return even ? o : d;
    if (MivoDirection::IsNear(m, d))
        return even ? d : o;
    return 0;
}

// From the magnet found in direction d, the block lies in Opposite(d), which is what MagnetResult
// expects. Non-number blocks always get 0.
int32_t MivoBoard::MagnetDirection(const MivoBlock* block) const
{
    if (!block || !block->Is(MivoBlockKind::Number))
        return 0;
    int32_t result = 0;
    for (int32_t d : kAxes)
    {
        const MivoMapCell* cell = NeighbourCell(block, d);
        if (!cell || !cell->top || !cell->top->Is(MivoBlockKind::Magnet))
            continue;
        const int32_t r = MagnetResult(*cell->top, MivoDirection::Opposite(d), *block);
        if (r != 0)
            result = r;
    }
    return result;
}

// A neighbouring magnet that dictates a direction forbids every other one. The block's own cell
// must not be reserved. The target must exist and have no top block, or, when combine is set, hold
// one CanCombine accepts. A target whose block is only vacating still counts as taken here.
bool MivoBoard::CanMove(const MivoBlock* block, int32_t direction, bool combine) const
{
    if (!block || !block->IsMovable())
        return false;
    const int32_t m = MagnetDirection(block);
    if (m != 0 && m != direction)
        return false;
    const MivoMapCell* own = FindCellOfBlock(block);
    if (!own || own->reserved)
        return false;
    const MivoMapCell* target = NeighbourCell(block, direction);
    if (!target)
        return false;
    if (!target->top)
        return true;
    return combine && MivoBlock::CanCombine(target->top.get(), *block);
}

// Sends the event straight to the callbacks without queuing it. OnBoardEvent's answer is ignored,
// and the event is never applied.
void MivoBoard::SendDirect(MivoEventKind kind, MivoBlock* block)
{
    if (!callbacks)
        return;
    MivoBoardEvent event(this, kind, false, block, nullptr, 0, 0);
    callbacks->OnBoardEvent(event);
}

// TryMove, the only caller here, calls this only when the block has no record yet, so each block
// has at most one record.
void MivoBoard::StartMoving(MivoBlock* block, int32_t direction, bool stopAtNextCell)
{
    SendDirect(MivoEventKind::Started, block);
    MivoMoveRecord record;
    record.block = block;
    record.direction = direction;
    record.stopAtNextCell = stopAtNextCell ? 1 : 0;
    moving.push_back(record);
}

// Releases the step's flags, removes the record and snaps the block's float position to its cell's
// fx and fy.
void MivoBoard::StopMoving(MivoBlock* block)
{
    auto it = std::find_if(moving.begin(), moving.end(),
                           [block](const MivoMoveRecord& r) { return r.block == block; });
    if (it == moving.end())
        return;
    SendDirect(MivoEventKind::Stopped, block);
    // The presentation may have started motions of its own; look the record up again.
    it = std::find_if(moving.begin(), moving.end(),
                      [block](const MivoMoveRecord& r) { return r.block == block; });
    if (it == moving.end())
        return;
    EndStep(*it);
    moving.erase(it);
    if (const MivoMapCell* cell = FindCellOfBlock(block))
    {
        block->x = cell->fx;
        block->y = cell->fy;
    }
}

// The pointer points into moving, so any push_back or erase on moving (StartMoving, StopMoving)
// can invalidate it.
MivoMoveRecord* MivoBoard::FindMoveRecord(const MivoBlock* block)
{
    auto it = std::find_if(moving.begin(), moving.end(),
                           [block](const MivoMoveRecord& r) { return r.block == block; });
    return it == moving.end() ? nullptr : &*it;
}

bool MivoBoard::IsMoving(const MivoBlock* block) const
{
    return std::any_of(
        moving.begin(), moving.end(), [block](const MivoMoveRecord& r) { return r.block == block; });
}

// After this, IsFreeFor lets other blocks enter the source and keeps them out of the target until
// EndStep or Arrive clears both flags.
void MivoBoard::BeginStep(MivoMoveRecord& record, MivoMapCell& from, MivoMapCell& to, int32_t direction)
{
    from.vacating = 1;
    to.reserved = 1;
    record.stepFrom = &from;
    record.stepTo = &to;
    record.stepDirection = direction;
}

// Touches no cells when the record holds no step. Resetting stepDirection to 0 makes AdvanceRecord
// fall back to record.direction.
void MivoBoard::EndStep(MivoMoveRecord& record)
{
    if (record.stepFrom)
        record.stepFrom->vacating = 0;
    if (record.stepTo)
        record.stepTo->reserved = 0;
    record.stepFrom = nullptr;
    record.stepTo = nullptr;
    record.stepDirection = 0;
}

// ---- the rules ----

void MivoBoard::TryMove(MivoBlock* block, int32_t direction, bool stopAtNextCell)
{
    // Starts a block moving or continues it. An existing record keeps its direction, since TryMove
    // never redirects a block that already moves. StepInto runs at once only for a record without
    // a begun step and when the block is not meant to stop at the next cell. With no neighbour at
    // the board edge, any motion stops. A block left without a record is treated as at rest, which
    // may harden it.
    if (!block || !MivoDirection::IsAxis(direction))
        return;
    MivoMapCell* next = NeighbourCell(block, direction);
    if (next)
    {
        const int32_t m = MagnetDirection(block);
        // A magnet that forbids this direction returns before the at-rest check, so nothing
        // hardens here.
        if (m != 0 && m != direction)
            return;
        if (!IsMoving(block))
            StartMoving(block, direction, stopAtNextCell);
        // A block half-way through a step finishes it before it begins another.
        const MivoMoveRecord* record = FindMoveRecord(block);
        if (!stopAtNextCell && record && !record->stepTo)
            StepInto(*next, *block);
    }
    else
    {
        StopMoving(block);
    }
    if (!IsMoving(block))
        OnBlockAtRest(block);
}

// A free target begins a step; the block then travels there over later ticks, and the passes run.
// An occupied target tries combination first, then a track push, and otherwise queues a Hit and
// stops. lastTeleport is cleared only when stepping off a cell without a teleport floor, so the
// exit the block arrived by stays ignored until then.
void MivoBoard::StepInto(MivoMapCell& target, MivoBlock& block)
{
    MivoMapCell* src = FindCellOfBlock(&block);
    MivoMoveRecord* record = FindMoveRecord(&block);
    if (!src || !record)
        return;
    MivoBlock* t = target.top.get();
    if (IsFreeFor(target, record))
    {
        // The step direction comes from whichever coordinate differs between the two cells, with
        // an x change taking precedence.
        const int32_t direction =
            target.x != src->x ? (target.x > src->x ? 3 : 7) : (target.y > src->y ? 5 : 1);
        BeginStep(*record, *src, target, direction);
        if (!src->floor || !src->floor->Is(MivoBlockKind::Teleport))
            block.lastTeleport = nullptr;
        RunPasses();
        return;
    }
    if (StepIntoCombination(block, t))
        return;
    if (src->floor && src->floor->Is(MivoBlockKind::Track) && StepIntoTrack(*src, block, t))
        return;
    if (t)
        QueueEvent(MivoEventKind::Hit, false, &block, t, 0, 0);
    StopMoving(&block);
}

bool MivoBoard::StepIntoCombination(MivoBlock& block, MivoBlock* t)
{
    // Only the player's own move combines, against the block right next to it; a pair that
    // cannot combine is a plain hit, so the block never enters an occupied cell.
    if (&block != selected || !t || !MivoBlock::CanCombine(t, block))
        return false;
    // Equal numbers vanish together. Otherwise the result is the sum if it is below 10, else the
    // difference: 4 and 3 give 7, and 6 and 7 give |6 - 7| = 1.
    if (t->Is(MivoBlockKind::Number) && block.Is(MivoBlockKind::Number))
    {
        if (t->number == block.number)
        {
            QueueEvent(MivoEventKind::Vanish, true, &block, t, 0, 0);
            return true;
        }
        const int32_t sum = t->number + block.number;
        const int32_t value = sum < 10 ? sum : std::abs(t->number - block.number);
        QueueEvent(MivoEventKind::Combine, true, &block, t, 0, value);
        return true;
    }
    // Plus and Minus change the target's number by one; any other combinable pair vanishes. The
    // new number travels in valueB and is written to the target when the event is applied.
    if (block.Is(MivoBlockKind::Plus))
        QueueEvent(MivoEventKind::Combine, true, &block, t, 0, t->number + 1);
    else if (block.Is(MivoBlockKind::Minus))
        QueueEvent(MivoEventKind::Combine, true, &block, t, 0, t->number - 1);
    else
        QueueEvent(MivoEventKind::Vanish, true, &block, t, 0, 0);
    return true;
}

// Handles a block riding a track into an occupied cell. If the track runs the rider's way and the
// block ahead can move, the ahead block is pushed and the rider goes on for one cell. Otherwise
// the rider stops, and a running track halts, queuing TrackStopped with its old direction. Returns
// false only without a track or a record.
bool MivoBoard::StepIntoTrack(MivoMapCell& src, MivoBlock& block, MivoBlock* t)
{
    MivoTrack* track = table->FindTrack(src.floor->trackId);
    const MivoMoveRecord* record = FindMoveRecord(&block);
    if (!track || !record)
        return false;
    const int32_t direction = record->direction;
    if (t && track->direction == direction && CanMove(t, direction, false))
    {
        // The carried block pushes the one ahead on and follows it by exactly one cell.
        QueueEvent(MivoEventKind::Hit, false, &block, t, 0, 0);
        TryMove(t, direction, false);
        // Dropping the record lets the following TryMove create a fresh one with stopAtNextCell
        // set. The record pointer read above is not used after this.
        StopMoving(&block);
        TryMove(&block, direction, true);
        return true;
    }
    if (t)
        QueueEvent(MivoEventKind::Hit, false, &block, t, 0, 0);
    StopMoving(&block);
    if (track->direction != 0)
    {
        const int32_t old = track->direction;
        track->direction = 0;
        QueueEvent(MivoEventKind::TrackStopped, false, nullptr, nullptr, 0, old, track);
    }
    return true;
}

// A Hardening block becomes a Wall the first time it comes to rest. The Hardened event later
// reports it to OnBlockCreated.
void MivoBoard::OnBlockAtRest(MivoBlock* block)
{
    if (!block || !block->Is(MivoBlockKind::Hardening))
        return;
    NoteChange(FindCellOfBlock(block));
    block->kind = MivoBlockKind::Wall;
    block->converted = 1;
    QueueEvent(MivoEventKind::Hardened, false, block, nullptr, 0, 0);
}

// A request made while passes are already running is only counted, and the running loop picks it
// up, so passes never run inside one another.
void MivoBoard::RunPasses()
{
    ++queuedPassRuns_;
    RunQueuedPasses();
}

void MivoBoard::RunQueuedPasses()
{
    if (passRunning_)
        return;
    passRunning_ = true;
    // At most kMaxQueuedPassRuns rounds run per outermost call. Resetting the count afterwards
    // drops any requests left over, which bounds chains where each round asks for another.
    for (int32_t runs = 0; queuedPassRuns_ > 0 && runs < kMaxQueuedPassRuns; ++runs)
    {
        --queuedPassRuns_;
        TrackPass();
        TeleportPass();
        MagnetPass(true);
    }
    queuedPassRuns_ = 0;
    passRunning_ = false;
}

// Nested inside a running pass, the single pass simply runs. Otherwise it runs guarded and then
// serves any rounds it requested.
template <class Pass> void MivoBoard::RunPass(Pass&& pass)
{
    if (passRunning_)
        return pass();
    passRunning_ = true;
    pass();
    passRunning_ = false;
    RunQueuedPasses();
}

void MivoBoard::ResolveTracks()
{
    RunPass([this] { TrackPass(); });
}

void MivoBoard::ResolveTeleports()
{
    RunPass([this] { TeleportPass(); });
}

void MivoBoard::ResolveMagnets(bool act)
{
    RunPass([this, act] { MagnetPass(act); });
}

// For each cached track cell holding a movable block: a running track forces its direction on the
// block's record, or starts a still block moving. A stopped track is set running by a block
// already moving along it, when TrackCanRun allows.
void MivoBoard::TrackPass()
{
    for (MivoMapCell* cell : trackCells_)
    {
        if (!cell->floor || !cell->floor->Is(MivoBlockKind::Track) || !cell->top)
            continue;
        MivoTrack* track = table->FindTrack(cell->floor->trackId);
        // Walls, magnets and D blocks stand still on a track as anywhere else.
        if (!track || !cell->top->IsMovable())
            continue;
        MivoBlock* b = cell->top.get();
        MivoMoveRecord* r = FindMoveRecord(b);
        if (track->direction != 0)
        {
            if (r)
                r->direction = track->direction;
            else
                TryMove(b, track->direction, false);
        }
        else if (r && track->IsAlong(r->direction) && TrackCanRun(*track, r->direction))
        {
            // Later cells of this same pass already see the running track.
            track->direction = r->direction;
            QueueEvent(MivoEventKind::TrackStarted, false, nullptr, nullptr, 0, track->direction, track);
        }
    }
}

// Looks at the track's end in the direction of travel: cell 0 when running up or left, the last
// cell otherwise. The track may run if that end is empty or its block can move on. Failing that,
// it may run only if the cell beyond the end holds a block that can move the same way. An empty or
// missing cell beyond gives false.
bool MivoBoard::TrackCanRun(const MivoTrack& track, int32_t direction) const
{
    const bool fromStart = direction == (track.vertical ? MivoDirection::Up : MivoDirection::Left);
    const int32_t last = fromStart ? 0 : track.length - 1;
    const MivoMapCell* end = table->Cell(track.CellX(last), track.CellY(last));
    if (!end || !end->top || CanMove(end->top.get(), direction, false))
        return true;
    const MivoMapCell* beyond = table->Cell(end->x + StepX(direction), end->y + StepY(direction));
    if (!beyond || !beyond->top)
        return false;
    return CanMove(beyond->top.get(), direction, false);
}

// A block on an entrance that admits it is sent on, unless this teleport is the one it last came
// out of.
void MivoBoard::TeleportPass()
{
    for (MivoMapCell* cell : teleportCells_)
    {
        MivoBlock* f = cell->floor.get();
        MivoBlock* b = cell->top.get();
        if (f && f->Is(MivoBlockKind::Teleport) && f->teleport.entrance && b && b->lastTeleport != f &&
            f->Admits(*b))
            TeleportBlock(*cell, *f, *b);
    }
}

// Tries at most exitCount members and returns the first whose cell is empty and not promised.
// currentExit equal to the entrance is advanced past first. Advance runs on every try, so with
// currentExit at the entrance, Advance runs twice before the first return.
MivoMapCell* MivoBoard::ChooseExit(MivoTeleportGroup& group, const MivoBlock& entrance)
{
    for (int32_t tries = 0; tries < group.exitCount; ++tries)
    {
        if (group.currentExit == &entrance)
            group.Advance();
        MivoBlock* e = group.currentExit;
        group.Advance();
        // A member that holds no order of the rotation, or whose cell is taken or promised to
        // another block, is a failed try.
        MivoMapCell* exitCell = FindCellOfBlock(e);
        if (exitCell && !exitCell->top && !exitCell->reserved)
            return exitCell;
    }
    return nullptr;
}

// Moves ownership of the block from the entrance cell to the exit cell, snaps its position there
// and remembers the exit so TeleportPass does not send it straight back. The two Teleported events
// carry 1 for the entrance and 2 for the exit. A moving block begins a step out of the exit, in
// the exit's own direction if it has one, or stops when the next cell is not free.
bool MivoBoard::TeleportBlock(MivoMapCell& cell, MivoBlock& entrance, MivoBlock& block)
{
    MivoTeleportGroup* group = table->FindGroup(entrance.teleport.group);
    if (!group || group->exitCount <= 0)
        return false;
    MivoMapCell* exitCell = ChooseExit(*group, entrance);
    if (!exitCell)
        return false;
    MivoBlock* exit = exitCell->floor.get();
    QueueEvent(MivoEventKind::Teleported, false, &entrance, nullptr, 0, 1);
    QueueEvent(MivoEventKind::Teleported, false, exit, nullptr, 0, 2);
    MivoMoveRecord* r = FindMoveRecord(&block);
    if (r)
    {
        // Release the step the block had begun before its direction can change.
        EndStep(*r);
        if (exit->teleport.exitDirection != 0)
            r->direction = exit->teleport.exitDirection;
    }
    // The entrance cell no longer has a block leaving it, whether or not a record had marked it.
    cell.vacating = 0;
    NoteChange(&cell);
    NoteChange(exitCell);
    // NoteChange on both cells ran before this move, so their occupancy before the teleport is
    // what gets recorded.
    PutTop(*exitCell, std::move(cell.top));
    NoteEmptied(cell);
    block.x = exitCell->fx;
    block.y = exitCell->fy;
    block.lastTeleport = exit;
    if (!r)
        return true;
    MivoMapCell* next = table->Cell(exitCell->x + StepX(r->direction), exitCell->y + StepY(r->direction));
    if (next && IsFreeFor(*next, r))
        BeginStep(*r, *exitCell, *next, r->direction);
    else
        StopMoving(&block);
    return true;
}

// For each cached cell still holding a magnet, checks the number blocks on its four sides. With
// act set, a block is steered only when this magnet's result equals the block's overall
// MagnetDirection. MagnetPull and MagnetIdle are queued each time the pass runs, acting or not.
void MivoBoard::MagnetPass(bool act)
{
    for (MivoMapCell* cell : magnetCells_)
    {
        MivoBlock* magnet = cell->top.get();
        if (!magnet || !magnet->Is(MivoBlockKind::Magnet))
            continue;
        bool affected = false;
        for (int32_t d : kAxes)
        {
            MivoMapCell* next = table->Cell(cell->x + StepX(d), cell->y + StepY(d));
            MivoBlock* b = next ? next->top.get() : nullptr;
            const int32_t result = b && b->Is(MivoBlockKind::Number) ? MagnetResult(*magnet, d, *b) : 0;
            if (result == 0)
                continue;
            affected = true;
            // Between two magnets the block takes the one direction they give it together: a
            // magnet that is overruled neither moves nor stops it.
            if (act && result == MagnetDirection(b))
                SteerByMagnet(*magnet, *b, d, result);
            if (result != d)
                QueueEvent(MivoEventKind::MagnetPull, false, magnet, b, 0, 0);
        }
        if (!affected)
            QueueEvent(MivoEventKind::MagnetIdle, false, magnet, nullptr, 0, 0);
    }
}

// A moving block that can go the result's way is redirected, with MagnetPush when that newly turns
// it away from the magnet. A moving block that cannot go that way is stopped. A still block that
// can is started through TryMove, and a still block that cannot is left alone.
void MivoBoard::SteerByMagnet(MivoBlock& magnet, MivoBlock& b, int32_t away, int32_t result)
{
    MivoMoveRecord* r = FindMoveRecord(&b);
    const bool can = CanMove(&b, result, false);
    if (r && can)
    {
        if (r->direction != result && result == away)
            QueueEvent(MivoEventKind::MagnetPush, false, &magnet, &b, 0, 0);
        r->direction = result;
    }
    else if (r)
    {
        StopMoving(&b);
    }
    else if (can)
    {
        TryMove(&b, result, false);
        if (result == away)
            QueueEvent(MivoEventKind::MagnetPush, false, &magnet, &b, 0, 0);
    }
}

// Nothing moves while a refused blocking event is held. moveClock gains s / 32 per tick while any
// block moves and resets to 0 when none does. With speed * dt = 4, it gains 0.125 per tick, so the
// passes run on every ninth tick, leaving 0.125.
void MivoBoard::Tick(float dt)
{
    if (DispatchEvents())
        return;
    const float s = speed * dt;
    if (!moving.empty())
    {
        moveClock += s * 0.03125f;
        if (moveClock > 1.0f)
        {
            RunPasses();
            moveClock -= 1.0f;
        }
    }
    else
    {
        moveClock = 0.0f;
    }
    // A record removed during the walk moves the later ones down; the one that takes its slot
    // waits for the next tick. Records added during the walk move in this one.
    for (size_t i = 0; i < moving.size(); ++i)
        AdvanceRecord(i, s);
}

// Moves the block's float position by s along its step direction, or along its record's direction
// before a step begins. It then tests whether the block has passed the next cell's fx or fy. r
// refers into moving and is not used after StopMoving or Arrive, which may erase or add records.
void MivoBoard::AdvanceRecord(size_t i, float s)
{
    MivoBlock* b = moving[i].block;
    const MivoMoveRecord& r = moving[i];
    const int32_t direction = r.stepTo ? r.stepDirection : r.direction;
    b->x += s * static_cast<float>(StepX(direction));
    b->y += s * static_cast<float>(StepY(direction));
    MivoMapCell* from = FindCellOfBlock(b);
    MivoMapCell* n = r.stepTo ? r.stepTo : NeighbourCell(b, direction);
    if (!from || !n || n == from)
    {
        // Steered off the board (or nowhere): the block comes to rest where it stands.
        StopMoving(b);
        OnBlockAtRest(b);
        return;
    }
    // Arrival needs the position to pass the cell's coordinate strictly: moving Right, b->x must
    // exceed n->fx.
    const bool arrived = (direction == MivoDirection::Up && n->fy > b->y) ||
                         (direction == MivoDirection::Right && b->x > n->fx) ||
                         (direction == MivoDirection::Down && b->y > n->fy) ||
                         (direction == MivoDirection::Left && n->fx > b->x);
    if (!arrived || n->vacating || (n->reserved && r.stepTo != n))
        return; // still on its way, or waiting for the cell to be left
    if (n->top)
    {
        // Taken by a block that is not leaving: a hit, never a second block in one cell.
        QueueEvent(MivoEventKind::Hit, false, b, n->top.get(), 0, 0);
        StopMoving(b);
        OnBlockAtRest(b);
        return;
    }
    Arrive(*b, *from, *n);
}

// The top pointer moves to the target. Clearing both flags directly also covers arrivals without a
// begun step, where EndStep has no cells to clear. After the passes, the record decides what
// happens next: none means rest, stopAtNextCell stops the block, and otherwise TryMove carries on
// in the record's direction.
void MivoBoard::Arrive(MivoBlock& block, MivoMapCell& from, MivoMapCell& to)
{
    block.x = to.fx;
    block.y = to.fy;
    if (MivoMoveRecord* r = FindMoveRecord(&block))
        EndStep(*r);
    NoteChange(&from);
    NoteChange(&to);
    PutTop(to, std::move(from.top));
    NoteEmptied(from);
    from.vacating = 0;
    to.reserved = 0;
    RunPasses();
    // The passes may have stopped the block; then it is at rest where it now stands.
    const MivoMoveRecord* r = FindMoveRecord(&block);
    if (!r)
        OnBlockAtRest(&block);
    else if (r->stopAtNextCell)
        StopMoving(&block);
    else
        TryMove(&block, r->direction, false);
}

// ---- events ----

MivoBoardEvent::MivoBoardEvent(MivoBoard* owner, MivoEventKind eventKind, bool isBlocking, MivoBlock* first,
                               MivoBlock* second, int32_t valueA, int32_t valueB, MivoTrack* eventTrack)
    : board(owner), kind(eventKind), blocking(isBlocking ? 1 : 0), blockA(first), blockB(second), a(valueA),
      b(valueB), track(eventTrack)
{
    // The presentation words are copied when the event is made, so it still describes its blocks
    // after FreeTop clears the pointers.
    if (first)
        wordsA = {first->presentation[0], first->presentation[1]};
    if (second)
        wordsB = {second->presentation[0], second->presentation[1]};
}

// pendingBlocking counts the queued blocking events not yet applied. DispatchEvents decrements it
// as each one is applied, and Clear resets it.
void MivoBoard::QueueEvent(MivoEventKind kind, bool blocking, MivoBlock* a, MivoBlock* b, int32_t valueA,
                           int32_t valueB, MivoTrack* track)
{
    events.emplace_back(this, kind, blocking, a, b, valueA, valueB, track);
    if (blocking)
        ++pendingBlocking;
}

// announced makes a second call on the same event do nothing. A Combine writes the new number into
// blockB, reports blockB as created and the mover as destroyed.
void MivoBoard::AnnounceEvent(MivoBoardEvent& event)
{
    if (event.announced)
        return;
    event.announced = 1;
    switch (event.kind)
    {
    case MivoEventKind::Combine:
        if (event.blockB)
        {
            NoteChange(FindCellOfBlock(event.blockB));
            event.blockB->number = event.b;
        }
        if (callbacks && event.blockB)
            callbacks->OnBlockCreated(event.blockB);
        if (callbacks && event.blockA)
            callbacks->OnBlockDestroyed(event.blockA);
        break;
    case MivoEventKind::Vanish:
    case MivoEventKind::Disappear:
        if (callbacks && event.blockA)
            callbacks->OnBlockDestroyed(event.blockA);
        if (callbacks && event.blockB)
            callbacks->OnBlockDestroyed(event.blockB);
        break;
    case MivoEventKind::Hardened:
        if (callbacks && event.blockA)
            callbacks->OnBlockCreated(event.blockA);
        break;
    case MivoEventKind::TrackStarted:
    case MivoEventKind::TrackStopped:
        if (event.track)
            RefreshTrackCells(*event.track);
        break;
    default:
        break;
    }
}

// NoteChange runs before the reset so that the cell's earlier occupancy is recorded. Waiting
// events in both events and held_ are cleared of the block.
void MivoBoard::FreeTop(MivoMapCell& cell)
{
    MivoBlock* block = cell.top.get();
    if (!block)
        return;
    StopMoving(block);
    if (selected == block)
        selected = nullptr;
    // Waiting events keep the presentation words they copied but no longer name the block.
    for (std::vector<MivoBoardEvent>* list : {&events, &held_})
    {
        for (MivoBoardEvent& event : *list)
        {
            if (event.blockA == block)
                event.blockA = nullptr;
            if (event.blockB == block)
                event.blockB = nullptr;
        }
    }
    NoteChange(&cell);
    cell.top.reset();
    NoteEmptied(cell);
}

// Only the first note of a cell counts: it marks the cell as changed and records whether it was
// empty at that moment.
void MivoBoard::NoteChange(MivoMapCell* cell)
{
    if (!noteChanges || !cell || changedCells.Has(*cell))
        return;
    changedCells.Add(*cell);
    emptyAtStart_.Set(*cell, !cell->top);
}

void MivoBoard::NoteEmptied(const MivoMapCell& cell)
{
    // Empty at the start of the move and again now: a block only passed through.
    if (noteChanges && emptyAtStart_.Has(cell))
        changedCells.Remove(cell);
}

// Only Combine, Vanish and Disappear remove blocks. The mover is removed in every case, the target
// only for Vanish, since a Combine keeps the target with its new number. Each block is freed only
// while it is still its cell's top, and the passes then run over the emptied cells.
void MivoBoard::ApplyEvent(MivoBoardEvent& event)
{
    AnnounceEvent(event);
    if (event.kind != MivoEventKind::Combine && event.kind != MivoEventKind::Vanish &&
        event.kind != MivoEventKind::Disappear)
        return;
    MivoMapCell* cellA = FindCellOfBlock(event.blockA);
    MivoMapCell* cellB = event.kind == MivoEventKind::Vanish ? FindCellOfBlock(event.blockB) : nullptr;
    if (cellA && cellA->top.get() == event.blockA)
        FreeTop(*cellA);
    if (cellB && cellB->top.get() == event.blockB)
        FreeTop(*cellB);
    // The record itself no longer names what was freed.
    event.blockA = nullptr;
    if (event.kind == MivoEventKind::Vanish)
        event.blockB = nullptr;
    RunPasses();
}

// Reports each floor along the track to OnBlockCreated, passing null where Cell gives no cell.
void MivoBoard::RefreshTrackCells(const MivoTrack& track)
{
    if (!callbacks || !table)
        return;
    for (int32_t i = 0; i < track.length; ++i)
    {
        MivoMapCell* cell = table->Cell(track.CellX(i), track.CellY(i));
        callbacks->OnBlockCreated(cell ? cell->floor.get() : nullptr);
    }
}

// Offers each queued event to the callbacks in order and keeps any refused event for the next
// call. Once a blocking event is refused, later blocking events are kept without being offered,
// while non-blocking ones still go through. Accepted events are applied, reported done and, if
// blocking, taken off pendingBlocking. Returns whether a blocking event is held, which makes Tick
// skip movement.
bool MivoBoard::DispatchEvents()
{
    bool held = false;
    // kept is the member held_, so FreeTop, called while applying, can also clear block pointers
    // in events already kept.
    std::vector<MivoBoardEvent>& kept = held_;
    kept.clear();
    // Events that applying queues land at the end and are walked in this same pass.
    for (size_t i = 0; i < events.size(); ++i)
    {
        // A copy, because applying may queue further events and reallocate events. The copy, not
        // the queued entry, is what gets applied or kept.
        MivoBoardEvent event = events[i];
        if (event.blocking && held)
        {
            kept.push_back(event);
            continue;
        }
        if (callbacks && !callbacks->OnBoardEvent(event))
        {
            held = held || event.blocking;
            kept.push_back(event);
            continue;
        }
        ApplyEvent(event);
        if (callbacks)
            callbacks->OnEventDone(event);
        if (event.blocking)
            --pendingBlocking;
    }
    // The kept events become the queue, and the applied ones go with the old list.
    events.swap(kept);
    kept.clear();
    return held;
}
