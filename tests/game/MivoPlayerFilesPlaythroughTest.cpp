// The player's files through the game's window: files of another version kept as a copy, byte for
// byte, and the player told once; a damaged score file told of; the best stored score in the first
// level's display; and a level won while the disk is full, whose score reaches the upload file at
// the first save once there is room again, with no other level won.
#include "MivoConfirmationPhase.h"
#include "PlayerFileBytes.h"
#include "PlaythroughDriver.h"

#include <filesystem>
#include <optional>

namespace
{

class PlayerFilesPlaythrough : public Playthrough
{
protected:
    // The file with its version field made `version`.
    void SetVersion(const char* name, int32_t version) const
    {
        std::vector<unsigned char> bytes = TempFolder::ReadBytes(folder / name);
        std::memcpy(bytes.data(), &version, sizeof version);
        TempFolder::WriteBytes(folder / name, bytes);
    }
    // The file cut by `bytes` at its end; what it holds then.
    std::vector<unsigned char> CutShort(const char* name, size_t bytes) const
    {
        std::vector<unsigned char> kept = TempFolder::ReadBytes(folder / name);
        kept.resize(kept.size() - bytes);
        TempFolder::WriteBytes(folder / name, kept);
        return kept;
    }
    static void SaveScores(const std::vector<MivoScore>& scores,
                           const std::vector<MivoLevelScore>& levels = {})
    {
        userData.scores = MivoScoreTables(); // nothing an earlier run left
        for (const MivoScore& score : scores)
            ASSERT_TRUE(userData.scores.InsertGameScore(score));
        for (const MivoLevelScore& level : levels)
            ASSERT_TRUE(userData.scores.InsertLevelScore(level));
        ASSERT_TRUE(userData.SaveScores());
        userData.scores = MivoScoreTables();
    }
    static std::string Dialog() { return Text("ConfirmationMediumText"); }
    // The message of the key about the file whose copy is at `copy`, as the dialog shows it; of
    // one whose copy could not be kept yet without `copy`.
    std::string Told(const char* key, const std::string& copy = "") const
    {
        return Translated(key) + "\n" +
               (copy.empty() ? Translated("UI: Not copied yet") : Translated("UI: Kept in") + " " + copy);
    }
    // The name box's default name replaced by `name`, then its OK.
    void NamePlayer(const char* name)
    {
        WaitFor("CreateUserNameEditBox");
        Click("CreateUserNameEditBox");
        Key(SDL_SCANCODE_END);
        for (size_t i = Text("CreateUserNameEditBox").size(); i > 0; --i)
            Key(SDL_SCANCODE_BACKSPACE);
        Type(name);
        Click("CreateUserOkButton");
    }
    // Until the dialog shows the message, then its OK.
    void Acknowledge(const std::string& message)
    {
        Until([&] { return MivoWidgetReady("ConfirmationMediumOkButton") && Dialog() == message; }, message);
        Click("ConfirmationMediumOkButton");
    }

    const PinnedBackgrounds light;
};

} // namespace

TEST_F(PlayerFilesPlaythrough, TheFirstLevelShowsTheStoredBest)
{
    SavePlayer([](MivoUser& ana) { ana.skill.score = 4000; });
    SaveScores({MivoScore{"Bo", 88888, 40, 0, MivoModeSkill}, MivoScore{"Cy", 77777, 0, 1, MivoModeQuest}});
    Play(
        [&]
        {
            EnterSkillLevel();
            AwaitBoard();
            EXPECT_EQ(Text("IngameScore"), "4000");
            EXPECT_EQ(Text("IngameHiScore"), "88888") << "the stored best at once";
        });
}

// users.dat and hiscores.dat of a version the game does not write.
struct OtherVersions
{
    const char* name;
    int32_t users, scores;
    const char* kind; // "older" or "newer": nothing of them is read; "" damage: what fits is read
};

void PrintTo(const OtherVersions& versions, std::ostream* out)
{
    *out << versions.name;
}

class OtherVersionsPlaythrough : public PlayerFilesPlaythrough,
                                 public ::testing::WithParamInterface<OtherVersions>
{
};

// Files of eight players and seven scores: the player is told of each once, with where its copy
// is, makes a player when none could be read, and wins a level; after the saves the copies are
// the files as they were, byte for byte.
TEST_P(OtherVersionsPlaythrough, EachFileIsKeptAsItWasAndToldOfOnce)
{
    const OtherVersions& versions = GetParam();
    const std::string kind = versions.kind;
    const bool refused = !kind.empty();
    for (const char* name : {"Ana", "Bo", "Cy", "Di", "Ed", "Flo", "Gus", "Hal"})
    {
        ASSERT_TRUE(userData.CreateUser(name));
        std::fill(std::begin(userData.CurrentUser()->tutorialsSeen),
                  std::end(userData.CurrentUser()->tutorialsSeen), uint8_t(1));
    }
    ASSERT_TRUE(userData.SaveUsers());
    userData.FreeAll();
    SaveScores({MivoScore{"Ana", 900, 0, 1, MivoModeQuest}, MivoScore{"Bo", 800, 0, 2, MivoModeQuest},
                MivoScore{"Cy", 700, 0, 3, MivoModeQuest}, MivoScore{"Di", 600, 40, 0, MivoModeSkill},
                MivoScore{"Ed", 500, 30, 0, MivoModeSkill}},
               {MivoLevelScore{"Flo", 50, 7, 1001, 12.0f}, MivoLevelScore{"Gus", 40, 9, 1002, 20.0f}});
    SetVersion("users.dat", versions.users);
    SetVersion("hiscores.dat", versions.scores);
    const std::vector<unsigned char> users = TempFolder::ReadBytes(folder / "users.dat");
    const std::vector<unsigned char> scores = TempFolder::ReadBytes(folder / "hiscores.dat");
    const std::string usersCopy =
        folder / "users.dat" + (refused ? ".v" + std::to_string(versions.users) : std::string(".bad"));
    const std::string scoresCopy =
        folder / "hiscores.dat" + (refused ? ".v" + std::to_string(versions.scores) : std::string(".bad"));
    const std::string usersKey = "UI: Player file " + (refused ? kind + " version" : "damaged");
    const std::string scoresKey = "UI: Score file " + (refused ? kind + " version" : "damaged");
    Play(
        [&]
        {
            Acknowledge(Told(usersKey.c_str(), usersCopy));
            Acknowledge(Told(scoresKey.c_str(), scoresCopy));
            if (refused)
                NamePlayer("Zed");
            WaitFor("UsersOkButton");
            EXPECT_EQ(userData.UserCount(), refused ? 1 : 8);
            Click("UsersOkButton");
            // Read again, neither file is told of a second time.
            Click("MainMenuUsersButton");
            Click("UsersOkButton");
            Click("MainMenuHighScoreButton");
            Click("HighScoreOkButton");
            EnterSkillLevel();
            WinShownLevel();
            WaitFor("StatisticNextButton");
            Frames(10);
            EXPECT_FALSE(confirmationPhase.IsOpen()) << Dialog();
        });
    EXPECT_EQ(TempFolder::ReadBytes(usersCopy), users);
    EXPECT_EQ(TempFolder::ReadBytes(scoresCopy), scores);
    EXPECT_EQ(IntAt(TempFolder::ReadBytes(folder / "users.dat"), 0), MivoUserData::kUsersFileVersion);
    EXPECT_EQ(IntAt(TempFolder::ReadBytes(folder / "hiscores.dat"), 0), MivoScoreTables::kFileVersion);
    const MivoScoreTables saved = LocalTables();
    EXPECT_EQ(saved.TopScore(MivoModeQuest, 3), refused ? 0 : 700);
    EXPECT_EQ(saved.levelTables[1].size(), refused ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, OtherVersionsPlaythrough,
                         ::testing::Values(OtherVersions{"OneOlder", MivoUserData::kUsersFileVersion - 1,
                                                         MivoScoreTables::kFileVersion - 1, "older"},
                                           OtherVersions{"Zero", 0, 0, ""},
                                           OtherVersions{"MinusOne", -1, -1, ""},
                                           OtherVersions{"OneNewer", MivoUserData::kUsersFileVersion + 1,
                                                         MivoScoreTables::kFileVersion + 1, "newer"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerFilesPlaythrough, ADamagedScoreFileIsKeptAndSaid)
{
    SavePlayer([](MivoUser&) {});
    SaveScores({MivoScore{"Bo", 88888, 40, 0, MivoModeSkill}});
    const std::vector<unsigned char> damaged = CutShort("hiscores.dat", 7);
    Play(
        [&]
        {
            Acknowledge(Told("UI: Score file damaged", folder / "hiscores.dat.bad"));
            EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat.bad"), damaged);
            WaitFor("MainMenuNewGameButton");
            Frames(10);
            EXPECT_FALSE(confirmationPhase.IsOpen()) << "said once";
        });
}

TEST_F(PlayerFilesPlaythrough, ALevelWonOnAFullDiskReachesTheUploadFileAtTheFirstSaveWithRoom)
{
    SavePlayer([](MivoUser&) {});
    Play(
        [&]
        {
            EnterSkillLevel();
            AwaitBoard();
            const int32_t map = ShownMap();
            {
                const FileSizeLimit full(512); // below the size of any player file
                Require(full.set, "a full disk");
                WinShownLevel();
                WaitFor("ConfirmationMediumOkButton");
                EXPECT_EQ(Dialog(), Translated("UI: Disk full"));
                EXPECT_TRUE(QueuedLevelScores().empty());
            }
            // Room again; nothing is saved while the result screen waits.
            Click("ConfirmationMediumOkButton");
            Frames(10);
            EXPECT_TRUE(QueuedLevelScores().empty());
            // The ladder's next level: the profile's save is the first save point.
            Click("StatisticNextButton");
            Until([&] { return !QueuedLevelScores().empty(); }, "the level's score in upload.dat", 10);
            const std::vector<MivoLevelScore> queued = QueuedLevelScores();
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].name, "Ana");
            EXPECT_EQ(queued[0].mapId, map);
            EXPECT_EQ(LocalTables().levelTables[MivoScoreTables::LevelTableIndex(map)].size(), 1u)
                << "the local table too";
            AwaitBoard();
            EXPECT_NE(ShownMap(), map) << "the next level, not won";
        });
}

TEST_F(PlayerFilesPlaythrough, OlderFilesOnAFullDiskAreCopiedAndTheRunSavedOnceThereIsRoom)
{
    SavePlayer([](MivoUser&) {});
    SaveScores({MivoScore{"Bo", 88888, 40, 0, MivoModeSkill}});
    SetVersion("users.dat", MivoUserData::kUsersFileVersion - 1);
    SetVersion("hiscores.dat", MivoScoreTables::kFileVersion - 1);
    const std::vector<unsigned char> users = TempFolder::ReadBytes(folder / "users.dat");
    const std::vector<unsigned char> scores = TempFolder::ReadBytes(folder / "hiscores.dat");
    const std::string usersCopy = folder / "users.dat.v23", scoresCopy = folder / "hiscores.dat.v1";
    std::optional<FileSizeLimit> full(std::in_place, 512); // below the size of either file
    ASSERT_TRUE(full->set);
    int32_t map = 0;
    Play(
        [&]
        {
            // Neither file is called one that cannot be read.
            Acknowledge(Told("UI: Player file older version"));
            Acknowledge(Translated("UI: Disk full"));
            Acknowledge(Told("UI: Score file older version"));
            NamePlayer("Zed");
            Click("UsersOkButton");
            EnterSkillLevel();
            AwaitBoard();
            map = ShownMap();
            WinShownLevel();
            WaitFor("StatisticNextButton");
            Frames(10);
            EXPECT_FALSE(confirmationPhase.IsOpen()) << Dialog();
            EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat"), users) << "left as it is";
            EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat"), scores);
            EXPECT_FALSE(std::filesystem::exists(usersCopy));
            // Room again: the ladder's next level saves the profile, the first save point.
            full.reset();
            Click("StatisticNextButton");
            Until([&] { return std::filesystem::exists(scoresCopy); }, "the copies kept", 10);
            AwaitBoard();
        });
    EXPECT_EQ(TempFolder::ReadBytes(usersCopy), users);
    EXPECT_EQ(TempFolder::ReadBytes(scoresCopy), scores);
    MivoUserData next;
    next.SetFolder(folder.path);
    EXPECT_TRUE(next.LoadUsers()) << next.lastError.GetData();
    ASSERT_EQ(next.UserCount(), 1);
    EXPECT_TRUE(next.GetUser(0)->name == "Zed");
    EXPECT_TRUE(next.LoadScores()) << next.lastError.GetData();
    const auto& won = next.scores.levelTables[MivoScoreTables::LevelTableIndex(map)];
    ASSERT_EQ(won.size(), 1u);
    EXPECT_TRUE(won[0].name == "Zed");
    EXPECT_EQ(next.TopScore(MivoModeSkill, 0), 0) << "nothing of the older file";
}
