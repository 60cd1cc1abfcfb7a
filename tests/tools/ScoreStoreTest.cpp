// The score service's database as operators meet it: an older schema brought up to date at the
// start with its rows, a second service or another program writing to the same file (the lists
// following it however their freshness is told), the WAL index read only in its known layout, and
// rows whose names would break a list's grammar.
#include "ScoreService.h"

#include "core/TempFolder.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
const std::string kGamePath = "/stats/upload_highscore.php";
const std::string kListPath = "/stats/get_highscores.php";
const std::string kQuestList = "ScoreType=1&MivoDatabaseID=0";
const std::string kSkillList = "ScoreType=2&MivoDatabaseID=0";

// A list's record: its name, then its numbers.
std::string Record(const std::string& name, std::initializer_list<int> numbers)
{
    std::string record = "\x01" + name;
    for (const int number : numbers)
        record += "\x02" + std::to_string(number);
    return record;
}

std::string Block(int number)
{
    return "\x03" + std::to_string(number);
}

struct OlderDatabase
{
    const char* name;
    const char* sql;
};

// The first schema's tables and rows, as its service made them: no body hashes, no indexes, no
// version stamped; then the present schema as the services before the versions made it.
const OlderDatabase kOlderDatabases[] = {
    {"first schema",
     "CREATE TABLE game_scores(name TEXT, mode INT, score INT, difficulty INT, level INT);"
     "CREATE TABLE level_scores(name TEXT, map_id INT, bonus INT, moves INT, time INT);"
     "INSERT INTO game_scores VALUES('Ada', 1, 500, 2, 0), ('Bo', 1, 700, 2, 0), ('Cy', 1, 500, 2, 0),"
     "('Sk', 2, 90, 0, 14);"
     "INSERT INTO level_scores VALUES('Lv', 3004, 40, 9, 12);"},
    {"present schema unstamped",
     "CREATE TABLE game_scores(name TEXT, mode INT, score INT, difficulty INT, level INT, "
     "body_hash BLOB NOT NULL);"
     "CREATE TABLE level_scores(name TEXT, map_id INT, bonus INT, moves INT, time INT, "
     "body_hash BLOB NOT NULL);"
     "CREATE UNIQUE INDEX game_scores_by_body ON game_scores(body_hash);"
     "INSERT INTO game_scores VALUES('Ada', 1, 500, 2, 0, X'01'), ('Bo', 1, 700, 2, 0, X'02'),"
     "('Cy', 1, 500, 2, 0, X'03'), ('Sk', 2, 90, 0, 14, X'04');"
     "INSERT INTO level_scores VALUES('Lv', 3004, 40, 9, 12, X'05');"},
};

// The rows are served in their order (the earlier of two equal scores first), the schema is
// stamped with its version, and new uploads are stored once; a second start changes nothing.
TEST(ScoreStoreSchema, AnOlderDatabaseIsBroughtUpToDateAtTheStartWithItsRows)
{
    for (const OlderDatabase& older : kOlderDatabases)
    {
        TempFolder folder;
        const std::string file = folder / "scores.sqlite";
        ASSERT_EQ(RunSql(file, older.sql), "") << older.name;
        const std::string body = GameBody({"Dee", 80, 3, 0, 2});
        for (int start = 0; start < 2; ++start)
        {
            ScoreService service(file);
            ASSERT_TRUE(service.Start(0)) << older.name << ": " << service.Error();
            EXPECT_EQ(service.Handle(kListPath, kQuestList).body, "OK" + Record("Bo", {700, 2, 0}) +
                                                                      Record("Ada", {500, 2, 0}) +
                                                                      Record("Cy", {500, 2, 0}))
                << older.name;
            EXPECT_EQ(service.Handle(kListPath, "ScoreType=3&MivoDatabaseID=3").body,
                      "OK" + Block(3) + Record("Lv", {40, 9, 12}))
                << older.name;
            EXPECT_EQ(service.Handle(kGamePath, body).note, start == 0 ? "stored" : "already stored");
            EXPECT_EQ(service.Handle(kGamePath, body).note, "already stored");
        }
        EXPECT_EQ(QueryText(file, "PRAGMA user_version"), "2") << older.name;
        EXPECT_EQ(QueryText(file, "PRAGMA journal_mode"), "wal") << older.name;
        EXPECT_EQ(QueryText(file, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master ORDER "
                                  "BY name)"),
                  "game_scores game_scores_by_body game_scores_by_rank level_scores level_scores_by_body "
                  "level_scores_by_rank")
            << older.name;
        EXPECT_EQ(StoredNames(file, "game_scores"),
                  (std::vector<std::string>{"Ada", "Bo", "Cy", "Sk", "Dee"}))
            << older.name;
    }
}

// A first-schema table it cannot bring up to date stops the start, and leaves the tables, their
// rows and the version as they were.
TEST(ScoreStoreSchema, AnUpdateThatFailsLeavesTheDatabaseAsItWas)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    ASSERT_EQ(RunSql(file,
                     "CREATE TABLE game_scores(name TEXT, mode INT, score INT, difficulty INT, level INT);"
                     "CREATE TABLE level_scores(name TEXT, map_id INT, bonus INT);"
                     "INSERT INTO game_scores VALUES('Ada', 1, 500, 2, 0);"
                     "INSERT INTO level_scores VALUES('Lv', 3004, 40);"),
              "");
    ScoreService service(file);
    EXPECT_FALSE(service.Start(0));
    EXPECT_NE(service.Error().find("no such column"), std::string::npos) << service.Error();
    EXPECT_EQ(QueryText(file, "PRAGMA user_version"), "0");
    EXPECT_EQ(
        QueryText(file, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master ORDER BY name)"),
        "game_scores level_scores");
    EXPECT_EQ(StoredNames(file, "game_scores"), std::vector<std::string>{"Ada"});
    EXPECT_EQ(StoredNames(file, "level_scores"), std::vector<std::string>{"Lv"});
}

class ScoreListCheckTest : public ::testing::TestWithParam<ScoreStore::ListCheck>
{
};

// A list kept by one service follows what a second service, or another program, commits to the
// same database, whether the commits are told by the WAL index's header or by data_version.
TEST_P(ScoreListCheckTest, AListFollowsWhatAnotherServiceOrProgramCommits)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    ScoreService first(file);
    ScoreService second(file);
    first.SetListCheck(GetParam());
    second.SetListCheck(GetParam());
    ASSERT_TRUE(first.Start(0)) << first.Error();
    ASSERT_TRUE(second.Start(0)) << second.Error();
    EXPECT_EQ(first.Handle(kListPath, kSkillList).body, "OK");
    ASSERT_EQ(second.Handle(kGamePath, GameBody({"Two", 900, 5, 0, 2})).body, "OK");
    EXPECT_EQ(first.Handle(kListPath, kSkillList).body, "OK" + Record("Two", {900, 5}));
    ASSERT_EQ(RunSql(file, "INSERT INTO game_scores VALUES('Ext', 2, 950, 0, 6, X'07')"), "");
    EXPECT_EQ(first.Handle(kListPath, kSkillList).body,
              "OK" + Record("Ext", {950, 6}) + Record("Two", {900, 5}));
    ASSERT_EQ(RunSql(file, "DELETE FROM game_scores WHERE name = 'Two'"), "");
    EXPECT_EQ(second.Handle(kListPath, kSkillList).body, "OK" + Record("Ext", {950, 6}));
    EXPECT_EQ(first.Handle(kListPath, kSkillList).body, "OK" + Record("Ext", {950, 6}));
}

INSTANTIATE_TEST_SUITE_P(Checks, ScoreListCheckTest,
                         ::testing::Values(ScoreStore::ListCheck::CommitHeader,
                                           ScoreStore::ListCheck::DataVersion),
                         [](const auto& info) { return info.index == 0 ? "CommitHeader" : "DataVersion"; });

struct Index
{
    const char* name;
    std::vector<unsigned char> bytes;
    bool read;
};

// The commit header is read from a WAL index whose version word is the known one (3007000, in
// the machine's byte order), and from no other, nor from one too short to hold it.
TEST(DatabaseWatchTest, TheCommitHeaderIsReadOnlyInItsKnownLayout)
{
    const auto index = [](uint32_t version, size_t size)
    {
        std::vector<unsigned char> bytes(size, 7);
        std::memcpy(bytes.data(), &version, std::min(size, sizeof version));
        return bytes;
    };
    for (const Index& shm :
         {Index{"known", index(3007000, 136), true}, Index{"another version", index(3007001, 136), false},
          Index{"zero", index(0, 136), false}, Index{"too short", index(3007000, 40), false}})
    {
        TempFolder folder;
        TempFolder::WriteBytes(folder / "scores.sqlite-shm", shm.bytes);
        DatabaseWatch watch(folder / "scores.sqlite");
        watch.Start();
        DatabaseWatch::CommitHeader header = {};
        EXPECT_EQ(watch.ReadCommitHeader(header), shm.read) << shm.name;
        EXPECT_TRUE(!shm.read || header[47] == 7) << shm.name;
    }
}

// Rows another program wrote with a separator or a zero byte in the name stay out of the lists,
// which still hold the best ten of the others; a map whose rows all do so has no block.
TEST(ScoreStoreLists, NamesHoldingASeparatorAreLeftOutOfTheLists)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    ScoreService service(file);
    ASSERT_TRUE(service.Start(0)) << service.Error();
    std::string sql = "INSERT INTO game_scores VALUES('a' || char(1) || 'b', 2, 1000, 0, 1, X'A1'),"
                      "('c' || char(2), 2, 1001, 0, 1, X'A2'), (char(3) || 'e', 2, 1002, 0, 1, X'A3'),"
                      "(CAST(X'670068' AS TEXT), 2, 1003, 0, 1, X'A4');"
                      "INSERT INTO level_scores VALUES('x' || char(1), 5001, 50, 1, 1, X'B1'),"
                      "('y' || char(3), 5002, 60, 1, 1, X'B2'), ('Ok', 5002, 40, 2, 3, X'B3');";
    std::string expected = "OK";
    for (int i = 0; i < 11; ++i)
    {
        sql += "INSERT INTO game_scores VALUES('g" + std::to_string(i) + "', 2, " + std::to_string(100 - i) +
               ", 0, 1, X'C0" + std::to_string(i % 10) + std::to_string(i / 10) + "');";
        if (i < 10)
            expected += Record("g" + std::to_string(i), {100 - i, 1});
    }
    ASSERT_EQ(RunSql(file, sql), "");
    EXPECT_EQ(RawHttp::Body(RawHttp::Exchange(service.Port(), RawHttp::Post(kListPath, kSkillList))),
              expected);
    EXPECT_EQ(service.Handle(kListPath, "ScoreType=3&MivoDatabaseID=5").body,
              "OK" + Block(1) + Record("Ok", {40, 2, 3}));
}
} // namespace
