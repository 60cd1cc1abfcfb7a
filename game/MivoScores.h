// The local score tables kept in "hiscores.dat", of the entries in MivoScore.h, and the world
// lists that replace their content from a server reply.
#pragma once

#include "MivoPlaceKey.h"
#include "MivoPlayerFile.h"
#include "MivoScore.h"
#include "WeString.h"

#include <cstdint>
#include <string>
#include <vector>

class MivoFileReader;

class MivoScoreTables
{
public:
    static constexpr int32_t kQuestTableCount = 3;
    static constexpr int32_t kLevelTableCount = 300;
    static constexpr int32_t kLocalTableSize = 10;
    static constexpr int32_t kFileVersion = 2;
    static constexpr int32_t kRegionCount = 15, kMapsPerRegion = 20; // of the level tables
    // The separators of a world reply.
    static constexpr char kRecordEnd = 0x01;
    static constexpr char kFieldSeparator = 0x02;
    static constexpr char kBlockEnd = 0x03;

    // The level table of a ladder map id (MivoPlaceKey.h: region 1..15, number 1..20), or -1
    // for any other id.
    static constexpr int32_t LevelTableIndex(int32_t mapId)
    {
        const auto [region, number] = MivoPlaceKey::Of(mapId);
        if (mapId < 0 || region < 1 || region > kRegionCount || number < 1 || number > kMapsPerRegion)
            return -1;
        return kMapsPerRegion * (region - 1) + (number - 1);
    }

    // Empties the quest, skill and level tables (the best records stay) and reads them from
    // the file; best records are raised by what it holds. A missing file leaves the tables empty
    // and is no error. A file of an older or a newer version is not read (its layout is not this
    // one's): the tables stay empty, a copy of it named with its version is kept beside it, the
    // player is told (readProblems) and the result is false with the reason in lastError. A file
    // that is damaged (cut short, bytes after its end, a version no game wrote, or entries that
    // play could not have given) keeps the tables that read cleanly, with only the entries that
    // passed the checks, and is kept and told of the same way (the copy ending in ".bad"). While
    // such a copy cannot be written it is owed (MivoFileCopy), and Save tries it first. A file
    // that cannot be read is told of and returns false too, and until the next load that
    // succeeds nothing is saved over it.
    bool Load(const std::string& path);
    // Writes every table as it stands, world lists included; false when it cannot be written, the
    // last load left the file as it was, or the copy of the file it read is owed and still cannot
    // be kept.
    bool Save(const std::string& path);

    // Whether play could have given the entry of the quest table of difficulty table + 1
    // (table 0..2) or of the skill table (table 3): the mode and difficulty of that table, a name
    // a player could type, a score within what a quest or a skill game reaches, and the level: 0
    // for a quest, a step of the ladder for a skill game (MivoScoreLimits.h).
    static bool FitsTable(const MivoScore& score, int32_t table);
    // The same for a level table: its own map, a name a player could type, a bonus that a level
    // can give, moves not below 0, and a time of the play clock.
    static bool FitsLevelTable(const MivoLevelScore& levelScore, int32_t table);

    // Puts a game score in its place (quest table of its difficulty, or the skill table),
    // keeps ten entries and raises the best record. False, and nothing changes, for a score that
    // does not fit its table (FitsTable): a quest score whose difficulty is not 1..3 among them.
    bool InsertGameScore(const MivoScore& score);
    // Puts a level score in the table of its map; false for a map id outside the ladders or a
    // score that does not fit its table.
    bool InsertLevelScore(const MivoLevelScore& levelScore);
    // The first score of the quest table of the difficulty (mode 1) or of the skill table
    // (mode 2); 0 for an empty table or another mode.
    int32_t TopScore(int32_t mode, int32_t difficulty) const;

    // World lists from a server reply, read in one pass: records end with 0x01, fields are
    // separated by 0x02, level blocks end with 0x03, and the text before the first separator is
    // skipped. Records that do not fit their table as a local entry would (a difficulty outside
    // 1..3, a name no player could type, a negative number) and level blocks of a map number
    // outside 0..19 (or for a region outside 0..14) are skipped. A list keeps what a table shows: ten
    // entries a quest difficulty, ten skill entries, 20 records a level block.
    void FillQuestScores(const WeString& reply);
    void FillSkillScores(const WeString& reply);
    // `region` and the block's map number n are 0-based; its entries carry the id of the map
    // whose table they fill.
    void FillLevelScores(const WeString& reply, int32_t region);

    void Clear(); // every table emptied, the best records kept

    std::vector<MivoScore> questTables[kQuestTableCount]; // by difficulty - 1, highest first
    std::vector<MivoScore> skillTable;
    std::vector<MivoLevelScore> levelTables[kLevelTableCount];
    MivoScore bestQuest; // only ever raised while the program runs
    MivoScore bestSkill;
    WeString lastError;
    bool keepFile = false; // the last load could not read the file: never save over it
    MivoFileCopy copy;     // of the file the last load did not read whole

private:
    // A file not read whole: a copy of its bytes beside it (named with the version of a file of
    // another version, 0 for a damaged one), the player told, false.
    bool KeepUnreadFile(const std::string& path, const std::vector<uint8_t>& bytes, int32_t otherVersion);
    // Reads what follows the version into this object's tables, entries that do not fit their
    // table left out; false when any was, or when the file does not read whole.
    bool ReadTables(MivoFileReader& reader);
};
