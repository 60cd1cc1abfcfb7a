// The world scores through the game's window against the score service program on loopback: the
// scores waiting in upload.dat go when the world list opens and the list shows them; with the
// service stopped, a turn to the world list says that it cannot be refreshed, once, over what it
// showed last. Against a stand-in that answers with a page of its own, as a captive portal does,
// the waiting score stays waiting and the list says the service cannot be reached. Behind one that
// ends the service's answers with a line end, a score the service refuses leaves the queue for
// the refused file, and the player is told.
#include "MivoConfirmationPhase.h"
#include "PlayerFileBytes.h"
#include "PlaythroughDriver.h"
#include "support/ScoreServiceFake.h"
#include "support/ScoreServiceProcess.h"

#include <csignal>
#include <filesystem>

namespace
{

class WorldScoresPlaythrough : public Playthrough
{
protected:
    void SetUp() override
    {
        Playthrough::SetUp();
        ASSERT_NE(service.Port(), 0) << "the score service started";
        address = ("127.0.0.1:" + std::to_string(service.Port())).c_str();
    }
    void TearDown() override
    {
        address = "";
        Playthrough::TearDown();
    }
    // Name and score of a row of the quest lists, as shown.
    static std::string QuestRow(int32_t row)
    {
        const std::string cell = "HighScoreMultiQ$" + std::to_string(1) + "$" + std::to_string(row);
        const std::string score = "HighScoreMultiQ$" + std::to_string(2) + "$" + std::to_string(row);
        return Text(cell.c_str()) + " " + Text(score.c_str());
    }

    // The score service program beside the tests, started as the game's run script starts it, on a
    // free port of the loopback with a database of its own.
    ScoreServiceProcess service{(std::filesystem::current_path() / "score_service").string(),
                                {"0", folder / "scores.sqlite"}};
    WeString& address = WeConfig::GetString("Mivo.Network.ServerAddress", "");
};

// The first row of the medium quests, after the ten easy ones and a separator.
constexpr int32_t kFirstMediumRow = 11;

} // namespace

TEST_F(WorldScoresPlaythrough,
       TheWaitingScoreGoesWhenTheWorldListOpensWhichShowsItAndLaterSaysItCannotBeRefreshed)
{
    SavePlayer([](MivoUser&) {});
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Ana", 31415, 0, 2, MivoModeQuest})); // a medium quest
    userData.scores.Clear();
    ASSERT_TRUE(userData.SaveScores()); // the local list forgets it: only the queue holds it
    userData.FreeAll();
    ASSERT_EQ(QueuedGameScores().size(), 1u);
    Play(
        [&]
        {
            Click("MainMenuHighScoreButton");
            WaitFor("HighScoreWorldButton");
            EXPECT_EQ(QuestRow(kFirstMediumRow), "- -") << "the local list";
            Click("HighScoreWorldButton");
            Until(
                []
                {
                    return MivoFindWidget("HighScoreWorldButton")->selected && !MivoFindWidget("NetWindow") &&
                           MivoWidgetReady("HighScoreLocalButton");
                },
                "the world list");
            EXPECT_EQ(QuestRow(kFirstMediumRow), "Ana 31415") << "the world list";
            EXPECT_TRUE(QueuedGameScores().empty()) << "the score went to the service";
            EXPECT_EQ(std::filesystem::file_size(folder / "upload.dat"), 4u);

            service.Stop(SIGTERM);
            Click("HighScoreLocalButton");
            Click("HighScoreWorldButton");
            WaitFor("NetCancel");
            Until([] { return Text("NetText") == Translated("UI: NET Error"); }, "the service's message");
            EXPECT_EQ(Text("NetCancel"), Translated("UI: Ok"));
            Click("NetCancel");
            Until([] { return !MivoFindWidget("NetWindow"); }, "the message closed");
            Frames(30);
            EXPECT_EQ(MivoFindWidget("NetWindow"), nullptr) << "one failure, one message";
            EXPECT_TRUE(MivoFindWidget("HighScoreWorldButton")->selected);
            EXPECT_EQ(QuestRow(kFirstMediumRow), "Ana 31415") << "what the service said last";
            Click("HighScoreOkButton");
            WaitFor("MainMenuHighScoreButton");
        });
}

TEST_F(WorldScoresPlaythrough, APageThatIsNotTheServicesAnswerKeepsTheWaitingScoreAndSaysSo)
{
    SavePlayer([](MivoUser&) {});
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Ana", 31415, 0, 2, MivoModeQuest}));
    userData.FreeAll();
    const std::vector<unsigned char> waiting = TempFolder::ReadBytes(folder / "upload.dat");
    ASSERT_EQ(QueuedGameScores().size(), 1u);
    const ScoreServiceFake portal(ScoreServiceFake::Behaviour::JunkPage);
    address = ("127.0.0.1:" + std::to_string(portal.Port())).c_str();
    Play(
        [&]
        {
            Click("MainMenuHighScoreButton");
            Click("HighScoreWorldButton");
            WaitFor("NetCancel");
            Until([] { return Text("NetText") == Translated("UI: NET Error"); }, "the service's message",
                  6000);
            EXPECT_GE(portal.Accepted(), 1) << "the score was posted";
            EXPECT_GT(portal.Sent(), ScoreServiceFake::kJunkPage) << "and the whole page taken";
            EXPECT_EQ(TempFolder::ReadBytes(folder / "upload.dat"), waiting) << "the score still waits";
            Click("NetCancel");
            Until([] { return !MivoFindWidget("NetWindow"); }, "the message closed");
            Click("HighScoreOkButton");
            WaitFor("MainMenuHighScoreButton");
        });
    const std::vector<MivoScore> queued = QueuedGameScores();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].score, 31415);
}

TEST_F(WorldScoresPlaythrough, AScoreTheServiceRefusesIsKeptApartAndSaid)
{
    SavePlayer([](MivoUser&) {});
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Ana", 31415, 0, 2, MivoModeQuest}));
    MivoScorePayload tampered = MivoMakeScorePayload(MivoScore{"Eve", 99999, 0, 2, MivoModeQuest});
    tampered.text[600] = tampered.text[600] == 'A' ? 'B' : 'A';
    ASSERT_TRUE(userData.AppendUpload(0, tampered));
    userData.FreeAll();
    const ScoreServiceFake relay(ScoreServiceFake::Behaviour::LineEnd, service.Port());
    address = ("127.0.0.1:" + std::to_string(relay.Port())).c_str();
    const std::string refused = folder / "upload.dat.refused";
    Play(
        [&]
        {
            Click("MainMenuHighScoreButton");
            Click("HighScoreWorldButton");
            const std::string told = Translated("UI: Upload refused") + "\n" +
                                     Translated("UI: Scores refused") + " 1\n" + Translated("UI: Kept in") +
                                     " " + refused;
            Until(
                [&] {
                    return MivoWidgetReady("ConfirmationMediumOkButton") &&
                           Text("ConfirmationMediumText") == told;
                },
                "the refusal told");
            EXPECT_EQ(QuestRow(kFirstMediumRow), "Ana 31415") << "the world list";
            Click("ConfirmationMediumOkButton");
            Frames(10);
            EXPECT_FALSE(confirmationPhase.IsOpen()) << "said once";
            Click("HighScoreOkButton");
            WaitFor("MainMenuHighScoreButton");
        });
    EXPECT_EQ(std::filesystem::file_size(folder / "upload.dat"), 4u) << "neither score waits any more";
    PlayerFileBytes kept = PlayerFileBytes().Int(MivoUploadQueue::kFileVersion).Int(0);
    kept.bytes.insert(kept.bytes.end(), tampered.text, tampered.text + MivoScorePayload::kLength);
    EXPECT_EQ(TempFolder::ReadBytes(refused), kept.bytes);
}

// The world lists fill the tables the local ones are kept in while they are shown; once the
// high scores are left, a level's "Best" is the player's own stored best again.
TEST_F(WorldScoresPlaythrough, AfterTheWorldListsALevelShowsTheStoredBestNotTheWorlds)
{
    SavePlayer([](MivoUser&) {});
    ASSERT_TRUE(userData.AddGameScore(MivoScore{"Zed", 99999, 40, 0, MivoModeSkill})); // queued
    userData.scores.Clear();
    ASSERT_TRUE(userData.scores.InsertGameScore(MivoScore{"Ana", 500, 2, 0, MivoModeSkill}));
    ASSERT_TRUE(userData.SaveScores()); // this computer's best is 500, the world's 99999
    userData.FreeAll();
    Play(
        [&]
        {
            Click("MainMenuHighScoreButton");
            WaitFor("HighScoreWorldButton");
            Click("HighScoreSkillButton");
            Click("HighScoreWorldButton");
            Until(
                []
                {
                    return MivoFindWidget("HighScoreWorldButton")->selected && !MivoFindWidget("NetWindow") &&
                           MivoWidgetReady("HighScoreLocalButton") && Text("HighScoreMultiS$2$0") == "99999";
                },
                "the world's skill list");
            Click("HighScoreOkButton");
            EnterSkillLevel();
            AwaitBoard();
            EXPECT_EQ(Text("IngameHiScore"), "500");
        });
}
