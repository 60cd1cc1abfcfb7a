// The player's files: the folder they live in, whole-file reads and atomic saves, and the
// little-endian record layout they share (int32 words, floats, bytes, and strings as a uint16
// byte length followed, when not 0, by the bytes and one zero byte).
#pragma once

#include "WeString.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The player folder: the "My Games" folder + "/Mivo", both created when missing. Empty, and the
// problem noted in saveProblems, when a folder cannot be made or the path is not absolute
// (the files would land in the working folder).
std::string MivoPlayerFolder();

// What keeps the player's files from being saved, as the player is told of it.
enum class MivoSaveProblem : uint8_t
{
    NoFolder, // the player folder cannot be made: nothing is saved in this run
    DiskFull, // no room left, or the file may not grow
    ReadOnly, // the folder or the file may not be written
    Failed,   // any other cause
};

// The save problems of the run. Every failed save is written to stderr with its cause; the
// player is told of each cause once while saves keep failing, and again only after every file
// that failed has been saved since.
class MivoSaveProblems
{
public:
    static constexpr int32_t kProblemCount = 4;

    // The problem an errno value stands for.
    static MivoSaveProblem ProblemOf(int error);
    // The localization key of the message that tells the player of the problem.
    static const char* MessageKey(MivoSaveProblem problem);

    // The file (or folder) at path could not be saved (made) for the errno value `error`.
    void Failed(const std::string& path, MivoSaveProblem problem, int error);
    void Saved(const std::string& path);
    // The key of a problem the player has not been told of yet, which then counts as told;
    // empty when none waits.
    WeString TakeMessage();
    // Whether the last save of any file failed.
    bool Failing() const { return !failing.empty(); }
    // As at the start of a run.
    void Clear();

private:
    std::set<std::string> failing; // whose last save failed
    bool waiting[kProblemCount] = {};
    bool told[kProblemCount] = {};
};

extern MivoSaveProblems saveProblems;

// What the player is told of the player files beyond saving: a file found but not read whole,
// or scores the score service refused. The localization key of the message; how many scores it
// concerns, with the key of the label that goes before their number; and the path where the
// bytes were kept, which the message shows.
struct MivoReadProblem
{
    WeString key;
    std::string keptIn;
    int32_t scores = 0;
    WeString scoresLabel;
    bool copyOwed = false; // no copy could be kept yet (see MivoFileCopy)

    bool operator==(const MivoReadProblem& other) const = default;
};

class MivoReadProblems
{
public:
    // A file left as it is is found again at every read: the player hears of it once in a run.
    void Found(const MivoReadProblem& problem);
    void Found(const char* key, const std::string& keptIn = "", int32_t scores = 0,
               const char* scoresLabel = "");
    // Told however often it happens.
    void Report(const char* key, const std::string& keptIn, int32_t scores, const char* scoresLabel);
    // The next problem not told yet, which then counts as told; false when none waits.
    bool Take(MivoReadProblem& problem);
    // As at the start of a run.
    void Clear();

private:
    std::vector<MivoReadProblem> waiting;
    std::vector<MivoReadProblem> told;
};

extern MivoReadProblems readProblems;

// What reading a player file found.
enum class MivoFileStatus
{
    Read,    // the whole file is in the buffer
    Missing, // there is no such file
    Failed   // it exists but cannot be read
};

MivoFileStatus MivoReadPlayerFile(const std::string& path, std::vector<uint8_t>& bytes);
// Writes the bytes beside the file, flushes them to disk and renames them over it, so that a
// failed or interrupted save leaves the old file as it was. False when anything fails (an empty
// path too); the outcome goes to saveProblems.
bool MivoWritePlayerFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The two halves of MivoWritePlayerFile: the bytes into path + ".tmp", on disk; then that file
// renamed over the path. Until the second half runs the old file stays whole.
bool MivoWriteTemporaryFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool MivoCommitTemporaryFile(const std::string& path);
// The ending of the copy kept of a file that could not be understood.
inline constexpr char kMivoDamagedEnding[] = ".bad";
// The ending of the copy kept of a file of another version: ".v" and the version.
std::string MivoVersionEnding(int32_t version);
// Keeps the bytes of a file the game does not read beside it, so that the next save does not
// destroy what a player may still want back: as path + ending, or path + ".1" + ending, ".2" and
// so on when earlier copies hold other bytes; an earlier copy is never written over. Returns the
// copy's path (an earlier copy of the same bytes counts), empty when none could be kept.
std::string MivoKeepFileCopy(const std::string& path, const std::vector<uint8_t>& bytes,
                             const std::string& ending = kMivoDamagedEnding);

// The copy of a file the game does not read whole, kept beside it before anything is saved over
// it. While it cannot be written (a full disk, a folder that may not be written) its bytes wait
// here, and each save of the file tries it again first.
class MivoFileCopy
{
public:
    // Keeps the bytes beside the file at `file` (MivoKeepFileCopy), or holds them for the next
    // try. The copy's path; empty while it is owed.
    const std::string& Keep(const std::string& file, const std::vector<uint8_t>& bytes,
                            const std::string& ending);
    // Tries an owed copy again; true when none is owed any more.
    bool KeepOwed(const std::string& file);
    bool Owed() const { return owed; }
    // Where the copy was kept; empty when none was.
    const std::string& Path() const { return path; }
    void Clear();

private:
    std::vector<uint8_t> owedBytes;
    std::string owedEnding;
    std::string path;
    bool owed = false;
};

// The longest name a player can type: 15 characters of up to four bytes each.
constexpr int32_t kMivoMaxNameCharacters = 15;
constexpr int32_t kMivoMaxNameBytes = kMivoMaxNameCharacters * 4;
// Whether a player could have typed the name into the name box: UTF-8 of at most
// kMivoMaxNameCharacters characters that a keyboard types (WeIsTypableChar), as the box keeps
// them whether typed or pasted. Every name in the player files and the score form is one.
bool MivoIsTypableName(const WeString& name);

// Reads records from a file's bytes. Every read is checked against the end: a read that does
// not fit fails, leaves its target zero and marks the reader failed, and every later read
// fails too, so a caller tests Ok() once after a group of reads.
class MivoFileReader
{
public:
    explicit MivoFileReader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}

    int32_t ReadInt();
    float ReadFloat();
    uint8_t ReadByte();
    void ReadBytes(void* out, std::size_t count);
    WeString ReadString();
    // A count of records of at least `recordSize` bytes each, failing when it is negative or
    // more records than the rest of the file can hold (a damaged count never allocates).
    int32_t ReadCount(std::size_t recordSize);

    // One record field, under the same name as the writer's, so that a single template
    // describes a record's layout for both directions.
    void Field(int32_t& value) { value = ReadInt(); }
    void Field(float& value) { value = ReadFloat(); }
    void Field(uint8_t& value) { value = ReadByte(); }
    void Field(WeString& value) { value = ReadString(); }
    void Fields(uint8_t* values, std::size_t count) { ReadBytes(values, count); }

    bool Ok() const { return !failed; }
    bool AtEnd() const { return position == bytes.size(); }
    std::size_t Remaining() const { return bytes.size() - position; }
    std::size_t Position() const { return position; }

private:
    bool Take(void* out, std::size_t count);

    const std::vector<uint8_t>& bytes;
    std::size_t position = 0;
    bool failed = false;
};

// Builds a file's bytes in the same layout.
class MivoFileWriter
{
public:
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteByte(uint8_t value);
    void WriteBytes(const void* data, std::size_t count);
    // Strings longer than a uint16 length can say are cut at 65535 bytes.
    void WriteString(const WeString& text);

    void Field(int32_t value) { WriteInt(value); }
    void Field(float value) { WriteFloat(value); }
    void Field(uint8_t value) { WriteByte(value); }
    void Field(const WeString& value) { WriteString(value); }
    void Fields(const uint8_t* values, std::size_t count) { WriteBytes(values, count); }

    const std::vector<uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};
