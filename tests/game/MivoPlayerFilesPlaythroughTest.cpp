// The player's files through the game's window: files of an older version read, or kept as a copy
// and the player told; a damaged score file told of; the best stored score in the first level's
// display; and a level won while the disk is full, whose score reaches the upload file at the
// first save once there is room again, with no other level won.
#include "MivoConfirmationPhase.h"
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
    static void SaveScores(const std::vector<MivoScore>& scores)
    {
        for (const MivoScore& score : scores)
            ASSERT_TRUE(userData.scores.InsertGameScore(score));
        ASSERT_TRUE(userData.SaveScores());
        userData.scores = MivoScoreTables();
    }
    static std::string Dialog() { return Text("ConfirmationMediumText"); }

    const PinnedBackgrounds light;
};

} // namespace

TEST_F(PlayerFilesPlaythrough, OlderPlayerAndScoreFilesAreReadAndTheFirstLevelShowsTheStoredBest)
{
    SavePlayer([](MivoUser& ana) { ana.skill.score = 4000; });
    SaveScores({MivoScore{"Bo", 88888, 40, 0, MivoModeSkill}, MivoScore{"Cy", 77777, 0, 1, MivoModeQuest}});
    SetVersion("users.dat", MivoUserData::kUsersFileVersion - 1);
    SetVersion("hiscores.dat", MivoScoreTables::kFileVersion - 1);
    Play(
        [&]
        {
            Click("MainMenuNewGameButton");
            EXPECT_EQ(Text("MenuOverlayCurrentUserLabel").rfind("Ana", 0), 0u) << "the player read";
            EXPECT_FALSE(confirmationPhase.IsOpen()) << "nothing to tell";
            Click("NewGameSkillButton");
            Click("SkillPlayButton");
            AwaitBoard();
            EXPECT_EQ(Text("IngameScore"), "4000");
            EXPECT_EQ(Text("IngameHiScore"), "88888") << "the stored best at once";
        });
    EXPECT_FALSE(std::filesystem::exists(folder / "users.dat.bad"));
    EXPECT_FALSE(std::filesystem::exists(folder / "hiscores.dat.bad"));
}

TEST_F(PlayerFilesPlaythrough, AnOlderPlayersFileThatDoesNotReadWholeIsKeptAndSaid)
{
    SavePlayer([](MivoUser&) {});
    SetVersion("users.dat", MivoUserData::kUsersFileVersion - 1);
    const std::vector<unsigned char> older = CutShort("users.dat", 100);
    Play(
        [&]
        {
            WaitFor("ConfirmationMediumOkButton");
            EXPECT_EQ(Dialog().rfind(Translated("UI: Player file other version"), 0), 0u) << Dialog();
            EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), older);
            Click("ConfirmationMediumOkButton");
            WaitFor("CreateUserNameEditBox");
            // The box offers a name of its own: away with it.
            Key(SDL_SCANCODE_END);
            for (size_t i = Text("CreateUserNameEditBox").size(); i > 0; --i)
                Key(SDL_SCANCODE_BACKSPACE);
            Type("Bo");
            Click("CreateUserOkButton");
            Click("UsersOkButton");
            WaitFor("MainMenuNewGameButton");
        });
    MivoUserData saved;
    saved.SetFolder(folder.path);
    ASSERT_TRUE(saved.LoadUsers());
    ASSERT_EQ(saved.UserCount(), 1);
    EXPECT_EQ(saved.GetUser(0)->name, "Bo");
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), older) << "the copy outlives the save";
}

TEST_F(PlayerFilesPlaythrough, ADamagedScoreFileIsKeptAndSaid)
{
    SavePlayer([](MivoUser&) {});
    SaveScores({MivoScore{"Bo", 88888, 40, 0, MivoModeSkill}});
    const std::vector<unsigned char> damaged = CutShort("hiscores.dat", 7);
    Play(
        [&]
        {
            WaitFor("ConfirmationMediumOkButton");
            EXPECT_EQ(Dialog(), Translated("UI: Score file damaged"));
            EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat.bad"), damaged);
            Click("ConfirmationMediumOkButton");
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
            Click("MainMenuNewGameButton");
            Click("NewGameSkillButton");
            Click("SkillPlayButton");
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
