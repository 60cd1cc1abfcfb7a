/*
 * Tests MivoScoreTables, which holds quest tables by difficulty, a skill table, 300 per-map level
 * tables and best quest and skill records. Entries come from inserts, from the binary file that
 * Save writes and Load reads, and from the Fill methods that rebuild tables from delimited server
 * replies. Inserts and loads check each entry against the limits in MivoScoreLimits.h. A damaged
 * file makes Load return false, queue a read problem and leave a copy at the path plus ".bad".
 */
#include "MivoScores.h"

#include "MivoPlayerFile.h"
#include "MivoScoreLimits.h"
#include "PlayerFileBytes.h"
#include "core/TempFolder.h"
#include "win32/Win32Files.h"

#include "ScoreEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace
{

// Puts a space after every name, so an empty table gives "" and an order reads as "a b ".
std::string Names(const std::vector<MivoScore>& table)
{
    std::string names;
    for (const MivoScore& entry : table)
        names += std::string(entry.name.GetData()) + " ";
    return names;
}

// Ten quest entries of difficulty 1 scoring 100, 90, ..., 10, named a to j.
MivoScoreTables FullQuestTable()
{
    MivoScoreTables tables;
    for (int32_t i = 0; i < 10; ++i)
    {
        const char name[2] = {static_cast<char>('a' + i), 0};
        tables.InsertGameScore(Score(name, 100 - 10 * i));
    }
    return tables;
}

TEST(MivoScoreTables, AnEleventhLowerEntryIsNotKept)
{
    MivoScoreTables tables = FullQuestTable();
    ASSERT_EQ(Names(tables.questTables[0]), "a b c d e f g h i j ");
    // A valid score returns true even when it is too low to stay among the ten.
    EXPECT_TRUE(tables.InsertGameScore(Score("k", 5)));
    EXPECT_EQ(Names(tables.questTables[0]), "a b c d e f g h i j ");
}

TEST(MivoScoreTables, ATieGoesAfterTheEqualEntries)
{
    MivoScoreTables tables = FullQuestTable();
    // The tie at 10 ranks after j, so as eleventh it drops out. The 50 goes after f's equal 50 and
    // pushes j out.
    tables.InsertGameScore(Score("tie", 10));
    EXPECT_EQ(Names(tables.questTables[0]), "a b c d e f g h i j ");
    tables.InsertGameScore(Score("mid", 50));
    EXPECT_EQ(Names(tables.questTables[0]), "a b c d e f mid g h i ");
}

TEST(MivoScoreTables, ANewTopScoreTakesFirstPlaceAndTheBestRecord)
{
    MivoScoreTables tables = FullQuestTable();
    tables.InsertGameScore(Score("top", 1000));
    EXPECT_EQ(Names(tables.questTables[0]), "top a b c d e f g h i ");
    EXPECT_TRUE(tables.bestQuest.name == "top");
    EXPECT_EQ(tables.TopScore(1, 1), 1000);
    // bestQuest spans difficulties, so 500 at difficulty 3 leaves the 1000 in place.
    tables.InsertGameScore(Score("lower", 500, 3));
    EXPECT_TRUE(tables.bestQuest.name == "top");
}

// Difficulty d of mode 1 goes to questTables[d - 1], and mode 2 with difficulty 0 goes to
// skillTable. TopScore takes mode, then difficulty, and gives 0 for an empty or unknown table.
TEST(MivoScoreTables, ScoresGoToTheTableOfTheirModeAndDifficulty)
{
    MivoScoreTables tables;
    tables.InsertGameScore(Score("q2", 5, 2));
    tables.InsertGameScore(Score("s", 7, 0, 2));
    EXPECT_EQ(Names(tables.questTables[1]), "q2 ");
    EXPECT_TRUE(tables.questTables[0].empty());
    EXPECT_TRUE(tables.questTables[2].empty());
    EXPECT_EQ(Names(tables.skillTable), "s ");
    EXPECT_EQ(tables.TopScore(2, 0), 7);
    EXPECT_EQ(tables.TopScore(1, 3), 0);
    EXPECT_EQ(tables.TopScore(3, 1), 0);
    EXPECT_TRUE(tables.bestSkill.name == "s");
}

TEST(MivoScoreTables, ScoresThatDoNotFitTheirTableAreRejected)
{
    MivoScoreTables tables;
    for (const int32_t difficulty : {0, 4, -1, INT32_MIN})
    {
        EXPECT_FALSE(tables.InsertGameScore(Score("x", 5, difficulty)));
        EXPECT_EQ(tables.TopScore(1, difficulty), 0);
    }
    // Also refused: mode 3, quest points under the fewest, a quest with a nonzero level, a skill
    // level over 300, a skill game with a difficulty, and a name holding a newline. None of these
    // touch the best records.
    EXPECT_FALSE(tables.InsertGameScore(Score("practice", 5, 0, 3)));
    EXPECT_FALSE(tables.InsertGameScore(Score("below", kMivoFewestQuestScore - 1, 1)));
    EXPECT_FALSE(tables.InsertGameScore(Score("levelled", 5, 1, 1, 1)));
    EXPECT_FALSE(tables.InsertGameScore(Score("past", 5, 0, 2, 301)));
    EXPECT_FALSE(tables.InsertGameScore(Score("rated", 5, 1, 2)));
    EXPECT_FALSE(tables.InsertGameScore(Score("line\nend", 5)));
    EXPECT_EQ(tables.bestQuest.score, 0);
    EXPECT_TRUE(tables.skillTable.empty());
    // A level bonus is bounded below by kMivoFewestSkillBonus, and a negative time is refused.
    EXPECT_FALSE(tables.InsertLevelScore(LevelScore("below", kMivoFewestSkillBonus - 1, 3017)));
    EXPECT_FALSE(tables.InsertLevelScore(LevelScore("late", 1, 3017, 0, -0.5f)));
    EXPECT_TRUE(tables.levelTables[56].empty());
}

TEST(MivoScoreTables, LevelScoresGoToTheTableOfTheirMap)
{
    // The thousands give region 1 to 15 and the rest give map 1 to 20, so the index is (region -
    // 1) * 20 + map - 1. For 3017 that is 2 * 20 + 16 = 56.
    EXPECT_EQ(MivoScoreTables::LevelTableIndex(3017), 56);
    EXPECT_EQ(MivoScoreTables::LevelTableIndex(1001), 0);
    EXPECT_EQ(MivoScoreTables::LevelTableIndex(15020), 299);
    for (const int32_t mapId : {1000, 1021, 16001, 20003, 999, -3017, 0})
        EXPECT_EQ(MivoScoreTables::LevelTableIndex(mapId), -1) << mapId;
    MivoScoreTables tables;
    EXPECT_TRUE(tables.InsertLevelScore(LevelScore("a", 10, 3017)));
    EXPECT_TRUE(tables.InsertLevelScore(LevelScore("b", 20, 3017)));
    // A map with no table is refused, and the level table orders by bonus, highest first.
    EXPECT_FALSE(tables.InsertLevelScore(LevelScore("c", 20, 20003)));
    ASSERT_EQ(tables.levelTables[56].size(), 2u);
    EXPECT_TRUE(tables.levelTables[56][0].name == "b");
}

// The file of a store holding one quest score of difficulty 2 and one level score of map 1002.
PlayerFileBytes SmallScoreFile()
{
    // The layout, by the offsets used below, is a leading int 2, then each quest table's count and
    // entries (name, score, level, difficulty, mode), then two more zero counts. Next come the 300
    // level-table counts with entries (name, bonus, moves, map id, time), then the best quest and
    // best skill records. The name "Ana" spans offsets 12 to 17, with its characters from 14 and a
    // zero after them.
    PlayerFileBytes file;
    file.Int(2).Int(0).Int(1).Str("Ana").Int(500).Int(0).Int(2).Int(1).Int(0).Int(0);
    for (int32_t table = 0; table < 300; ++table)
    {
        file.Int(table == 1 ? 1 : 0);
        if (table == 1)
            file.Str("Bo").Int(33).Int(12).Int(1002).Float(41.0f);
    }
    // The best skill record is an empty name followed by four zero ints that fill the last 16
    // bytes.
    file.Str("Ana").Int(500).Int(0).Int(2).Int(1);
    file.Str("").Int(0).Int(0).Int(0).Int(0);
    return file;
}

class ScoreFileTest : public ::testing::Test
{
protected:
    TempFolder folder;
    // This member is declared after folder, so folder is constructed first, and each test gets a
    // fresh folder.
    std::string path = folder / "hiscores.dat";
};

TEST_F(ScoreFileTest, SavedFileHasTheRecordLayout)
{
    MivoScoreTables tables;
    tables.InsertGameScore(Score("Ana", 500, 2));
    tables.InsertLevelScore(LevelScore("Bo", 33, 1002, 12, 41.0f));
    ASSERT_TRUE(tables.Save(path));
    EXPECT_EQ(TempFolder::ReadBytes(path), SmallScoreFile().bytes);
}

TEST_F(ScoreFileTest, LoadReadsTablesAndRaisesTheBestRecords)
{
    PlayerFileBytes file = SmallScoreFile();
    TempFolder::WriteBytes(path, file.bytes);
    MivoScoreTables tables;
    tables.bestSkill = Score("old", 9, 0, 2);
    // Load replaces the tables, so this entry disappears, but it only raises the best records:
    // Ana's 500 wins, and the file's empty skill record loses to old's 9.
    tables.InsertGameScore(Score("dropped", 1, 3));
    ASSERT_TRUE(tables.Load(path)) << tables.lastError.GetData();
    EXPECT_TRUE(tables.questTables[2].empty());
    ASSERT_EQ(tables.questTables[1].size(), 1u);
    EXPECT_EQ(tables.questTables[1][0].score, 500);
    ASSERT_EQ(tables.levelTables[1].size(), 1u);
    EXPECT_EQ(tables.levelTables[1][0].moves, 12);
    EXPECT_EQ(tables.levelTables[1][0].time, 41.0f);
    EXPECT_TRUE(tables.bestQuest.name == "Ana");
    EXPECT_TRUE(tables.bestSkill.name == "old"); // the stored record (score 0) is lower
}

TEST_F(ScoreFileTest, RoundTripKeepsEveryTable)
{
    MivoScoreTables tables;
    for (int32_t i = 0; i < 12; ++i)
    {
        tables.InsertGameScore(Score("q", i, 1 + i % 3));
        tables.InsertGameScore(Score("s", i * 7, 0, 2, i));
        // For i under 12 the map id is 1001 * (i + 1), from 1001 to 12012, so each is a valid map
        // of its own region.
        tables.InsertLevelScore(LevelScore("l", i, 1001 + (i % 20) + 1000 * (i % 15), i, 0.5f * i));
    }
    ASSERT_TRUE(tables.Save(path));
    MivoScoreTables loaded;
    ASSERT_TRUE(loaded.Load(path));
    ASSERT_TRUE(loaded.Save(folder / "again.dat"));
    // A byte-for-byte match after a reload shows that Load keeps everything Save writes.
    EXPECT_EQ(TempFolder::ReadBytes(path), TempFolder::ReadBytes(folder / "again.dat"));
    // Of twelve skill scores only ten stay, and the best is 7 * 11 = 77.
    EXPECT_EQ(loaded.skillTable.size(), 10u);
    EXPECT_EQ(loaded.bestSkill.score, 77);
}

TEST_F(ScoreFileTest, AMissingFileGivesEmptyTablesWithoutError)
{
    MivoScoreTables tables;
    tables.InsertGameScore(Score("x", 3));
    // A missing file is no error, and Load clears the tables and returns true. An empty file, by
    // contrast, is refused in the cut test below.
    EXPECT_TRUE(tables.Load(path));
    EXPECT_TRUE(tables.questTables[0].empty());
    EXPECT_EQ(tables.bestQuest.score, 3); // best records survive every load
}

// A change to a file's bytes.
using Damage = std::function<void(std::vector<uint8_t>&)>;

// Writes value little-endian into the four bytes at offset, and at() throws std::out_of_range past
// the end.
Damage SetInt(std::size_t offset, int32_t value)
{
    return [=](std::vector<uint8_t>& bytes)
    {
        for (int i = 0; i < 4; ++i)
            bytes.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    };
}

// Writes the float's bit pattern through SetInt, so a time can be set to exact values such as the
// next float above a limit.
Damage SetFloat(std::size_t offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return SetInt(offset, static_cast<int32_t>(bits));
}

Damage Both(Damage first, Damage second)
{
    return [=](std::vector<uint8_t>& bytes)
    {
        first(bytes);
        second(bytes);
    };
}

// Every entry is checked against what play can give: the extremes play reaches are read, and an
// entry past them makes the file damaged (kept and told) and only that entry is left out.
TEST_F(ScoreFileTest, EntriesPlayCouldNotHaveGivenAreLeftOutAndTheFileKept)
{
    // Offsets in SmallScoreFile: the quest entry of difficulty 2 ("Ana" at 12, then score,
    // level, difficulty, mode) and the level entry of map 1002 ("Bo" at 50, then bonus, moves,
    // map id, time); the stored best skill record (an empty name, score, level, difficulty, mode)
    // ends the file.
    const std::size_t bestSkill = SmallScoreFile().bytes.size() - 16;
    // Sets the best skill record's score, level and difficulty, and sets its mode to 2, keeping
    // its empty name.
    const auto skillGame = [bestSkill](int32_t score, int32_t level, int32_t difficulty = 0)
    {
        return Both(Both(SetInt(bestSkill, score), SetInt(bestSkill + 4, level)),
                    Both(SetInt(bestSkill + 8, difficulty), SetInt(bestSkill + 12, 2)));
    };
    // read is what Load must return, and questKept and levelKept say whether the quest entry of
    // difficulty 2 and the level entry of map 1002 survive. Each limit is probed on both sides:
    // the limit itself loads and one step past it fails. A bad best record drops no table entry. A
    // trailing byte fails the file but keeps every entry.
    const struct
    {
        const char* what;
        Damage change;
        bool read, questKept, levelKept;
    } cases[] = {
        {"the fewest points of a quest", SetInt(18, kMivoFewestQuestScore), true, true, true},
        {"the most points of a quest", SetInt(18, kMivoMostQuestScore), true, true, true},
        {"points below a quest's fewest", SetInt(18, kMivoFewestQuestScore - 1), false, false, true},
        {"points past a quest's most", SetInt(18, kMivoMostQuestScore + 1), false, false, true},
        {"a level for a quest", SetInt(22, 1), false, false, true},
        {"another table's difficulty", SetInt(26, 3), false, false, true},
        {"the skill mode in a quest table", SetInt(30, 2), false, false, true},
        {"a name with a control byte", SetInt(14, 0x00616E01), false, false, true},
        {"a name with byte 127", SetInt(14, 0x00616E7F), false, false, true},
        {"a name that is no UTF-8", SetInt(14, 0x00616EC3), false, false, true},
        {"the fewest bonus of a level", SetInt(55, kMivoFewestSkillBonus), true, true, true},
        {"the most bonus of a level", SetInt(55, kMivoMostLevelBonus), true, true, true},
        {"a bonus below the fewest", SetInt(55, kMivoFewestSkillBonus - 1), false, true, false},
        {"a bonus past the most", SetInt(55, kMivoMostLevelBonus + 1), false, true, false},
        {"the most moves", SetInt(59, INT32_MAX), true, true, true},
        {"negative moves", SetInt(59, -1), false, true, false},
        {"another table's map", SetInt(63, 1003), false, true, false},
        {"the longest time", SetFloat(67, kMivoLongestLevel), true, true, true},
        {"a time past the play clock", SetFloat(67, std::nextafter(kMivoLongestLevel, INFINITY)), false, true,
         false},
        {"a time that is no number", SetInt(67, 0x7FC00000), false, true, false},
        {"an endless time", SetInt(67, 0x7F800000), false, true, false},
        {"a negative time", SetFloat(67, -std::numeric_limits<float>::denorm_min()), false, true, false},
        {"the most points of a skill game", skillGame(kMivoMostSkillScore, 300), true, true, true},
        {"the fewest points of a skill game", skillGame(INT32_MIN, 0), true, true, true},
        {"points past a skill game's most", skillGame(kMivoMostSkillScore + 1, 300), false, true, true},
        {"a level past the ladder", skillGame(5, 301), false, true, true},
        {"a difficulty in a skill game", skillGame(5, 1, 1), false, true, true},
        {"a best record of no table", SetInt(bestSkill, 5), false, true, true},
        {"bytes after its end", [](std::vector<uint8_t>& bytes) { bytes.push_back(0); }, false, true, true},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own folder, so no .bad copy from an earlier case can affect this
        // one's check.
        const TempFolder own;
        const std::string file = own / "hiscores.dat";
        std::vector<uint8_t> bytes = SmallScoreFile().bytes;
        c.change(bytes);
        TempFolder::WriteBytes(file, bytes);
        // readProblems lives outside the tables, so it is cleared before each Load and drained
        // with Take afterwards.
        readProblems.Clear();
        MivoScoreTables tables;
        EXPECT_EQ(tables.Load(file), c.read) << c.what;
        // A kept quest entry must show the value the case wrote at offset 18, so edge scores are
        // checked as read.
        EXPECT_EQ(tables.TopScore(1, 2), c.questKept ? IntAt(bytes, 18) : 0) << c.what;
        EXPECT_EQ(tables.levelTables[1].size(), c.levelKept ? 1u : 0u) << c.what;
        MivoReadProblem problem;
        // A failed read queues a problem keyed "UI: Score file damaged". After a good read Take
        // finds none and problem keeps its empty key.
        EXPECT_EQ(readProblems.Take(problem), !c.read) << c.what;
        EXPECT_EQ(problem.key, WeString(c.read ? "" : "UI: Score file damaged")) << c.what;
        // The .bad copy must hold the damaged bytes, and after a good read ReadBytes must give an
        // empty vector.
        EXPECT_EQ(TempFolder::ReadBytes(file + ".bad"), c.read ? std::vector<uint8_t>() : bytes) << c.what;
    }
}

TEST_F(ScoreFileTest, FilesCutAtEveryLengthAreRejectedAndKept)
{
    const std::vector<uint8_t> whole = SmallScoreFile().bytes;
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        TempFolder::WriteBytes(path, cut);
        std::remove((path + ".bad").c_str()); // the copy of the last length, which this one would not replace
        MivoScoreTables tables;
        // Every prefix, from zero bytes to one short of the whole, is refused. Unlike an entry out
        // of range, a cut file leaves no entries and raises no best record, even when the cut
        // falls after them.
        ASSERT_FALSE(tables.Load(path)) << length;
        EXPECT_TRUE(tables.questTables[1].empty()) << length;
        EXPECT_EQ(tables.bestQuest.score, 0) << length;
        EXPECT_NE(std::string(tables.lastError.GetData()).find("damaged"), std::string::npos);
        EXPECT_EQ(TempFolder::ReadBytes(path + ".bad"), cut) << length;
    }
}

TEST_F(ScoreFileTest, HugeOrNegativeCountsAreRejected)
{
    for (const int32_t count : {0x7FFFFFFF, 100000, -1})
    {
        std::vector<uint8_t> bytes = SmallScoreFile().bytes;
        // Overwrites the count at offset 8 with one far past the bytes left, or with a negative
        // one.
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i)); // quest table 2
        TempFolder::WriteBytes(path, bytes);
        MivoScoreTables tables;
        EXPECT_FALSE(tables.Load(path)) << count;
        EXPECT_TRUE(tables.questTables[1].empty());
    }
}

WeString Reply(const std::string& text)
{
    return WeString(text.data(), static_cast<int32_t>(text.size()));
}

TEST(MivoWorldLists, QuestRecordsGoToTheirDifficultyInReplyOrder)
{
    MivoScoreTables tables;
    tables.InsertGameScore(Score("local", 1, 1));
    // The text before the first byte 1 is a head. Each record after it ends at byte 1 and splits
    // at byte 2 into name, score, difficulty and level. Mode becomes 1, the local entry is
    // replaced, and the records stay in reply order, so Ana's 10 precedes Bo's 20.
    tables.FillQuestScores(Reply("head\x01"
                                 "Ana\x02"
                                 "10\x02"
                                 "2\x02"
                                 "0\x01"
                                 "Bo\x02"
                                 "20\x02"
                                 "2\x01"
                                 "Cy\x02"
                                 "99999\x02"
                                 "3\x02"
                                 "0\x01"));
    EXPECT_TRUE(tables.questTables[0].empty());
    EXPECT_EQ(Names(tables.questTables[1]), "Ana Bo ");
    EXPECT_EQ(tables.questTables[1][0].score, 10);
    EXPECT_EQ(tables.questTables[1][1].level, 0) << "a missing field reads 0";
    EXPECT_EQ(tables.questTables[1][1].mode, 1);
    EXPECT_EQ(Names(tables.questTables[2]), "Cy ");
    // Cy has the highest score, so filling raises bestQuest as well.
    EXPECT_TRUE(tables.bestQuest.name == "Cy");
}

TEST(MivoWorldLists, HostileQuestRecordsNeverLeaveTheTables)
{
    MivoScoreTables tables;
    // Dropped are difficulties 0, 4 and INT32_MIN, a difficulty past int range, the 2000000000
    // score and the name with a tab, so only ok remains.
    tables.FillQuestScores(Reply("\x01"
                                 "a\x02"
                                 "5\x02"
                                 "0\x01"
                                 "b\x02"
                                 "5\x02"
                                 "4\x01"
                                 "c\x02"
                                 "5\x02"
                                 "-2147483648\x01"
                                 "d\x02"
                                 "5\x02"
                                 "99999999999\x01"
                                 "huge\x02"
                                 "2000000000\x02"
                                 "1\x01"
                                 "tab\there\x02"
                                 "5\x02"
                                 "1\x01"
                                 "ok\x02"
                                 "5\x02"
                                 "1\x01"));
    EXPECT_EQ(Names(tables.questTables[0]), "ok ");
    EXPECT_TRUE(tables.questTables[1].empty());
    EXPECT_TRUE(tables.questTables[2].empty());
}

TEST(MivoWorldLists, RepliesWithoutRecordsOrFieldsGiveEmptyOrZero)
{
    MivoScoreTables tables;
    tables.InsertGameScore(Score("local", 1, 1));
    // With no byte 1 the whole reply is the head, so no records arrive, yet the local entry is
    // still cleared.
    tables.FillQuestScores(Reply("no separators at all"));
    EXPECT_TRUE(tables.questTables[0].empty());
    // Skill records are a name and a score with mode 2, and a missing field reads 0, so an empty
    // name with a score is still kept.
    tables.FillSkillScores(Reply("\x01"
                                 "Ana\x01"
                                 "\x02"
                                 "7\x01"));
    ASSERT_EQ(tables.skillTable.size(), 2u);
    EXPECT_TRUE(tables.skillTable[0].name == "Ana");
    EXPECT_EQ(tables.skillTable[0].score, 0);
    EXPECT_TRUE(tables.skillTable[1].name.IsEmpty());
    EXPECT_EQ(tables.skillTable[1].score, 7);
    EXPECT_EQ(tables.skillTable[1].mode, 2);
    // An empty record straight after the head stops reading, so late is never added.
    tables.FillSkillScores(Reply("\x01\x01"
                                 "late\x01"));
    EXPECT_TRUE(tables.skillTable.empty()); // the first empty record ends the list
}

TEST(MivoWorldLists, LevelBlocksFillTheTablesOfTheirRegion)
{
    MivoScoreTables tables;
    std::string reply = "head\x03";
    // Blocks split at byte 3. Each opens with a map number 0 to 19 within the region and byte 1,
    // followed by records of name, bonus, moves and time split at byte 2. For region 2, block 16
    // fills table 2 * 20 + 16 = 56 as map 3017, and blocks 20 and -1 are skipped.
    reply += "16\x01"
             "Ana\x02"
             "50\x02"
             "7\x02"
             "33\x01"
             "Bo\x02"
             "40\x02"
             "8\x02"
             "35\x03";
    reply += "20\x01"
             "skipped\x02"
             "1\x03";
    reply += "-1\x01"
             "skipped\x02"
             "1\x03";
    // Block 0 of region 2 fills table 40 with its first 20 of the 25 records.
    reply += "0\x01";
    for (int i = 0; i < 25; ++i)
    {
        reply += "p" + std::to_string(i) +
                 "\x02"
                 "1\x01";
    }
    reply += "\x03";
    tables.FillLevelScores(Reply(reply), 2);
    ASSERT_EQ(tables.levelTables[56].size(), 2u);
    EXPECT_TRUE(tables.levelTables[56][1].name == "Bo");
    EXPECT_EQ(tables.levelTables[56][0].bonus, 50);
    EXPECT_EQ(tables.levelTables[56][0].moves, 7);
    EXPECT_EQ(tables.levelTables[56][0].time, 33.0f);
    EXPECT_EQ(tables.levelTables[56][0].mapId, 3017);
    EXPECT_EQ(tables.levelTables[40].size(), 20u); // at most 20 records a block
    EXPECT_TRUE(tables.levelTables[40][19].name == "p19");
    int32_t filled = 0;
    for (const auto& table : tables.levelTables)
        filled += !table.empty();
    EXPECT_EQ(filled, 2);
}

TEST(MivoWorldLists, WorldLevelEntriesCarryTheIdOfTheMapWhoseTableTheyFill)
{
    MivoScoreTables tables;
    for (int32_t region = 0; region < 15; ++region)
    {
        std::string reply = "\x03";
        for (int n = 0; n < 20; ++n)
            reply += std::to_string(n) + "\x01" + "p\x02" + "1\x03";
        tables.FillLevelScores(Reply(reply), region);
    }
    for (int32_t index = 0; index < MivoScoreTables::kLevelTableCount; ++index)
    {
        ASSERT_EQ(tables.levelTables[index].size(), 1u) << index;
        const int32_t mapId = tables.levelTables[index][0].mapId;
        EXPECT_EQ(MivoScoreTables::LevelTableIndex(mapId), index) << mapId;
    }
    EXPECT_EQ(tables.levelTables[0][0].mapId, 1001);
    EXPECT_EQ(tables.levelTables[299][0].mapId, 15020);
}

TEST(MivoWorldLists, EachListKeepsWhatItsTableShows)
{
    std::string quest = "\x01", skill = "\x01";
    for (int i = 0; i < 40; ++i)
    {
        const std::string record = "p" + std::to_string(i) + "\x02" + std::to_string(1000 - i);
        // Difficulty alternates between 1 and 2, so each quest table sees 20 candidates and keeps
        // the first ten in reply order. The skill table keeps p0 to p9.
        quest += record + "\x02" + std::to_string(1 + i % 2) + "\x01";
        skill += record + "\x01";
    }
    MivoScoreTables tables;
    tables.FillQuestScores(Reply(quest));
    tables.FillSkillScores(Reply(skill));
    ASSERT_EQ(tables.questTables[0].size(), 10u);
    EXPECT_EQ(tables.questTables[1].size(), 10u);
    EXPECT_TRUE(tables.questTables[0][9].name == "p18") << "the first ten of the difficulty, in reply order";
    ASSERT_EQ(tables.skillTable.size(), 10u);
    EXPECT_TRUE(tables.skillTable[9].name == "p9");
}

TEST(MivoWorldLists, LevelRepliesForAnUnknownRegionChangeNothing)
{
    MivoScoreTables tables;
    // Only regions 0 to 14 have tables, so -1, 15 and INT32_MAX must leave every level table
    // empty.
    for (const int32_t region : {-1, 15, INT32_MAX})
    {
        tables.FillLevelScores(Reply("\x03"
                                     "0\x01"
                                     "a\x02"
                                     "1\x03"),
                               region);
    }
    for (const auto& table : tables.levelTables)
        EXPECT_TRUE(table.empty());
}
} // namespace
