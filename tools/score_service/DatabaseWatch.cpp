#include "DatabaseWatch.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// The WAL index's layout (SQLite's file format, "WAL-index format"): two copies of a 48-byte
// header, the first the one read here, its salts at 32; then the checkpoint information, whose
// first word is how many frames have been copied back into the main file, and whose word at 128
// how many a checkpoint has begun to copy (set before it writes the main file).
constexpr off_t kSaltsAt = 32;
constexpr off_t kBackfillAt = 96;
constexpr off_t kAttemptedAt = 128;
// Another program's checkpoint may be under way while the files are looked at: a main file
// changed without a mark is looked at again, this many times this far apart, before it is taken
// for written over.
constexpr int kLooksAgain = 10;
constexpr auto kLookAgainAfter = std::chrono::milliseconds(20);
const char kSealWord[] = "score_service seal 1";

int64_t Nanoseconds(const timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

uint32_t WordAt(const unsigned char* bytes)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word); // the index is in the machine's own byte order
    return word;
}

// A name beside `path` that nothing uses yet, telling when it was set aside.
std::string AsideName(const std::string& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string name = path + ".set-aside-" + stamp;
    for (int more = 1; std::filesystem::exists(name); ++more)
        name = path + ".set-aside-" + stamp + "-" + std::to_string(more);
    return name;
}

// Renames the file aside; its new name, or "" when there was none.
std::string SetAside(const std::string& path)
{
    if (!StampOf(path).exists)
        return "";
    const std::string aside = AsideName(path);
    return ::rename(path.c_str(), aside.c_str()) == 0 ? aside : "";
}

bool SyncFolder(const std::string& path)
{
    const int fd =
        ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}
} // namespace

FileStamp StampOf(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {true,
            status.st_dev,
            status.st_ino,
            status.st_size,
            Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
}

DatabaseWatch::DatabaseWatch(std::string databaseFile) : file(std::move(databaseFile)) {}

DatabaseWatch::~DatabaseWatch()
{
    if (indexFd >= 0)
        ::close(indexFd);
}

std::string DatabaseWatch::SetAsideForeignLog() const
{
    const FileStamp log = StampOf(file + "-wal");
    if (!log.exists || log.size == 0)
        return "";
    const FileStamp main = StampOf(file);
    std::string why;
    Sight sealed;
    std::ifstream seal(file + "-seal");
    std::string word;
    std::getline(seal, word);
    seal >> sealed.main.device >> sealed.main.inode >> sealed.main.size >> sealed.main.modified >>
        sealed.main.changed >> sealed.mark[0] >> sealed.mark[1] >> sealed.mark[2] >> sealed.mark[3];
    sealed.main.exists = true;
    DatabaseWatch beside(file); // reads the -shm there
    beside.indexFd = ::open((file + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    const Mark mark = beside.TakeSight().mark;
    if (!main.exists)
        why = "its database file is gone";
    else if (word != kSealWord || !seal)
        return ""; // sealed by no service: SQLite's to replay
    else if (!main.SameFile(sealed.main))
        why = "it belongs to a database file no longer at the path";
    else if (main != sealed.main && mark == sealed.mark)
        why = "the database file was written over since";
    else
        return "";
    const std::string logAside = SetAside(file + "-wal");
    const std::string indexAside = SetAside(file + "-shm");
    return "set aside " + file + "-wal as " + logAside +
           (indexAside.empty() ? "" : " and its -shm as " + indexAside) + ", not replayed: " + why;
}

void DatabaseWatch::Start()
{
    if (indexFd >= 0)
        ::close(indexFd);
    indexFd = ::open((file + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    Accept();
    opened = last.main;
}

DatabaseWatch::Change DatabaseWatch::Look(std::string& why)
{
    Sight now = TakeSight();
    for (int again = 0; again < kLooksAgain && now.main != last.main && now.mark == last.mark; ++again)
    {
        std::this_thread::sleep_for(kLookAgainAfter);
        now = TakeSight();
    }
    if (!now.main.SameFile(last.main))
    {
        why = now.main.exists ? "replaced by another file" : "deleted";
        return Change::Foreign;
    }
    if (now.main != last.main && now.mark == last.mark)
    {
        why = "written over by another program";
        return Change::Foreign;
    }
    if (!now.log.SameFile(last.log))
        return Change::LogGone;
    if (now.main == last.main && now.mark == last.mark)
        return Change::None;
    last = now;
    WriteSeal();
    return Change::Checkpointed;
}

void DatabaseWatch::Accept()
{
    last = TakeSight();
    WriteSeal();
}

std::string DatabaseWatch::SetAsideLog() const
{
    return SetAside(file + "-wal");
}

bool DatabaseWatch::ReadCommitHeader(CommitHeader& header) const
{
    return indexFd >= 0 &&
           ::pread(indexFd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
}

void DatabaseWatch::Finish() const
{
    if (!StampOf(file + "-wal").exists)
        std::filesystem::remove(file + "-seal");
}

DatabaseWatch::Sight DatabaseWatch::TakeSight() const
{
    Sight sight;
    unsigned char index[kAttemptedAt + 4];
    if (indexFd >= 0 && ::pread(indexFd, index, sizeof index, 0) == static_cast<ssize_t>(sizeof index))
        sight.mark = {WordAt(index + kSaltsAt), WordAt(index + kSaltsAt + 4), WordAt(index + kBackfillAt),
                      WordAt(index + kAttemptedAt)};
    // The mark first: a checkpoint moves it before it writes the main file.
    sight.main = StampOf(file);
    sight.log = StampOf(file + "-wal");
    return sight;
}

// Written whole beside the database and renamed into place, synced, so that a start after any
// stop finds the last one.
void DatabaseWatch::WriteSeal() const
{
    const std::string seal = file + "-seal";
    // Named by the process and the watch: services sharing the database each write their own.
    const std::string written =
        seal + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this));
    std::FILE* out = std::fopen(written.c_str(), "w");
    if (!out)
        return;
    std::fprintf(out, "%s\n%llu %llu %lld %lld %lld %u %u %u %u\n", kSealWord,
                 static_cast<unsigned long long>(last.main.device),
                 static_cast<unsigned long long>(last.main.inode), static_cast<long long>(last.main.size),
                 static_cast<long long>(last.main.modified), static_cast<long long>(last.main.changed),
                 last.mark[0], last.mark[1], last.mark[2], last.mark[3]);
    const bool whole = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    std::fclose(out);
    if (whole && ::rename(written.c_str(), seal.c_str()) == 0)
        SyncFolder(seal);
}
