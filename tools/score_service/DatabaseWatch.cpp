/*
 * Records, at Start, the device and inode of the database file, its -wal, and the -shm that Start
 * opens itself, then compares the files now at those paths against them under a mutex. Look copies
 * the identities under the lock and calls stat outside it. SetAsideOwn renames only files whose
 * identity still matches. ReadCommitHeader reads through the descriptor Start opened, so both give
 * nothing useful before Start or after Stop.
 */
#include "DatabaseWatch.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The WAL index's header begins with its version word, in the machine's own byte order
// (SQLite's file format, "WAL-index format"); the layout read here is that of this version.
constexpr uint32_t kIndexVersion = 3007000;

// A name beside `path` that nothing uses yet, telling when it was set aside.
std::string AsideName(const std::string& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string name = path + ".set-aside-" + stamp;
    // Tries -1, -2 and so on until IdOf finds no file, so a second set-aside within the same
    // second gets a new name and does not overwrite the first.
    for (int more = 1; IdOf(name); ++more)
        name = path + ".set-aside-" + stamp + "-" + std::to_string(more);
    return name;
}

bool Same(const std::optional<FileId>& a, const std::optional<FileId>& b)
{
    // Two absent identities count as different, so a path with no file never matches, and neither
    // does anything Start found missing.
    return a && b && a->SameFile(*b);
}
} // namespace

std::optional<FileId> IdOf(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // The size is kept, but SameFile compares only the device and inode.
    return FileId{status.st_dev, status.st_ino, status.st_size};
}

std::string SetAside(const std::string& path)
{
    const std::string aside = AsideName(path);
    // A failed rename gives "", which SetAsideOwn reports as the file no longer being at its path.
    return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
}

DatabaseWatch::DatabaseWatch(std::string databaseFile) : file(std::move(databaseFile)) {}

DatabaseWatch::~DatabaseWatch()
{
    Stop();
}

void DatabaseWatch::Start()
{
    // Opened before the lock is taken; a missing -shm leaves fd at -1 and the index identity
    // empty.
    const int fd = ::open((file + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status = {};
    std::lock_guard lock(mutex);
    main = IdOf(file);
    log = IdOf(file + "-wal");
    // Taken from the open descriptor rather than the path, so it is the identity of the very file
    // that ReadCommitHeader reads; its size stays 0.
    index = fd >= 0 && ::fstat(fd, &status) == 0 ? std::optional(FileId{status.st_dev, status.st_ino, 0})
                                                 : std::nullopt;
    indexFd = fd;
}

void DatabaseWatch::Stop()
{
    std::lock_guard lock(mutex);
    if (indexFd >= 0)
        ::close(indexFd);
    indexFd = -1;
    main = log = index = std::nullopt;
}

DatabaseWatch::Change DatabaseWatch::Look() const
{
    std::optional<FileId> openMain, openLog;
    {
        std::lock_guard lock(mutex);
        openMain = main;
        openLog = log;
    }
    // The main file is checked first, so when it has moved, the log's state goes unreported.
    if (!Same(IdOf(file), openMain))
        return Change::Moved;
    return Same(IdOf(file + "-wal"), openLog) ? Change::None : Change::LogGone;
}

std::string DatabaseWatch::SetAsideOwn() const
{
    std::lock_guard lock(mutex);
    std::string said;
    for (const auto& [end, id] : {std::pair{"-wal", log}, std::pair{"-shm", index}})
    {
        const std::string path = file + end;
        const std::string aside = Same(IdOf(path), id) ? SetAside(path) : "";
        // With both files renamed, this gives "its -wal set aside as <name>, its -shm set aside as
        // <name>".
        said += (said.empty() ? "" : ", ") + (aside.empty()
                                                  ? std::string("its ") + end + " is no longer at " + path
                                                  : std::string("its ") + end + " set aside as " + aside);
    }
    return said;
}

bool DatabaseWatch::ReadCommitHeader(CommitHeader& header) const
{
    std::lock_guard lock(mutex);
    uint32_t version = 0;
    // A short read, such as from an index under 48 bytes, counts as unreadable.
    if (indexFd < 0 ||
        ::pread(indexFd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return false;
    // memcpy avoids an unaligned read, and the word is compared in host byte order.
    std::memcpy(&version, header.data(), sizeof version);
    return version == kIndexVersion;
}
