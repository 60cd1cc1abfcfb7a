// The score service's database files as an operator handles them while uploads come in: the
// README's backup and restore through the sqlite3 shell; handling that leaves the content as it
// was (times, modes, owners, links, archives, other programs' checkpoints, a second service, the
// files moved together after a kill); a copy renamed over the live file, or the file deleted; the
// -wal deleted alone; a database the program cannot serve, refused and left byte for byte.
#include "core/TempFolder.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"
#include "support/ScoreServiceProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kGamePath = "/stats/upload_highscore.php";
const std::string kListPath = "/stats/get_highscores.php";
const std::string kQuestList = "ScoreType=1&MivoDatabaseID=0";

std::string ReadFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell command in the folder, as an operator types it; its exit status.
int Shell(const std::string& folder, const std::string& command)
{
    return std::system(("cd '" + folder + "' && " + command).c_str());
}

// A quest score of difficulty 1 whose score is its number: the later, the higher.
bool Upload(uint16_t port, const std::string& name, int number)
{
    const std::string body = GameBody({name.c_str(), number, 0, 1, 1});
    return RawHttp::Body(RawHttp::Exchange(port, RawHttp::Post(kGamePath, body))) == "OK";
}

// Uploads `count` scores named prefix0, prefix1...; the names acknowledged.
std::set<std::string> UploadAll(uint16_t port, const std::string& prefix, int count)
{
    std::set<std::string> acknowledged;
    for (int i = 0; i < count; ++i)
        if (Upload(port, prefix + std::to_string(i), i))
            acknowledged.insert(prefix + std::to_string(i));
    return acknowledged;
}

std::set<std::string> Names(const std::string& file)
{
    const std::vector<std::string> names = StoredNames(file, "game_scores");
    return {names.begin(), names.end()};
}

bool Includes(const std::set<std::string>& all, const std::set<std::string>& some)
{
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

std::set<std::string> Joined(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Files in the folder whose names hold "set-aside".
size_t SetAsideFiles(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().find("set-aside") != std::string::npos;
    return count;
}

// Two clients uploading scores named prefix<n>, numbered on from 1,000, until stopped; each
// upload's name is kept with when it was sent and answered, and whether it was acknowledged.
class Uploads
{
public:
    Uploads(uint16_t port, std::string prefix) : port(port), prefix(std::move(prefix))
    {
        for (int client = 0; client < 2; ++client)
            clients.emplace_back(&Uploads::Run, this);
    }
    ~Uploads() { Stop(); }

    void Stop()
    {
        going = false;
        for (std::thread& client : clients)
            if (client.joinable())
                client.join();
    }
    // The names acknowledged, of those sent from `sent` on and answered from `answered` on.
    std::set<std::string> Acknowledged(Clock::time_point sent = {}, Clock::time_point answered = {})
    {
        return Names(sent, answered, true);
    }
    std::set<std::string> Refused(Clock::time_point sent = {}) { return Names(sent, {}, false); }
    // Waits until ten uploads sent from `sent` on were acknowledged (or refused), however slow the
    // machine; false after 20 s.
    bool Await(Clock::time_point sent, bool acknowledged = true)
    {
        for (const auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (Names(sent, {}, acknowledged).size() >= 10)
                return true;
        return false;
    }

private:
    struct Sending
    {
        std::string name;
        Clock::time_point sent;
        Clock::time_point answered;
        bool acknowledged;
    };
    void Run()
    {
        while (going)
        {
            const int number = next++;
            const std::string name = prefix + std::to_string(number);
            const Clock::time_point sent = Clock::now();
            const bool acknowledged = Upload(port, name, number);
            std::lock_guard lock(mutex);
            sendings.push_back({name, sent, Clock::now(), acknowledged});
        }
    }
    std::set<std::string> Names(Clock::time_point sent, Clock::time_point answered, bool acknowledged)
    {
        std::lock_guard lock(mutex);
        std::set<std::string> names;
        for (const Sending& sending : sendings)
            if (sending.sent >= sent && sending.answered >= answered && sending.acknowledged == acknowledged)
                names.insert(sending.name);
        return names;
    }

    const uint16_t port;
    const std::string prefix;
    std::atomic<bool> going{true};
    std::atomic<int> next{1000};
    std::mutex mutex;
    std::vector<Sending> sendings;
    std::vector<std::thread> clients;
};

// The names in the quest list of difficulty 1, best first.
std::vector<std::string> ListedNames(uint16_t port)
{
    const std::string body = RawHttp::Body(RawHttp::Exchange(port, RawHttp::Post(kListPath, kQuestList)));
    std::vector<std::string> names;
    for (size_t at = body.find('\x01'); at != std::string::npos; at = body.find('\x01', at + 1))
        names.push_back(body.substr(at + 1, body.find('\x02', at) - at - 1));
    return names;
}

// The best ten of difficulty 1 in the file, as the list ranks them.
std::vector<std::string> BestInFile(const std::string& file)
{
    std::vector<std::string> names;
    std::istringstream text(
        QueryText(file, "SELECT group_concat(name, ' ') FROM (SELECT name FROM game_scores WHERE "
                        "difficulty = 1 ORDER BY score DESC, rowid LIMIT 10)"));
    for (std::string name; text >> name;)
        names.push_back(name);
    return names;
}

struct Handling
{
    const char* name;
    // Run in the database's folder while uploads come in, or after the stop; "" for none.
    const char* live;
    const char* stopped;
    // Where the program starts again, in the database's folder ("" for there); $ELSEWHERE is a
    // folder on another device (a tmpfs), $SECOND starts a second service on the file meanwhile.
    const char* startIn;
};

void PrintTo(const Handling& handling, std::ostream* out)
{
    *out << handling.name;
}

class ScoreHandlingTest : public ::testing::TestWithParam<std::tuple<Handling, int>>
{
};

// Handling that leaves the files' content as it was, while two clients upload, then a stop by
// the signal (and after it, handling of the files at rest), and a start again: no upload is
// refused, the start serves every acknowledged upload, nothing is set aside, and the log has no
// line on the files.
TEST_P(ScoreHandlingTest, LeavesEveryUploadAcknowledgedAndServed)
{
    const auto& [handling, signal] = GetParam();
    TempFolder folder;
    char elsewherePattern[] = "/dev/shm/score_files_XXXXXX";
    ASSERT_NE(mkdtemp(elsewherePattern), nullptr);
    const std::string elsewhere = elsewherePattern;
    ::setenv("ELSEWHERE", elsewhere.c_str(), 1);
    const std::string file = folder / "scores.sqlite";
    std::set<std::string> acknowledged;
    {
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "log.txt");
        ASSERT_GT(process.Port(), 0);
        Uploads uploads(process.Port(), "u");
        ASSERT_TRUE(uploads.Await(Clock::now()));
        if (std::string(handling.live) == "$SECOND")
        {
            ScoreServiceProcess second(WE_SCORE_SERVICE, {"0", file}, folder / "log.txt");
            ASSERT_GT(second.Port(), 0);
            Uploads more(second.Port(), "s");
            EXPECT_TRUE(more.Await(Clock::now()));
            more.Stop();
            EXPECT_EQ(more.Refused().size(), 0u);
            acknowledged = more.Acknowledged();
            second.Stop(signal);
        }
        else
            Shell(folder / "", handling.live);
        // Long enough for the program to look at its files several times.
        const Clock::time_point handled = Clock::now();
        std::this_thread::sleep_for(800ms);
        EXPECT_TRUE(uploads.Await(handled));
        uploads.Stop();
        EXPECT_EQ(uploads.Refused().size(), 0u);
        acknowledged = Joined(acknowledged, uploads.Acknowledged());
        process.Stop(signal);
    }
    ASSERT_EQ(Shell(folder / "", handling.stopped), 0);
    const std::string startIn =
        std::string(handling.startIn) == "$ELSEWHERE" ? elsewhere : folder / handling.startIn;
    const std::string moved = startIn + "/scores.sqlite";
    struct stat here = {}, there = {};
    ASSERT_EQ(::stat(file.substr(0, file.rfind('/')).c_str(), &here) + ::stat(startIn.c_str(), &there), 0);
    EXPECT_EQ(here.st_dev != there.st_dev, startIn == elsewhere);
    ScoreServiceProcess again(WE_SCORE_SERVICE, {"0", moved}, folder / "log.txt");
    ASSERT_GT(again.Port(), 0) << ReadFile(folder / "log.txt");
    EXPECT_EQ(Names(moved), acknowledged);
    EXPECT_TRUE(Upload(again.Port(), "next", 1));
    EXPECT_EQ(SetAsideFiles(folder / "") + SetAsideFiles(startIn), 0u);
    EXPECT_EQ(ReadFile(folder / "log.txt").find("score_service: " + file), std::string::npos)
        << ReadFile(folder / "log.txt");
    again.Stop(SIGTERM);
    std::filesystem::remove_all(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Handlings, ScoreHandlingTest,
    ::testing::Combine(
        ::testing::Values(
            Handling{"TouchToTheSameTimes", "for f in scores.sqlite*; do touch -r $f $f; done", "true", ""},
            Handling{"TouchToNow", "touch scores.sqlite*", "true", ""},
            Handling{"ChmodToTheSameMode", "for f in scores.sqlite*; do chmod --reference=$f $f; done",
                     "true", ""},
            Handling{"ChownToTheSameOwner", "for f in scores.sqlite*; do chown --reference=$f $f; done",
                     "true", ""},
            Handling{"HardLink",
                     "ln scores.sqlite snapshot.sqlite && ln scores.sqlite-wal snapshot.sqlite-wal", "true",
                     ""},
            Handling{"TarPreservingAccessTimes", "tar --atime-preserve -cf files.tar scores.sqlite*", "true",
                     ""},
            Handling{
                "PassiveCheckpointAfterALargeCommit",
                "sqlite3 -cmd '.timeout 5000' scores.sqlite 'CREATE TABLE bulk(x); WITH RECURSIVE n(i) AS "
                "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) INSERT INTO bulk SELECT "
                "randomblob(300) FROM n; PRAGMA wal_checkpoint(PASSIVE);'",
                "true", ""},
            Handling{
                "TruncateCheckpointAfterALargeCommit",
                "sqlite3 -cmd '.timeout 5000' scores.sqlite 'CREATE TABLE bulk(x); WITH RECURSIVE n(i) AS "
                "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) INSERT INTO bulk SELECT "
                "randomblob(300) FROM n; PRAGMA wal_checkpoint(TRUNCATE);'",
                "true", ""},
            Handling{"ASecondService", "$SECOND", "true", ""},
            Handling{"MovedTogether", "true", "mkdir moved && mv scores.sqlite* moved/", "moved"},
            Handling{"CopiedTogether", "true", "mkdir copied && cp -a scores.sqlite* copied/", "copied"},
            // To another user where the tests run as root, else to the same one.
            Handling{"Chowned", "true",
                     "chown 65534:65534 scores.sqlite* 2>/dev/null || chown \"$(id -u)\" scores.sqlite*", ""},
            Handling{"OnAnotherDevice", "true", "mv scores.sqlite* \"$ELSEWHERE\"/", "$ELSEWHERE"}),
        ::testing::Values(SIGTERM, SIGKILL)),
    [](const auto& info)
    {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == SIGKILL ? "Kill" : "Term");
    });
// The name the log gives the file set aside from `path`, or "".
std::string AsideNamed(const std::string& logged, const std::string& path)
{
    const size_t at = logged.find(" set aside as " + path + ".set-aside-");
    if (at == std::string::npos)
        return "";
    const size_t start = at + std::strlen(" set aside as ");
    return logged.substr(start, logged.find_first_of(",\n", start) - start);
}

struct Restore
{
    const char* name;
    const char* backup;  // run in the database's folder: scores.sqlite into backup.sqlite
    const char* removal; // run then, and followed by uploads refused for a while; "" for none
    const char* restore; // puts backup.sqlite's content at scores.sqlite
    bool bySqlite;       // else by a rename, served from the program's next look on
};

void PrintTo(const Restore& restore, std::ostream* out)
{
    *out << restore.name;
}

class ScoreRestoreTest : public ::testing::TestWithParam<Restore>
{
};

// A backup, then its restore, each run as an operator types it while two clients upload. The
// README's restore through SQLite's backup API refuses nothing and sets nothing aside. A copy
// renamed over the live file is served from the program's next look, within a second, its old
// -wal and -shm then set aside and named in the log; while no file is at the path, uploads are
// refused. Either way the file and the lists then hold the backup and every upload acknowledged
// since (an upload answered while the restore ran may have come before it or after), and none
// answered before; a kill and a start again serve the same.
TEST_P(ScoreRestoreTest, TheFileAndTheListsHoldTheBackupAndWhatCameAfter)
{
    const Restore& restore = GetParam();
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    const std::string log = folder / "log.txt";
    auto process =
        std::make_unique<ScoreServiceProcess>(WE_SCORE_SERVICE, std::vector<std::string>{"0", file}, log);
    ASSERT_GT(process->Port(), 0);
    Uploads uploads(process->Port(), "u");
    ASSERT_TRUE(uploads.Await(Clock::now()));
    ASSERT_EQ(Shell(folder / "", restore.backup), 0);
    const std::set<std::string> backedUp = Names(folder / "backup.sqlite");
    ASSERT_TRUE(uploads.Await(Clock::now())) << "uploads between the backup and the restore";
    if (*restore.removal)
    {
        ASSERT_EQ(Shell(folder / "", restore.removal), 0);
        std::this_thread::sleep_for(1s);
        const Clock::time_point refusing = Clock::now();
        EXPECT_TRUE(uploads.Await(refusing, false));
        EXPECT_TRUE(uploads.Acknowledged(refusing).empty());
        EXPECT_NE(ReadFile(log).find("no database file at " + file), std::string::npos) << ReadFile(log);
    }
    const Clock::time_point put = Clock::now();
    ASSERT_EQ(Shell(folder / "", restore.restore), 0);
    const Clock::time_point served = Clock::now() + (restore.bySqlite ? 0s : 1s);
    std::this_thread::sleep_until(served);
    ASSERT_TRUE(uploads.Await(served));
    const std::set<std::string> atThePath = Names(file);
    uploads.Stop();
    EXPECT_EQ(ListedNames(process->Port()), BestInFile(file));
    const std::set<std::string> since = Joined(backedUp, uploads.Acknowledged(served));
    const std::set<std::string> mayBeServed = Joined(backedUp, uploads.Acknowledged({}, put));
    EXPECT_TRUE(Includes(atThePath, backedUp));
    EXPECT_TRUE(Includes(mayBeServed, atThePath));
    EXPECT_EQ(uploads.Refused(served).size(), 0u);
    EXPECT_TRUE(!restore.bySqlite || (uploads.Refused().empty() && SetAsideFiles(folder / "") == 0));
    const std::string logged = ReadFile(log);
    for (const char* end : {"-wal", "-shm"})
    {
        const std::string aside = AsideNamed(logged, file + end);
        EXPECT_TRUE(restore.bySqlite || (!aside.empty() && std::filesystem::exists(aside)))
            << end << ": " << logged;
    }
    process->Stop(SIGKILL);
    process =
        std::make_unique<ScoreServiceProcess>(WE_SCORE_SERVICE, std::vector<std::string>{"0", file}, log);
    ASSERT_GT(process->Port(), 0);
    EXPECT_TRUE(Includes(Names(file), since));
    EXPECT_TRUE(Includes(mayBeServed, Names(file)));
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(ListedNames(process->Port()), BestInFile(file));
}

const char kVacuumInto[] = "sqlite3 -cmd \".timeout 5000\" scores.sqlite \"VACUUM INTO 'backup.sqlite'\"";
const char kRenameIn[] = "mv backup.sqlite scores.sqlite";

INSTANTIATE_TEST_SUITE_P(
    Restores, ScoreRestoreTest,
    ::testing::Values(Restore{"ReadmesAfterVacuumInto", kVacuumInto, "",
                              "sqlite3 -cmd \".timeout 5000\" scores.sqlite \".restore backup.sqlite\"",
                              true},
                      Restore{"ReadmesAfterDotBackup",
                              "sqlite3 -cmd \".timeout 5000\" scores.sqlite \".backup backup.sqlite\"", "",
                              "sqlite3 -cmd \".timeout 5000\" scores.sqlite \".restore backup.sqlite\"",
                              true},
                      Restore{"RenamedOver", kVacuumInto, "", kRenameIn, false},
                      Restore{"DeletedThenRenamedIn", kVacuumInto, "rm scores.sqlite", kRenameIn, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The -wal deleted under the running program, twice: within a second what the open log held is
// in the main file and a new log is begun, the lists answered meanwhile, so that a kill after 3 s
// without an upload, or just after more, loses no acknowledged upload.
TEST(ScoreServiceFiles, AWalDeletedAloneLosesNothingAcknowledged)
{
    TempFolder folder;
    const std::string file = folder / "scores.sqlite";
    std::set<std::string> acknowledged;
    {
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "log.txt");
        ASSERT_GT(process.Port(), 0);
        acknowledged = UploadAll(process.Port(), "a", 50);
        std::filesystem::remove(file + "-wal");
        const std::vector<std::string> best = ListedNames(process.Port());
        ASSERT_EQ(best.size(), 10u);
        for (const auto end = Clock::now() + 3s; Clock::now() < end;)
            ASSERT_EQ(ListedNames(process.Port()), best);
        EXPECT_TRUE(std::filesystem::exists(file + "-wal")) << "a new log at the path";
        process.Stop(SIGKILL);
    }
    EXPECT_EQ(Names(file), acknowledged);
    {
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "log.txt");
        ASSERT_GT(process.Port(), 0);
        std::filesystem::remove(file + "-wal");
        acknowledged = Joined(acknowledged, UploadAll(process.Port(), "b", 50));
        EXPECT_EQ(acknowledged.size(), 100u);
        process.Stop(SIGKILL);
    }
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Names(file), acknowledged);
    EXPECT_NE(ReadFile(folder / "log.txt").find(file + "-wal is not the log the service has open"),
              std::string::npos);
    EXPECT_EQ(SetAsideFiles(folder / ""), 0u);
}

struct Unservable
{
    const char* name;
    const char* sql; // run in WAL mode unless `rollback`
    bool rollback;   // no log at all
    std::string (*damage)(const std::string& bytes);
    const char* why;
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

const char kNewer[] = "its schema version 3 is newer than this program's (2)";
const char kDamaged[] = "it fails SQLite's quick_check (";
const char kRows[] =
    "CREATE TABLE game_scores(name TEXT, mode INT, score INT, difficulty INT, level INT, "
    "body_hash BLOB NOT NULL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 2000) INSERT INTO game_scores SELECT 'n' || i, 1, i, 1, 0, randomblob(32) FROM n;"
    "PRAGMA user_version = 2;";

std::string Unchanged(const std::string& bytes)
{
    return bytes;
}

// The last page's header overwritten: the page is no b-tree page any more.
std::string LastPageOverwritten(const std::string& bytes)
{
    std::string damaged = bytes;
    damaged.replace(bytes.size() - 4096, 8, "\x0d\x00\x00\xff\xff\xff\xff\xff", 8);
    return damaged;
}

std::string NoDatabase(const std::string& bytes)
{
    return std::string(bytes.size(), 'x');
}

// The program stops with a message; not a byte of the main file or its log changes, and no log is
// made where there was none.
TEST(ScoreServiceFiles, ADatabaseItCannotServeIsRefusedAndLeftByteForByte)
{
    for (const Unservable& unservable :
         {Unservable{
              "newer, no log",
              "CREATE TABLE game_scores(name TEXT, tier INT); INSERT INTO game_scores VALUES('Ada', 4);"
              "PRAGMA user_version = 3;",
              true, &Unchanged, kNewer},
          Unservable{"newer, stamp in the main file, rows in a hot log",
                     "PRAGMA journal_mode = WAL; CREATE TABLE game_scores(name TEXT, tier INT); PRAGMA "
                     "user_version = 3;"
                     "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO game_scores VALUES('Ada', 4);",
                     false, &Unchanged, kNewer},
          Unservable{"newer, stamp in a hot log",
                     "PRAGMA journal_mode = WAL; CREATE TABLE game_scores(name TEXT, tier INT);"
                     "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO game_scores VALUES('Ada', 4); PRAGMA "
                     "user_version = 3;",
                     false, &Unchanged, kNewer},
          Unservable{"a damaged page", kRows, true, &LastPageOverwritten, kDamaged},
          Unservable{"no database", kRows, true, &NoDatabase,
                     "it fails SQLite's quick_check (file is not a database)"}})
    {
        TempFolder folder;
        const std::string file = folder / "scores.sqlite";
        ASSERT_EQ(unservable.rollback ? RunSql(file, unservable.sql) : RunLeavingLog(file, unservable.sql),
                  "")
            << unservable.name;
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out)
            << unservable.damage(ReadFile(file));
        const std::string before = ReadFile(file);
        const std::string logBefore = ReadFile(file + "-wal");
        ASSERT_EQ(logBefore.empty(), unservable.rollback) << unservable.name;
        ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", file}, folder / "errors.txt");
        EXPECT_EQ(process.FirstLine(), "") << unservable.name;
        const int status = process.Stop(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << unservable.name << ": " << status;
        EXPECT_NE(ReadFile(folder / "errors.txt").find("cannot open " + file + ": " + unservable.why),
                  std::string::npos)
            << unservable.name << ": " << ReadFile(folder / "errors.txt");
        EXPECT_EQ(ReadFile(file), before) << unservable.name;
        EXPECT_EQ(ReadFile(file + "-wal"), logBefore) << unservable.name;
        EXPECT_EQ(std::filesystem::exists(file + "-wal"), !unservable.rollback) << unservable.name;
        EXPECT_EQ(std::filesystem::exists(file + "-shm"), !unservable.rollback) << unservable.name;
    }
}
} // namespace
