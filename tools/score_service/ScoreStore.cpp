#include "ScoreStore.h"

#include "MivoPlaceKey.h"
#include "MivoScorePayload.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>

namespace
{
constexpr int kBusyMilliseconds = 5000;
// How long the writer waits for an upload before it looks at the files all the same.
constexpr auto kLookEvery = std::chrono::milliseconds(250);
constexpr int32_t kMapsPerRegion = 20;
const char kRecordEnd = '\x01';
const char kFieldEnd = '\x02';
const char kBlockEnd = '\x03';

// The schema's versions, kept in the database's user_version: 1 the first (no body hashes, no
// indexes; never stamped, so 0 there), 2 the present one.
constexpr int kSchemaVersion = 2;
const char* const kTables[] = {"game_scores", "level_scores"};
const char kCreateTables[] =
    "CREATE TABLE IF NOT EXISTS game_scores(name TEXT, mode INT, score INT, difficulty INT, level INT, "
    "body_hash BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS level_scores(name TEXT, map_id INT, bonus INT, moves INT, time INT, "
    "body_hash BLOB NOT NULL);";
// The hash's unique index makes an upload sent again store nothing; the rank indexes hold each
// list's rows in its order (rowid last, so that the earlier of two equal scores ranks first).
const char kCreateIndexes[] =
    "CREATE UNIQUE INDEX IF NOT EXISTS game_scores_by_body ON game_scores(body_hash);"
    "CREATE UNIQUE INDEX IF NOT EXISTS level_scores_by_body ON level_scores(body_hash);"
    "CREATE INDEX IF NOT EXISTS game_scores_by_rank ON game_scores(mode, difficulty, score DESC);"
    "CREATE INDEX IF NOT EXISTS level_scores_by_rank ON level_scores(map_id, bonus DESC);";
// A first-schema table's rows keep their rowids (the order among equal scores). Their bodies are
// gone, so each gets a stand-in hash shorter than a real one, which no upload can match.
const char* const kCopyFirstSchema[] = {
    "INSERT INTO game_scores(rowid, name, mode, score, difficulty, level, body_hash) SELECT rowid, name, "
    "mode, score, difficulty, level, CAST('first schema ' || rowid AS BLOB) FROM first_game_scores;"
    "DROP TABLE first_game_scores;",
    "INSERT INTO level_scores(rowid, name, map_id, bonus, moves, time, body_hash) SELECT rowid, name, "
    "map_id, bonus, moves, time, CAST('first schema ' || rowid AS BLOB) FROM first_level_scores;"
    "DROP TABLE first_level_scores;",
};
const char* const kInserts[] = {
    "INSERT INTO game_scores VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(body_hash) DO NOTHING",
    "INSERT INTO level_scores VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(body_hash) DO NOTHING",
};
const char kQuestList[] = "SELECT name, score, difficulty, level FROM game_scores WHERE mode = 1 AND "
                          "difficulty = ?1 ORDER BY score DESC, rowid";
const char kSkillList[] = "SELECT name, score, level FROM game_scores WHERE mode = 2 AND difficulty = 0 "
                          "ORDER BY score DESC, rowid";
const char kLevelList[] = "SELECT name, bonus, moves, time FROM level_scores WHERE map_id = ?1 "
                          "ORDER BY bonus DESC, rowid";

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

// A connection to the database file, made first when `create` is set.
Database OpenDatabase(const std::string& file, bool create)
{
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    Database database(handle, &sqlite3_close_v2);
    if (result != SQLITE_OK)
        database.reset();
    else
        sqlite3_busy_timeout(handle, kBusyMilliseconds);
    return database;
}

// A statement prepared once for the life of its connection.
class Statement
{
public:
    Statement(sqlite3* database, const char* sql)
    {
        sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return statement != nullptr; }
    void Bind(int index, int32_t value) { sqlite3_bind_int(statement, index, value); }
    void Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void Bind(int index, const std::array<unsigned char, 32>& bytes)
    {
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(statement); }
    // Ready for the next run; the bound values go.
    void Reset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    int32_t Int(int column) const { return sqlite3_column_int(statement, column); }
    int64_t Int64(int column) const { return sqlite3_column_int64(statement, column); }
    // Every byte of the column as text, zero bytes included.
    std::string_view Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                    : std::string_view();
    }

private:
    sqlite3_stmt* statement = nullptr;
};

bool Execute(sqlite3* database, const char* sql)
{
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// True when the database now keeps a write-ahead log: one that cannot keeps its old journal.
bool UseWal(sqlite3* database)
{
    std::string mode;
    const auto keep = [](void* out, int, char** values, char**)
    {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    return sqlite3_exec(database, "PRAGMA journal_mode = WAL", keep, &mode, nullptr) == SQLITE_OK &&
           mode == "wal";
}

// The first ten rows of one run of a list statement whose name keeps to the list grammar, each
// as a record of `columns` fields (the name first); the record count, or -1 on a database error.
// A row another program wrote may hold anything.
int32_t AppendRecords(Statement& list, int columns, std::string& answer)
{
    constexpr int32_t kRecords = 10;
    int32_t records = 0;
    int step = SQLITE_ROW;
    while (records < kRecords && (step = list.Step()) == SQLITE_ROW)
    {
        const std::string_view name = list.Text(0);
        if (HoldsSeparator(name))
            continue;
        answer += kRecordEnd;
        answer += name;
        for (int column = 1; column < columns; ++column)
            answer += kFieldEnd + std::to_string(list.Int(column));
        ++records;
    }
    list.Reset();
    return step == SQLITE_ROW || step == SQLITE_DONE ? records : -1;
}

// The schema version the database is stamped with, or -1 when it cannot be read.
int SchemaVersion(sqlite3* database)
{
    Statement version(database, "PRAGMA user_version");
    return version.Ok() && version.Step() == SQLITE_ROW ? version.Int(0) : -1;
}

// The file's name as a URI, so that parameters can follow it.
std::string FileUri(const std::string& file)
{
    std::string uri = "file:";
    for (const char c : file)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/-._~", c))
            uri += c;
        else
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        }
    }
    return uri;
}

std::string NewerSchema(int version)
{
    return "its schema version " + std::to_string(version) + " is newer than this program's (" +
           std::to_string(kSchemaVersion) + "); left as it is, for the newer score_service";
}

// What SQLite's quick_check finds wrong, its first few findings; "" when nothing.
std::string QuickCheck(sqlite3* database)
{
    std::string found;
    const auto keep = [](void* out, int, char** values, char**)
    {
        auto& text = *static_cast<std::string*>(out);
        if (values[0] && std::strcmp(values[0], "ok") != 0)
            text += (text.empty() ? "" : "; ") + std::string(values[0]);
        std::replace(text.begin(), text.end(), '\n', ' ');
        return 0;
    };
    if (sqlite3_exec(database, "PRAGMA quick_check(3)", keep, &found, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(database);
    return found;
}

// Why the files at the path cannot be served ("" when they can, or when there are none), read
// without changing a byte of them: the main file alone, as immutable, when no log is beside it;
// else through the log on a read-only connection, which never checkpoints.
std::string Inspect(const std::string& file)
{
    if (!IdOf(file))
        return "";
    const std::string uri = FileUri(file) + (IdOf(file + "-wal") ? "" : "?immutable=1");
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Database database(handle, &sqlite3_close_v2);
    if (result != SQLITE_OK)
        return sqlite3_errstr(result);
    sqlite3_busy_timeout(handle, kBusyMilliseconds);
    if (const int version = SchemaVersion(handle); version > kSchemaVersion)
        return NewerSchema(version);
    const std::string found = QuickCheck(handle);
    return found.empty() ? ""
                         : "it fails SQLite's quick_check (" + found + "); left as it is: restore a backup";
}

// Whether the table is there without a body_hash column: the first schema's.
bool FirstSchemaTable(sqlite3* database, const std::string& table)
{
    Statement columns(database, "SELECT count(*), count(*) FILTER (WHERE name = 'body_hash') FROM "
                                "pragma_table_info(?1)");
    columns.Bind(1, table);
    return columns.Step() == SQLITE_ROW && columns.Int(0) > 0 && columns.Int(1) == 0;
}

// Brings the schema to the present version in one transaction, the rows of an older one kept;
// false with `error` set when it cannot, the database then as it was.
bool Migrate(sqlite3* database, std::string& error)
{
    if (!Execute(database, "BEGIN IMMEDIATE"))
    {
        error = sqlite3_errmsg(database);
        return false;
    }
    // Read again under the write lock: a newer program may have stamped it since.
    const int version = SchemaVersion(database);
    bool first[std::size(kTables)] = {};
    bool ok = version >= 0 && version <= kSchemaVersion;
    for (size_t i = 0; ok && i < std::size(kTables); ++i)
    {
        first[i] = FirstSchemaTable(database, kTables[i]);
        ok = !first[i] ||
             Execute(database,
                     ("ALTER TABLE " + std::string(kTables[i]) + " RENAME TO first_" + kTables[i]).c_str());
    }
    ok = ok && Execute(database, kCreateTables);
    for (size_t i = 0; ok && i < std::size(kTables); ++i)
        ok = !first[i] || Execute(database, kCopyFirstSchema[i]);
    ok = ok && Execute(database, kCreateIndexes) &&
         Execute(database, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str()) &&
         Execute(database, "COMMIT");
    if (!ok)
    {
        error = version > kSchemaVersion ? NewerSchema(version) : sqlite3_errmsg(database);
        Execute(database, "ROLLBACK");
    }
    return ok;
}

// Makes the database ready to serve: WAL mode with full sync (a commit is on disk when it
// returns), and the present schema. A database of a newer program is refused before anything in
// it changes, its journal mode included. False with `error` set when it cannot be made ready.
bool Prepare(sqlite3* database, std::string& error)
{
    if (const int version = SchemaVersion(database); version > kSchemaVersion)
    {
        error = NewerSchema(version);
        return false;
    }
    if (!UseWal(database) || !Execute(database, "PRAGMA synchronous = FULL"))
    {
        error = sqlite3_errmsg(database);
        return false;
    }
    return Migrate(database, error);
}

} // namespace

struct ScoreStore::Reader
{
    Reader(Database connection, uint64_t generation)
        : database(std::move(connection)), quest(database.get(), kQuestList),
          skill(database.get(), kSkillList), level(database.get(), kLevelList),
          dataVersion(database.get(), "PRAGMA data_version"), generation(generation)
    {
        // The writer is the one to copy the log back when the last connection closes.
        sqlite3_db_config(database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    bool Ok() const { return quest.Ok() && skill.Ok() && level.Ok() && dataVersion.Ok(); }

    // The list's answer in the separator grammar; false on a database error.
    bool Read(const ScoreListRequest& request, std::string& answer)
    {
        answer = kMivoServiceOk;
        bool ok = true;
        if (request.type == 1)
        {
            for (int32_t difficulty = 1; ok && difficulty <= 3; ++difficulty)
            {
                quest.Bind(1, difficulty);
                ok = AppendRecords(quest, 4, answer) >= 0;
            }
            return ok;
        }
        if (request.type == 2)
            return AppendRecords(skill, 3, answer) >= 0;
        // A block per map with scores: its number within the region (0-based), then its records.
        for (int32_t number = 0; ok && number < kMapsPerRegion; ++number)
        {
            const size_t blockStart = answer.size();
            answer += kBlockEnd + std::to_string(number);
            level.Bind(1, MivoPlaceKey{request.region, number + 1}.Key());
            const int32_t rows = AppendRecords(level, 4, answer);
            ok = rows >= 0;
            if (rows <= 0)
                answer.resize(blockStart);
        }
        return ok;
    }

    Database database; // closed after the statements
    Statement quest;
    Statement skill;
    Statement level;
    Statement dataVersion;
    const uint64_t generation;
};

struct ScoreStore::Writer
{
    explicit Writer(Database connection)
        : database(std::move(connection)), inserts{{database.get(), kInserts[0]},
                                                   {database.get(), kInserts[1]}}
    {
    }
    bool Ok() const { return inserts[0].Ok() && inserts[1].Ok(); }

    Database database;
    Statement inserts[2]; // by table
};

ScoreStore::ScoreStore(std::string databasePath) : path(std::move(databasePath)) {}

ScoreStore::~ScoreStore()
{
    Close();
    if (!temporaryFolder.empty())
        std::filesystem::remove_all(temporaryFolder);
}

bool ScoreStore::Open()
{
    if (writing.joinable())
        return true;
    if (path == ":memory:" && temporaryFolder.empty())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "score_service_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
            error = "cannot make a temporary folder";
            return false;
        }
        temporaryFolder = pattern;
    }
    file = temporaryFolder.empty() ? path : temporaryFolder + "/scores.sqlite";
    watch = std::make_unique<DatabaseWatch>(file);
    if (std::string why; !Connect(true, true, why))
    {
        error = "cannot open " + path + ": " + why;
        return false;
    }
    std::lock_guard lock(queueMutex);
    open = true;
    writing = std::thread(&ScoreStore::Write, this);
    return true;
}

bool ScoreStore::Connect(bool create, bool check, std::string& why)
{
    why = check ? Inspect(file) : "";
    if (!why.empty())
        return false;
    Database database = OpenDatabase(file, create);
    if (!database)
        why = "SQLite cannot open it";
    else if (Prepare(database.get(), why))
    {
        writer = std::make_unique<Writer>(std::move(database));
        if (!writer->Ok())
            why = std::string("cannot prepare the inserts: ") + sqlite3_errmsg(writer->database.get());
    }
    if (!why.empty())
    {
        writer.reset();
        return false;
    }
    watch->Start();
    std::lock_guard lock(readersMutex);
    serving = true;
    return true;
}

void ScoreStore::Disconnect(bool copyBack)
{
    {
        std::lock_guard lock(readersMutex);
        serving = false;
    }
    RetireReaders();
    {
        std::lock_guard lock(versionMutex);
        versionReader.reset();
    }
    if (writer && !copyBack)
        sqlite3_db_config(writer->database.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    writer.reset();
    watch->Stop();
}

bool ScoreStore::Reconnect(bool check, std::string& why)
{
    {
        std::lock_guard lock(readersMutex);
        swapping = true;
    }
    Disconnect(false);
    const bool served = Connect(false, check, why);
    std::lock_guard lock(readersMutex);
    swapping = false;
    readerBack.notify_all();
    return served;
}

void ScoreStore::Close()
{
    {
        std::lock_guard lock(queueMutex);
        open = false;
    }
    queued.notify_all();
    if (!writing.joinable())
        return;
    writing.join();
}

bool ScoreStore::Submit(ScoreUpload upload, std::function<void(ScoreCommit)> done)
{
    {
        std::lock_guard lock(queueMutex);
        if (!open)
            return false;
        queue.push_back({std::move(upload), std::move(done)});
    }
    queued.notify_one();
    return true;
}

// Commits what queued up; with nothing queued, looks at the files all the same. Once the store
// closes, the writer is the last connection to close, and copies the log back into the main file
// only when a last look finds both still the open ones.
void ScoreStore::Write()
{
    std::unique_lock lock(queueMutex);
    while (open || !queue.empty())
    {
        queued.wait_for(lock, kLookEvery, [this] { return !queue.empty() || !open; });
        std::vector<Pending> group;
        group.swap(queue);
        lock.unlock();
        if (group.empty())
            Look();
        else
            CommitGroup(group);
        lock.lock();
    }
    lock.unlock();
    Disconnect(!Look());
}

void ScoreStore::CommitGroup(std::vector<Pending>& group)
{
    std::vector<ScoreCommit> outcomes(group.size(), ScoreCommit::Failed);
    // Into the file at the path, and acknowledged only once a look after the commit finds it kept.
    Look();
    sqlite3* database = writer ? writer->database.get() : nullptr;
    bool ok = database && Execute(database, "BEGIN IMMEDIATE");
    for (size_t i = 0; ok && i < group.size(); ++i)
    {
        const ScoreUpload& upload = group[i].upload;
        Statement& insert = writer->inserts[upload.table == ScoreTable::Game ? 0 : 1];
        insert.Bind(1, upload.name);
        for (int value = 0; value < 4; ++value)
            insert.Bind(value + 2, upload.values[value]);
        insert.Bind(6, upload.hash);
        ok = insert.Step() == SQLITE_DONE;
        outcomes[i] = sqlite3_changes(database) > 0 ? ScoreCommit::Stored : ScoreCommit::AlreadyStored;
        insert.Reset();
    }
    if (database && !(ok && Execute(database, "COMMIT")))
    {
        Execute(database, "ROLLBACK");
        outcomes.assign(group.size(), ScoreCommit::Failed);
    }
    if (const std::optional<ScoreCommit> refusal = Look())
        outcomes.assign(group.size(), *refusal);
    for (size_t i = 0; i < group.size(); ++i)
        group[i].done(outcomes[i]);
}

std::optional<ScoreCommit> ScoreStore::Look()
{
    switch (watch->Look())
    {
    case DatabaseWatch::Change::None:
        return std::nullopt;
    case DatabaseWatch::Change::LogGone:
        return RenewLog() ? std::nullopt : std::optional(ScoreCommit::Failed);
    default:
        Reopen();
        return ScoreCommit::FileGone;
    }
}

// A checkpoint that truncates copies every frame of the open log into the main file and syncs
// it; the connections, all on that log, are then replaced, and the writer's makes a new log at
// the path. Whatever is at the path before is no log of this content: it is set aside, never
// replayed.
bool ScoreStore::RenewLog()
{
    const std::string aside = SetAside(file + "-wal");
    sqlite3* database = writer->database.get();
    if (sqlite3_wal_checkpoint_v2(database, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
        SQLITE_OK)
    {
        Note(path +
             "-wal is not the log the service has open, and writing that log into the database file "
             "failed, to be tried again: " +
             sqlite3_errmsg(database));
        return false;
    }
    Note(path + "-wal is not the log the service has open (deleted" +
         (aside.empty() ? "" : "; what was at its path is set aside as " + aside) +
         "): what that log held is now written into the database file, and a new log is begun");
    std::string why;
    if (Reconnect(false, why))
        return true;
    Note("cannot open " + path + " again after its log was renewed: " + why);
    return false;
}

// The main file at the path is not the open one: its -wal and -shm are set aside at once, so
// that nothing opening the path replays them onto another file, and the file at the path is
// served as a start would serve it. One that cannot be is tried again only once another file is
// at the path; an empty one may be a copy just begun.
void ScoreStore::Reopen()
{
    if (writer)
        Note("the database file " + path +
             " is no longer the one at its path (renamed over, moved or deleted): nothing more is "
             "acknowledged into it; " +
             watch->SetAsideOwn());
    const std::optional<FileId> there = IdOf(file);
    if (!there || there->size == 0 || (refused && refused->SameFile(*there)))
    {
        if (writer)
            Note("no database file at " + path +
                 ": no upload is acknowledged until one is put there, or the service restarts (making a new, "
                 "empty one)");
        Disconnect(false);
        return;
    }
    std::string why;
    if (Reconnect(true, why))
    {
        refused.reset();
        Note("serving the database file now at " + path);
        return;
    }
    refused = there;
    Note("cannot serve the database file now at " + path + ": " + why +
         "; no upload is acknowledged until another file is put there");
}

void ScoreStore::Note(const std::string& text) const
{
    if (note)
        note(text);
}

bool ScoreStore::CommitKey(std::string& key)
{
    key = std::to_string(generation) + " ";
    DatabaseWatch::CommitHeader header;
    if (listCheck == ListCheck::CommitHeader && watch && watch->ReadCommitHeader(header))
    {
        key.append(header.begin(), header.end());
        return true;
    }
    // data_version moves with every commit by any other connection, and this one never writes.
    std::lock_guard lock(versionMutex);
    if (!versionReader)
        versionReader = OpenReader(0);
    if (!versionReader || versionReader->dataVersion.Step() != SQLITE_ROW)
        return false;
    key += "v" + std::to_string(versionReader->dataVersion.Int64(0));
    versionReader->dataVersion.Reset();
    return true;
}

// A kept answer is read after the key it is kept with: while the key stays the same, no commit
// has been made since, by any connection or program, and the answer is current.
bool ScoreStore::List(const ScoreListRequest& request, std::string& answer)
{
    const size_t slot = static_cast<size_t>(request.type == 3 ? 1 + request.region : request.type - 1);
    if (slot >= std::size(lists))
        return false;
    KeptList& list = lists[slot];
    std::string key;
    const bool known = listCheck == ListCheck::None || CommitKey(key);
    {
        std::lock_guard lock(listsMutex);
        if (known && list.kept && list.key == key)
        {
            answer = list.answer;
            return true;
        }
    }
    if (!ReadList(request, answer))
        return false;
    if (known)
    {
        std::lock_guard lock(listsMutex);
        list = {key, true, answer};
    }
    return true;
}

bool ScoreStore::ReadList(const ScoreListRequest& request, std::string& answer)
{
    std::unique_ptr<Reader> reader = TakeReader();
    const bool ok = reader && reader->Read(request, answer);
    if (reader)
        GiveBack(std::move(reader));
    return ok;
}

// A reader that cannot be opened because the files at the path are not the open ones is waited
// for once: the writer's next look, a quarter of a second away at most, replaces the connections.
std::unique_ptr<ScoreStore::Reader> ScoreStore::TakeReader()
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        uint64_t current = 0;
        {
            std::unique_lock lock(readersMutex);
            readerBack.wait(lock, [this] { return !swapping; });
            if (!serving)
                return nullptr;
            ++readersOut;
            current = generation;
            if (!readers.empty())
            {
                std::unique_ptr<Reader> reader = std::move(readers.back());
                readers.pop_back();
                return reader;
            }
        }
        if (std::unique_ptr<Reader> reader = OpenReader(current))
            return reader;
        std::unique_lock lock(readersMutex);
        --(current == generation ? readersOut : retiredOut);
        readerBack.notify_all();
        readerBack.wait_for(lock, 4 * kLookEvery, [&] { return generation != current; });
    }
    return nullptr;
}

// A connection to another file at the path would read what is not the service's, with the
// service's log and index; the files are looked at before the connection opens and after.
std::unique_ptr<ScoreStore::Reader> ScoreStore::OpenReader(uint64_t readerGeneration)
{
    Database database = watch->HoldsPath() ? OpenDatabase(file, false) : Database(nullptr, &sqlite3_close_v2);
    std::unique_ptr<Reader> reader;
    if (database && watch->HoldsPath() && Execute(database.get(), "PRAGMA query_only = 1"))
        reader = std::make_unique<Reader>(std::move(database), readerGeneration);
    return reader && reader->Ok() ? std::move(reader) : nullptr;
}

// A reader of an older generation is closed before it counts as back: the files it has open may
// be closed next.
void ScoreStore::GiveBack(std::unique_ptr<Reader> reader)
{
    std::unique_lock lock(readersMutex);
    if (reader->generation == generation)
    {
        --readersOut;
        readers.push_back(std::move(reader));
        return;
    }
    lock.unlock();
    reader.reset();
    lock.lock();
    --retiredOut;
    readerBack.notify_all();
}

void ScoreStore::RetireReaders()
{
    std::unique_lock lock(readersMutex);
    readers.clear();
    ++generation;
    retiredOut += readersOut;
    readersOut = 0;
    readerBack.wait(lock, [this] { return retiredOut == 0; });
}
