/*
 * Keeps the local score tables in hiscores.dat and refills them from world replies. Load reads
 * everything into a scratch MivoScoreTables through ReadTables, which drops entries that FitsTable
 * or FitsLevelTable reject, and copies it back only when the reader stayed good. Files of another
 * version, and damaged ones, go to KeepUnreadFile, which keeps a copy and reports through
 * readProblems. Save writes in the order ReadTables reads: version, three quest tables, the skill
 * table, 300 level tables, then the two best records. Inserts rank through InsertRanked, world
 * lists parse through ForEachRecord and RecordFields, and best records are only ever raised.
 */
#include "MivoScores.h"

#include "MivoFieldReader.h"
#include "MivoPlayerFile.h"
#include "MivoScoreLimits.h"

#include <algorithm>
#include <array>

namespace
{
constexpr char kFieldSeparator = MivoScoreTables::kFieldSeparator;
// A world level block keeps up to 20 records, while a local insert keeps ten.
constexpr int32_t kMaxRecordsPerLevelBlock = 20;
// The smallest entry in the file: an empty name (2 bytes) and four 4-byte fields.
constexpr std::size_t kSmallestEntry = 2 + 4 * 4;
// The skill table comes right after the quest tables, so it is index 3 in ReadTables' loop and in
// FitsTable.
constexpr int32_t kSkillTable = MivoScoreTables::kQuestTableCount;
// Each of the 15 regions times 20 maps is one ladder step, so each ladder step has its own level
// table.
static_assert(kMivoLadderLength == MivoScoreTables::kRegionCount * MivoScoreTables::kMapsPerRegion);

// The layouts of the entries in hiscores.dat, for reading and for writing alike.
template <typename File, typename Score> void TransferScore(File& file, Score& score)
{
    // The same function drives both reading and writing, so this field order is the file layout;
    // changing it changes the format in both directions.
    file.Field(score.name);
    file.Field(score.score);
    file.Field(score.level);
    file.Field(score.difficulty);
    file.Field(score.mode);
}

// Level entry layout: name, bonus, moves, map id, time.
template <typename File, typename Score> void TransferLevelScore(File& file, Score& score)
{
    file.Field(score.name);
    file.Field(score.bonus);
    file.Field(score.moves);
    file.Field(score.mapId);
    file.Field(score.time);
}

// Reads a table; its entries that do not fit it are left out. False when any was.
template <typename Entry, typename ReadEntry, typename Fits>
bool ReadTable(MivoFileReader& reader, std::vector<Entry>& table, ReadEntry readEntry, Fits fits)
{
    const int32_t count = reader.ReadCount(kSmallestEntry);
    table.resize(static_cast<std::size_t>(count));
    for (Entry& entry : table)
        readEntry(reader, entry);
    // Every entry is read before any is checked, so the reader moves past misfits and the next
    // table starts where it should.
    const auto misfits =
        std::remove_if(table.begin(), table.end(), [&fits](const Entry& entry) { return !fits(entry); });
    // Compared before the erase, which moves the end to where the misfits began.
    const bool allFit = misfits == table.end();
    table.erase(misfits, table.end());
    return allFit;
}

template <typename Entry, typename WriteEntry>
void WriteTable(MivoFileWriter& writer, const std::vector<Entry>& table, WriteEntry writeEntry)
{
    // The count goes before the entries, as ReadTable expects it.
    writer.WriteInt(static_cast<int32_t>(table.size()));
    for (const Entry& entry : table)
        writeEntry(writer, entry);
}

void RaiseBest(MivoScore& best, const MivoScore& candidate)
{
    // Strictly greater, so a tie keeps the earlier best.
    if (candidate.score > best.score)
        best = candidate;
}

// The quest table of a difficulty, -1 for none.
int32_t QuestTableOf(int32_t difficulty)
{
    // Difficulty 2 gives table 1; difficulty 0 or 4 gives -1, which FitsTable never accepts.
    return difficulty >= 1 && difficulty <= MivoScoreTables::kQuestTableCount ? difficulty - 1 : -1;
}

// A best record as the game keeps it: still empty, or an entry of a table of its mode.
bool IsBestRecord(const MivoScore& best, bool quest)
{
    // An all-zero record is accepted, so a file whose best records were never set still reads
    // clean.
    const bool empty =
        best.name.IsEmpty() && best.score == 0 && best.level == 0 && best.difficulty == 0 && best.mode == 0;
    if (quest)
        return empty || (best.mode == 1 && MivoScoreTables::FitsTable(best, QuestTableOf(best.difficulty)));
    return empty || MivoScoreTables::FitsTable(best, kSkillTable);
}

// Inserts before the first entry ranked lower (a tie goes last) and keeps ten entries.
template <typename Entry, typename Rank>
void InsertRanked(std::vector<Entry>& table, const Entry& entry, Rank rank)
{
    // Finds the first entry ranked strictly lower. For ranks 50, 40, 40, 30, a new 40 goes before
    // the 30, at index 3.
    const auto place = std::find_if(table.begin(), table.end(),
                                    [&](const Entry& other) { return rank(other) < rank(entry); });
    table.insert(place, entry);
    // With eleven entries the last is dropped, and that may be the one just inserted.
    if (table.size() > static_cast<std::size_t>(MivoScoreTables::kLocalTableSize))
        table.pop_back();
}

// Calls `record` with each record of `text` at `separator`, from field 1 on, until the first
// empty one or until `record` says it takes no more, in one pass over the text.
template <typename Record> void ForEachRecord(const WeString& text, char separator, Record record)
{
    MivoFieldReader records(text, separator);
    // The inner call in FillLevelScores relies on this skip to pass over a block's map number.
    records.Next(); // the text before the first separator
    // An empty field, such as two separators in a row, ends the list; records after it are never
    // read.
    for (WeString field = records.Next(); !field.IsEmpty() && record(field); field = records.Next())
    {
    }
}

// The first fields of a record at the field separator; missing ones are empty.
template <std::size_t count> std::array<WeString, count> RecordFields(const WeString& record)
{
    MivoFieldReader reader(record, kFieldSeparator);
    std::array<WeString, count> fields;
    for (WeString& field : fields)
        field = reader.Next();
    return fields;
}

bool HasRoom(const std::vector<MivoScore>& table)
{
    return table.size() < static_cast<std::size_t>(MivoScoreTables::kLocalTableSize);
}
} // namespace

// Best records are left as they are.
void MivoScoreTables::Clear()
{
    for (auto& table : questTables)
        table.clear();
    skillTable.clear();
    for (auto& table : levelTables)
        table.clear();
}

bool MivoScoreTables::Load(const std::string& path)
{
    // Cleared first, so a failed or missing file leaves the tables empty.
    Clear();
    lastError = "";
    keepFile = false;
    copy.Clear();
    std::vector<uint8_t> bytes;
    const MivoFileStatus status = MivoReadPlayerFile(path, bytes);
    // A missing file is a first start: empty tables, no error.
    if (status == MivoFileStatus::Missing)
        return true;
    if (status == MivoFileStatus::Failed)
    {
        // Set so that Save refuses until a load succeeds.
        keepFile = true;
        lastError = WeString("Cannot read the score file ") + path.c_str() + "; it is left as it is";
        readProblems.Found("UI: Score file unreadable");
        return false;
    }
    MivoFileReader reader(bytes);
    // A file shorter than the version leaves the reader failed; ReadTables then fails too, and the
    // file is kept as damaged.
    const int32_t version = reader.ReadInt();
    // Another version lays its entries out otherwise: none of it is taken for this version's.
    if (reader.Ok() && version >= 1 && version != kFileVersion)
        return KeepUnreadFile(path, bytes, version);
    // Everything is read into a copy first, so that a file cut short changes nothing.
    MivoScoreTables read;
    // Seeded with the current bests, so RaiseBest during the read can only raise them and they
    // survive the assignment below.
    read.bestQuest = bestQuest;
    read.bestSkill = bestSkill;
    const bool clean = read.ReadTables(reader);
    // A file cut short changes no table and is kept as damaged (version 0).
    if (!reader.Ok())
        return KeepUnreadFile(path, bytes, 0);
    *this = read;
    // A version no game wrote (0 or below) is damage, whatever the rest holds.
    return (clean && version == kFileVersion) || KeepUnreadFile(path, bytes, 0);
}

bool MivoScoreTables::ReadTables(MivoFileReader& reader)
{
    bool clean = true;
    // i runs 0..3, where 3 is the skill table; the loop stops early once the reader fails.
    for (int32_t i = 0; reader.Ok() && i <= kQuestTableCount; ++i)
    {
        std::vector<MivoScore>& table = i < kQuestTableCount ? questTables[i] : skillTable;
        // ReadTable comes before `&& clean`, so every table is still read after a misfit and the
        // reader stays in step.
        clean = ReadTable(reader, table, TransferScore<MivoFileReader, MivoScore>,
                          [i](const MivoScore& entry) { return FitsTable(entry, i); }) &&
                clean;
        // Bests are raised from the kept entries even when the file later proves damaged.
        for (const MivoScore& entry : table)
            RaiseBest(i < kQuestTableCount ? bestQuest : bestSkill, entry);
    }
    for (int32_t i = 0; reader.Ok() && i < kLevelTableCount; ++i)
    {
        clean = ReadTable(
                    reader, levelTables[i], TransferLevelScore<MivoFileReader, MivoLevelScore>,
                    [i](const MivoLevelScore& entry) { return FitsLevelTable(entry, i); }) &&
                clean;
    }
    // The two stored best records follow the level tables.
    MivoScore storedQuest;
    MivoScore storedSkill;
    TransferScore(reader, storedQuest);
    TransferScore(reader, storedSkill);
    // A stored best that no table of its mode would take is not raised, and it marks the file
    // damaged.
    const bool questFits = IsBestRecord(storedQuest, true);
    const bool skillFits = IsBestRecord(storedSkill, false);
    if (questFits)
        RaiseBest(bestQuest, storedQuest);
    if (skillFits)
        RaiseBest(bestSkill, storedSkill);
    // Bytes after the end are damage too: what they hold is not known.
    return clean && questFits && skillFits && reader.Ok() && reader.AtEnd();
}

bool MivoScoreTables::KeepUnreadFile(const std::string& path, const std::vector<uint8_t>& bytes,
                                     int32_t otherVersion)
{
    // otherVersion 0 means damaged: neither older nor newer, so the damaged label is chosen below.
    const bool older = otherVersion > 0 && otherVersion < kFileVersion;
    const bool newer = otherVersion > kFileVersion;
    // The name of the kept copy, or empty when none could be written yet; the copy is then owed.
    const std::string& kept =
        copy.Keep(path, bytes, otherVersion > 0 ? MivoVersionEnding(otherVersion) : kMivoDamagedEnding);
    lastError =
        WeString("The score file ") + path.c_str() +
        (otherVersion > 0 ? WeString(" is of ") + (older ? "an older" : "a newer") + " version, " +
                                WeString().AppendInt(otherVersion) + ", which this game does not read; "
                          : WeString(" is damaged; ")) +
        (kept.empty() ? WeString("no copy of it could be kept yet, so nothing is saved over it until one is")
                      : "a copy was kept as " + WeString(kept.c_str()));
    readProblems.Found({older   ? "UI: Score file older version"
                        : newer ? "UI: Score file newer version"
                                : "UI: Score file damaged",
                        kept, 0, "", copy.Owed()});
    return false;
}

bool MivoScoreTables::Save(const std::string& path)
{
    // Never writes over a file the last load could not read.
    if (keepFile)
    {
        lastError =
            WeString("The score file ") + path.c_str() + " could not be loaded; nothing is saved over it";
        return false;
    }
    // Any owed copy of a damaged or foreign file is written first, so the original is never lost.
    if (!copy.KeepOwed(path))
    {
        lastError = WeString("The score file ") + path.c_str() +
                    " is not saved over before a copy of it is kept, and none could be kept yet";
        return false;
    }
    MivoFileWriter writer;
    // Same order as ReadTables.
    writer.WriteInt(kFileVersion);
    for (const auto& table : questTables)
        WriteTable(writer, table, TransferScore<MivoFileWriter, const MivoScore>);
    WriteTable(writer, skillTable, TransferScore<MivoFileWriter, const MivoScore>);
    for (const auto& table : levelTables)
        WriteTable(writer, table, TransferLevelScore<MivoFileWriter, const MivoLevelScore>);
    TransferScore(writer, bestQuest);
    TransferScore(writer, bestSkill);
    if (!MivoWritePlayerFile(path, writer.Bytes()))
    {
        lastError = WeString("Cannot write the score file ") + path.c_str();
        return false;
    }
    return true;
}

bool MivoScoreTables::FitsTable(const MivoScore& score, int32_t table)
{
    // Any table outside 0..2 gets the skill check, which only 3 passes; -1 fails both.
    const bool quest = table >= 0 && table < kQuestTableCount;
    // A quest's result has no level; a skill game's is the ladder step it reached.
    const bool ofTable = quest ? score.mode == 1 && score.difficulty == table + 1 && score.level == 0 &&
                                     MivoWithin(score.score, kMivoFewestQuestScore, kMivoMostQuestScore)
                               : table == kSkillTable && score.mode == 2 && score.difficulty == 0 &&
                                     MivoWithin(score.level, 0, kMivoLadderLength) &&
                                     MivoWithin(score.score, kMivoFewestSkillScore, kMivoMostSkillScore);
    return ofTable && MivoIsTypableName(score.name);
}

bool MivoScoreTables::FitsLevelTable(const MivoLevelScore& levelScore, int32_t table)
{
    // table >= 0 matters: LevelTableIndex gives -1 for a bad id, and -1 == -1 would otherwise
    // pass.
    return table >= 0 && LevelTableIndex(levelScore.mapId) == table && MivoIsTypableName(levelScore.name) &&
           MivoWithin(levelScore.bonus, kMivoFewestSkillBonus, kMivoMostLevelBonus) &&
           levelScore.moves >= 0 && MivoIsLevelTime(levelScore.time);
}

bool MivoScoreTables::InsertGameScore(const MivoScore& score)
{
    const bool quest = score.mode == 1;
    // A quest score whose difficulty is not 1..3 gives -1, which FitsTable rejects, so
    // questTables[-1] is never indexed.
    const int32_t table = quest ? QuestTableOf(score.difficulty) : kSkillTable;
    if (!FitsTable(score, table))
        return false;
    InsertRanked(quest ? questTables[table] : skillTable, score,
                 [](const MivoScore& entry) { return entry.score; });
    RaiseBest(quest ? bestQuest : bestSkill, score);
    return true;
}

bool MivoScoreTables::InsertLevelScore(const MivoLevelScore& levelScore)
{
    const int32_t index = LevelTableIndex(levelScore.mapId);
    if (!FitsLevelTable(levelScore, index))
        return false;
    // Ranked by bonus alone; moves and time do not break ties.
    InsertRanked(levelTables[index], levelScore, [](const MivoLevelScore& entry) { return entry.bonus; });
    return true;
}

int32_t MivoScoreTables::TopScore(int32_t mode, int32_t difficulty) const
{
    const std::vector<MivoScore>* table = nullptr;
    if (mode == 1 && difficulty >= 1 && difficulty <= kQuestTableCount)
        table = &questTables[difficulty - 1];
    else if (mode == 2)
        table = &skillTable;
    // World lists are stored in reply order, so after a fill this is the reply's first fitting
    // record, not necessarily the highest.
    return table && !table->empty() ? table->front().score : 0;
}

void MivoScoreTables::FillQuestScores(const WeString& reply)
{
    // One reply fills all three difficulties; each record goes to a table by its difficulty field.
    for (auto& table : questTables)
        table.clear();
    ForEachRecord(reply, kRecordEnd,
                  [this](const WeString& record)
                  {
                      // Quest record fields: name, score, difficulty, level.
                      const auto fields = RecordFields<4>(record);
                      MivoScore entry;
                      entry.name = fields[0];
                      entry.score = fields[1].ToInt(10);
                      entry.difficulty = fields[2].ToInt(10);
                      entry.level = fields[3].ToInt(10);
                      entry.mode = 1;
                      const int32_t table = QuestTableOf(entry.difficulty);
                      // A full table drops further records of its difficulty, but reading goes on
                      // for the others.
                      if (FitsTable(entry, table) && HasRoom(questTables[table]))
                      {
                          questTables[table].push_back(entry);
                          RaiseBest(bestQuest, entry);
                      }
                      // Stops once all three tables hold ten.
                      return std::any_of(std::begin(questTables), std::end(questTables), HasRoom);
                  });
}

void MivoScoreTables::FillSkillScores(const WeString& reply)
{
    skillTable.clear();
    ForEachRecord(reply, kRecordEnd,
                  [this](const WeString& record)
                  {
                      // Skill record fields: name, score, level.
                      const auto fields = RecordFields<3>(record);
                      MivoScore entry;
                      entry.name = fields[0];
                      entry.score = fields[1].ToInt(10);
                      entry.level = fields[2].ToInt(10);
                      entry.mode = 2;
                      if (FitsTable(entry, kSkillTable))
                      {
                          skillTable.push_back(entry);
                          RaiseBest(bestSkill, entry);
                      }
                      return HasRoom(skillTable);
                  });
}

void MivoScoreTables::FillLevelScores(const WeString& reply, int32_t region)
{
    if (region < 0 || region >= kRegionCount)
        return;
    ForEachRecord(reply, kBlockEnd,
                  [this, region](const WeString& block)
                  {
                      // A block's first field, before its first record end, is its 0-based map
                      // number.
                      const int32_t n = MivoFieldReader(block, kRecordEnd).Next().ToInt(10);
                      // A block with a bad number is skipped, but the blocks after it are still
                      // read.
                      if (n < 0 || n >= kMapsPerRegion)
                          return true;
                      // Region 2, map 5 fills table 45. FitsLevelTable rejects every record if
                      // MapId(region, n) does not map back to that index.
                      std::vector<MivoLevelScore>& table = levelTables[kMapsPerRegion * region + n];
                      // Only maps with a block in the reply are cleared; the region's other tables
                      // keep what they held.
                      table.clear();
                      ForEachRecord(block, kRecordEnd,
                                    [&](const WeString& record)
                                    {
                                        const auto fields = RecordFields<4>(record);
                                        MivoLevelScore entry;
                                        entry.name = fields[0];
                                        entry.bonus = fields[1].ToInt(10);
                                        entry.moves = fields[2].ToInt(10);
                                        // Time arrives as whole seconds, so a world entry never
                                        // has a fraction.
                                        entry.time = static_cast<float>(fields[3].ToInt(10));
                                        entry.mapId = MivoPlaceKey::MapId(region, n);
                                        if (FitsLevelTable(entry, kMapsPerRegion * region + n))
                                            table.push_back(entry);
                                        // Stops after 20 records.
                                        return table.size() <
                                               static_cast<std::size_t>(kMaxRecordsPerLevelBlock);
                                    });
                      return true;
                  });
}
