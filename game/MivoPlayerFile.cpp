/*
 * Reads and saves the player's files and collects what the player must be told about them. A save
 * writes path.tmp, flushes it to the disk and renames it over the file with write-through,
 * deleting the .tmp when anything fails. Each failure's errno is mapped to a MivoSaveProblem and
 * recorded in saveProblems. The message flags there reset only once every failed path has saved
 * again. readProblems queues read-side messages, deduplicated by Found but not by Report.
 * MivoKeepFileCopy and MivoFileCopy preserve unreadable bytes under numbered endings before a save
 * overwrites them. The reader and writer share one little-endian layout, and the reader fails
 * permanently at its first overrun.
 */
#include "MivoPlayerFile.h"

#include "win32/Win32Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

MivoSaveProblems saveProblems;
MivoReadProblems readProblems;

namespace
{
// Copies of one file with one ending kept beside it at most.
constexpr int32_t kMaxCopies = 1000;

std::string TemporaryPath(const std::string& path)
{
    return path + ".tmp";
}

// The errno value of a step that failed, never 0.
int LastError()
{
    // EIO stands in when a failing call left errno at 0, so callers can keep 0 as the success
    // value.
    return errno ? errno : EIO;
}

// Flushes the stream to the disk itself and closes it; the errno value of the first step that
// fails, else 0.
int FlushAndClose(FILE* file)
{
    // fclose runs even when the flush fails, and the first error is the one kept.
    int error = win32::FlushFileBuffers(file) ? 0 : LastError();
    if (std::fclose(file) != 0 && !error)
        error = LastError();
    return error;
}

// The halves of a save, each giving the errno value of its failure, else 0.
int WriteTemporary(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Clearing errno keeps a stale value from an earlier call out of LastError.
    errno = 0;
    FILE* file = win32::OpenFile(TemporaryPath(path).c_str(), "wb");
    if (!file)
        return LastError();
    // An empty buffer skips fwrite and counts as written. The file is still created empty.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = written ? 0 : LastError();
    const int closeError = FlushAndClose(file);
    return writeError ? writeError : closeError;
}

int CommitTemporary(const std::string& path)
{
    // REPLACE_EXISTING lets the rename overwrite the old file. WRITE_THROUGH makes MoveFileEx
    // return only after the move is flushed.
    const uint32_t flags = win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH;
    return win32::MoveFileEx(TemporaryPath(path).c_str(), path.c_str(), flags) ? 0 : LastError();
}
} // namespace

// For example, ENOSPC gives DiskFull, EROFS gives ReadOnly, and the ENOENT of an empty path gives
// Failed.
MivoSaveProblem MivoSaveProblems::ProblemOf(int error)
{
    switch (error)
    {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return MivoSaveProblem::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return MivoSaveProblem::ReadOnly;
    default:
        return MivoSaveProblem::Failed;
    }
}

const char* MivoSaveProblems::MessageKey(MivoSaveProblem problem)
{
    switch (problem)
    {
    case MivoSaveProblem::NoFolder:
        return "UI: No player folder";
    case MivoSaveProblem::DiskFull:
        return "UI: Disk full";
    case MivoSaveProblem::ReadOnly:
        return "UI: Folder read-only";
    default:
        return "UI: Cannot save";
    }
}

// waiting is set only for a problem not yet told. After TakeMessage has told DiskFull once,
// further disk-full failures stay silent until Clear.
void MivoSaveProblems::Failed(const std::string& path, MivoSaveProblem problem, int error)
{
    if (problem == MivoSaveProblem::NoFolder)
    {
        std::fprintf(stderr, "Mivo: cannot make the player folder %s: %s; nothing is saved in this run\n",
                     path.c_str(), std::strerror(error));
    }
    else
    {
        std::fprintf(stderr, "Mivo: cannot save %s: %s\n", path.c_str(), std::strerror(error));
    }
    failing.insert(path);
    // The enum's order indexes waiting and told, and its four values match kProblemCount.
    const auto index = static_cast<std::size_t>(problem);
    waiting[index] = waiting[index] || !told[index];
}

void MivoSaveProblems::Saved(const std::string& path)
{
    // Once every file that failed is saved, nothing is left to tell, and a new failure is news.
    if (failing.erase(path) > 0 && failing.empty())
        Clear();
}

WeString MivoSaveProblems::TakeMessage()
{
    // Lower enum values go first, so NoFolder is told before DiskFull, one per call.
    for (int32_t i = 0; i < kProblemCount; ++i)
    {
        if (waiting[i])
        {
            waiting[i] = false;
            told[i] = true;
            return MessageKey(static_cast<MivoSaveProblem>(i));
        }
    }
    return WeString();
}

void MivoSaveProblems::Clear()
{
    failing.clear();
    std::fill(std::begin(waiting), std::end(waiting), false);
    std::fill(std::begin(told), std::end(told), false);
}

void MivoReadProblems::Found(const char* key, const std::string& keptIn, int32_t scores,
                             const char* scoresLabel)
{
    Found({key, keptIn, scores, scoresLabel});
}

// The check runs against both queues and compares all five fields. The same key with another path
// or count is therefore a new problem.
void MivoReadProblems::Found(const MivoReadProblem& problem)
{
    if (std::find(waiting.begin(), waiting.end(), problem) == waiting.end() &&
        std::find(told.begin(), told.end(), problem) == told.end())
        waiting.push_back(problem);
}

void MivoReadProblems::Report(const char* key, const std::string& keptIn, int32_t scores,
                              const char* scoresLabel)
{
    // Report skips the duplicate check, so each call queues one more message.
    waiting.push_back({key, keptIn, scores, scoresLabel});
}

bool MivoReadProblems::Take(MivoReadProblem& problem)
{
    if (waiting.empty())
        return false;
    // Problems are taken in first-in, first-out order.
    problem = waiting.front();
    waiting.erase(waiting.begin());
    told.push_back(problem);
    return true;
}

void MivoReadProblems::Clear()
{
    waiting.clear();
    told.clear();
}

std::string MivoPlayerFolder()
{
    const std::string documents = win32::GetDocumentsFolder();
    const std::string myGames = win32::GetMyGamesFolder();
    const std::string folder = myGames + "/Mivo";
    // A relative path would put the files in whatever folder the game runs in.
    if (win32::NormalizePath(folder.c_str()).front() != '/')
    {
        saveProblems.Failed(folder, MivoSaveProblem::NoFolder, EINVAL);
        return std::string();
    }
    // Parents are made before children: documents, then My Games, then the Mivo folder.
    for (const std::string& step : {documents, myGames, folder})
    {
        errno = 0;
        if (!win32::CreateDirectory(step.c_str()))
        {
            saveProblems.Failed(step, MivoSaveProblem::NoFolder, LastError());
            return std::string();
        }
    }
    return folder;
}

MivoFileStatus MivoReadPlayerFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    FILE* file = win32::OpenFile(path.c_str(), "rb");
    // Only ENOENT counts as missing; any other open failure is Failed.
    if (!file)
        return errno == ENOENT ? MivoFileStatus::Missing : MivoFileStatus::Failed;
    uint8_t block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        // A read error drops the partial bytes, so callers never see half a file.
        bytes.clear();
        return MivoFileStatus::Failed;
    }
    return MivoFileStatus::Read;
}

bool MivoWriteTemporaryFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteTemporary(path, bytes) == 0;
}

bool MivoCommitTemporaryFile(const std::string& path)
{
    return CommitTemporary(path) == 0;
}

bool MivoWritePlayerFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // An empty path fails as ENOENT without touching the disk and is recorded as Failed.
    int error = path.empty() ? ENOENT : WriteTemporary(path, bytes);
    if (!error)
        error = CommitTemporary(path);
    if (!error)
    {
        saveProblems.Saved(path);
        return true;
    }
    if (!path.empty())
        win32::DeleteFile(TemporaryPath(path).c_str());
    saveProblems.Failed(path, MivoSaveProblems::ProblemOf(error), error);
    return false;
}

std::string MivoVersionEnding(int32_t version)
{
    return ".v" + std::to_string(version);
}

std::string MivoKeepFileCopy(const std::string& path, const std::vector<uint8_t>& bytes,
                             const std::string& ending)
{
    for (int32_t n = 0; n < kMaxCopies; ++n)
    {
        // For "save.dat" with ".bad", the names tried are "save.dat.bad", then "save.dat.1.bad",
        // "save.dat.2.bad", and so on.
        const std::string copy = n == 0 ? path + ending : path + "." + std::to_string(n) + ending;
        std::vector<uint8_t> kept;
        const MivoFileStatus status = MivoReadPlayerFile(copy, kept);
        // An unreadable copy, or one holding other bytes, moves the search on to the next n. A
        // failed write of a missing copy ends the search empty.
        if (status == MivoFileStatus::Read && kept == bytes)
            return copy;
        if (status == MivoFileStatus::Missing)
            return MivoWritePlayerFile(copy, bytes) ? copy : std::string();
    }
    return std::string();
}

// New bytes replace any still owed. The returned reference is the member path, empty while the
// copy is still owed.
const std::string& MivoFileCopy::Keep(const std::string& file, const std::vector<uint8_t>& bytes,
                                      const std::string& ending)
{
    owedBytes = bytes;
    owedEnding = ending;
    owed = true;
    path.clear();
    KeepOwed(file);
    return path;
}

bool MivoFileCopy::KeepOwed(const std::string& file)
{
    if (!owed)
        return true;
    const std::string kept = MivoKeepFileCopy(file, owedBytes, owedEnding);
    if (kept.empty())
        return false;
    // Clear also resets owed, so only a successful keep stops later retries.
    Clear();
    path = kept;
    return true;
}

void MivoFileCopy::Clear()
{
    owedBytes.clear();
    owedEnding.clear();
    path.clear();
    owed = false;
}

bool MivoIsTypableName(const WeString& name)
{
    // The byte limit (60) is checked first. Then each character must decode and be typable, and
    // there may be at most 15. Sixteen ASCII letters pass the byte test but fail the count.
    // DecodeValidChar must move at forward, since the loop does not.
    if (name.GetLength() > kMivoMaxNameBytes)
        return false;
    int32_t characters = 0;
    for (int32_t at = 0; at < name.GetLength(); ++characters)
    {
        uint32_t code = 0;
        if (!name.DecodeValidChar(at, code) || !WeIsTypableChar(code))
            return false;
    }
    return characters <= kMivoMaxNameCharacters;
}

bool MivoFileReader::Take(void* out, std::size_t count)
{
    // Failure is permanent. The target is zeroed, so later reads yield 0 and callers test Ok()
    // once.
    if (failed || count > Remaining())
    {
        failed = true;
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, bytes.data() + position, count);
    position += count;
    return true;
}

int32_t MivoFileReader::ReadInt()
{
    uint8_t raw[4];
    Take(raw, sizeof(raw));
    // Bytes are read low first: 01 00 00 00 gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(raw[0]) | static_cast<uint32_t>(raw[1]) << 8 |
                                static_cast<uint32_t>(raw[2]) << 16 | static_cast<uint32_t>(raw[3]) << 24);
}

float MivoFileReader::ReadFloat()
{
    const uint32_t bits = static_cast<uint32_t>(ReadInt());
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint8_t MivoFileReader::ReadByte()
{
    uint8_t value;
    Take(&value, 1);
    return value;
}

void MivoFileReader::ReadBytes(void* out, std::size_t count)
{
    Take(out, count);
}

WeString MivoFileReader::ReadString()
{
    const uint32_t length = static_cast<uint32_t>(ReadByte()) | static_cast<uint32_t>(ReadByte()) << 8;
    if (failed || length == 0)
        return WeString();
    // The +1 covers the terminator, so length 5 needs 6 bytes left.
    if (length + 1 > Remaining())
    {
        failed = true;
        return WeString();
    }
    WeString text(reinterpret_cast<const char*>(bytes.data() + position), static_cast<int32_t>(length));
    position += length;
    // A terminator that is not zero means the length does not belong to this string.
    if (ReadByte() != 0)
    {
        failed = true;
        return WeString();
    }
    return text;
}

int32_t MivoFileReader::ReadCount(std::size_t recordSize)
{
    const int32_t count = ReadInt();
    // A record size of 0 counts as 1. With 40 bytes left and 8-byte records, at most 5 pass. After
    // an earlier failure ReadInt yields 0, and 0 is returned.
    if (count < 0 || static_cast<std::size_t>(count) > Remaining() / (recordSize ? recordSize : 1))
    {
        failed = true;
        return 0;
    }
    return failed ? 0 : count;
}

void MivoFileWriter::WriteInt(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    const uint8_t raw[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    WriteBytes(raw, sizeof(raw));
}

void MivoFileWriter::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteInt(static_cast<int32_t>(bits));
}

void MivoFileWriter::WriteByte(uint8_t value)
{
    bytes.push_back(value);
}

void MivoFileWriter::WriteBytes(const void* data, std::size_t count)
{
    const auto* raw = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), raw, raw + count);
}

void MivoFileWriter::WriteString(const WeString& text)
{
    // An empty string writes only its two length bytes with no terminator, matching ReadString's
    // early return on length 0.
    const uint32_t length = text.GetLength() > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(text.GetLength());
    WriteByte(static_cast<uint8_t>(length));
    WriteByte(static_cast<uint8_t>(length >> 8));
    if (length > 0)
    {
        WriteBytes(text.GetData(), length);
        WriteByte(0);
    }
}
