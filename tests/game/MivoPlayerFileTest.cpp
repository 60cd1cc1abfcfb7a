/*
 * Covers the player-file layer from bytes up: a reader and writer for a little-endian layout of
 * ints, floats, bytes and length-prefixed strings, then whole-file reads and saves, copies kept
 * beside damaged or other-version files, and the player folder under HOME. Saves go through a
 * ".tmp" file beside the target, which is then renamed, so a failed or interrupted save leaves the
 * old file. Failed writes are sorted by errno into a few problems, and MivoSaveProblems decides
 * when each is news for the player. Some tests change HOME, XDG_DOCUMENTS_DIR, folder rights or
 * the file-size limit, and restore them.
 */
#include "MivoPlayerFile.h"

#include "PlayerFileBytes.h"
#include "core/TempFolder.h"
#include "win32/Win32Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Fails the calling test, naming the path, when the status is anything but Read; the bytes are
// returned either way.
std::vector<uint8_t> Read(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(MivoReadPlayerFile(path, bytes), MivoFileStatus::Read) << path;
    return bytes;
}

TEST(MivoFileReader, ReadsTheLittleEndianLayout)
{
    // Each value type is written once, including an empty string, and read back in the same order;
    // AtEnd shows the reader took exactly the bytes written.
    const std::vector<uint8_t> bytes =
        PlayerFileBytes().Int(-2).Float(1.5f).Byte(7).Str("Ana").Str("").Int(0x01020304).bytes;
    MivoFileReader reader(bytes);
    EXPECT_EQ(reader.ReadInt(), -2);
    EXPECT_EQ(reader.ReadFloat(), 1.5f);
    EXPECT_EQ(reader.ReadByte(), 7);
    EXPECT_TRUE(reader.ReadString() == "Ana");
    EXPECT_TRUE(reader.ReadString().IsEmpty());
    EXPECT_EQ(reader.ReadInt(), 0x01020304);
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(MivoFileReader, ShortReadsFailAndStayFailed)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    MivoFileReader reader(bytes);
    // Little-endian: the bytes 1, 2, 3, 4 give 0x04030201.
    EXPECT_EQ(reader.ReadInt(), 0x04030201);
    EXPECT_EQ(reader.ReadInt(), 0); // two bytes left: nothing is taken
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.ReadByte(), 0); // the reader stays failed
    // The failed int read took nothing, so the position stays after the first four bytes.
    EXPECT_EQ(reader.Position(), 4u);
}

TEST(MivoFileReader, StringsLongerThanTheFileOrWithoutTheirZeroFail)
{
    // The bytes 200, 0 make a string length of 200, but only the bytes of one short string follow.
    const std::vector<uint8_t> longer = PlayerFileBytes().Byte(200).Byte(0).Str("abc").bytes;
    MivoFileReader first(longer);
    EXPECT_TRUE(first.ReadString().IsEmpty());
    EXPECT_FALSE(first.Ok());

    std::vector<uint8_t> unterminated = PlayerFileBytes().Str("abc").Int(0).bytes;
    // Index 5 is the closing zero of "abc", after two length bytes and three characters;
    // overwriting it leaves the string unterminated.
    unterminated[5] = 'x';
    MivoFileReader second(unterminated);
    second.ReadString();
    EXPECT_FALSE(second.Ok());
}

TEST(MivoFileReader, CountsBeyondTheFileFailWithoutAllocating)
{
    // The counts are checked against the bytes left at 10 bytes per item: 3 × 10 = 30 exceeds the
    // 20 bytes, while 2 × 10 = 20 below fits exactly; negative and huge counts fail as well.
    for (const int32_t count : {-1, 3, 0x7FFFFFFF, INT32_MIN})
    {
        const std::vector<uint8_t> bytes = PlayerFileBytes().Int(count).Zeros(20).bytes;
        MivoFileReader reader(bytes);
        EXPECT_EQ(reader.ReadCount(10), 0) << count;
        EXPECT_FALSE(reader.Ok()) << count;
    }
    const std::vector<uint8_t> fits = PlayerFileBytes().Int(2).Zeros(20).bytes;
    MivoFileReader reader(fits);
    EXPECT_EQ(reader.ReadCount(10), 2);
    EXPECT_TRUE(reader.Ok());
}

TEST(MivoFileWriter, WritesWhatTheReaderReads)
{
    MivoFileWriter writer;
    writer.WriteInt(INT32_MIN);
    writer.WriteFloat(-0.25f);
    writer.WriteString("Mivo");
    writer.WriteString("");
    EXPECT_EQ(writer.Bytes(), PlayerFileBytes().Int(INT32_MIN).Float(-0.25f).Str("Mivo").Str("").bytes);
}

TEST(MivoFileWriter, OverlongStringsKeepLengthAndBytesInAgreement)
{
    MivoFileWriter writer;
    // 70000 characters are cut to 0xFFFF, and the reader ending exactly at the end shows the
    // length written matches the bytes written.
    writer.WriteString(WeString(std::string(70000, 'x').c_str()));
    MivoFileReader reader(writer.Bytes());
    EXPECT_EQ(reader.ReadString().GetLength(), 0xFFFF);
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(MivoPlayerFiles, MissingFilesAreToldApartFromUnreadableOnes)
{
    TempFolder folder;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(MivoReadPlayerFile(folder / "none.dat", bytes), MivoFileStatus::Missing);
    ::mkdir((folder / "folder.dat").c_str(), 0700);
    EXPECT_EQ(MivoReadPlayerFile(folder / "folder.dat", bytes), MivoFileStatus::Failed);
}

TEST(MivoPlayerFiles, SavesReplaceTheWholeFile)
{
    TempFolder folder;
    const std::string path = folder / "users.dat";
    // A 100-byte file replaced by 2 bytes reads back as exactly 2 bytes, so no tail of the old
    // content remains, and no ".tmp" is left.
    ASSERT_TRUE(MivoWritePlayerFile(path, std::vector<uint8_t>(100, 1)));
    ASSERT_TRUE(MivoWritePlayerFile(path, {9, 8}));
    EXPECT_EQ(Read(path), std::vector<uint8_t>({9, 8}));
    EXPECT_FALSE(win32::FileExists((path + ".tmp").c_str()));
}

TEST(MivoPlayerFiles, ACrashBeforeTheRenameLeavesTheOldFileWhole)
{
    TempFolder folder;
    const std::string path = folder / "hiscores.dat";
    const std::vector<uint8_t> old = PlayerFileBytes().Int(2).Str("kept").bytes;
    ASSERT_TRUE(MivoWritePlayerFile(path, old));
    // Only the temporary file is written, as if the process stopped before the rename.
    ASSERT_TRUE(MivoWriteTemporaryFile(path, {1, 2, 3})); // the program dies here
    EXPECT_EQ(Read(path), old);
    ASSERT_TRUE(MivoWritePlayerFile(path, {4, 5})); // the next save is not hindered by the leftover
    EXPECT_EQ(Read(path), std::vector<uint8_t>({4, 5}));
}

TEST(MivoPlayerFiles, AFailedSaveLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = folder / "upload.dat";
    ASSERT_TRUE(MivoWritePlayerFile(path, {1}));
    ::mkdir((path + ".tmp").c_str(), 0700); // the temporary file cannot be made
    EXPECT_FALSE(MivoWritePlayerFile(path, {2}));
    EXPECT_EQ(Read(path), std::vector<uint8_t>({1}));
}

TEST(MivoPlayerFiles, DamagedFilesAreKeptBesideThemselvesAndNoCopyIsEverReplaced)
{
    TempFolder folder;
    const std::string path = folder / "users.dat";
    // Copies are numbered: ".bad", then ".1.bad", ".2.bad".
    EXPECT_EQ(MivoKeepFileCopy(path, {7, 7, 7}), path + ".bad");
    EXPECT_EQ(MivoKeepFileCopy(path, {8}), path + ".1.bad");
    EXPECT_EQ(MivoKeepFileCopy(path, {9}), path + ".2.bad");
    // The same damage found again is kept already.
    EXPECT_EQ(MivoKeepFileCopy(path, {8}), path + ".1.bad");
    EXPECT_EQ(Read(path + ".bad"), std::vector<uint8_t>({7, 7, 7}));
    EXPECT_EQ(Read(path + ".1.bad"), std::vector<uint8_t>({8}));
    EXPECT_EQ(Read(path + ".2.bad"), std::vector<uint8_t>({9}));
    EXPECT_FALSE(win32::FileExists((path + ".3.bad").c_str()));
    // A name that cannot be written is no copy.
    EXPECT_EQ(MivoKeepFileCopy(folder / "none/users.dat", {1}), "");
    // An older version's copy is named with its version, apart from the damaged ones.
    EXPECT_EQ(MivoKeepFileCopy(path, {7, 7, 7}, MivoVersionEnding(23)), path + ".v23");
    // {7, 7, 7} already sits in ".bad", yet gets a new ".v23" copy: a copy is matched only against
    // copies with the same ending.
    EXPECT_EQ(MivoKeepFileCopy(path, {6}, MivoVersionEnding(23)), path + ".1.v23");
}

TEST(MivoPlayerFiles, PlayerFolderIsMadeUnderMyGames)
{
    TempFolder home;
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    // HOME is restored before any check, so a failure can't leave it pointing at the temporary
    // folder.
    setenv("HOME", home.path.c_str(), 1);
    const std::string folder = MivoPlayerFolder();
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(folder, win32::NormalizePath((home.path + "/Documents/My Games/Mivo").c_str()));
    EXPECT_TRUE(win32::DirectoryExists(folder.c_str()));
}
} // namespace

// ---- save problems ----

TEST(MivoSaveProblems, EveryCauseOfAFailedWriteIsOneOfTheProblemsThePlayerIsToldOf)
{
    // Disk-full, read-only and other errno values, each with the problem it must map to.
    const struct
    {
        int error;
        MivoSaveProblem problem;
    } causes[] = {
        {ENOSPC, MivoSaveProblem::DiskFull}, {EDQUOT, MivoSaveProblem::DiskFull},
        {EFBIG, MivoSaveProblem::DiskFull},  {EACCES, MivoSaveProblem::ReadOnly},
        {EPERM, MivoSaveProblem::ReadOnly},  {EROFS, MivoSaveProblem::ReadOnly},
        {EISDIR, MivoSaveProblem::Failed},   {EIO, MivoSaveProblem::Failed},
        {ENOENT, MivoSaveProblem::Failed},
    };
    for (const auto& cause : causes)
        EXPECT_EQ(MivoSaveProblems::ProblemOf(cause.error), cause.problem) << std::strerror(cause.error);
    std::set<std::string> keys;
    // Every value from 0 to kProblemCount - 1 must have its own message key; a shared key would
    // shrink the set.
    for (int32_t i = 0; i < MivoSaveProblems::kProblemCount; ++i)
        keys.insert(MivoSaveProblems::MessageKey(static_cast<MivoSaveProblem>(i)));
    EXPECT_EQ(keys.size(), static_cast<size_t>(MivoSaveProblems::kProblemCount)) << "one text each";
}

TEST(MivoSaveProblems, EachCauseIsToldOnceWhileSavesFailAndAgainOnlyOnceEveryFileWasSaved)
{
    MivoSaveProblems problems;
    // TakeMessage hands out each pending message once and an empty string when none is pending.
    const auto take = [&problems] { return std::string(problems.TakeMessage().GetData()); };
    EXPECT_EQ(take(), "");
    // The same cause from two files, and twice from one file, gives one message.
    problems.Failed("/p/users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    problems.Failed("/p/options.ini", MivoSaveProblem::DiskFull, ENOSPC);
    problems.Failed("/p/users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    EXPECT_EQ(take(), "UI: Disk full");
    EXPECT_EQ(take(), "") << "once, however many saves failed";
    problems.Failed("/p/hiscores.dat", MivoSaveProblem::ReadOnly, EROFS);
    EXPECT_EQ(take(), "UI: Folder read-only") << "another cause is news";
    // While any file that failed is still not saved, a cause told stays told.
    problems.Saved("/p/users.dat");
    problems.Saved("/p/other.dat");
    problems.Failed("/p/users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(problems.Failing());
    for (const char* path : {"/p/users.dat", "/p/options.ini", "/p/hiscores.dat"})
        problems.Saved(path);
    EXPECT_FALSE(problems.Failing());
    problems.Failed("/p/users.dat", MivoSaveProblem::DiskFull, ENOSPC);
    EXPECT_EQ(take(), "UI: Disk full") << "the disk filled up again";
    // A failure saved over before it was told is not news any more.
    problems.Failed("/p/options.ini", MivoSaveProblem::Failed, EIO);
    problems.Saved("/p/options.ini");
    problems.Saved("/p/users.dat");
    EXPECT_EQ(take(), "");
}

TEST(MivoSaveProblems, AFolderThatCannotBeMadeIsToldAndGivesNoFolder)
{
    TempFolder home;
    const std::string notAFolder = home / "file";
    TempFolder::WriteBytes(notAFolder, {1});
    const struct
    {
        const char* what;
        std::string home, documents;
    } cases[] = {
        {"a file in the way", notAFolder, notAFolder + "/Documents"},
        {"a relative documents folder", home.path, "Documents"},
    };
    for (const auto& c : cases)
    {
        // saveProblems is shared by the whole program, so each case starts from none.
        saveProblems.Clear();
        const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        const char* oldDocuments = std::getenv("XDG_DOCUMENTS_DIR");
        const std::string savedDocuments = oldDocuments ? oldDocuments : "";
        setenv("HOME", c.home.c_str(), 1);
        // A file standing as HOME, and a relative documents path, must both end with no folder and
        // a "No player folder" message.
        setenv("XDG_DOCUMENTS_DIR", c.documents.c_str(), 1);
        const std::string folder = MivoPlayerFolder();
        setenv("HOME", oldHome.c_str(), 1);
        if (oldDocuments)
            setenv("XDG_DOCUMENTS_DIR", savedDocuments.c_str(), 1);
        else
            unsetenv("XDG_DOCUMENTS_DIR");
        EXPECT_EQ(folder, "") << c.what;
        EXPECT_EQ(std::string(saveProblems.TakeMessage().GetData()), "UI: No player folder") << c.what;
    }
    EXPECT_FALSE(win32::DirectoryExists("Documents")) << "nothing made in the working folder";
}

TEST(MivoPlayerFiles, AFullDiskIsToldAsSuchAndLeavesTheOldFile)
{
    saveProblems.Clear();
    TempFolder folder;
    const std::string path = folder / "users.dat";
    // The file first holds {1}, so what survives the failed save can be seen.
    ASSERT_TRUE(MivoWritePlayerFile(path, {1}));
    // The file beside it is written to a device that is always full.
    ASSERT_EQ(symlink("/dev/full", (path + ".tmp").c_str()), 0);
    // /dev/full makes the write fail with ENOSPC, which maps to DiskFull.
    EXPECT_FALSE(MivoWritePlayerFile(path, std::vector<uint8_t>(20000, 2)));
    EXPECT_EQ(Read(path), std::vector<uint8_t>({1}));
    EXPECT_EQ(std::string(saveProblems.TakeMessage().GetData()), "UI: Disk full");
    EXPECT_TRUE(saveProblems.Failing());
    ASSERT_TRUE(MivoWritePlayerFile(path, {3})) << "the link went with the failed save";
    // One successful save of the only failing file ends the failing state.
    EXPECT_FALSE(saveProblems.Failing());
}

TEST(MivoPlayerFiles, AFileThatMayNotGrowIsToldAsAFullDisk)
{
    TempFolder folder;
    const std::string path = folder / "users.dat";
    ASSERT_TRUE(MivoWritePlayerFile(path, {1}));
    // The code compared below is the lambda's return value: 0 when the save failed and told of a
    // full disk.
    const int code = InChild(
        [&]
        {
            saveProblems.Clear();
            // With SIGXFSZ ignored, a write over the size limit fails with an error instead of
            // ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 77;
            // 11290 bytes exceed the 4096-byte limit; the write fails with EFBIG, which maps to
            // DiskFull.
            const bool failed = !MivoWritePlayerFile(path, std::vector<uint8_t>(11290, 2));
            return failed && saveProblems.TakeMessage() == "UI: Disk full" ? 0 : 1;
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(path), std::vector<uint8_t>({1}));
    EXPECT_FALSE(win32::FileExists((path + ".tmp").c_str()));
}

TEST(MivoPlayerFiles, AFolderThatMayNotBeWrittenIsToldAsSuch)
{
    TempFolder folder;
    const std::string path = folder / "users.dat";
    ASSERT_TRUE(MivoWritePlayerFile(path, {1}));
    // 0555 lets the folder be read but not written, so the ".tmp" file can't be made.
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    const int code = InChild(
        [&]
        {
            saveProblems.Clear();
            // The super-user writes anywhere: the save runs as nobody.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 77;
            const bool failed = !MivoWritePlayerFile(path, {2});
            return failed && saveProblems.TakeMessage() == "UI: Folder read-only" ? 0 : 1;
        });
    // Write rights come back first, whatever the child returned.
    chmod(folder.path.c_str(), 0700);
    // 77 means the lambda couldn't switch to a user without rights, so the case can't be shown.
    if (code == 77)
        GTEST_SKIP() << "no user without rights to run the save as";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(path), std::vector<uint8_t>({1}));
}
