// The score service's SQLite database in WAL mode. One writer thread commits the uploads that
// queue up while the previous commit is synced as one transaction (group commit), so each
// upload's acknowledgement waits for one sync, not for a sync per upload before it; the lists
// are read on pooled connections of their own, beside the writer, through indexes in rank order,
// and each list's answer is kept until the database changes, whichever connection or program
// changed it (SQLite's data_version tells). The schema's version is the database's user_version:
// an older schema is brought up to date at the start, its rows kept; a newer one is refused.
#pragma once

#include "ScoreForms.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

enum class ScoreCommit
{
    Stored,
    AlreadyStored, // the same body came before: nothing new is kept
    Failed,
    FileGone, // the database file at the path was deleted or replaced: nothing more is kept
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
    // with Error() set on failure, a database of a newer schema then untouched.
    bool Open();
    // Commits what is queued, answers it, and stops the writer; Submit then refuses.
    void Close();
    const std::string& Error() const { return error; }

    // Queues an upload. `done` runs on the writer thread once the group holding it is on disk
    // (or has failed). False, and `done` never runs, when the store is not open.
    bool Submit(ScoreUpload upload, std::function<void(ScoreCommit)> done);
    // The list's answer in the separator grammar of the world lists; false on a database error.
    bool List(const ScoreListRequest& request, std::string& answer);
    // The same, always read from the database rather than kept.
    bool ReadList(const ScoreListRequest& request, std::string& answer);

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
    std::unique_ptr<Reader> TakeReader();
    // Whether the file at the path is no longer the one opened: deleted, or replaced.
    bool FileMoved() const;
    void GiveBack(std::unique_ptr<Reader> reader);

    std::string path;
    std::string temporaryFolder; // of a ":memory:" store
    std::string file;            // the database file opened
    std::string error;
    struct
    {
        dev_t device = 0;
        ino_t inode = 0;
    } identity; // of the file opened
    std::unique_ptr<Writer> writer;
    bool fileGone = false; // on the writer thread

    std::mutex queueMutex;
    std::condition_variable queued;
    std::vector<Pending> queue;
    bool open = false;
    std::thread writing;

    std::mutex readersMutex;
    std::vector<std::unique_ptr<Reader>> readers;

    // The lists' answers: quest, skill, then the levels of each region.
    struct KeptList
    {
        uint64_t changes = 0; // the database changes it was read after
        bool kept = false;
        std::string answer;
    };
    std::mutex listsMutex;
    uint64_t changes = 0; // seen by the readers' looks
    KeptList lists[17];
};
