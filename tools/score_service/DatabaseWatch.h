// What the score service can know for certain about the files of its SQLite database in WAL
// mode: whether the main file, the -wal and the WAL index (-shm) at their paths are the ones its
// connections have open. SQLite keeps each of them open while any connection is, so no other
// file can take their device and inode meanwhile: the same identity at the path is the same
// file, and another one (or none) is certain news. Times, sizes, modes, owners and link counts
// change with harmless handling (a touch, a hard link, a backup tool, another program's
// checkpoint) and are never looked at.
//
// The WAL index's first header also tells, without a lock, whether any connection or program
// has committed since it was last read; it is read only while its version word is the one whose
// layout is known here.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

// Which file a path names: its device and inode, and its size.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;

    bool SameFile(const FileId& other) const { return device == other.device && inode == other.inode; }
};

std::optional<FileId> IdOf(const std::string& path);

// Renames the file beside itself, under a name that tells when; the new name, or "" when there
// was no file to rename.
std::string SetAside(const std::string& path);

class DatabaseWatch
{
public:
    // The WAL index's header as the last commit left it: it changes with every commit.
    using CommitHeader = std::array<unsigned char, 48>;

    explicit DatabaseWatch(std::string file);
    ~DatabaseWatch();
    DatabaseWatch(const DatabaseWatch&) = delete;
    DatabaseWatch& operator=(const DatabaseWatch&) = delete;

    // Once a connection has the database and its log open: the files now at the paths are the
    // open ones.
    void Start();
    // Once every connection is closed: nothing is open any more. Closing the index earlier would
    // drop the process's locks on it, which its connections hold.
    void Stop();

    enum class Change
    {
        None,
        LogGone, // the -wal at the path is not the open one (deleted, or another file)
        Moved,   // the main file at the path is not the open one (renamed over, moved, deleted)
    };
    Change Look() const;
    // Whether the main file and the -wal at the paths are the open ones; from any thread.
    bool HoldsPath() const { return Look() == Change::None; }
    // Moves the -wal and -shm at the paths aside when they are the open ones, so that nothing
    // that opens the path replays them onto another main file; says what became of them.
    std::string SetAsideOwn() const;
    // The header of the last commit, read without a lock; false when it cannot be read or its
    // layout is not the known one.
    bool ReadCommitHeader(CommitHeader& header) const;

private:
    const std::string file;
    mutable std::mutex mutex; // over the identities and the index, which Start and Stop change
    std::optional<FileId> main;
    std::optional<FileId> log;
    std::optional<FileId> index;
    int indexFd = -1;
};
