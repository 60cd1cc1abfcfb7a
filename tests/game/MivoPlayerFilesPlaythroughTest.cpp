// The player's files through the game's window: files of another version kept as a copy, byte for
// byte, and the player told once; a damaged score file told of; the best stored score in the first
// level's display; and a level won while the disk is full, whose score reaches the upload file at
// the first save once there is room again, with no other level won.
#include "MivoConfirmationPhase.h"
#include "PlayerFileBytes.h"
#include "PlaythroughDriver.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace
{

// While it lives, no file of the process may grow past `bytes`: writes past it fail as on a full
// disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set = false;

private:
    rlimit previous{};
    void (*previousSignal)(int) = nullptr;
};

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
        for (const MivoScore& score : scores)
            ASSERT_TRUE(userData.scores.InsertGameScore(score));
        for (const MivoLevelScore& level : levels)
            ASSERT_TRUE(userData.scores.InsertLevelScore(level));
        ASSERT_TRUE(userData.SaveScores());
        userData.scores = MivoScoreTables();
    }
    static std::string Dialog() { return Text("ConfirmationMediumText"); }
    // The message of the key about the file whose copy is at `copy`, as the dialog shows it.
    std::string Told(const char* key, const std::string& copy) const
    {
        return Translated(key) + "\n" + Translated("UI: Kept in") + " " + copy;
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
    bool older; // of an older version: nothing of them is read; else damage, what fits is read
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
        folder / "users.dat" + (versions.older ? ".v" + std::to_string(versions.users) : std::string(".bad"));
    const std::string scoresCopy =
        folder / "hiscores.dat" +
        (versions.older ? ".v" + std::to_string(versions.scores) : std::string(".bad"));
    const char* usersKey = versions.older ? "UI: Player file older version" : "UI: Player file damaged";
    const char* scoresKey = versions.older ? "UI: Score file older version" : "UI: Score file damaged";
    Play(
        [&]
        {
            Acknowledge(Told(usersKey, usersCopy));
            Acknowledge(Told(scoresKey, scoresCopy));
            if (versions.older)
            {
                WaitFor("CreateUserNameEditBox");
                Click("CreateUserNameEditBox");
                Key(SDL_SCANCODE_END);
                for (size_t i = Text("CreateUserNameEditBox").size(); i > 0; --i)
                    Key(SDL_SCANCODE_BACKSPACE);
                Type("Zed");
                Click("CreateUserOkButton");
            }
            WaitFor("UsersOkButton");
            EXPECT_EQ(userData.UserCount(), versions.older ? 1 : 8);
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
    EXPECT_EQ(saved.TopScore(MivoModeQuest, 3), versions.older ? 0 : 700);
    EXPECT_EQ(saved.levelTables[1].size(), versions.older ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, OtherVersionsPlaythrough,
                         ::testing::Values(OtherVersions{"OneOlder", MivoUserData::kUsersFileVersion - 1,
                                                         MivoScoreTables::kFileVersion - 1, true},
                                           OtherVersions{"Zero", 0, 0, false},
                                           OtherVersions{"MinusOne", -1, -1, false},
                                           OtherVersions{"OneNewer", MivoUserData::kUsersFileVersion + 1,
                                                         MivoScoreTables::kFileVersion + 1, false}),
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
