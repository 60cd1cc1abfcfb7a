/*
 * Builds the level model from the configuration store. A database reads its table count, then
 * gathers the cell keys of all its tables in one walk. Each table turns the text of each keyed
 * cell into a block on the cell's floor or top. Teleports join their group as they are placed, and
 * tracks take an id and lay pieces along their line. Text that cannot be played goes into the
 * table's or the database's problems list, and the load carries on. Teleport groups hold raw
 * pointers to blocks that their cells own.
 */
#include "MivoMapDatabase.h"

#include "WeConfig.h"
#include "WeVirtualFileSystem.h"

#include <algorithm>
#include <utility>

namespace
{
// Pairs a map letter with its block kind; KindOfLetter searches it in order.
struct LetterKind
{
    const char* letter;
    MivoBlockKind kind;
};

constexpr LetterKind kLetters[] = {
    {"N", MivoBlockKind::Number},    {"+", MivoBlockKind::Plus},         {"-", MivoBlockKind::Minus},
    {"M", MivoBlockKind::Magnet},    {"T", MivoBlockKind::Teleport},     {"R", MivoBlockKind::Track},
    {"U", MivoBlockKind::Hardening}, {"J", MivoBlockKind::Joker},        {"W", MivoBlockKind::Wall},
    {"P", MivoBlockKind::Plain},     {"D", MivoBlockKind::Disappearing},
};

// Group ids a teleport may carry run from 1 to this value.
constexpr int32_t kTeleportGroups = 8;

// Reads the letter from the first comma field. A longer field is cut at its first blank, so "N x"
// reads as "N", while "NN" has no blank, matches no entry and gives None.
MivoBlockKind KindOfLetter(const WeString& field)
{
    WeString letter = field;
    if (letter.GetLength() > 1)
    {
        const int32_t blank = letter.Find(" ");
        if (blank >= 0)
            letter = letter.Substring(0, blank);
    }
    for (const LetterKind& entry : kLetters)
        if (letter == entry.letter)
            return entry.kind;
    return MivoBlockKind::None;
}

// Field n of a comma-separated text, read as a decimal; for example Field("T,3,1", 1) gives 3.
int32_t Field(const WeString& text, int32_t n)
{
    return text.GetToken(',', n).ToInt(10);
}

bool YesField(const WeString& text, int32_t n)
{
    // Only a field that reads exactly 1 is yes; 0, 2 or any other value is no.
    return Field(text, n) == 1;
}

WeString CellKey(int32_t x, int32_t y)
{
    // For example (4, 7) gives "B,4,7". The same text names the config key and starts each problem
    // line.
    WeString key("B,");
    key.AppendInt(x);
    key += ',';
    key.AppendInt(y);
    return key;
}
} // namespace

// ---- blocks ----

void MivoBlock::Init(MivoBlockKind newKind, int32_t newNumber)
{
    *this = MivoBlock();
    // The assignment above first clears every field, including the teleport data, the track id and
    // boardCell, before kind and number are set.
    kind = newKind;
    number = newNumber;
}

bool MivoBlock::IsMovable() const
{
    switch (kind)
    {
    case MivoBlockKind::Number:
    case MivoBlockKind::Plus:
    case MivoBlockKind::Minus:
    case MivoBlockKind::Hardening:
    case MivoBlockKind::Joker:
    case MivoBlockKind::Plain:
        return true;
    default:
        return false;
    }
}

bool MivoBlock::IsSelectable() const
{
    return IsMovable() || Is(MivoBlockKind::Disappearing);
}

bool MivoBlock::CanCombine(const MivoBlock* standing, const MivoBlock& mover)
{
    // An empty cell accepts any mover.
    if (!standing)
        return true;
    if (standing->Is(MivoBlockKind::Number))
    {
        // A plus only steps onto numbers below 9 and a minus only onto numbers above 1, so the
        // result stays within 1 to 9; a plus onto a 9 is refused.
        return mover.Is(MivoBlockKind::Number) || mover.Is(MivoBlockKind::Joker) ||
               (mover.Is(MivoBlockKind::Plus) && standing->number < 9) ||
               (mover.Is(MivoBlockKind::Minus) && standing->number > 1);
    }
    // Apart from a number, only a joker accepts a mover, and only a numbered one.
    return standing->Is(MivoBlockKind::Joker) && mover.Is(MivoBlockKind::Number);
}

bool MivoBlock::Admits(const MivoBlock& block) const
{
    // Blocks that are not numbers, and the number 0, both go by acceptsOthers. Numbers 1 to 9 read
    // their own flag at index number - 1.
    if (!block.Is(MivoBlockKind::Number))
        return teleport.acceptsOthers != 0;
    if (block.number == 0)
        return teleport.acceptsOthers != 0;
    if (block.number < 1 || block.number > 9)
        return false;
    return teleport.acceptsNumber[static_cast<size_t>(block.number - 1)] != 0;
}

bool MivoTrack::IsAlong(int32_t d) const
{
    return vertical ? (d == MivoDirection::Up || d == MivoDirection::Down)
                    : (d == MivoDirection::Right || d == MivoDirection::Left);
}

// ---- teleport groups ----

MivoBlock* MivoTeleportGroup::FindByOrder(int32_t n) const
{
    // Orders start at 1, so 0, which means outside the rotation, and negative values never match.
    if (n <= 0)
        return nullptr;
    auto it = std::find_if(members.begin(), members.end(),
                           [n](const MivoBlock* member) { return member->teleport.order == n; });
    return it == members.end() ? nullptr : *it;
}

int32_t MivoTeleportGroup::NextOrder() const
{
    int32_t c = currentOrder;
    for (size_t tries = 0; tries < members.size(); ++tries)
    {
        // Wraps from exitCount back to 1 and tries at most once per member. With exitCount 3,
        // currentOrder 3 and members at orders 1 and 3, c becomes 1, which is returned. If no
        // order tried has a member, the last one tried is returned and FindByOrder then finds no
        // exit.
        c = c + 1 > exitCount ? 1 : c + 1;
        if (FindByOrder(c))
            return c;
    }
    return c;
}

void MivoTeleportGroup::Advance()
{
    currentOrder = NextOrder();
    currentExit = FindByOrder(currentOrder);
}

// ---- tables ----

MivoMapTable::MivoMapTable() : name("New Table")
{
    // Each cell keeps its own grid coordinates; LayOut and IsCellInPlay read them.
    for (int32_t x = 0; x < kSize; ++x)
    {
        for (int32_t y = 0; y < kSize; ++y)
        {
            cells_[x][y].x = x;
            cells_[x][y].y = y;
        }
    }
}

void MivoMapTable::Problem(int32_t x, int32_t y, const WeString& text, const char* why)
{
    // Each line reads "B,x,y=text: why".
    problems.push_back(CellKey(x, y) + "=" + text + ": " + why);
}

void MivoMapTable::PlaceFromText(int32_t x, int32_t y, const WeString& text)
{
    MivoMapCell* cell = Cell(x, y);
    const MivoBlockKind kind = KindOfLetter(text.GetToken(',', 0));
    // An unknown letter on a cell in play, or any text outside the table, is reported and nothing
    // is placed.
    if (!cell || kind == MivoBlockKind::None)
    {
        Problem(x, y, text,
                cell ? "no such block letter; the cell stays empty" : "outside the table; ignored");
        return;
    }
    auto block = std::make_unique<MivoBlock>();
    // Only a numbered block takes field 1 as its number; every other kind starts at 0.
    block->Init(kind, kind == MivoBlockKind::Number ? Field(text, 1) : 0);
    switch (kind)
    {
    case MivoBlockKind::Number:
        // A 0 passes this check; Admits treats a numbered 0 like any other kind.
        if (block->number < 0 || block->number > 9)
        {
            Problem(x, y, text, "number outside 0 to 9; the block is left out");
            return;
        }
        break;
    case MivoBlockKind::Magnet:
        block->magnetDirection = Field(text, 1);
        if (!MivoDirection::IsFacing(block->magnetDirection))
        {
            Problem(x, y, text, "magnet facing outside 1 to 8; the block is left out");
            return;
        }
        break;
    // Teleports and tracks take the block and put it on the floor themselves, so these cases
    // return instead of reaching the top placement below.
    case MivoBlockKind::Teleport:
        PlaceTeleport(x, y, text, std::move(block));
        return;
    case MivoBlockKind::Track:
        PlaceTrack(x, y, text, std::move(block));
        return;
    default:
        break;
    }
    cell->top = std::move(block);
}

void MivoMapTable::PlaceTeleport(int32_t x, int32_t y, const WeString& text, std::unique_ptr<MivoBlock> block)
{
    // t refers into the heap block. Its address, which AddToGroup keeps, stays the same when the
    // unique_ptr later moves into the cell.
    MivoTeleportData& t = block->teleport;
    t.group = Field(text, 1);
    if (t.group < 1 || t.group > kTeleportGroups)
    {
        Problem(x, y, text, "teleport group outside 1 to 8; the block is left out");
        return;
    }
    t.entrance = 1;
    t.exit = 1;
    t.acceptsOthers = 1;
    t.acceptsNumber.fill(1);
    t.order = 0;
    t.exitDirection = 1;
    // Joining runs with the presets: every member counts as an exit and takes an automatic order,
    // which the map's own order then replaces.
    AddToGroup(*block);
    // From here the map's own flags replace the presets, but the exitCount and order that
    // AddToGroup set under exit = 1 stay.
    t.entrance = YesField(text, 2);
    t.exit = YesField(text, 3);
    t.exitDirection = Field(text, 4);
    t.order = Field(text, 5);
    t.acceptsOthers = YesField(text, 6);
    // 0 keeps the block's direction. Any value other than 0, 1, 3, 5 or 7 is reported and turned
    // into 0.
    if (t.exitDirection != 0 && !MivoDirection::IsAxis(t.exitDirection))
    {
        Problem(x, y, text, "exit direction not 0, 1, 3, 5 or 7; blocks keep their direction");
        t.exitDirection = 0;
    }
    // Field 7 lists the admitted digits. For example "059" admits others, 5 and 9. A '0' can only
    // switch acceptsOthers on; when there is no '0', field 6 alone decides it.
    t.acceptsNumber.fill(0);
    const WeString digits = text.GetToken(',', 7);
    for (int32_t i = 0; i < digits.GetLength(); ++i)
    {
        const char c = digits[i];
        if (c < '0' || c > '9')
        {
            Problem(x, y, text, "a character of the number list is no digit; it is skipped");
            continue;
        }
        if (c == '0')
            t.acceptsOthers = 1;
        else
            t.acceptsNumber[static_cast<size_t>(c - '1')] = 1;
    }
    // The cell exists here, because PlaceFromText already checked it.
    Cell(x, y)->floor = std::move(block);
}

void MivoMapTable::PlaceTrack(int32_t x, int32_t y, const WeString& text, std::unique_ptr<MivoBlock> block)
{
    const int32_t id = NewTrack(x, y);
    // The reference stays valid within this method, because nothing is appended to tracks after
    // NewTrack.
    MivoTrack& track = *FindTrack(id);
    // A field 1 of 5 (down) makes the line vertical; every other value lays it along x.
    track.vertical = Field(text, 1) == 5 ? 1 : 0;
    // room is the number of cells from the start to the table's edge. A horizontal line at x 12 on
    // a width of 16 has room 4, so a length of 6 is cut to 4.
    const int32_t room = track.vertical ? height - y : width - x;
    track.length = Field(text, 2);
    if (track.length < 1 || track.length > room)
    {
        Problem(x, y, text, "track length does not fit the table; it is cut to fit");
        track.length = std::clamp(track.length, 1, room);
    }
    block->trackId = id;
    Cell(x, y)->floor = std::move(block);
    // Cells 1 to length - 1 get plain pieces with the same id. Each piece replaces the floor that
    // cell held, and a cell read later in grid order may replace the piece in turn.
    for (int32_t i = 1; i < track.length; ++i)
    {
        auto piece = std::make_unique<MivoBlock>();
        piece->Init(MivoBlockKind::Track, 0);
        piece->trackId = id;
        Cell(track.CellX(i), track.CellY(i))->floor = std::move(piece);
    }
}

void MivoMapTable::LayOut(float pitch, float cx, float cy)
{
    ForEachCell(
        [&](MivoMapCell& cell)
        {
            // With pitch 2 and cx 15, cell x 0 lies at -15 and cell x 15 at 15.
            cell.fx = static_cast<float>(cell.x) * pitch - cx;
            cell.fy = static_cast<float>(cell.y) * pitch - cy;
            for (MivoBlock* block : {cell.floor.get(), cell.top.get()})
            {
                if (block)
                {
                    block->x = cell.fx;
                    block->y = cell.fy;
                }
            }
        });
}

void MivoMapTable::AddToGroup(MivoBlock& teleport)
{
    MivoTeleportGroup* group = FindGroup(teleport.teleport.group);
    // The first member of an id creates the group under that id.
    if (!group)
    {
        groups.emplace_back();
        group = &groups.back();
        group->id = teleport.teleport.group;
    }
    if (teleport.teleport.exit)
    {
        // Only exits count towards exitCount. An exit without an order takes the smallest order
        // not yet held, so members at orders 1 and 2 give 3.
        ++group->exitCount;
        if (teleport.teleport.order == 0)
        {
            int32_t order = 1;
            while (group->FindByOrder(order))
                ++order;
            teleport.teleport.order = order;
        }
    }
    group->members.push_back(&teleport);
    // Each join restarts the rotation: from order 0, Advance moves to the first order held by a
    // member.
    group->currentOrder = 0;
    group->Advance();
}

MivoTeleportGroup* MivoMapTable::FindGroup(int32_t id)
{
    auto it =
        std::find_if(groups.begin(), groups.end(), [id](const MivoTeleportGroup& g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

int32_t MivoMapTable::NewTrack(int32_t x, int32_t y)
{
    // The smallest free id from 1; tracks 1 and 3 give 2.
    int32_t id = 1;
    while (FindTrack(id))
        ++id;
    MivoTrack track;
    track.id = id;
    track.x = x;
    track.y = y;
    // push_back may move the vector, so a pointer taken earlier from FindTrack may no longer be
    // valid.
    tracks.push_back(track);
    return id;
}

MivoTrack* MivoMapTable::FindTrack(int32_t id)
{
    auto it = std::find_if(tracks.begin(), tracks.end(), [id](const MivoTrack& t) { return t.id == id; });
    return it == tracks.end() ? nullptr : &*it;
}

// ---- databases ----

WeString MivoMapDatabase::FileName(int32_t number)
{
    WeString name("db");
    name.AppendInt(number, 3);
    return name;
}

MivoMapTable* MivoMapDatabase::Table(int32_t number) const
{
    // Numbers are 1-based; 0, or a number past the last table, gives null.
    if (number < 1 || static_cast<size_t>(number) > tables.size())
        return nullptr;
    return tables[static_cast<size_t>(number - 1)].get();
}

std::unique_ptr<MivoMapTable> MivoMapTable::Load(const WeString& key, const std::vector<WeString>& cellKeys)
{
    auto table = std::make_unique<MivoMapTable>();
    // Without a Name key, the table is named after its key.
    table->name = WeConfig::GetString(key + ".Name", key);
    // Only cells marked here are read below; every other cell stays empty.
    CellFlags held{};
    for (const WeString& found : cellKeys)
        table->TakeCellKey(key, found, held);
    const WeString cellPrefix = key + ".";
    for (int32_t x = 0; x < table->width; ++x)
    {
        for (int32_t y = 0; y < table->height; ++y)
            if (held[x][y])
                table->PlaceFromText(x, y, WeConfig::GetString(cellPrefix + CellKey(x, y), ""));
    }
    return table;
}

void MivoMapTable::TakeCellKey(const WeString& key, const WeString& found, CellFlags& held)
{
    // An override key stands for its plain key, which every read of the cell returns it for.
    const WeString& suffix = WeGetConfigOverrideSuffix();
    const int32_t plainLength = found.GetLength() - suffix.GetLength();
    // When found ends in the override suffix, the suffix is stripped so the key parses and
    // compares as its plain form.
    const bool overrides = plainLength > 0 && found.Substring(plainLength, found.GetLength()) == suffix;
    const WeString plain = overrides ? found.Substring(0, plainLength) : found;
    const WeString cell = plain.Substring(key.GetLength() + 3, plain.GetLength()); // after ".B,"
    const int32_t x = cell.GetToken(',', 0).ToInt(10);
    const int32_t y = cell.GetToken(',', 1).ToInt(10);
    // Rebuilding the key from the parsed x and y and comparing it rejects forms such as "B,04,7"
    // or "B,4,7,1", whose numbers parse but whose text differs.
    if (x >= 0 && y >= 0 && x < width && y < height && x < kSize && y < kSize &&
        key + "." + CellKey(x, y) == plain)
    {
        held[x][y] = true;
        return;
    }
    // The problem names the key after the table key and its dot, followed by its stored text.
    problems.push_back(found.Substring(key.GetLength() + 1, found.GetLength()) + "=" +
                       WeConfig::GetString(found, "") + ": not a cell of the table; ignored");
}

std::unique_ptr<MivoMapDatabase> MivoMapDatabase::Load(const WeString& name)
{
    auto database = std::make_unique<MivoMapDatabase>();
    database->key = name;
    WeVirtualFileSystem* files = WeVirtualFileSystem::GetFileSystem();
    // Without the config file, the database is one empty table named after the file.
    if (!files || !files->Exists("Config.Main." + name, WeAssetType::Config))
    {
        database->name = name;
        database->tables.push_back(std::make_unique<MivoMapTable>());
        return database;
    }
    // Nothing of an earlier load of the same database may survive into this one.
    WeConfig::ResetValues(name + ".");
    WeConfig::Load(name);
    database->Read();
    return database;
}

void MivoMapDatabase::Read()
{
    name = WeConfig::GetString(key + ".Database.Name", "");
    // A negative or missing count counts as 0.
    const int32_t count = std::max(WeConfig::GetInt(key + ".Database.Tables", 0), 0);
    if (static_cast<size_t>(count) > kMaxTables)
        problems.push_back(key + ": more than 999 tables; the rest are not loaded");
    // If 1200 tables are declared, 999 are loaded and the problem above is recorded.
    const int32_t kept = std::min(count, static_cast<int32_t>(kMaxTables));
    const std::vector<std::vector<WeString>> cellKeys = CellKeysByTable(kept);
    for (int32_t i = 1; i <= kept; ++i)
    {
        WeString tableKey = key + ".Table";
        tableKey.AppendInt(i);
        tables.push_back(MivoMapTable::Load(tableKey, cellKeys[static_cast<size_t>(i - 1)]));
    }
}

std::vector<std::vector<WeString>> MivoMapDatabase::CellKeysByTable(int32_t count) const
{
    // One walk of the store for the whole database: a walk per table, or a read of every cell of
    // every table, would make a file that declares many tables slow to load, however little it
    // holds.
    std::vector<std::vector<WeString>> byTable(static_cast<size_t>(count));
    const WeString prefix = key + ".Table";
    WeList<WeString> keys;
    WeConfig::GetKeys(prefix, keys, false);
    for (const WeString& found : keys)
    {
        // prefix + number + ".B," + cell, the number written as the loader writes it. Keys
        // without text are passed over: an earlier load of the database left one per empty cell.
        const WeString rest = found.Substring(prefix.GetLength(), found.GetLength());
        // rest looks like "3.B,4,7"; the first dot ends the table number.
        const int32_t dot = rest.Find(".");
        if (dot < 0)
            continue;
        const int32_t number = rest.Substring(0, dot).ToInt(10);
        WeString tableKey = prefix;
        tableKey.AppendInt(number);
        // The key must start with the table key rebuilt from the parsed number. "Table03" parses
        // as 3 but is rebuilt as "Table3", so it is skipped.
        if (number >= 1 && number <= count && found.Find(tableKey + ".B,") == 0 &&
            !WeConfig::GetString(found, "").IsEmpty())
            byTable[static_cast<size_t>(number - 1)].push_back(found);
    }
    // Sorting fixes the order in which TakeCellKey reports keys; Load still reads the cells
    // themselves in grid order.
    for (std::vector<WeString>& tableKeys : byTable)
        std::sort(tableKeys.begin(), tableKeys.end());
    return byTable;
}
