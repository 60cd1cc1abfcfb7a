// The score service's SQLite database in WAL mode. One writer thread commits the uploads that
// queue up while the previous commit is synced as one transaction (group commit), so each
// upload's acknowledgement waits for one sync, not for a sync per upload before it; the lists
// are read on pooled connections of their own, beside the writer, through indexes in rank order,
// and each list's answer is kept until a commit changes the WAL index's header (or, where its
// layout is not the known one, SQLite's data_version), whichever connection or program made it.
// The schema's version is the database's user_version: an older schema is brought up to date at
// the start, its rows kept; a newer one, or a file that fails SQLite's quick_check, is refused
// after a look that changes nothing.
//
// The writer looks at the files at least every quarter of a second, and before and after every
// commit (DatabaseWatch): a main file at the path that is not the open one (renamed over, moved,
// deleted) has the open one's -wal and -shm set aside at once, is acknowledged into no more, and
// the file at the path is served instead, as a start would; a -wal at the path that is not the
// open one (deleted) has what the open log holds written into the main file, and a new log begun.
#pragma once

#include "DatabaseWatch.h"
#include "ScoreForms.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class ScoreCommit
{
    Stored,
    AlreadyStored, // the same body came before: nothing new is kept
    Failed,
    FileGone, // the database file at the path is not the open one, or none is served
};

class ScoreStore
{
public:
    // ":memory:" keeps the scores in a temporary file removed with the store.
    explicit ScoreStore(std::string path);
    ~ScoreStore();
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;

    // Opens or creates the database, brings its schema up to date, and starts the writer; false
    // with Error() set on failure, a database of a newer schema or a damaged one then untouched.
    bool Open();
    // Commits what is queued, answers it, and closes the database; Submit then refuses.
    void Close();
    const std::string& Error() const { return error; }
    // Where the store says what it did to the files on its own (a file no longer at the path and
    // its log set aside, a log renewed); none when unset. Set before Open.
    void SetLog(std::function<void(const std::string&)> write) { note = std::move(write); }

    // Queues an upload. `done` runs on the writer thread once the group holding it is on disk
    // (or has failed). False, and `done` never runs, when the store is not open.
    bool Submit(ScoreUpload upload, std::function<void(ScoreCommit)> done);
    // The list's answer in the separator grammar of the world lists; false on a database error.
    bool List(const ScoreListRequest& request, std::string& answer);
    // The same, always read from the database rather than kept.
    bool ReadList(const ScoreListRequest& request, std::string& answer);
    // How a kept answer is known to be current: by the WAL index's header (the default; where its
    // layout is not the known one, by data_version), by data_version alone, or not at all (for
    // measuring what the look costs). Set before Open.
    enum class ListCheck
    {
        CommitHeader,
        DataVersion,
        None,
    };
    void SetListCheck(ListCheck check) { listCheck = check; }

private:
    struct Pending
    {
        ScoreUpload upload;
        std::function<void(ScoreCommit)> done;
    };
    struct Reader;
    struct Writer;

    void Write();
    void CommitGroup(std::vector<Pending>& group);
    // Looks at the files and acts on what it finds; nothing when what was committed before is
    // kept at the path, else the answer for it.
    std::optional<ScoreCommit> Look();
    bool RenewLog();
    void Reopen();
    // Opens the file at the path as a start does (checked first when `check`), with the writer's
    // connection and the watch; false with `why` set when it cannot be served.
    bool Connect(bool create, bool check, std::string& why);
    // Closes every connection and the watch, the writer last; it copies the log back into the
    // main file only when `copyBack`.
    void Disconnect(bool copyBack);
    // Disconnect and Connect with the lists waiting between.
    bool Reconnect(bool check, std::string& why);
    std::unique_ptr<Reader> TakeReader();
    // A connection to the file the writer has open, or null.
    std::unique_ptr<Reader> OpenReader(uint64_t readerGeneration);
    void GiveBack(std::unique_ptr<Reader> reader);
    // Readers open now are not used again; returns once none of them is in use.
    void RetireReaders();
    // What has been committed, as far as can be told without a read: false when it cannot be.
    bool CommitKey(std::string& key);
    void Note(const std::string& text) const;

    std::string path;
    std::string temporaryFolder; // of a ":memory:" store
    std::string file;            // the database file opened
    std::string error;
    std::function<void(const std::string&)> note;
    std::unique_ptr<DatabaseWatch> watch;
    std::unique_ptr<Writer> writer; // none while no file is served
    std::optional<FileId> refused;  // the last file at the path that could not be served

    std::mutex queueMutex;
    std::condition_variable queued;
    std::vector<Pending> queue;
    bool open = false;
    std::thread writing;

    std::mutex readersMutex;
    std::condition_variable readerBack;
    std::vector<std::unique_ptr<Reader>> readers;
    std::atomic<uint64_t> generation{0}; // of the readers to keep; older ones are closed when given back
    unsigned readersOut = 0;
    unsigned retiredOut = 0;
    bool serving = false;  // a file is open to read
    bool swapping = false; // between the files: a list waits
    std::mutex versionMutex;
    std::unique_ptr<Reader> versionReader; // whose data_version tells of commits

    // The lists' answers: quest, skill, then the levels of each region, each with the key of what
    // had been committed before it was read.
    struct KeptList
    {
        std::string key;
        bool kept = false;
        std::string answer;
    };
    std::mutex listsMutex;
    KeptList lists[17];
    ListCheck listCheck = ListCheck::CommitHeader;
};
