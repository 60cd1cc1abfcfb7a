// The score service's SQLite database in WAL mode. One writer thread commits the uploads that
// queue up while the previous commit is synced as one transaction (group commit), so each
// upload's acknowledgement waits for one sync, not for a sync per upload before it; the lists
// are read on pooled connections of their own, beside the writer, through indexes in rank order,
// and each list's answer is kept until a commit changes the WAL index's header, whichever
// connection or program made it. The schema's version is the database's user_version: an older
// schema is brought up to date at the start, its rows kept; a newer one is refused after a look
// that changes nothing.
//
// Around each commit the writer looks at the files (DatabaseWatch): a main file deleted, renamed
// over or written over by another program ends all acknowledgements until a restart; a -wal
// deleted alone has what the open log holds written into the main file, and a new log is begun.
// The seal file beside the database ("<database>-seal") tells a later start which main file the
// -wal belongs to: a -wal of a file no longer at the path is set aside, never replayed.
#pragma once

#include "ScoreForms.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class ScoreCommit
{
    Stored,
    AlreadyStored, // the same body came before: nothing new is kept
    Failed,
    FileGone, // the database file at the path was deleted, replaced or written over: nothing more is kept
};

class DatabaseWatch;

class ScoreStore
{
public:
    // ":memory:" keeps the scores in a temporary file removed with the store.
    explicit ScoreStore(std::string path);
    ~ScoreStore();
    ScoreStore(const ScoreStore&) = delete;
    ScoreStore& operator=(const ScoreStore&) = delete;

    // Opens or creates the database, brings its schema up to date, and starts the writer; false
    // with Error() set on failure, a database of a newer schema then untouched.
    bool Open();
    // Commits what is queued, answers it, and stops the writer; Submit then refuses.
    void Close();
    const std::string& Error() const { return error; }
    // Where the store says what it did to the files on its own (a log set aside, a log renewed,
    // a file no longer its own); none when unset. Set before Open.
    void SetLog(std::function<void(const std::string&)> write) { note = std::move(write); }

    // Queues an upload. `done` runs on the writer thread once the group holding it is on disk
    // (or has failed). False, and `done` never runs, when the store is not open.
    bool Submit(ScoreUpload upload, std::function<void(ScoreCommit)> done);
    // The list's answer in the separator grammar of the world lists; false on a database error.
    bool List(const ScoreListRequest& request, std::string& answer);
    // The same, always read from the database rather than kept.
    bool ReadList(const ScoreListRequest& request, std::string& answer);
    // Off, a kept answer is served without looking whether anything was committed since, for
    // measuring what the look costs; on by default.
    void SetListCheck(bool on) { listCheck = on; }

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
    // Looks at the files around a commit; false when nothing more may be acknowledged.
    bool WatchFiles();
    // Writes what the open log holds into the main file and goes on with a new log and new
    // connections; false when it cannot.
    bool RenewLog();
    bool OpenWriter();
    std::unique_ptr<Reader> TakeReader();
    void GiveBack(std::unique_ptr<Reader> reader);
    // Readers open now are not used again; returns once none of them is in use.
    void RetireReaders();
    void Note(const std::string& text) const;

    std::string path;
    std::string temporaryFolder; // of a ":memory:" store
    std::string file;            // the database file opened
    std::string error;
    std::function<void(const std::string&)> note;
    std::unique_ptr<DatabaseWatch> watch;
    std::unique_ptr<Writer> writer;
    std::atomic<bool> fileGone{false};

    std::mutex queueMutex;
    std::condition_variable queued;
    std::vector<Pending> queue;
    bool open = false;
    std::thread writing;

    std::mutex readersMutex;
    std::condition_variable readerBack;
    std::vector<std::unique_ptr<Reader>> readers;
    uint64_t generation = 0; // of the readers to keep; older ones are closed when given back
    unsigned readersOut = 0;
    unsigned retiredOut = 0;

    // The lists' answers: quest, skill, then the levels of each region, each with the WAL
    // index's header it was read after.
    struct KeptList
    {
        std::array<unsigned char, 48> header = {};
        bool kept = false;
        std::string answer;
    };
    std::mutex listsMutex;
    KeptList lists[17];
    bool listCheck = true;
};
