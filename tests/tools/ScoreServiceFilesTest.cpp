// The score service's database files as an operator handles them while the program runs: a copy
// restored over the live file (renamed over it, or written into it in place; a VACUUM INTO copy
// or a byte copy), the program then stopped by SIGTERM or SIGKILL and started again; the -wal
// deleted alone; a database of a newer schema with a hot log left byte for byte.
#include "core/TempFolder.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"
#include "support/ScoreServiceProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kGamePath = "/stats/upload_highscore.php";

std::string ReadFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the bytes into the file that is there, as `cp` does: same inode, new content.
void WriteInPlace(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Uploads a game score under each name; the names the service acknowledged.
std::vector<std::string> Upload(uint16_t port, const std::string& prefix, int count)
{
    std::vector<std::string> acknowledged;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = prefix + std::to_string(i);
        const std::string answer =
            RawHttp::Exchange(port, RawHttp::Post(kGamePath, GameBody({name.c_str(), i, 0, 1, 1})));
        if (RawHttp::Body(answer) == "OK")
            acknowledged.push_back(name);
    }
    return acknowledged;
}

std::set<std::string> Names(const std::string& file)
{
    const std::vector<std::string> names = StoredNames(file, "game_scores");
    return {names.begin(), names.end()};
}

struct Restore
{
    const char* name;
    bool inPlace;     // else a copy is renamed over the live file
    bool vacuumCopy;  // else the backup is the main file's bytes after a checkpoint
    int signal;       // that stops the program before the start again
    bool uploadAfter; // before the stop, so the running program meets the restored file
};

void PrintTo(const Restore& restore, std::ostream* out)
{
    *out << restore.name;
}

class ScoreRestoreTest : public ::testing::TestWithParam<Restore>
{
};

// A restart serves exactly the restored file: it is whole, holds the backup's rows and none that
// the restore dropped, and every upload acknowledged after the restore is in it. The log of the
// file that is no longer there is set aside, named in the log, never replayed.
TEST_P(ScoreRestoreTest, ARestartServesExactlyTheRestoredFile)
{
    const Restore& restore = GetParam();
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    const std::string backup = folder / "backup.sqlite";
    std::set<std::string> expected;
    {
        ScoreServiceProcess first(WE_SCORE_SERVICE, {"0", file}, folder / "first.log");
        ASSERT_GT(first.Port(), 0);
        ASSERT_EQ(Upload(first.Port(), "Kept", 20).size(), 20u);
        if (restore.vacuumCopy)
            ASSERT_EQ(RunSql(file, "VACUUM INTO '" + backup + "'"), "");
        else
        {
            ASSERT_EQ(RunSql(file, "PRAGMA wal_checkpoint(TRUNCATE)"), "");
            WriteInPlace(backup, ReadFile(file));
        }
        expected = Names(backup);
        ASSERT_EQ(expected.size(), 20u);
        ASSERT_EQ(Upload(first.Port(), "Dropped", 30).size(), 30u);
        if (restore.inPlace)
            WriteInPlace(file, ReadFile(backup));
        else
            std::filesystem::rename(backup, file);
        if (restore.uploadAfter)
            for (const std::string& name : Upload(first.Port(), "After", 5))
                expected.insert(name);
        first.Stop(restore.signal);
    }
    ScoreServiceProcess again(WE_SCORE_SERVICE, {"0", file}, folder / "again.log");
    ASSERT_GT(again.Port(), 0) << ReadFile(folder / "again.log");
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Names(file), expected);
    EXPECT_NE(
        ReadFile(folder / "again.log").find("set aside " + file + "-wal as " + file + "-wal.set-aside-"),
        std::string::npos)
        << ReadFile(folder / "again.log");
    EXPECT_EQ(Upload(again.Port(), "Next", 1).size(), 1u);
    EXPECT_EQ(Names(file).count("Next0"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ScoreRestoreTest,
                         ::testing::Values(Restore{"RenamedVacuumCopyTerm", false, true, SIGTERM, true},
                                           Restore{"RenamedVacuumCopyKill", false, true, SIGKILL, false},
                                           Restore{"RenamedByteCopyTerm", false, false, SIGTERM, false},
                                           Restore{"RenamedByteCopyKill", false, false, SIGKILL, true},
                                           Restore{"InPlaceVacuumCopyTerm", true, true, SIGTERM, false},
                                           Restore{"InPlaceVacuumCopyKill", true, true, SIGKILL, true},
                                           Restore{"InPlaceByteCopyTerm", true, false, SIGTERM, true},
                                           Restore{"InPlaceByteCopyKill", true, false, SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The README's backup, SQLite's VACUUM INTO, taken while uploads come in: a whole file holding
// every upload acknowledged before it began, and only uploads that were sent.
TEST(ScoreServiceFiles, ABackupWhileUploadsComeInIsWholeAndHoldsWhatWasAcknowledged)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file});
    ASSERT_GT(process.Port(), 0);
    const std::vector<std::string> before = Upload(process.Port(), "Before", 100);
    std::vector<std::string> during;
    std::thread uploads([&] { during = Upload(process.Port(), "During", 200); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string backup = folder / "backup.sqlite";
    EXPECT_EQ(RunSql(file, "VACUUM INTO '" + backup + "'"), "");
    uploads.join();
    EXPECT_EQ(QueryText(backup, "PRAGMA integrity_check"), "ok");
    const std::set<std::string> kept = Names(backup);
    for (const std::string& name : before)
        EXPECT_EQ(kept.count(name), 1u) << name;
    std::set<std::string> sent(before.begin(), before.end());
    for (int i = 0; i < 200; ++i)
        sent.insert("During" + std::to_string(i));
    EXPECT_TRUE(std::includes(sent.begin(), sent.end(), kept.begin(), kept.end()));
    EXPECT_EQ(during.size(), 200u);
}

// A -wal deleted under the program: what the open log holds goes into the main file and a new
// log is begun, so a kill afterwards loses no upload acknowledged before or after.
TEST(ScoreServiceFiles, AWalDeletedAloneLosesNothingAcknowledged)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    std::set<std::string> acknowledged;
    {
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "log.txt");
        ASSERT_GT(process.Port(), 0);
        for (const char* round : {"a", "b", "c"})
        {
            const std::vector<std::string> names = Upload(process.Port(), round, 50);
            EXPECT_EQ(names.size(), 50u) << round;
            acknowledged.insert(names.begin(), names.end());
            if (round[0] != 'c')
                std::filesystem::remove(file + "-wal");
        }
        EXPECT_TRUE(std::filesystem::exists(file + "-wal")) << "a new log at the path";
        process.Stop(SIGKILL);
    }
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Names(file), acknowledged);
    EXPECT_NE(ReadFile(folder / "log.txt").find(file + "-wal was deleted"), std::string::npos);
}

struct Newer
{
    const char* name;
    const char* sql; // run in WAL mode unless `rollback`
    bool rollback;   // no log at all
};

// Leaves the database with a hot log: the connection closes without copying it back.
std::string RunLeavingLog(const std::string& file, const std::string& sql)
{
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* message = nullptr;
    const bool ran = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    const std::string error = ran ? "" : (message ? message : "failed");
    sqlite3_free(message);
    sqlite3_close(database);
    return error;
}

// The program stops with a message; not a byte of the main file or its log changes, and no log is
// made where there was none.
TEST(ScoreServiceFiles, ANewerDatabaseIsRefusedAndLeftByteForByte)
{
    for (const Newer& newer :
         {Newer{"no log",
                "CREATE TABLE game_scores(name TEXT, tier INT); INSERT INTO game_scores VALUES('Ada', 4);"
                "PRAGMA user_version = 3;",
                true},
          Newer{"stamp in the main file, rows in a hot log",
                "PRAGMA journal_mode = WAL; CREATE TABLE game_scores(name TEXT, tier INT); PRAGMA "
                "user_version = 3;"
                "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO game_scores VALUES('Ada', 4);",
                false},
          Newer{"stamp in a hot log",
                "PRAGMA journal_mode = WAL; CREATE TABLE game_scores(name TEXT, tier INT);"
                "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO game_scores VALUES('Ada', 4); PRAGMA "
                "user_version = 3;",
                false}})
    {
        TempFolder folder;
        const std::string file = folder / "scores.sqlite";
        ASSERT_EQ(newer.rollback ? RunSql(file, newer.sql) : RunLeavingLog(file, newer.sql), "")
            << newer.name;
        const std::string before = ReadFile(file);
        const std::string logBefore = ReadFile(file + "-wal");
        ASSERT_EQ(logBefore.empty(), newer.rollback) << newer.name;
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "errors.txt");
        EXPECT_EQ(process.FirstLine(), "") << newer.name;
        const int status = process.Stop(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << newer.name << ": " << status;
        EXPECT_NE(
            ReadFile(folder / "errors.txt")
                .find("cannot open " + file + ": its schema version 3 is newer than this program's (2)"),
            std::string::npos)
            << newer.name << ": " << ReadFile(folder / "errors.txt");
        EXPECT_EQ(ReadFile(file), before) << newer.name;
        EXPECT_EQ(ReadFile(file + "-wal"), logBefore) << newer.name;
        EXPECT_EQ(std::filesystem::exists(file + "-wal"), !newer.rollback) << newer.name;
        EXPECT_EQ(std::filesystem::exists(file + "-shm"), !newer.rollback) << newer.name;
    }
}
} // namespace
