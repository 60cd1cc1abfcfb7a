// The high-score screen: local tables from hiscores.dat with their empty marks, the level table of
// a chosen map, and the world view against the score service on loopback (pending uploads first,
// each turn to the world view asking afresh, a failed request keeping what the service said
// last).
#include "MivoHighScorePhase.h"
#include "../core/TempFolder.h"
#include "MenuFixture.h"
#include "MivoNetWaitPhase.h"
#include "MivoScoreClient.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "ScoreService.h"
#include "WeConfig.h"
#include "WeLocalization.h"
#include "WeTimer.h"
#include "WeUIMultiList.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Each test gets its own temporary folder, holding the player's data and the score service's
// database file, and its own running score service that the client reaches over loopback.
class HighScores : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The user data is pointed at the fresh folder before anything is opened, so hiscores.dat
        // and upload.dat are read from and written to this test's folder only.
        userData.SetFolder(folder / "");
        // A failed start stops the test here and prints the service's own error, rather than
        // letting every later request fail for no visible reason.
        ASSERT_TRUE(service.Start(0)) << service.Error();
        Address() = ("127.0.0.1:" + std::to_string(service.Port())).c_str();
        // A fixed frame time of one sixtieth of a second makes each Step advance the screens by
        // the same amount, whatever the real time between frames.
        timer.deltaTime = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        // Any request still in flight is ended before the service stops, so the client is not left
        // waiting on a closed port.
        scoreClient.EndRequest();
        service.Stop();
        // Address() returns a reference into the shared config, so the setting outlives the test
        // unless it is emptied here.
        Address() = "";
        MenuFixture::TearDown();
        userData.FreeAll();
    }
    // Writing through this reference changes the stored setting itself; the second argument is the
    // value used when the key does not exist yet.
    static WeString& Address() { return WeConfig::GetString("Mivo.Network.ServerAddress", ""); }
    void Open()
    {
        phaseStack.Request(&highScorePhase, WePhaseCommand::Push);
        // Two frames let the pushed screen enter and build its widgets before the test reads or
        // clicks anything.
        Steps(2);
        ASSERT_EQ(Top(), &highScorePhase);
    }
    // Frames until every net wait has ended and the screen is on top again; whether any wait ran.
    static bool Settle()
    {
        // Up to 1200 frames with a 1 ms sleep each give a request a little over a second to
        // finish. The i > 2 guard stops it from quitting in the first frames, before a
        // just-requested net wait has had time to come on top.
        bool waited = false;
        for (int32_t i = 0; i < 1200; ++i)
        {
            Step();
            waited = waited || Top() == &netWaitPhase;
            if (Top() == &highScorePhase && i > 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return waited;
    }
    // Frames until the net-wait window knows how its request ended.
    static void AwaitNetOutcome()
    {
        // The loop ends as soon as the outcome leaves Waiting, or after 1200 frames; it asserts
        // nothing, so the caller has to check the outcome itself.
        for (int32_t i = 0; i < 1200 && netWaitPhase.outcome == MivoNetWaitPhase::Outcome::Waiting; ++i)
        {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static void Event(int32_t id)
    {
        // The event goes straight to the high-score screen rather than through the phase stack;
        // the id is printed if the screen does not claim it.
        WeUIEvent event = MivoMadeEvent(id);
        EXPECT_TRUE(highScorePhase.OnUIEvent(&event)) << id;
    }
    // The texts of a list's row.
    static std::vector<std::string> Row(const char* list, int32_t row)
    {
        // One string per column. A missing cell reads "?", and a widget that is not a multi list
        // yields an empty vector, so a wrong name fails the comparison instead of crashing.
        std::vector<std::string> texts;
        auto* multi = dynamic_cast<WeUIMultiList*>(MivoFindWidget(list));
        for (int32_t c = 0; multi && c < multi->ColumnCount(); ++c)
            texts.emplace_back(multi->GetCell(c, row) ? multi->GetCell(c, row)->text.GetData() : "?");
        return texts;
    }
    static int32_t Rows(const char* list)
    {
        auto* multi = dynamic_cast<WeUIMultiList*>(MivoFindWidget(list));
        // -1 tells a missing or mistyped widget apart from a list that has zero rows.
        return multi ? multi->rowCount : -1;
    }

    TempFolder folder;
    // The service is built from folder's path, so folder has to be declared first: members are
    // constructed in declaration order.
    ScoreService service{folder / "scores.sqlite"};
};

} // namespace

TEST_F(HighScores, ThreeLocalEntriesGiveThreeRankedRowsAndSevenEmptyOnes)
{
    // Three scores share their last two fields and go to the skill table; Di's differ and land in
    // the quest table's Medium block.
    for (const MivoScore& score : {MivoScore{"Ana", 900, 12, 0, 2}, MivoScore{"Bo", 700, 8, 0, 2},
                                   MivoScore{"Cy", 300, 3, 0, 2}, MivoScore{"Di", 500, 0, 2, 1}})
        ASSERT_TRUE(userData.scores.InsertGameScore(score));
    ASSERT_TRUE(userData.SaveScores());
    // The in-memory tables are emptied after saving, so the rows below can only have come from
    // hiscores.dat.
    userData.scores.Clear();
    Open();
    // The quest list holds three blocks of ten places with a blank row between blocks: 3 × 10 + 2
    // = 32. Row 10 is the first blank, and row 11 starts the second block.
    EXPECT_EQ(Rows("HighScoreMultiQ"), 32);
    EXPECT_EQ(Row("HighScoreMultiQ", 0), (std::vector<std::string>{"1", "-", "-", "Easy", "-"}));
    EXPECT_EQ(Row("HighScoreMultiQ", 10), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_EQ(Row("HighScoreMultiQ", 11), (std::vector<std::string>{"1", "Di", "500", "Medium", "-"}));
    Event(MivoHighScorePhase::kSkillId);
    EXPECT_TRUE(MivoFindWidget("HighScoreSkillButton")->selected);
    EXPECT_FALSE(MivoFindWidget("HighScoreQuestButton")->selected);
    EXPECT_FALSE(MivoFindWidget("HighScoreMultiQ")->visible);
    ASSERT_EQ(Rows("HighScoreMultiS"), 10);
    EXPECT_EQ(Row("HighScoreMultiS", 0), (std::vector<std::string>{"1", "Ana", "900", "12"}));
    EXPECT_EQ(Row("HighScoreMultiS", 2), (std::vector<std::string>{"3", "Cy", "300", "3"}));
    // Places 4 to 10 have no entry but still show their rank, row + 1, beside single dashes.
    for (int32_t row = 3; row < 10; ++row)
        EXPECT_EQ(Row("HighScoreMultiS", row),
                  (std::vector<std::string>{std::to_string(row + 1), "-", "-", "-"}));
    // The level view is opened so that its list is built as well before the check below covers all
    // three lists.
    Event(MivoHighScorePhase::kLevelId);
    // One mark for an empty place in every table.
    for (const char* list : {"HighScoreMultiQ", "HighScoreMultiS", "HighScoreMultiL"})
        for (int32_t row = 0; row < Rows(list); ++row)
            for (const std::string& cell : Row(list, row))
                EXPECT_FALSE(cell.size() > 1 && cell.find_first_not_of('-') == std::string::npos)
                    << list << " row " << row << ": " << cell;
}

TEST_F(HighScores, TheThirdMapOfTheFirstRegionShowsItsLevelTable)
{
    MivoLevelScore score;
    score.name = "Ana";
    score.bonus = 450;
    score.moves = 9;
    score.mapId = 1003;
    // The time 12.9 is expected to show as "12", so the level table cuts off the fraction rather
    // than rounding it.
    score.time = 12.9f;
    ASSERT_TRUE(userData.scores.InsertLevelScore(score));
    ASSERT_TRUE(userData.SaveScores());
    Open();
    Event(MivoHighScorePhase::kLevelId);
    ASSERT_GE(highScorePhase.levelIds.size(), 3u);
    ASSERT_EQ(highScorePhase.levelIds[2], 1003);
    // Before any name is picked, the level list shows table 1. The third map's score must not be
    // in it, so place 1 still reads "-".
    EXPECT_EQ(Row("HighScoreMultiL", 0)[1], "-") << "table 1 is shown first";
    auto* names = dynamic_cast<WeUIMultiList*>(MivoFindWidget("HighScoreMultiLN"));
    ASSERT_NE(names, nullptr);
    // Row 2 of the names list is the third map. Selecting it makes selectedTable 3, one more than
    // the row index, and the table then shows Ana's score.
    names->SelectCell(0, 2);
    Event(MivoHighScorePhase::kLevelNameId);
    EXPECT_EQ(highScorePhase.selectedTable, 3);
    EXPECT_EQ(Row("HighScoreMultiL", 0), (std::vector<std::string>{"1", "Ana", "450", "9", "12"}));
}

TEST_F(HighScores, RemappedIdsOutsideTheLaddersAreLeftOutOfTheLevelNames)
{
    // Three maps are remapped: one to 16001, one to 2021 and one to itself. Whatever the remaps
    // give, every listed id must have a level table, and 2003 must not be listed twice.
    WeConfig::GetInt("Mivo.Remap.Map2001", 0) = 16001;
    WeConfig::GetInt("Mivo.Remap.Map2002", 0) = 2021;
    WeConfig::GetInt("Mivo.Remap.Map2003", 0) = 2003;
    Open();
    Event(MivoHighScorePhase::kLevelId);
    const std::vector<int32_t>& ids = highScorePhase.levelIds;
    for (int32_t id : ids)
        EXPECT_GE(MivoScoreTables::LevelTableIndex(id), 0) << id;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2003), 1);
    // The names list has exactly one row per kept id, so a row index picks the id with the same
    // index.
    EXPECT_EQ(Rows("HighScoreMultiLN"), static_cast<int32_t>(highScorePhase.levelIds.size()));
}

TEST_F(HighScores, TheFirstWorldViewSendsTheUploadsAndEachTurnToItAsksAgain)
{
    // AddGameScore puts the score both into the local table and into the upload queue in
    // upload.dat.
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Wu", 880, 0, 1, 1}));
    userData.scores.Clear();
    ASSERT_TRUE(userData.SaveScores()); // the local table forgets it: only the service has it now
    Open();
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "-");
    Event(MivoHighScorePhase::kWorldId);
    // The flag is already set right after the press, before any frame runs: the uploads are sent
    // before any table is asked for.
    EXPECT_TRUE(highScorePhase.uploadPending);
    EXPECT_TRUE(Settle());
    // Four bytes is the size of an empty queue (QueuedUploads in the ladder tests also subtracts
    // those 4 bytes), so the queued record was sent.
    EXPECT_EQ(std::filesystem::file_size(folder / "upload.dat"), 4u) << "the waiting score went first";
    EXPECT_EQ(highScorePhase.view, MivoHighScorePhase::World);
    EXPECT_TRUE(highScorePhase.questReceived);
    EXPECT_TRUE(MivoFindWidget("HighScoreWorldButton")->selected);
    EXPECT_EQ(Row("HighScoreMultiQ", 0), (std::vector<std::string>{"1", "Wu", "880", "Easy", "-"}));

    // Another kind and back within the world view: each is asked for once.
    Event(MivoHighScorePhase::kSkillId);
    // Skill is fetched once in this world visit, and turning back to Quest runs no wait because
    // its list has already arrived.
    EXPECT_TRUE(Settle());
    Event(MivoHighScorePhase::kQuestId);
    EXPECT_FALSE(Settle());
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "Wu");

    Event(MivoHighScorePhase::kLocalId);
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "-") << "the local table again";
    // Xi goes into the local table and the queue alike, so the local quest list shows Xi at once.
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Xi", 990, 0, 1, 1})); // queued for the next visit
    Event(MivoHighScorePhase::kQuestId);
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "Xi");
    Event(MivoHighScorePhase::kWorldId);
    // Leaving the world view for Local and coming back starts a fresh request, even though Quest
    // had been fetched before.
    EXPECT_TRUE(Settle()) << "the world list asked for again";
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "Wu");
    EXPECT_EQ(Row("HighScoreMultiQ", 1)[1], "-") << "no local entry among the world's";
}

// A table asked for while the service is gone: one message, and the list the service gave last.
TEST_F(HighScores, AFailedRequestKeepsTheLastWorldListAndSaysSoOnce)
{
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Wu", 880, 0, 1, 1}));
    Open();
    Event(MivoHighScorePhase::kWorldId);
    EXPECT_TRUE(Settle());
    ASSERT_EQ(Row("HighScoreMultiQ", 0)[1], "Wu");
    Event(MivoHighScorePhase::kLocalId);
    // The service is stopped only after one good reply, so the last world list is Wu's.
    service.Stop();
    // The client's response buffer is filled in advance with text that must not end up in the list
    // when the request fails.
    scoreClient.responseText = "stale\x02"
                               "Xx\x02"
                               "999\x02"
                               "1\x02"
                               "9\x01";
    Event(MivoHighScorePhase::kWorldId);
    // One frame is enough for the net-wait window to come on top of the screen.
    Step();
    ASSERT_EQ(Top(), &netWaitPhase);
    AwaitNetOutcome();
    // Any outcome other than Done counts as the failure here; the test does not depend on which
    // one it is.
    EXPECT_NE(netWaitPhase.outcome, MivoNetWaitPhase::Outcome::Done);
    EXPECT_EQ(MivoFindWidget("NetText")->text, localization.Translate("UI: NET Error"));
    // Escape closes the error window, and three frames let the screen come back on top.
    PressKey(kMivoEscapeKey);
    Steps(3);
    ASSERT_EQ(Top(), &highScorePhase);
    EXPECT_FALSE(Settle()) << "one failure, one message";
    EXPECT_EQ(highScorePhase.view, MivoHighScorePhase::World);
    // The failed request clears questReceived, but the view stays World and the rows stay as the
    // last good reply left them.
    EXPECT_FALSE(highScorePhase.questReceived);
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "Wu") << "what the service said last, not the stale text";
    EXPECT_EQ(Row("HighScoreMultiQ", 1)[1], "-");
}

// Scores that the service does not take: one message, the local view stays, and the next World
// press sends them again.
TEST_F(HighScores, UploadsTheServiceDoesNotTakeGiveOneMessageAndGoAgainWithTheNextWorldPress)
{
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Wu", 880, 0, 1, 1}));
    // The size of the queue file is taken while one score waits in it, so it can be compared after
    // the failed send.
    const auto queued = std::filesystem::file_size(folder / "upload.dat");
    service.Stop();
    Open();
    Event(MivoHighScorePhase::kWorldId);
    Step();
    ASSERT_EQ(Top(), &netWaitPhase);
    AwaitNetOutcome();
    EXPECT_NE(netWaitPhase.outcome, MivoNetWaitPhase::Outcome::Done);
    PressKey(kMivoEscapeKey);
    Steps(3);
    ASSERT_EQ(Top(), &highScorePhase);
    // After the failed upload no table is requested, so no further net wait shows.
    EXPECT_FALSE(Settle()) << "no table asked for after the failure";
    EXPECT_EQ(highScorePhase.view, MivoHighScorePhase::Local);
    EXPECT_EQ(std::filesystem::file_size(folder / "upload.dat"), queued) << "the score waits";

    // A restarted service may get another port, so the address has to be written again before the
    // next press.
    ASSERT_TRUE(service.Start(0)) << service.Error();
    Address() = ("127.0.0.1:" + std::to_string(service.Port())).c_str();
    Event(MivoHighScorePhase::kWorldId);
    EXPECT_TRUE(highScorePhase.uploadPending);
    EXPECT_TRUE(Settle());
    // The queue is back to its 4 bytes: the score that waited through the failure has now been
    // sent.
    EXPECT_EQ(std::filesystem::file_size(folder / "upload.dat"), 4u);
    EXPECT_EQ(highScorePhase.view, MivoHighScorePhase::World);
    EXPECT_EQ(Row("HighScoreMultiQ", 0)[1], "Wu");
}
