// The files of a SQLite database in WAL mode as the score service watches them: the main file,
// its -wal and the WAL index (-shm) beside it, and a seal file of its own ("<file>-seal").
//
// In WAL mode only checkpoints write the main file, and each checkpoint moves the WAL index's
// checkpoint mark (its salts, or how many frames are copied back). So the main file is the
// service's own while it is the same file (device and inode) and its size and times change only
// with the mark; anything else is another program's doing (a copy renamed over it, or written
// over it in place), and its WAL must not be replayed onto it. The seal keeps the main file's
// stamp and the mark as last seen, so that a start after a kill can tell too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Which file is at a path, and when its content last changed.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0; // nanoseconds
    int64_t changed = 0;

    bool SameFile(const FileStamp& other) const
    {
        return exists == other.exists && (!exists || (device == other.device && inode == other.inode));
    }
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

class DatabaseWatch
{
public:
    // The WAL index's header as the last commit left it: it changes with every commit.
    using CommitHeader = std::array<unsigned char, 48>;

    explicit DatabaseWatch(std::string file);
    ~DatabaseWatch();
    DatabaseWatch(const DatabaseWatch&) = delete;
    DatabaseWatch& operator=(const DatabaseWatch&) = delete;

    // Before any connection opens the database: a -wal that belongs to no file at the path, or
    // to other content than the main file's, is renamed aside with its -shm. What was set aside
    // and why, or "" when nothing was.
    std::string SetAsideForeignLog() const;
    // Once the database is open and its log made: the files as they are now are the service's.
    void Start();

    enum class Change
    {
        None,
        Checkpointed, // by any connection: sealed anew
        LogGone,      // the -wal at the path is not the open one
        Foreign,      // the main file was deleted, replaced or written over
    };
    // How the files differ from the last look; `why` tells of a foreign change.
    Change Look(std::string& why);
    // The files as they are now are the service's (after it renewed the log).
    void Accept();
    // Whether the main file at the path is still the one opened; from any thread.
    bool HoldsPath() const { return StampOf(file).SameFile(opened); }
    // Moves whatever is at the -wal's path aside; its new name, or "" when there was none.
    std::string SetAsideLog() const;
    // The header of the last commit, read without a lock; false when it cannot be read.
    bool ReadCommitHeader(CommitHeader& header) const;
    // After the last connection closed: the seal goes with the -wal it was for.
    void Finish() const;

private:
    using Mark = std::array<uint32_t, 4>; // the salts, and the frames copied back and begun
    struct Sight
    {
        FileStamp main;
        FileStamp log;
        Mark mark = {};
    };
    Sight TakeSight() const;
    void WriteSeal() const;

    std::string file;
    int indexFd = -1;
    FileStamp opened; // the main file as started
    Sight last;
};
