#include "MivoUploadQueue.h"

#include "MivoPlayerFile.h"
#include "PlayerFileBytes.h"
#include "core/TempFolder.h"
#include "win32/Win32Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Stands in for the score web client: records the posts and holds the two steps.
class FakeChannel : public MivoUploadChannel
{
public:
    void Upload(const MivoScorePayload& payload, int32_t kind) override
    {
        posted.push_back(std::string(payload.text));
        kinds.push_back(kind);
    }
    void SetUploadSteps(std::function<bool(MivoUploadAnswer)> nextStep,
                        std::function<void()> doneStep) override
    {
        next = std::move(nextStep);
        done = std::move(doneStep);
    }
    // A good reply: the client asks for the next post and, when none was made, ends.
    void Accept(MivoUploadAnswer answer = MivoUploadAnswer::Stored)
    {
        if (!next(answer))
            End();
    }
    void End()
    {
        done();
        next = nullptr;
        done = nullptr;
    }

    std::vector<std::string> posted;
    std::vector<int32_t> kinds;
    std::function<bool(MivoUploadAnswer)> next;
    std::function<void()> done;
};

MivoScorePayload Payload(char fill)
{
    MivoScorePayload payload;
    std::memset(payload.text, fill, MivoScorePayload::kLength);
    return payload;
}

std::string Body(char fill)
{
    return std::string(MivoScorePayload::kLength, fill);
}

PlayerFileBytes Record(PlayerFileBytes file, int32_t kind, char fill)
{
    file.Int(kind);
    file.bytes.insert(file.bytes.end(), MivoScorePayload::kLength, static_cast<uint8_t>(fill));
    return file;
}

class UploadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.SetPath(path);
        queue.SetChannel(&channel);
    }

    std::vector<uint8_t> File() const { return TempFolder::ReadBytes(path); }

    TempFolder folder;
    std::string path = folder / "upload.dat";
    FakeChannel channel;
    MivoUploadQueue queue;
};

TEST_F(UploadQueueTest, AppendCreatesTheFileWithWholeRecords)
{
    ASSERT_TRUE(queue.Append(0, Payload('a')));
    ASSERT_TRUE(queue.Append(1, Payload('b')));
    EXPECT_EQ(File(), Record(Record(PlayerFileBytes().Int(1), 0, 'a'), 1, 'b').bytes);
    EXPECT_EQ(File().size(), 4u + 2 * 1033u);
}

TEST_F(UploadQueueTest, TheLaterRecordIsPostedFirstAndAcceptedOnesLeaveTheFile)
{
    queue.Append(0, Payload('a'));
    queue.Append(1, Payload('b'));
    ASSERT_TRUE(queue.LoadPending());
    ASSERT_EQ(channel.posted.size(), 1u);
    EXPECT_EQ(channel.posted[0], Body('b'));
    EXPECT_EQ(channel.kinds[0], 1);
    // Nothing leaves the file before the service accepted it.
    EXPECT_EQ(File().size(), 4u + 2 * 1033u);
    channel.Accept();
    ASSERT_EQ(channel.posted.size(), 2u);
    EXPECT_EQ(channel.posted[1], Body('a'));
    EXPECT_EQ(File(), Record(PlayerFileBytes().Int(1), 0, 'a').bytes);
    channel.Accept();
    EXPECT_EQ(File(), PlayerFileBytes().Int(1).bytes);
    EXPECT_EQ(queue.PendingCount(), 0);
    EXPECT_EQ(queue.InFlight(), nullptr);
}

TEST_F(UploadQueueTest, ARefusedPostKeepsEveryRecord)
{
    queue.Append(0, Payload('a'));
    queue.Append(1, Payload('b'));
    const std::vector<uint8_t> before = File();
    ASSERT_TRUE(queue.LoadPending());
    channel.End(); // an error reply, a cancel or a time-out
    EXPECT_EQ(File(), before);
    EXPECT_EQ(queue.PendingCount(), 0);
    EXPECT_EQ(queue.InFlight(), nullptr);
    ASSERT_TRUE(queue.LoadPending()); // the next try posts the same record again
    EXPECT_EQ(channel.posted.back(), Body('b'));
}

// The service's refusal ends a record's sending without losing it: the record moves behind what
// the refused file holds, and the player hears how many the exchange had refused.
TEST_F(UploadQueueTest, RefusedRecordsMoveToTheRefusedFileAndAreToldOf)
{
    readProblems.Clear();
    TempFolder::WriteBytes(path + ".refused", Record(PlayerFileBytes().Int(1), 0, 'x').bytes);
    for (const char fill : {'a', 'b', 'c'})
        ASSERT_TRUE(queue.Append(1, Payload(fill)));
    ASSERT_TRUE(queue.LoadPending());
    for (const MivoUploadAnswer answer :
         {MivoUploadAnswer::Refused, MivoUploadAnswer::Stored, MivoUploadAnswer::Refused})
        channel.Accept(answer); // to c, b and a
    EXPECT_EQ(File(), PlayerFileBytes().Int(1).bytes);
    EXPECT_EQ(TempFolder::ReadBytes(path + ".refused"),
              Record(Record(Record(PlayerFileBytes().Int(1), 0, 'x'), 1, 'c'), 1, 'a').bytes);
    MivoReadProblem told;
    ASSERT_TRUE(readProblems.Take(told));
    EXPECT_EQ(told.key, WeString("UI: Upload refused"));
    EXPECT_EQ(told.scores, 2);
    EXPECT_EQ(told.keptIn, path + ".refused");
    EXPECT_FALSE(readProblems.Take(told)) << "once an exchange";
}

TEST_F(UploadQueueTest, QuittingDuringAnExchangeLosesNoRecord)
{
    queue.Append(0, Payload('a'));
    queue.Append(0, Payload('b'));
    {
        MivoUploadQueue running;
        running.SetPath(path);
        running.SetChannel(&channel);
        ASSERT_TRUE(running.LoadPending());
    }
    EXPECT_EQ(File().size(), 4u + 2 * 1033u);
}

TEST_F(UploadQueueTest, ARecordBookedDuringAnExchangeStaysQueued)
{
    queue.Append(0, Payload('a'));
    ASSERT_TRUE(queue.LoadPending());
    queue.Append(1, Payload('n'));
    channel.Accept();
    EXPECT_EQ(File(), Record(PlayerFileBytes().Int(1), 1, 'n').bytes);
}

TEST_F(UploadQueueTest, AMissingFileStartsNothingAndMakesNoFile)
{
    EXPECT_FALSE(queue.LoadPending());
    EXPECT_TRUE(channel.posted.empty());
    EXPECT_TRUE(File().empty());
}

TEST_F(UploadQueueTest, AFileWithOnlyTheVersionStartsNothing)
{
    TempFolder::WriteBytes(path, PlayerFileBytes().Int(1).bytes);
    EXPECT_FALSE(queue.LoadPending());
    EXPECT_TRUE(channel.posted.empty());
    EXPECT_EQ(File(), PlayerFileBytes().Int(1).bytes);
}

// A record as the game writes it: a body that passes the service's checks.
PlayerFileBytes GameRecord(PlayerFileBytes file, int32_t kind, int32_t bonus)
{
    MivoLevelScore score;
    score.name = "Ana";
    score.bonus = bonus;
    score.mapId = 3017;
    const MivoScorePayload payload = MivoMakeLevelScorePayload(score);
    file.Int(kind);
    file.bytes.insert(file.bytes.end(), payload.text, payload.text + MivoScorePayload::kLength);
    return file;
}

// Another version's file is read as this one's: the records the game made are sent, those it
// cannot take stay in a copy, and the player hears how many; a file that reads whole needs none.
// In a file of this version a record of a kind the game does not make is set aside the same way.
TEST_F(UploadQueueTest, AnotherVersionsRecordsAreTakenWhenTheyAreTheGamesAndTheRestKept)
{
    const std::vector<uint8_t> mixed =
        GameRecord(Record(GameRecord(PlayerFileBytes().Int(0), 1, 7), 1, 'a'), 0, 9).bytes;
    const std::vector<uint8_t> good = GameRecord(GameRecord(PlayerFileBytes().Int(2), 1, 7), 1, 9).bytes;
    const std::vector<uint8_t> unknownKind =
        GameRecord(GameRecord(GameRecord(PlayerFileBytes().Int(1), 1, 7), 7, 8), 0, 9).bytes;
    for (const auto& [bytes, lost] : {std::pair{mixed, 1}, std::pair{good, 0}, std::pair{unknownKind, 1}})
    {
        readProblems.Clear();
        std::remove((path + ".bad").c_str());
        TempFolder::WriteBytes(path, bytes);
        FakeChannel fresh;
        queue.SetChannel(&fresh);
        ASSERT_TRUE(queue.LoadPending()) << lost;
        EXPECT_EQ(queue.PendingCount(), 1) << "two records taken, the later one posted";
        EXPECT_EQ(fresh.kinds, std::vector<int32_t>{lost ? 0 : 1});
        MivoReadProblem told;
        EXPECT_EQ(readProblems.Take(told), lost > 0);
        EXPECT_EQ(win32::FileExists((path + ".bad").c_str()), lost > 0);
        if (lost > 0)
        {
            EXPECT_EQ(told.key, WeString("UI: Upload file damaged"));
            EXPECT_EQ(told.scores, 1);
            EXPECT_EQ(TempFolder::ReadBytes(path + ".bad"), bytes);
            EXPECT_EQ(File().size(), 4u + 2 * 1033u) << "rebuilt from the two it took";
        }
        fresh.Accept();
        fresh.Accept();
        EXPECT_EQ(File(), PlayerFileBytes().Int(1).bytes) << "both sent";
    }
}

TEST_F(UploadQueueTest, AFileThatCannotBeReadIsToldOfOnceAndLeftAsItIs)
{
    readProblems.Clear();
    ASSERT_TRUE(MakeUnreadable(path));
    EXPECT_FALSE(queue.Append(1, Payload('z')));
    EXPECT_FALSE(queue.LoadPending());
    MivoReadProblem told;
    ASSERT_TRUE(readProblems.Take(told));
    EXPECT_EQ(told.key, WeString("UI: Upload file unreadable"));
    EXPECT_FALSE(readProblems.Take(told)) << "once";
    EXPECT_TRUE(IsStillUnreadable(path));
}

TEST_F(UploadQueueTest, ACutRecordIsDroppedAtEveryLengthSoItCannotBlockTheQueue)
{
    const std::vector<uint8_t> whole = Record(Record(PlayerFileBytes().Int(1), 0, 'a'), 1, 'b').bytes;
    for (std::size_t length = 0; length < whole.size(); length += 1 + length / 64)
    {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        TempFolder::WriteBytes(path, cut);
        std::remove((path + ".bad").c_str()); // the copy of the last length, which this one would not replace
        FakeChannel fresh;
        queue.SetChannel(&fresh);
        const bool started = queue.LoadPending();
        EXPECT_EQ(started, length >= 4 + 1033) << length;
        EXPECT_EQ(fresh.posted, started ? std::vector<std::string>{Body('a')} : std::vector<std::string>{})
            << length;
        // An empty file holds nothing to lose: it is neither kept nor rewritten.
        const bool exact = length == 0 || length == 4 || length == 4 + 1033;
        EXPECT_EQ(File().size(), length >= 4 + 1033 ? 4u + 1033u : length == 0 ? 0u : 4u) << length;
        EXPECT_EQ(TempFolder::ReadBytes(path + ".bad"), exact ? std::vector<uint8_t>{} : cut) << length;
        EXPECT_EQ(win32::FileExists((path + ".bad").c_str()), !exact) << length;
        queue.SavePending();
    }
}

TEST_F(UploadQueueTest, WithoutAClientNothingIsTaken)
{
    queue.Append(0, Payload('a'));
    queue.SetChannel(nullptr);
    EXPECT_FALSE(queue.LoadPending());
    EXPECT_EQ(queue.PendingCount(), 0);
    EXPECT_EQ(File().size(), 4u + 1033u);
}

TEST_F(UploadQueueTest, RecordsThatCouldNotBeWrittenArePostedAndWrittenAtTheNextStep)
{
    ASSERT_TRUE(queue.Append(0, Payload('a')));
    const std::string blocker = path + ".tmp";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0); // the file beside it cannot be made
    EXPECT_FALSE(queue.Append(1, Payload('b')));
    EXPECT_FALSE(queue.Append(1, Payload('c')));
    EXPECT_EQ(File(), Record(PlayerFileBytes().Int(1), 0, 'a').bytes) << "the file as it was";
    // The queue posts what the file should hold, the latest first, and the service's accepting
    // one changes what is owed.
    ASSERT_TRUE(queue.LoadPending());
    EXPECT_EQ(channel.posted.back(), Body('c'));
    channel.Accept();
    EXPECT_EQ(channel.posted.back(), Body('b'));
    channel.End();
    EXPECT_FALSE(queue.SaveOwed());

    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    EXPECT_TRUE(queue.SaveOwed());
    EXPECT_EQ(File(), Record(Record(PlayerFileBytes().Int(1), 0, 'a'), 1, 'b').bytes);
    EXPECT_TRUE(queue.SaveOwed()) << "nothing owed any more";
}
} // namespace
