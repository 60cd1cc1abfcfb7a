/*
 * Checks MivoUserData, the store of player profiles and scores, against a temporary folder,
 * through its public calls and the bytes of the files it writes. The fixture seeds the random
 * generator and points a fresh store at a new folder for each test. Helpers build users.dat images
 * field by field with PlayerFileBytes, and many tests patch single bytes at computed offsets to
 * see what the loader keeps, names as lost or copies aside. Other tests trace the scoring that
 * FinishLevel, BeginLevel, ChooseRegion and the teleport calls book into the current profile. A
 * parameterised suite crosses three kinds of unread file with three ways the folder can refuse a
 * copy.
 */
#include "MivoUserData.h"

#include "MivoPlayerFile.h"
#include "PlayerFileBytes.h"
#include "ScoreEntries.h"
#include "WeConfig.h"
#include "WeEngine.h"
#include "WeRandom.h"
#include "core/TempFolder.h"
#include "win32/Win32Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test gets its own temporary folder and a store bound to it in SetUp, so files written by
// one test never reach another.
class UserDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed makes the dealt quest maps, the ladder order and the awarded cube repeat
        // from run to run, so a profile made twice in one test is dealt the same way.
        WeSRand(7);
        store.SetFolder(folder.path);
    }

    // A store with one current profile in the given mode.
    MivoUser& Player(int32_t mode, const char* name = "Ana")
    {
        // CreateUser makes the new profile current, as the first test checks for "Bo", so
        // CurrentUser returns the one just made. The mode is set afterwards so that later
        // FinishLevel calls book into the part of the profile that mode uses.
        store.CreateUser(name);
        store.gameMode = mode;
        return *store.CurrentUser();
    }

    TempFolder folder;
    MivoUserData store;
};

TEST_F(UserDataTest, ProfilesAreCreatedFoundAndDeleted)
{
    EXPECT_TRUE(store.CreateUser("Ana"));
    EXPECT_TRUE(store.CreateUser("Bo"));
    // A second profile with a name already taken is refused, and the count stays at two.
    EXPECT_FALSE(store.CreateUser("Ana"));
    EXPECT_EQ(store.UserCount(), 2);
    EXPECT_TRUE(store.CurrentUser()->name == "Bo");
    EXPECT_EQ(store.CurrentUserIndex(), 1);
    // FindUser matches whole names only, so a prefix of "Ana" finds nothing.
    EXPECT_EQ(store.FindUser("An"), nullptr);
    // Deleting the current profile makes the remaining first one current; deleting an unknown name
    // changes nothing.
    store.DeleteUser("Bo");
    EXPECT_TRUE(store.CurrentUser()->name == "Ana");
    store.DeleteUser("nobody");
    EXPECT_EQ(store.UserCount(), 1);
    store.DeleteUser("Ana");
    EXPECT_EQ(store.UserCount(), 0);
    EXPECT_EQ(store.CurrentUser(), nullptr);
    // With no profiles left there is no current profile, and the index reads 0 rather than a
    // negative value.
    EXPECT_EQ(store.CurrentUserIndex(), 0);
}

TEST_F(UserDataTest, DeletingAnotherProfileKeepsTheCurrentOne)
{
    store.CreateUser("Ana");
    store.CreateUser("Bo");
    // Removing a profile before the current one moves the current index down from 1 to 0 while
    // "Bo" stays current.
    store.DeleteUser("Ana");
    EXPECT_TRUE(store.CurrentUser()->name == "Bo");
    EXPECT_EQ(store.CurrentUserIndex(), 0);
}

TEST_F(UserDataTest, SelectingAndIndexingProfiles)
{
    store.CreateUser("Ana");
    store.CreateUser("Bo");
    EXPECT_TRUE(store.SelectUser("Ana"));
    EXPECT_EQ(store.CurrentUserIndex(), 0);
    // A failed SelectUser leaves the current profile as it was.
    EXPECT_FALSE(store.SelectUser("nobody"));
    EXPECT_TRUE(store.CurrentUser()->name == "Ana");
    ASSERT_NE(store.GetUser(1), nullptr);
    EXPECT_TRUE(store.GetUser(1)->name == "Bo");
    // GetUser is bounds-checked on both sides: one past the last index and -1 both give null.
    EXPECT_EQ(store.GetUser(2), nullptr);
    EXPECT_EQ(store.GetUser(-1), nullptr);
}

TEST_F(UserDataTest, OnlyTypableNamesBecomeProfilesAndTheyComeBackByteForByte)
{
    // Line breaks, embedded NUL, tabs and DEL are refused, as is a name one character over
    // kMivoMaxNameCharacters.
    EXPECT_FALSE(store.CreateUser("An\na"));
    EXPECT_FALSE(store.CreateUser(WeString("A\0b", 3)));
    EXPECT_FALSE(store.CreateUser("tab\there"));
    EXPECT_FALSE(store.CreateUser("del\x7F"));
    const std::string tooLong(kMivoMaxNameCharacters + 1, 'x');
    EXPECT_FALSE(store.CreateUser(tooLong.c_str()));
    // Bytes that are no UTF-8 character: cut, overlong, a surrogate, past U+10FFFF, stray.
    for (const char* name : {"Zo\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80"})
        EXPECT_FALSE(store.CreateUser(name)) << name;
    EXPECT_EQ(store.UserCount(), 0);

    // Fifteen four-byte characters: the longest name the edit box lets through.
    std::string longest;
    // Fifteen four-byte characters make 60 bytes, which the assert ties to kMivoMaxNameBytes, so
    // the limit is met in bytes while the name is well under the character limit.
    for (int32_t i = 0; i < 15; ++i)
        longest += "\xF0\x9F\x98\x80";
    ASSERT_EQ(static_cast<int32_t>(longest.size()), kMivoMaxNameBytes);
    ASSERT_TRUE(store.CreateUser(longest.c_str()));
    ASSERT_TRUE(store.CreateUser("Zo\xC3\xAB"));
    // The round trip compares the loaded names with the bytes given, and the profile created last
    // is the one saved as current.
    ASSERT_TRUE(store.SaveUsers());
    MivoUserData loaded;
    loaded.SetFolder(folder.path);
    ASSERT_TRUE(loaded.LoadUsers());
    ASSERT_EQ(loaded.UserCount(), 2);
    EXPECT_TRUE(loaded.GetUser(0)->name == longest.c_str());
    EXPECT_TRUE(loaded.CurrentUser()->name == "Zo\xC3\xAB");
}

TEST_F(UserDataTest, ANewProfileIsFresh)
{
    const MivoUser& user = Player(MivoModeQuest);
    // A new profile starts with 3 lives, level 0 and difficulty 0, and with no map marked played.
    EXPECT_EQ(user.skill.lives, 3);
    EXPECT_EQ(user.skill.level, 0);
    EXPECT_EQ(user.quest.difficulty, 0);
    EXPECT_TRUE(
        std::all_of(std::begin(user.mapsPlayed), std::end(user.mapsPlayed), [](uint8_t f) { return !f; }));
    // Teleport t and bonus level t are both dealt map 20001 + t, so teleport 4 plays 20005; a
    // target region of -1 means that teleport leads nowhere yet.
    for (int32_t t = 0; t < kMivoTeleportCount; ++t)
    {
        EXPECT_EQ(user.quest.teleports[t].mapId, 20001 + t);
        EXPECT_EQ(user.quest.teleports[t].targetRegion, -1);
        EXPECT_EQ(user.skill.bonusLevels[t].mapId, 20001 + t);
    }
}

TEST_F(UserDataTest, EveryQuestSlotDealsEachMapOfItsRegionAtMostOnce)
{
    const MivoUser& user = Player(MivoModeQuest);
    // Slot 0 is left out here because its maps come from the configuration, which RemapTest
    // covers.
    for (int32_t slot = 1; slot < kMivoRegionCount; ++slot)
    {
        std::set<int32_t> maps;
        for (const MivoQuestCity& city : user.quest.regions[slot])
        {
            EXPECT_EQ(city.key, -1);
            for (const MivoLevelResult& map : city.maps)
            {
                // A map id is its region times 1000 plus a number from 1 to 20, and slot s holds
                // region s + 1: slot 2, for example, holds maps 3001 to 3020.
                EXPECT_EQ(map.mapId / 1000, slot + 1);
                EXPECT_GE(map.mapId % 1000, 1);
                EXPECT_LE(map.mapId % 1000, 20);
                maps.insert(map.mapId);
            }
        }
        // Five cities of four maps give 20 results; 20 distinct ids means every map of the region
        // is dealt exactly once.
        EXPECT_EQ(maps.size(), 20u) << slot;
    }
    // In a fresh deal a city's order number equals its index in the slot.
    EXPECT_EQ(user.quest.regions[2][3].orderNumber, 3);
}

// The first 20 maps of the quest and the ladder come from the configuration.
class RemapTest : public UserDataTest
{
protected:
    // Each of the twenty configured maps is set to 5000 + n before any profile is made, so the
    // deal in a test reads these values; the old values are kept for TearDown.
    void SetUp() override
    {
        UserDataTest::SetUp();
        for (int32_t n = 1; n <= 20; ++n)
        {
            WeString key = "Mivo.Remap.Map1";
            key.AppendInt(n, 3);
            // GetInt hands back a reference to the stored value, created as 0 when absent, so
            // assigning through it changes the configuration for everything that reads it next.
            int32_t& value = WeConfig::GetInt(key, 0);
            saved[n - 1] = value;
            value = 5000 + n;
        }
    }
    // Restoring every value keeps the remapped maps from leaking into tests that run later in the
    // same process.
    void TearDown() override
    {
        for (int32_t n = 1; n <= 20; ++n)
        {
            WeString key = "Mivo.Remap.Map1";
            key.AppendInt(n, 3);
            WeConfig::GetInt(key, 0) = saved[n - 1];
        }
    }

    int32_t saved[20] = {};
};

TEST_F(RemapTest, TheFirstQuestSlotAndLadderLevelsHoldTheRemappedMaps)
{
    const MivoUser& user = Player(MivoModeQuest);
    for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        for (int32_t m = 0; m < kMivoMapsPerCity; ++m)
            EXPECT_EQ(user.quest.regions[0][c].maps[m].mapId, 5001 + 4 * c + m);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(user.skill.ladder[i].mapId, 5001 + i);
    // Past the first twenty, the ladder continues with region 2's maps.
    EXPECT_EQ(user.skill.ladder[20].mapId / 1000, 2);
}

TEST_F(UserDataTest, NothingIsSavedOnceTheEngineHasShutDown)
{
    store.CreateUser("Ana");
    // The flag is put back straight after the save, before any expectation can stop the test, so
    // later tests never see a shut-down engine.
    const bool wasShutDown = engine.shutDown;
    engine.shutDown = true;
    store.SaveUsers();
    engine.shutDown = wasShutDown;
    // ReadBytes gives an empty result here: the save made while shut down wrote nothing.
    EXPECT_TRUE(TempFolder::ReadBytes(folder / "users.dat").empty());
    ASSERT_TRUE(store.SaveUsers());
    EXPECT_FALSE(TempFolder::ReadBytes(folder / "users.dat").empty());
}

TEST_F(UserDataTest, TheSkillLadderHoldsEveryMapOfEveryLaterRegionOnce)
{
    const MivoUser& user = Player(MivoModeSkill);
    std::set<int32_t> maps;
    // Ladder index i holds a map of region i / 20 + 1, so index 123 holds a map of region 7.
    for (int32_t i = 20; i < kMivoLadderLength; ++i)
    {
        EXPECT_EQ(user.skill.ladder[i].mapId / 1000, i / 20 + 1) << i;
        maps.insert(user.skill.ladder[i].mapId);
    }
    // Indices 20 to 299 yield 280 distinct ids, so each of regions 2 to 15 gives all of its 20
    // maps once.
    EXPECT_EQ(maps.size(), 280u);
}

// The users file of one profile named "Ana" whose every field is 0 but the skill score, the
// lives and the skill level, followed by the current name.
// A level result as a profile holds one before it is played: a map of the ladders.
void FreshResult(PlayerFileBytes& file)
{
    // Sixteen bytes in field order: map id 1001, bonus 0, moves 0 and time 0.
    file.Int(1001).Int(0).Int(0).Float(0.0f);
}

// One profile "Ana" with skill score 1234, 2 lives and skill level 17, everything else 0, and the
// current name.
PlayerFileBytes UsersFile(const std::string& current)
{
    PlayerFileBytes file;
    // The version word 24, which the Older and Newer cases step over by one each way, then a count
    // of 1 and the name. The zeros stand for 11 tutorial flags, 300 played flags and the 12-byte
    // quest header: score, difficulty and teleports done.
    file.Int(24).Int(1).Str("Ana").Zeros(11 + 300 + 12);
    // 75 cities, five for each of the fifteen slots; each has a 10-byte header of key, completed,
    // open and order, then four results, for 74 bytes in all.
    for (int city = 0; city < 75; ++city)
    {
        file.Zeros(10);
        for (int map = 0; map < 4; ++map)
            FreshResult(file);
    }
    // Fifteen teleports, each a 4-byte target and a done byte followed by one result: 21 bytes.
    for (int teleport = 0; teleport < 15; ++teleport)
    {
        file.Zeros(5);
        FreshResult(file);
    }
    // Skill score, lives and level are set; the zeros are the 4-byte count of bonus levels done
    // and nine 4-byte cube stocks.
    file.Int(1234).Int(2).Int(17).Zeros(4 + 36);
    // 300 ladder levels and 15 bonus levels complete the profile at 11280 bytes; the current name
    // follows it.
    for (int level = 0; level < 300 + 15; ++level)
        FreshResult(file);
    return file.Str(current);
}

TEST_F(UserDataTest, UsersFileHasTheRecordLayout)
{
    TempFolder::WriteBytes(folder / "users.dat", UsersFile("Ana").bytes);
    ASSERT_TRUE(store.LoadUsers()) << store.lastError.GetData();
    ASSERT_EQ(store.UserCount(), 1);
    const MivoUser& user = *store.CurrentUser();
    EXPECT_EQ(user.skill.score, 1234);
    EXPECT_EQ(user.skill.lives, 2);
    EXPECT_EQ(user.skill.level, 17);
    ASSERT_TRUE(store.SaveUsers());
    // Saving what was just loaded reproduces the file byte for byte, which pins every field's
    // offset for the reader and the writer alike.
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat"), UsersFile("Ana").bytes);
}

TEST_F(UserDataTest, ProfilesSurviveARoundTrip)
{
    MivoUser& ana = Player(MivoModeQuest);
    ana.tutorialsSeen[10] = 1;
    ana.mapsPlayed[56] = 1;
    ana.quest.regions[3][2].key = 7002;
    ana.quest.regions[3][2].maps[1].time = 12.5f;
    ana.quest.teleports[4].targetRegion = 9;
    ana.quest.teleports[4].done = 1;
    ana.skill.cubes[8] = 5;
    ana.skill.bonusLevels[14].moves = 99;
    // An empty name is accepted as a profile and survives the reload.
    store.CreateUser("");
    store.CreateUser("Bo");
    // Deleting "Bo", the current profile, leaves the first one, "Ana", current, and that choice is
    // saved.
    store.DeleteUser("Bo");
    store.SaveUsers();

    MivoUserData loaded;
    loaded.SetFolder(folder.path);
    ASSERT_TRUE(loaded.LoadUsers());
    ASSERT_EQ(loaded.UserCount(), 2);
    EXPECT_TRUE(loaded.CurrentUser()->name == "Ana"); // the current one went, the first is current
    const MivoUser& back = *loaded.FindUser("Ana");
    EXPECT_EQ(back.tutorialsSeen[10], 1);
    EXPECT_EQ(back.mapsPlayed[56], 1);
    EXPECT_EQ(back.quest.regions[3][2].key, 7002);
    EXPECT_EQ(back.quest.regions[3][2].maps[1].time, 12.5f);
    // Dealt map ids are stored, not dealt again on load: the reloaded ids match the ones dealt
    // before the save.
    EXPECT_EQ(back.quest.regions[3][2].maps[1].mapId, ana.quest.regions[3][2].maps[1].mapId);
    EXPECT_EQ(back.quest.teleports[4].targetRegion, 9);
    EXPECT_EQ(back.quest.teleports[4].done, 1);
    EXPECT_EQ(back.skill.cubes[8], 5);
    EXPECT_EQ(back.skill.bonusLevels[14].moves, 99);
    EXPECT_EQ(back.skill.ladder[123].mapId, ana.skill.ladder[123].mapId);
    ASSERT_NE(loaded.FindUser(""), nullptr);
    loaded.SaveUsers();
    // 4 bytes of version and 4 of count, Ana's 11280 bytes plus 6 for her name, the empty
    // profile's 11280 plus 2, and 6 for the current name "Ana".
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat").size(), 4u + 4 + (11280 + 6) + (11280 + 2) + 6);
}

TEST_F(UserDataTest, TheStoredCurrentNameChoosesTheCurrentProfile)
{
    PlayerFileBytes file = UsersFile("Nobody");
    TempFolder::WriteBytes(folder / "users.dat", file.bytes);
    ASSERT_TRUE(store.LoadUsers());
    // A stored current name that matches no profile falls back to the first profile.
    EXPECT_TRUE(store.CurrentUser()->name == "Ana"); // no such profile: the first
    // The newly made "Bo" becomes current, so the next save writes its name and the reload selects
    // it.
    store.CreateUser("Bo");
    store.SaveUsers();
    MivoUserData loaded;
    loaded.SetFolder(folder.path);
    loaded.LoadUsers();
    EXPECT_TRUE(loaded.CurrentUser()->name == "Bo");
}

TEST_F(UserDataTest, AMissingUsersFileGivesNoProfiles)
{
    // A folder without users.dat loads as a success with nothing in it.
    EXPECT_TRUE(store.LoadUsers());
    EXPECT_EQ(store.UserCount(), 0);
    EXPECT_EQ(store.CurrentUser(), nullptr);
}

TEST_F(UserDataTest, UsersFilesCutAnywhereAreRejectedAndKept)
{
    const std::vector<uint8_t> whole = UsersFile("Ana").bytes;
    // The last 6 bytes are the current name, so everything before profileEnd is the version, the
    // count and the one profile.
    const std::size_t profileEnd = whole.size() - 6; // the current name "Ana" follows
    std::vector<std::size_t> lengths;
    // The step grows by one every 256 bytes: every length up to 255, then every second length, and
    // so on, which keeps the run short over an 11 KB file.
    for (std::size_t length = 0; length < profileEnd; length += 1 + length / 256)
        lengths.push_back(length);
    // Every length from just before the profile's end up to one byte short of the whole file is
    // tried, covering the edge where the profile is complete but the current name is not.
    for (std::size_t length = profileEnd - 2; length < whole.size(); ++length)
        lengths.push_back(length);
    for (const std::size_t length : lengths)
    {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        TempFolder::WriteBytes(folder / "users.dat", cut);
        std::remove((folder / "users.dat.bad").c_str()); // the last length's copy, which stays otherwise
        // Whatever the cut, the "stale" profile made before the load is gone afterwards; a damaged
        // file replaces what was in memory with what it held.
        store.CreateUser("stale");
        ASSERT_FALSE(store.LoadUsers()) << length;
        // The profile is kept once it is whole; only the current name was cut.
        const bool whole = length >= profileEnd;
        ASSERT_EQ(store.UserCount(), whole ? 1 : 0) << length;
        EXPECT_EQ(store.CurrentUser() != nullptr, whole) << length;
        // The damaged file is copied aside as users.dat.bad with exactly the bytes that were read.
        EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), cut) << length;
    }
    // Only the last length's message is checked; it must call the file damaged.
    EXPECT_NE(std::string(store.lastError.GetData()).find("damaged"), std::string::npos);
}

TEST_F(UserDataTest, AnUnreadableUsersFileIsLeftAsItIsAndNothingIsSavedOverIt)
{
    ASSERT_TRUE(MakeUnreadable(folder / "users.dat"));
    EXPECT_FALSE(store.LoadUsers());
    // A file that cannot be opened for reading is reported as Unreadable, not as damaged.
    EXPECT_EQ(store.UsersFileState(), MivoUsersFile::Unreadable);
    EXPECT_NE(std::string(store.lastError.GetData()).find("Cannot read"), std::string::npos);
    // A profile made in this run is played, never saved, and a second load keeps it.
    ASSERT_TRUE(store.CreateUser("Ana"));
    // While the file cannot be read, saving is refused rather than writing over it, but the
    // profile stays in memory and a second load keeps it.
    EXPECT_FALSE(store.SaveUsers());
    EXPECT_FALSE(store.LoadUsers());
    EXPECT_EQ(store.UserCount(), 1);
    // Booking a finished level, which may save, also leaves the file untouched.
    store.FinishLevel(3017, 100, 10);
    EXPECT_TRUE(IsStillUnreadable(folder / "users.dat"));
    // An unreadable file is not copied aside either.
    EXPECT_FALSE(win32::FileExists((folder / "users.dat.bad").c_str()));
}

int32_t Bits(float value)
{
    int32_t bits;
    // Copying the bytes gives the float's bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Each counter, flag and level result is read at the extremes play reaches, and makes the file
// damaged one step past them.
TEST_F(UserDataTest, CountersOutsideWhatPlayGivesThemMakeAUsersFileDamaged)
{
    store.CreateUser("Ana");
    ASSERT_TRUE(store.SaveUsers());
    const std::vector<uint8_t> good = TempFolder::ReadBytes(folder / "users.dat");
    // Offsets in the file of one profile named "Ana": the 311 flag bytes follow the version, the
    // count and the name, then the quest part; a city takes 74 bytes, a teleport 21.
    constexpr std::size_t flags = 4 + 4 + 6, quest = flags + 11 + 300, teleports = quest + 12 + 75 * 74;
    constexpr std::size_t skill = teleports + 15 * 21, ladder = skill + 16 + 36;
    // Adding one to the bit pattern of a positive float gives the next larger float, so
    // pastLongest is the smallest time just over kMivoLongestLevel.
    const int32_t longest = Bits(kMivoLongestLevel), pastLongest = longest + 1;
    struct Field
    {
        const char* what;
        std::size_t offset, size;                     // of 1 or 4 bytes
        std::vector<std::pair<int32_t, bool>> values; // and whether the file then reads whole
    };
    // Each value is written over one field of the good file, and each paired flag says whether the
    // load must then succeed. Keys and map ids show the bounds: city key 14004 is the last city of
    // slot 14, 14005 is past it, and 15020 is the last map of region 15.
    const Field fields[] = {
        {"tutorial flag", flags, 1, {{1, true}, {2, false}}},
        {"map played flag", flags + 11 + 299, 1, {{1, true}, {255, false}}},
        {"quest score",
         quest,
         4,
         {{kMivoFewestQuestScore, true},
          {kMivoMostQuestScore, true},
          {kMivoFewestQuestScore - 1, false},
          {kMivoMostQuestScore + 1, false}}},
        {"quest difficulty", quest + 4, 4, {{3, true}, {4, false}}},
        {"teleports done", quest + 8, 4, {{15, true}, {16, false}}},
        {"city key", quest + 12, 4, {{14004, true}, {14005, false}}},
        {"city completed", quest + 16, 1, {{1, true}, {2, false}}},
        {"city open", quest + 17, 1, {{1, true}, {3, false}}},
        {"city order", quest + 18, 4, {{4, true}, {5, false}}},
        {"city map", quest + 22, 4, {{15020, true}, {15021, false}}},
        {"city map bonus",
         quest + 26,
         4,
         {{kMivoMostQuestBonus, true}, {kMivoMostQuestBonus + 1, false}, {-1, false}}},
        {"city map moves", quest + 30, 4, {{INT32_MAX, true}, {-1, false}}},
        {"city map time", quest + 34, 4, {{longest, true}, {pastLongest, false}, {0x7F800000, false}}},
        {"teleport target", teleports, 4, {{14, true}, {15, false}}},
        {"teleport done", teleports + 4, 1, {{1, true}, {2, false}}},
        {"teleport map", teleports + 5, 4, {{20015, true}, {20016, false}}},
        {"teleport bonus", teleports + 9, 4, {{kMivoMostQuestBonus, true}, {-1, false}}},
        {"teleport moves", teleports + 13, 4, {{0, true}, {-1, false}}},
        {"teleport time", teleports + 17, 4, {{0, true}, {Bits(-1.0f), false}}},
        {"skill score",
         skill,
         4,
         {{INT32_MIN, true}, {kMivoMostLadderScore, true}, {kMivoMostLadderScore + 1, false}}},
        {"lives", skill + 4, 4, {{kMivoMostLives, true}, {kMivoMostLives + 1, false}}},
        {"skill level", skill + 8, 4, {{299, true}, {300, false}}},
        {"bonus levels done", skill + 12, 4, {{15, true}, {16, false}}},
        {"cube stock 9", skill + 48, 4, {{300, true}, {301, false}}},
        {"ladder map", ladder, 4, {{20001, true}, {-1, false}}},
        {"ladder bonus",
         ladder + 4,
         4,
         {{kMivoFewestSkillBonus, true},
          {kMivoMostSkillBonus, true},
          {kMivoFewestSkillBonus - 1, false},
          {kMivoMostSkillBonus + 1, false}}},
        {"ladder moves", ladder + 8, 4, {{0, true}, {-1, false}}},
        {"ladder time", ladder + 12, 4, {{Bits(42.0f), true}, {0x7FC00000, false}}},
    };
    for (const Field& field : fields)
    {
        for (const auto& [value, read] : field.values)
        {
            std::vector<uint8_t> bytes = good;
            for (std::size_t i = 0; i < field.size; ++i)
                bytes[field.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
            TempFolder::WriteBytes(folder / "users.dat", bytes);
            // An accepted value loads the one profile; a refused one fails the load, keeps no
            // profile and puts "out of range" in the error, which the next check confirms for each
            // pair.
            EXPECT_EQ(store.LoadUsers(), read) << field.what << " " << value;
            EXPECT_EQ(store.UserCount(), read ? 1 : 0) << field.what << " " << value;
            const bool named =
                std::string(store.lastError.GetData()).find("out of range") != std::string::npos;
            EXPECT_EQ(named, !read) << field.what << " " << value;
        }
    }
}

// Three profiles, Cy current, their file's bytes and where each profile begins.
struct ThreeProfiles
{
    std::vector<uint8_t> bytes;
    // Byte offsets where each of the three profile records begins.
    std::size_t starts[3];
};

ThreeProfiles SaveThreeProfiles(MivoUserData& store, const std::string& folder)
{
    // "Cy" is made last and is therefore the current profile written to the file.
    for (const char* name : {"Ana", "Bo", "Cy"})
        store.CreateUser(name);
    EXPECT_TRUE(store.SaveUsers());
    // A profile is 11280 bytes and its name: 6 for "Ana", 5 for the others.
    ThreeProfiles file{TempFolder::ReadBytes(folder + "/users.dat"), {8, 8 + 11286, 8 + 11286 + 11285}};
    return file;
}

std::vector<std::string> Names(const MivoUserData& store)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < store.UserCount(); ++i)
        names.push_back(store.GetUser(i)->name.GetData());
    return names;
}

TEST_F(UserDataTest, ADamagedProfileCostsOnlyItselfAndIsNamed)
{
    const ThreeProfiles file = SaveThreeProfiles(store, folder.path);
    // Bo's lives, beyond what a game can give.
    std::vector<uint8_t> bytes = file.bytes;
    // Lives lie past Bo's 5 name bytes, the 311 flags, the 12-byte quest header, the 75 cities of
    // 74 bytes, the 15 teleports of 21 bytes and the 4-byte skill score.
    const std::size_t lives = file.starts[1] + 5 + 311 + 12 + 75 * 74 + 15 * 21 + 4;
    ASSERT_EQ(IntAt(bytes, lives), 3);
    // Only the low byte changes, so the stored 3 becomes 200.
    bytes[lives] = 200;
    TempFolder::WriteBytes(folder / "users.dat", bytes);

    MivoUserData loaded;
    loaded.SetFolder(folder.path);
    EXPECT_FALSE(loaded.LoadUsers());
    EXPECT_EQ(loaded.UsersFileState(), MivoUsersFile::Damaged);
    // Only Bo is dropped: Cy, read after him, is kept, and the stored current name still selects
    // Cy.
    EXPECT_EQ(Names(loaded), std::vector<std::string>({"Ana", "Cy"}));
    EXPECT_TRUE(loaded.CurrentUser()->name == "Cy");
    ASSERT_EQ(loaded.LostProfiles().size(), 1u);
    EXPECT_TRUE(loaded.LostProfiles()[0] == "Bo");
    // Every record's name could be read, so no loss is reported without a name.
    EXPECT_FALSE(loaded.UnnamedProfilesLost());
    EXPECT_NE(std::string(loaded.lastError.GetData()).find("lost: Bo"), std::string::npos);
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), bytes);
    // The next save keeps those that were read; the copy stays.
    ASSERT_TRUE(loaded.SaveUsers());
    MivoUserData next;
    next.SetFolder(folder.path);
    EXPECT_TRUE(next.LoadUsers());
    EXPECT_EQ(Names(next), std::vector<std::string>({"Ana", "Cy"}));
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), bytes);
}

TEST_F(UserDataTest, AProfileCutOrShiftedEndsWhatIsReadAndWhatReadCleanlyStays)
{
    const ThreeProfiles file = SaveThreeProfiles(store, folder.path);
    // The current name starts right after Cy's 11285-byte record.
    const std::size_t bo = file.starts[1], currentName = file.starts[2] + 11285;
    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::vector<std::string> kept, lost;
        bool unnamedLost;
        const char* current;
    } cases[] = {
        {"cut inside Bo",
         [&](std::vector<uint8_t>& b) { b.resize(bo + 4000); },
         {"Ana"},
         {"Bo"},
         true,
         "Ana"},
        {"Bo's length too long", [&](std::vector<uint8_t>& b) { b[bo] = 200; }, {"Ana"}, {}, true, "Ana"},
        {"Bo's length too short", [&](std::vector<uint8_t>& b) { b[bo] = 1; }, {"Ana"}, {}, true, "Ana"},
        {"cut in the current name",
         [&](std::vector<uint8_t>& b) { b.resize(currentName + 3); },
         {"Ana", "Bo", "Cy"},
         {},
         false,
         "Ana"},
        {"bytes after the end",
         [&](std::vector<uint8_t>& b) { b.insert(b.end(), 40, 7); },
         {"Ana", "Bo", "Cy"},
         {},
         true,
         "Ana"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = file.bytes;
        c.damage(bytes);
        TempFolder::WriteBytes(folder / "users.dat", bytes);
        // The copy from the previous case is removed, so the check below sees only this case's
        // copy.
        std::remove((folder / "users.dat.bad").c_str());
        MivoUserData loaded;
        loaded.SetFolder(folder.path);
        EXPECT_FALSE(loaded.LoadUsers()) << c.what;
        EXPECT_EQ(Names(loaded), c.kept) << c.what;
        std::vector<std::string> lost;
        for (const WeString& name : loaded.LostProfiles())
            lost.push_back(name.GetData());
        EXPECT_EQ(lost, c.lost) << c.what;
        EXPECT_EQ(loaded.UnnamedProfilesLost(), c.unnamedLost) << c.what;
        ASSERT_NE(loaded.CurrentUser(), nullptr) << c.what;
        EXPECT_TRUE(loaded.CurrentUser()->name == c.current) << c.what;
        EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), bytes) << c.what;
    }
}

TEST_F(UserDataTest, ProfilesThatCouldNotBeSavedStayAndAreSavedAtTheNextSavePoint)
{
    store.CreateUser("Ana");
    ASSERT_TRUE(store.SaveUsers());
    const std::string blocker = folder / "users.dat.tmp";
    // A folder in the place of users.dat.tmp makes the save fail, as the next check confirms.
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0); // the file beside it cannot be made
    store.CreateUser("Bo");
    EXPECT_FALSE(store.SaveUsers());
    // The users screen reloads the file on entering: what could not be saved stays.
    EXPECT_TRUE(store.LoadUsers());
    EXPECT_EQ(Names(store), std::vector<std::string>({"Ana", "Bo"}));
    const auto atRestart = [&]
    {
        MivoUserData next;
        next.SetFolder(folder.path);
        EXPECT_TRUE(next.LoadUsers());
        return Names(next);
    };
    // On disk, only what was saved before the block exists.
    EXPECT_EQ(atRestart(), std::vector<std::string>({"Ana"})) << "what was saved before";

    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    // Once the block is gone, this load serves as the save point: it writes the owed profile, so a
    // fresh store then finds both names.
    EXPECT_TRUE(store.LoadUsers()) << "the next save point";
    EXPECT_EQ(atRestart(), std::vector<std::string>({"Ana", "Bo"}));
    // Nothing is left owed, so settling the debts succeeds.
    EXPECT_TRUE(store.SaveWhatIsOwed());
}

TEST_F(UserDataTest, FreedProfilesOrAnotherFolderAreOwedNothing)
{
    store.CreateUser("Ana");
    ASSERT_TRUE(store.SaveUsers());
    const std::string blocker = folder / "users.dat.tmp";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    store.CreateUser("Bo");
    EXPECT_FALSE(store.SaveUsers());
    // FreeAll drops the owed profile, so the next load reads the file again instead of saving the
    // empty memory over it.
    store.FreeAll();
    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    EXPECT_TRUE(store.LoadUsers());
    EXPECT_EQ(Names(store), std::vector<std::string>({"Ana"})) << "read again, not saved over empty";

    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    EXPECT_FALSE(store.SaveUsers());
    TempFolder other;
    // Moving to another folder drops the save owed to the first one: nothing is written in the new
    // folder.
    store.SetFolder(other.path);
    EXPECT_TRUE(store.LoadUsers());
    EXPECT_EQ(store.UserCount(), 0);
    EXPECT_FALSE(win32::FileExists((other / "users.dat").c_str()));

    // Nor are the copies of files of another version that a full disk kept from being made.
    TempFolder older;
    // Both files are 604 bytes, over the 512-byte limit set below, so their copies under version
    // endings cannot be made.
    TempFolder::WriteBytes(older / "users.dat", PlayerFileBytes().Int(23).Zeros(600).bytes);
    TempFolder::WriteBytes(older / "hiscores.dat", PlayerFileBytes().Int(1).Zeros(600).bytes);
    store.SetFolder(older.path);
    {
        const FileSizeLimit full(512);
        ASSERT_TRUE(full.set);
        EXPECT_FALSE(store.LoadUsers());
        EXPECT_FALSE(store.LoadScores());
        // Both loads fail and leave a copy owed for users.dat and one for hiscores.dat.
        EXPECT_TRUE(store.UsersCopyOwed() && store.scores.copy.Owed());
    }
    // After a change of folder, saves in the new folder make neither copy, in either folder.
    store.SetFolder(other.path);
    ASSERT_TRUE(store.CreateUser("Cy"));
    EXPECT_TRUE(store.SaveUsers());
    EXPECT_TRUE(store.SaveScores());
    for (const char* copy : {"users.dat.v23", "hiscores.dat.v1"})
    {
        EXPECT_FALSE(win32::FileExists((other / copy).c_str())) << copy;
        EXPECT_FALSE(win32::FileExists((older / copy).c_str())) << copy;
    }
}

TEST_F(UserDataTest, ScoresThatCouldNotBeSavedOutliveTheWorldListsAndAreSavedLater)
{
    ASSERT_TRUE(store.AddGameScore(Score("Ana", 300, 2)));
    const std::string blocker = folder / "hiscores.dat.tmp";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    // The second score cannot be saved while the folder blocks hiscores.dat.tmp, but it is kept in
    // the tables.
    EXPECT_FALSE(store.AddGameScore(Score("Bo", 500, 2)));
    // The world lists fill the same tables; the local view loads the local ones back.
    store.FillQuestScores(WeString("x\x01Zed\x02") + "900\x02" + "2\x02" + "0");
    ASSERT_EQ(store.TopScore(1, 2), 900);
    // Loading the local scores puts the owed 500 back on top, not the world list's 900, and both
    // local entries are in the table.
    EXPECT_TRUE(store.LoadScores());
    EXPECT_EQ(store.TopScore(1, 2), 500);
    EXPECT_EQ(store.scores.questTables[1].size(), 2u);
    const auto topAtRestart = [&]
    {
        MivoUserData next;
        next.SetFolder(folder.path);
        EXPECT_TRUE(next.LoadScores());
        return next.TopScore(1, 2);
    };
    // On disk the score is still 300 until the debt is paid.
    EXPECT_EQ(topAtRestart(), 300);

    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    // With the block gone, the owed score is written and a new store reads 500.
    EXPECT_TRUE(store.SaveWhatIsOwed());
    EXPECT_EQ(topAtRestart(), 500);
}

TEST_F(UserDataTest, WithoutAFolderProfilesAndScoresLiveInMemoryAndNothingIsWritten)
{
    MivoUserData nowhere;
    // An empty folder keeps everything in memory: loads succeed, saves report false, and the
    // created profile and the added score stay available.
    nowhere.SetFolder("");
    EXPECT_TRUE(nowhere.LoadUsers());
    ASSERT_TRUE(nowhere.CreateUser("Ana"));
    EXPECT_FALSE(nowhere.SaveUsers());
    EXPECT_TRUE(nowhere.LoadUsers());
    EXPECT_EQ(nowhere.UserCount(), 1);
    EXPECT_FALSE(nowhere.AddGameScore(Score("Ana", 300, 2)));
    EXPECT_TRUE(nowhere.LoadScores());
    EXPECT_EQ(nowhere.TopScore(1, 2), 300);
    EXPECT_FALSE(nowhere.SaveWhatIsOwed());
    // No file may appear in the root or the working folder under any of these names.
    for (const char* name : {"/users.dat", "/hiscores.dat", "/upload.dat", "users.dat", ".tmp"})
        EXPECT_FALSE(win32::FileExists(name)) << name;
}

TEST_F(UserDataTest, ScoreSumsStopAtTheLargestScoreInsteadOfWrapping)
{
    MivoUser& user = Player(MivoModeSkill);
    // A level worth 1000 points plus bonuses would pass INT32_MAX, so the sum stops there instead
    // of wrapping negative.
    user.skill.score = INT32_MAX - 5;
    store.levelScore = 1000;
    store.FinishLevel(user.skill.ladder[0].mapId, 100, 10);
    EXPECT_EQ(user.skill.score, INT32_MAX);
    // The end of the ladder with every stock and life a file may hold.
    user.skill.level = kMivoLadderLength - 1;
    // 118 lives and a stock of 300 in every cube kind are the most this test gives a profile at
    // the last ladder level.
    user.skill.lives = 118;
    std::fill(std::begin(user.skill.cubes), std::end(user.skill.cubes), kMivoLadderLength);
    store.FinishLevel(user.skill.ladder[kMivoLadderLength - 1].mapId, 100, 10);
    EXPECT_TRUE(store.gameComplete);
    // Nine stocks of 300 at 100000 each give 270000000, and the cube this level awards adds 100000
    // more; the final score still stops at INT32_MAX.
    EXPECT_EQ(store.cubeBonus, 9 * 300 * 100000 + 100000); // the awarded cube counts too
    EXPECT_EQ(store.finalScore, INT32_MAX);
    // A quest city run on top of a quest score at the top.
    MivoUser& quester = Player(MivoModeQuest, "Bo");
    quester.quest.score = INT32_MAX - 1;
    store.ChooseRegion(0);
    store.SelectCity(0);
    // Every map of the city run is worth INT32_MAX, so the run total clamps after the first, and
    // adding the finished run to a quest score of INT32_MAX - 1 clamps as well.
    store.levelScore = INT32_MAX;
    for (int32_t map = 0; map < kMivoMapsPerCity - 1; ++map)
        store.FinishLevel(1001 + map, 100, 10);
    EXPECT_EQ(store.cityRunPoints, INT32_MAX);
    store.FinishLevel(1004, 100, 10);
    EXPECT_EQ(quester.quest.score, INT32_MAX);
}

TEST_F(UserDataTest, ADamagedProfileCountCostsNoProfileThatIsThere)
{
    const struct
    {
        int32_t count;
        bool moreSaid; // the file speaks of profiles that are not in it
    } counts[] = {{2, false}, {0x7FFFFFFF, false}, {-5, false}};
    for (const auto& damage : counts)
    {
        PlayerFileBytes file = UsersFile("Ana");
        // The count word at bytes 4 to 7 is overwritten lowest byte first with 2, then INT32_MAX,
        // then -5.
        for (int i = 0; i < 4; ++i)
            file.bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(damage.count) >> (8 * i));
        TempFolder::WriteBytes(folder / "users.dat", file.bytes);
        std::remove((folder / "users.dat.bad").c_str());
        EXPECT_FALSE(store.LoadUsers()) << damage.count;
        EXPECT_EQ(store.UsersFileState(), MivoUsersFile::Damaged) << damage.count;
        // In every case the one profile that is there is read whole, the file is reported damaged,
        // no profile is named lost and the file is copied aside.
        ASSERT_EQ(store.UserCount(), 1) << damage.count;
        EXPECT_EQ(store.CurrentUser()->skill.score, 1234) << damage.count;
        EXPECT_TRUE(store.LostProfiles().empty()) << damage.count;
        EXPECT_EQ(store.UnnamedProfilesLost(), damage.moreSaid) << damage.count;
        EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), file.bytes) << damage.count;
    }
}

TEST_F(UserDataTest, FinishingALadderMapMarksItPlayed)
{
    const MivoUser& user = Player(MivoModePractice);
    store.FinishLevel(3017, 100, 10);
    // Map 3017 is marked at index 56, the same index the score tables use for it in a later test.
    EXPECT_EQ(user.mapsPlayed[56], 1);
    store.FinishLevel(20003, 100, 10);
    // Bonus map 20003 marks nothing, so the one flag set by 3017 is still the only one.
    EXPECT_EQ(std::count(std::begin(user.mapsPlayed), std::end(user.mapsPlayed), 1), 1);
}

TEST_F(UserDataTest, WithoutAProfileBookingsChangeNothing)
{
    // The mode is set but there is no profile; each call must do nothing, and each query must give
    // 0 or PLACE_ABSENT.
    store.gameMode = MivoModeSkill;
    store.FinishLevel(3017, 100, 10);
    store.BeginLevel(false);
    store.EndGame();
    store.CheckSkillBonusLevel();
    EXPECT_EQ(store.SkillMapId(), 0);
    EXPECT_EQ(store.QuestMapId(), 0);
    EXPECT_EQ(store.CityState(0), PLACE_ABSENT);
}

TEST_F(UserDataTest, SkillLevelBonusesAndTheAwardedCube)
{
    MivoUser& user = Player(MivoModeSkill);
    store.levelScore = 500;
    store.moves = 4;
    const int32_t mapId = user.skill.ladder[0].mapId;
    // Time limit 60 and time 20.5 give a time bonus of 390; four moves give 2500. The total of
    // 2890 is added to the 500 points of the level, making a score of 3390.
    store.FinishLevel(mapId, 60.0f, 20.5f);
    EXPECT_EQ(store.timeBonus, 390);
    EXPECT_EQ(store.movesBonus, 2500);
    EXPECT_EQ(store.totalBonus, 2890);
    EXPECT_EQ(user.skill.score, 3390);
    // The awarded cube is a kind from 1 to 9; its stock goes from 0 to 1 at index kind - 1.
    ASSERT_GE(store.awardedCube, 1);
    ASSERT_LE(store.awardedCube, 9);
    EXPECT_EQ(user.skill.cubes[store.awardedCube - 1], 1);
    EXPECT_EQ(user.skill.level, 1);
    EXPECT_EQ(user.skill.ladder[0].bonus, 2890);
    EXPECT_EQ(user.skill.ladder[0].moves, 4);
    EXPECT_EQ(user.skill.ladder[0].time, 20.5f);
    // The ladder entry keeps the played map id and records the bonus, moves and time.
    EXPECT_EQ(user.skill.ladder[0].mapId, mapId);
    EXPECT_EQ(store.lastLevelResult.bonus, 2890);
}

TEST_F(UserDataTest, UsedCubesCutTheBonuses)
{
    // Cube kind, then the expected time and moves bonus for 390 and 2500, and the block points.
    const int32_t expected[10][3] = {{390, 2500, 500}, {312, 2500, 500}, {234, 2500, 500}, {117, 2500, 500},
                                     {195, 1250, 500}, {117, 1250, 500}, {390, 2500, 500}, {0, 0, 500},
                                     {0, 2500, 500},   {0, 0, 0}};
    for (int32_t cube = 0; cube <= 9; ++cube)
    {
        // A new store for each kind keeps the score and the awarded cubes from adding up across
        // rows.
        MivoUserData fresh;
        fresh.SetFolder(folder.path);
        fresh.CreateUser("x");
        fresh.gameMode = MivoModeSkill;
        fresh.levelScore = 500;
        fresh.moves = 4;
        fresh.usedCube = cube;
        fresh.FinishLevel(1001, 60.0f, 20.5f);
        EXPECT_EQ(fresh.timeBonus, expected[cube][0]) << cube;
        EXPECT_EQ(fresh.movesBonus, expected[cube][1]) << cube;
        EXPECT_EQ(fresh.CurrentUser()->skill.score,
                  expected[cube][0] + expected[cube][1] + expected[cube][2]);
        // The used cube is spent by the level and reset to 0.
        EXPECT_EQ(fresh.usedCube, 0);
    }
}

TEST_F(UserDataTest, TheLastLadderLevelEndsTheGameWithCubeAndLifeBonuses)
{
    MivoUser& user = Player(MivoModeSkill);
    // Level 299 is the last ladder index, so finishing it completes the game.
    user.skill.level = 299;
    user.skill.lives = 2;
    user.skill.cubes[0] = 3; // the level awards the fourth
    user.skill.score = 10;
    store.moves = 0;
    store.FinishLevel(user.skill.ladder[299].mapId, 10.0f, 10.0f);
    EXPECT_TRUE(store.gameComplete);
    // The sum is the three stocked cubes plus the one the level awards, whatever its kind.
    EXPECT_EQ(store.cubeSum, 4);
    // The cube and life bonuses together make 2400000, which is added to the profile's score of 10
    // to give the final score.
    EXPECT_EQ(store.cubeBonus + store.livesBonus, 2400000);
    EXPECT_EQ(store.finalScore, 10 + 2400000);
    EXPECT_EQ(store.finalLevel, 300);
    // Completing the game resets the profile for a new ladder: level 0, 3 lives and a score of 0.
    EXPECT_EQ(user.skill.level, 0);
    EXPECT_EQ(user.skill.lives, 3);
    EXPECT_EQ(user.skill.score, 0);
}

TEST_F(UserDataTest, LosingTheLastLifeEndsTheSkillGame)
{
    MivoUser& user = Player(MivoModeSkill);
    user.skill.level = 40;
    user.skill.score = 77;
    store.BeginLevel(false);
    store.BeginLevel(true);
    // Three lives go down to two after the first two calls, the third call still leaves the game
    // running and the fourth ends it.
    EXPECT_EQ(user.skill.lives, 2);
    store.BeginLevel(false);
    EXPECT_FALSE(store.outOfLives);
    store.BeginLevel(false);
    EXPECT_TRUE(store.outOfLives);
    // The final score and level are taken from the profile before it is reset to 3 lives.
    EXPECT_EQ(store.finalScore, 77);
    EXPECT_EQ(store.finalLevel, 40);
    EXPECT_EQ(user.skill.lives, 3);
}

TEST_F(UserDataTest, BonusLevelsAreDueEvery15LevelsFrom50WhileBonusMapsLast)
{
    MivoUser& user = Player(MivoModeSkill);
    // Level 49 is before the first bonus level at 50, so none is due.
    user.skill.level = 49;
    store.CheckSkillBonusLevel();
    EXPECT_EQ(store.bonusIndex, -1);
    // Level 65 is 50 + 15, and with one bonus level done the second, index 1, is due; it plays map
    // 20001 + 1.
    user.skill.level = 65;
    user.skill.bonusLevelsDone = 1;
    store.CheckSkillBonusLevel();
    EXPECT_EQ(store.bonusIndex, 1);
    EXPECT_EQ(store.SkillMapId(), 20002);
    // Finishing the bonus map clears the due index, counts it as done and gives one extra life.
    store.FinishLevel(20002, 60, 10);
    EXPECT_EQ(store.bonusIndex, -1);
    EXPECT_EQ(user.skill.bonusLevelsDone, 2);
    EXPECT_EQ(user.skill.lives, 4);
    // Level 275 would call for a sixteenth bonus level, but there are only fifteen bonus maps.
    user.skill.level = 50 + 15 * 15;
    user.skill.bonusLevelsDone = 15;
    store.CheckSkillBonusLevel();
    EXPECT_EQ(store.bonusIndex, -1); // no sixteenth bonus map
}

// Quest: a region chosen for slot 0 and city 1 selected.
class QuestTest : public UserDataTest
{
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        // Difficulty 3 is the highest value a file may hold. Region 6 is chosen for slot 0, so its
        // cities are keyed 6000 to 6004, and the first of them is selected.
        user = &Player(MivoModeQuest);
        user->quest.difficulty = 3;
        store.regionSlot = 0;
        store.ChooseRegion(6);
        store.SelectCity(6000);
    }

    // The points the city's four maps made.
    int32_t PlayCity()
    {
        // Each map is played for 10 block points with five moves at a time of 50; the sum of 10
        // plus the total bonus per map is what the quest score should grow by.
        int32_t points = 0;
        for (int32_t m = 0; m < kMivoMapsPerCity; ++m)
        {
            store.levelScore = 10;
            store.moves = 5;
            store.FinishLevel(store.QuestMapId(), 0, 50.0f);
            points += 10 + store.totalBonus;
        }
        return points;
    }

    MivoUser* user = nullptr;
};

TEST_F(QuestTest, ChoosingARegionKeysItsCitiesAndOpensOne)
{
    int32_t open = 0;
    for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
    {
        // A chosen region keys slot 0's cities as region * 1000 + city, from 6000 to 6004.
        EXPECT_EQ(user->quest.regions[0][c].key, 6000 + c);
        open += user->quest.regions[0][c].open;
    }
    EXPECT_EQ(open, 1);
    // CityKey maps a key back to its city index: 6003 gives 3.
    EXPECT_EQ(store.CityKey(6003), 3);
    // The opened city may be any one of the five, so city 0 may be open or locked.
    EXPECT_EQ(store.CityState(6000) == PLACE_OPEN || store.CityState(6000) == PLACE_LOCKED, true);
    EXPECT_EQ(store.CityState(12345), PLACE_ABSENT);
    // Region 2 goes to slot 1 because slot 0 is taken; with slots 0 and 1 taken, region 3 is not
    // placed at all.
    store.ChooseRegion(2); // slot 0 is taken: slot 1
    EXPECT_EQ(user->quest.regions[1][0].key, 2000);
    store.ChooseRegion(3); // slots 0 and 1 taken: nothing
    EXPECT_EQ(user->quest.regions[2][0].key, -1);
    // Regions 15 and -1 are outside the table, yet the users file has still been saved.
    store.ChooseRegion(15);
    store.ChooseRegion(-1);
    EXPECT_FALSE(TempFolder::ReadBytes(folder / "users.dat").empty()); // saved in every case
}

TEST_F(QuestTest, QuestBonusesScaleWithLevelAndDifficulty)
{
    store.moves = 5;
    store.FinishLevel(store.QuestMapId(), 0, 50.9f);
    // At difficulty 3 the first map's level bonus is 1 * 100 * 3 = 300; the second map's is 2 *
    // 100 * 3 = 600.
    EXPECT_EQ(store.timeBonus, 2000);
    EXPECT_EQ(store.movesBonus, 2000);
    EXPECT_EQ(store.levelBonus, 300);
    EXPECT_EQ(store.mapInCity, 1);
    // A time under one second earns no time bonus.
    store.FinishLevel(store.QuestMapId(), 0, 0.5f); // under a second: no time bonus
    EXPECT_EQ(store.timeBonus, 0);
    EXPECT_EQ(store.levelBonus, 600);
    user->quest.difficulty = 2;
    store.FinishLevel(store.QuestMapId(), 0, 3.0f);
    // At difficulty 2 the third map's level bonus is 3 * 100 * 2 = 600, and a time of 3 seconds
    // earns 16666.
    EXPECT_EQ(store.timeBonus, 16666);
    EXPECT_EQ(store.levelBonus, 600);
    user->quest.difficulty = 1;
    store.FinishLevel(store.QuestMapId(), 0, 3.0f);
    // At difficulty 1 neither time nor moves earn a bonus, and the fourth map's level bonus is 4 *
    // 100 * 1 = 400.
    EXPECT_EQ(store.timeBonus + store.movesBonus, 0);
    EXPECT_EQ(store.levelBonus, 400);
}

TEST_F(QuestTest, TheFourthMapCompletesTheCityAndOpensBothNeighbours)
{
    const int32_t points = PlayCity();
    EXPECT_EQ(store.mapInCity, 4);
    EXPECT_EQ(store.CityState(6000), PLACE_FINISHED);
    // City 4's state depends on whether it was already completed, since it is a neighbour of city
    // 0.
    EXPECT_EQ(store.CityState(6004), user->quest.regions[0][4].completed ? PLACE_FINISHED : PLACE_OPEN);
    // City 0's neighbours are 4 and 1, so the five cities form a ring, and both open when city 0
    // is finished.
    EXPECT_EQ(user->quest.regions[0][4].open, 1);
    EXPECT_EQ(user->quest.regions[0][1].open, 1);
    EXPECT_EQ(store.CompletedQuestMaps(), 4);
    // The whole run's points pass into the quest score only when the city is completed.
    EXPECT_EQ(user->quest.score, points);
    EXPECT_EQ(store.cityRunPoints, 0) << "the run's points are the quest score's now";
    EXPECT_EQ(user->quest.teleports[0].targetRegion, -1);
}

TEST_F(QuestTest, ACompletedSlotOpensTeleportsTowardThePreviousAndItsOwnRegion)
{
    for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
    {
        store.SelectCity(6000 + c);
        PlayCity();
    }
    // Finishing every city of slot 0, which holds region 6, opens one teleport toward region 5 and
    // one toward region 6.
    EXPECT_EQ(user->quest.teleports[0].targetRegion, 5);
    EXPECT_EQ(user->quest.teleports[1].targetRegion, 6);
    EXPECT_EQ(user->quest.teleports[2].targetRegion, -1);
    EXPECT_EQ(store.TeleportState(6), PLACE_OPEN);
    EXPECT_EQ(store.TeleportState(7), PLACE_ABSENT);

    // The teleport toward region 5 is the first, so it plays bonus map 20001 as level 1.
    store.SelectTeleport(5);
    EXPECT_EQ(store.bonusIndex, 0);
    EXPECT_EQ(store.QuestMapId(), 20001);
    EXPECT_EQ(store.CurrentLevelNumber(MivoModeQuest), 1);
    store.moves = 1;
    store.FinishLevel(20001, 0, 10.0f);
    // The teleport level bonus here is 2 * 100 * 10 * 3 = 6000 at difficulty 3.
    EXPECT_EQ(store.levelBonus, 2 * 100 * 10 * 3);
    EXPECT_EQ(user->quest.teleportsDone, 1);
    EXPECT_EQ(store.TeleportState(5), PLACE_FINISHED);
    // Finishing the teleport places region 5 in the next slot, keyed from 5000.
    EXPECT_EQ(user->quest.regions[1][0].key, 5000); // the teleport chose region 5 for slot 1
    EXPECT_EQ(store.bonusIndex, -1);
}

TEST_F(QuestTest, AGatesPointsGoIntoTheQuestScoreAndALastGateEndsTheQuestWithThem)
{
    user->quest.score = 5000;
    user->quest.teleports[0].targetRegion = 5;
    // Selecting a teleport drops points from a city run left unfinished instead of adding them to
    // the gate's points.
    store.cityRunPoints = 70; // of a city run left unfinished: lost, not the gate's
    store.SelectTeleport(5);
    EXPECT_EQ(store.cityRunPoints, 0);
    store.levelScore = 40;
    store.moves = 4;
    store.FinishLevel(20001, 0, 20.0f);
    // The gate's points are its 40 block points plus the level, moves and time bonuses, all of
    // which go into the quest score.
    const int32_t first = 40 + store.totalBonus;
    EXPECT_EQ(store.totalBonus, store.levelBonus + store.movesBonus + store.timeBonus);
    EXPECT_EQ(user->quest.score, 5000 + first);

    // The fifteenth gate: its points are in the final score, and the new quest starts at 0.
    user->quest.teleportsDone = kMivoTeleportCount - 1;
    user->quest.teleports[14].targetRegion = 9;
    store.SelectTeleport(9);
    store.levelScore = 15;
    store.FinishLevel(20015, 0, 20.0f);
    EXPECT_TRUE(store.gameComplete);
    EXPECT_EQ(store.finalScore, 5000 + first + 15 + store.totalBonus);
    EXPECT_EQ(user->quest.score, 0);
}

TEST_F(QuestTest, AHeldRegionIsSkippedByTheTeleport)
{
    user->quest.teleports[0].targetRegion = 6; // region 6 is held by slot 0
    store.SelectTeleport(6);
    store.FinishLevel(20001, 0, 10.0f);
    // Region 6 is already held by slot 0, so the teleport skips ahead to region 7.
    EXPECT_EQ(user->quest.regions[1][0].key, 7000);
}

TEST_F(QuestTest, ExchangedCitiesSwapOrderAndResultsOnly)
{
    user->quest.regions[0][1].maps[2].bonus = 42;
    // Swapping cities 1 and 3 of slot 0 moves their order numbers and map results, while each
    // position keeps its own key.
    store.ExchangeCities(0, 1, 3);
    EXPECT_EQ(user->quest.regions[0][3].maps[2].bonus, 42);
    EXPECT_EQ(user->quest.regions[0][3].orderNumber, 1);
    EXPECT_EQ(user->quest.regions[0][3].key, 6003);
    // A city index of 5, past the last city, and a slot of -1 both change nothing, so city 1 still
    // holds order number 3 from the first swap.
    store.ExchangeCities(0, 1, 5);
    store.ExchangeCities(-1, 1, 2);
    EXPECT_EQ(user->quest.regions[0][1].orderNumber, 3);
}

TEST_F(QuestTest, QuestPositionsOutsideTheTablesBookNothing)
{
    // Slot 15 is past the last slot, and map 7 is past the city's four, so neither booking adds
    // points nor gives a map id.
    store.regionSlot = 15;
    store.FinishLevel(1001, 0, 10.0f);
    store.regionSlot = 0;
    store.mapInCity = 7;
    store.FinishLevel(1001, 0, 10.0f);
    EXPECT_EQ(store.QuestMapId(), 0);
    EXPECT_EQ(user->quest.score, 0);
    EXPECT_EQ(store.cityRunPoints, 0);
}

TEST_F(QuestTest, EndingTheQuestLeavesTheScoreAndDealsANewOne)
{
    user->quest.score = 999;
    // Ending the quest moves its score into the final score and deals a new quest: difficulty 0,
    // and no region chosen in slot 0.
    store.EndGame();
    EXPECT_EQ(store.finalScore, 999);
    EXPECT_EQ(user->quest.score, 0);
    EXPECT_EQ(user->quest.difficulty, 0);
    EXPECT_EQ(user->quest.regions[0][0].key, -1);
}

// A save that works is a save point for what the other files are owed, and its error says what
// each of them still is owed; once they can be written, the next save point says nothing.
TEST_F(UserDataTest, ASavePointKeepsTheErrorOfEveryOwedSave)
{
    struct File
    {
        const char* name;
        const char* error;
        std::function<bool(MivoUserData&)> save;
    };
    // Each file has its own save call and the error its failed save leaves behind; the upload file
    // is written by appending one level score.
    const File files[] = {
        {"users.dat", "Cannot write the player file", [](MivoUserData& s) { return s.SaveUsers(); }},
        {"hiscores.dat", "Cannot write the score file", [](MivoUserData& s) { return s.SaveScores(); }},
        {"upload.dat", "Cannot write the upload file",
         [](MivoUserData& s)
         { return s.AppendUpload(1, MivoMakeLevelScorePayload(LevelScore("Ana", 5, 3017))); }},
    };
    // Every ordered pair of different files is tried: one save is blocked and owed, and another
    // succeeds as the save point.
    for (const File& owed : files)
    {
        for (const File& point : files)
        {
            if (&owed == &point)
                continue;
            // A new folder and store for each pair keep blockers and owed saves from crossing
            // between pairs.
            const TempFolder own;
            MivoUserData saving;
            saving.SetFolder(own.path);
            saving.CreateUser("Ana");
            const std::string blocker = own / owed.name + ".tmp";
            ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
            ASSERT_FALSE(owed.save(saving));
            // The error is cleared so that whatever remains after the next save comes from that
            // save alone.
            saving.lastError = "";
            EXPECT_TRUE(point.save(saving)) << point.name;
            // The successful save still reports the owed file's error while that file cannot be
            // written.
            EXPECT_NE(std::string(saving.lastError.GetData()).find(owed.error), std::string::npos)
                << owed.name << " owed at the save of " << point.name << ": " << saving.lastError.GetData();
            ASSERT_EQ(rmdir(blocker.c_str()), 0);
            // With the block gone, the next save point writes the owed file as well and leaves no
            // error.
            EXPECT_TRUE(point.save(saving)) << point.name;
            EXPECT_TRUE(saving.lastError.IsEmpty()) << saving.lastError.GetData();
        }
    }
}

TEST_F(UserDataTest, RecordedScoresAreSavedAndQueued)
{
    MivoScore score;
    score.name = "Ana";
    score.score = 5000;
    score.difficulty = 2;
    score.mode = 1;
    // The score is for mode 1 at difficulty 2, which TopScore reads back with those two arguments
    // in that order.
    ASSERT_TRUE(store.AddGameScore(score));
    MivoLevelScore level;
    level.name = "Ana";
    level.bonus = 10;
    level.mapId = 3017;
    ASSERT_TRUE(store.AddLevelScore(level));
    // Each recorded score is queued for upload: a 4-byte header followed by two entries of 1033
    // bytes.
    EXPECT_EQ(TempFolder::ReadBytes(folder / "upload.dat").size(), 4u + 2 * 1033u);
    MivoUserData loaded;
    loaded.SetFolder(folder.path);
    ASSERT_TRUE(loaded.LoadScores());
    EXPECT_EQ(loaded.TopScore(1, 2), 5000);
    EXPECT_EQ(loaded.scores.levelTables[56].size(), 1u);
    // Difficulty 4 and map 16001 are both outside the tables, so neither is recorded nor queued,
    // and the upload file keeps its size.
    score.difficulty = 4;
    EXPECT_FALSE(store.AddGameScore(score));
    level.mapId = 16001;
    EXPECT_FALSE(store.AddLevelScore(level));
    EXPECT_EQ(TempFolder::ReadBytes(folder / "upload.dat").size(), 4u + 2 * 1033u);
}

TEST_F(UserDataTest, AnUnreadableScoreFileGetsNoSaveFromANewScore)
{
    ASSERT_TRUE(MakeUnreadable(folder / "hiscores.dat"));
    MivoScore score;
    score.name = "Ana";
    score.score = 1;
    score.mode = 2;
    // Neither a game score nor a level score is saved over a score file that cannot be read, and
    // that file is not copied aside.
    EXPECT_FALSE(store.AddGameScore(score));
    MivoLevelScore level;
    level.name = "Ana";
    level.mapId = 3017;
    EXPECT_FALSE(store.AddLevelScore(level));
    EXPECT_TRUE(IsStillUnreadable(folder / "hiscores.dat"));
    EXPECT_FALSE(win32::FileExists((folder / "hiscores.dat.bad").c_str()));
}

TEST_F(UserDataTest, ADamagedScoreFileIsKeptWhenANewScoreIsRecorded)
{
    // The count of 0x7FFFFFFF is far more than eight bytes can hold, so the file reads as damaged.
    const std::vector<uint8_t> damaged = PlayerFileBytes().Int(2).Int(0x7FFFFFFF).bytes;
    TempFolder::WriteBytes(folder / "hiscores.dat", damaged);
    MivoScore score;
    score.name = "Ana";
    score.score = 1;
    score.mode = 2;
    EXPECT_TRUE(store.AddGameScore(score));
    // The damaged file is copied aside first; the new file then holds only the new score, which is
    // read back for mode 2 at difficulty 0.
    EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat.bad"), damaged);
    ASSERT_TRUE(store.LoadScores());
    EXPECT_EQ(store.TopScore(2, 0), 1);
}

// A player file the game does not read whole: of an older or a newer version, or damaged.
struct UnreadFile
{
    const char* name;
    // Version words written into the two files; the damaged case writes 0 into both.
    int32_t usersVersion, scoresVersion;
    MivoUsersFile state;
    const char* usersCopy; // the endings of their copies
    const char* scoresCopy;
    const char* scoresKey; // what the player is told of hiscores.dat
    bool partlyRead;       // what reads cleanly is kept: the one player, the one score
};

// What keeps the folder from taking the copy while it lives: nothing, a full disk, or a folder
// that may not be written (a save then runs as a user who may not write it).
enum class Blocker
{
    Room,
    FullDisk,
    ReadOnly
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<UnreadFile, Blocker>>& info)
{
    // The name joins the file kind and the blocker in enum order, for example "OlderFullDisk".
    static const char* const kBlockers[] = {"Room", "FullDisk", "ReadOnly"};
    return std::string(std::get<0>(info.param).name) + kBlockers[static_cast<int>(std::get<1>(info.param))];
}

// gtest calls this to print a parameter; the index passed with it is not used by CaseName.
void PrintTo(const std::tuple<UnreadFile, Blocker>& c, std::ostream* out)
{
    *out << CaseName({c, 0});
}

class UnreadFileCopy : public ::testing::TestWithParam<std::tuple<UnreadFile, Blocker>>
{
protected:
    // The folder blocked as the parameter says; unblocked once `blocked` is reset.
    void Block()
    {
        // The 512-byte limit is below the size of either file, so neither copy can be written;
        // mode 0555 removes write permission from the folder.
        if (std::get<1>(GetParam()) == Blocker::FullDisk)
            blocked.emplace(512); // below the size of either file
        else if (std::get<1>(GetParam()) == Blocker::ReadOnly)
            chmod(folder.path.c_str(), 0555);
    }
    void Unblock()
    {
        // Both blocks are undone whatever the parameter; restoring mode 0755 does nothing harmful
        // when the folder was never made read-only.
        blocked.reset();
        chmod(folder.path.c_str(), 0755);
    }
    bool Blocks() const { return std::get<1>(GetParam()) != Blocker::Room; }
    // Writes the file `name` as this version would, with its version word made `version`.
    std::vector<uint8_t> WriteAs(const char* name, int32_t version, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> other = bytes;
        // The version word is the first 4 bytes, overwritten in host byte order; the returned
        // bytes are the ones the copies must later match.
        std::memcpy(other.data(), &version, sizeof(version));
        TempFolder::WriteBytes(folder / name, other);
        return other;
    }
    // Runs the walk where the folder can be blocked: as a user who may not write it when the
    // folder is to be read-only and this process may write anywhere. False when that could not
    // be set up.
    template <typename Walk> bool Run(Walk walk)
    {
        // Without root the folder's mode already blocks writes, so the walk runs in this process;
        // root ignores the mode, so it needs a process running under another id.
        if (std::get<1>(GetParam()) != Blocker::ReadOnly || geteuid() != 0)
        {
            walk();
            return true;
        }
        // The folder is handed to the child's id so that, once switched, the child may change its
        // mode in Block and Unblock.
        if (chown(folder.path.c_str(), 65534, 65534) != 0)
            return false;
        const int code = InChild(
            [&]
            {
                // The group is switched before the user, because giving up root first would leave
                // setgid without the right to switch; 77 reports that the switch failed.
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    return 77;
                walk();
                // The child's failures do not reach this process's results, so they come back as
                // exit code 1.
                return ::testing::Test::HasFailure() ? 1 : 0;
            });
        EXPECT_NE(code, 1) << "the walk failed in its own process (see above)";
        // Only a failed switch counts as a setup that could not be made.
        return code != 77;
    }

    TempFolder folder;
    std::optional<FileSizeLimit> blocked;
};

// The file is left as it is and none of it is shown; the run's player and score are kept while
// the copy cannot be made; the first save point after the folder takes it keeps the copy, byte
// for byte, then saves them; and the next start reads both files whole, with nothing to tell.
TEST_P(UnreadFileCopy, IsKeptBeforeTheRunIsSavedOverIt)
{
    const UnreadFile& file = std::get<0>(GetParam());
    // The users file is the one-profile image with its version word replaced by the case's.
    const std::vector<uint8_t> users = WriteAs("users.dat", file.usersVersion, UsersFile("Ana").bytes);
    MivoScoreTables written;
    written.InsertGameScore(Score("Ana", 700, 3));
    ASSERT_TRUE(written.Save(folder / "hiscores.dat"));
    // The score file is saved by the current code with one score of 700 for mode 1, difficulty 3,
    // then given the case's version word.
    const std::vector<uint8_t> scores =
        WriteAs("hiscores.dat", file.scoresVersion, TempFolder::ReadBytes(folder / "hiscores.dat"));
    const bool ran = Run(
        [&]
        {
            // The shared queues of save and read problems are emptied so that messages from
            // another case are not counted here.
            saveProblems.Clear();
            readProblems.Clear();
            MivoUserData store;
            store.SetFolder(folder.path);
            Block();
            EXPECT_FALSE(store.LoadUsers());
            EXPECT_EQ(store.UsersFileState(), file.state);
            EXPECT_EQ(store.UsersCopyOwed(), Blocks());
            // Only the damaged case reads part of the files: the one player and the one score;
            // other versions show nothing.
            EXPECT_EQ(store.UserCount(), file.partlyRead ? 1 : 0);
            EXPECT_FALSE(store.LoadScores());
            EXPECT_EQ(store.TopScore(1, 3), file.partlyRead ? 700 : 0) << "nothing of another version shown";
            // When the copy can be made, hiscores.dat is rewritten at once in the current version,
            // so the problem is told only once; while blocked it keeps the case's version.
            EXPECT_EQ(IntAt(TempFolder::ReadBytes(folder / "hiscores.dat"), 0),
                      Blocks() ? file.scoresVersion : MivoScoreTables::kFileVersion)
                << "written anew at once once its copy is kept: told of once";
            MivoReadProblem told;
            ASSERT_TRUE(readProblems.Take(told));
            EXPECT_EQ(told.key, WeString(file.scoresKey));
            EXPECT_EQ(told.copyOwed, Blocks());
            // A copy that is owed has no place kept yet, so keptIn is empty exactly when the
            // folder blocks.
            EXPECT_EQ(told.keptIn.empty(), Blocks());

            ASSERT_TRUE(store.CreateUser("Zed"));
            // The new player can be saved only when the folder takes the copy first.
            EXPECT_EQ(store.SaveUsers(), !Blocks());
            store.gameMode = MivoModeSkill;
            store.AddLevelScore(LevelScore("Zed", 50, 3017, 5, 20.0f));
            if (Blocks())
            {
                EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat"), users) << "left as it is";
                EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat"), scores);
                // The blocked save reports either a full disk or a read-only folder, as the
                // blocker says.
                EXPECT_EQ(saveProblems.TakeMessage(), std::get<1>(GetParam()) == Blocker::FullDisk
                                                          ? "UI: Disk full"
                                                          : "UI: Folder read-only");
            }
            // Reloading keeps the run's player alongside anything read from the file.
            EXPECT_TRUE(store.LoadUsers()) << "read again, the run's player stays";
            EXPECT_EQ(store.UserCount(), file.partlyRead ? 2 : 1);
            Unblock();
            // After unblocking, paying the debts makes both copies and then writes the run's
            // player and score.
            EXPECT_TRUE(store.SaveWhatIsOwed()) << store.lastError.GetData();
        });
    if (!ran)
        GTEST_SKIP() << "no user without rights to run as";
    // Each copy keeps the original bytes under its ending, for example users.dat.v23 or
    // hiscores.dat.bad.
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat" + file.usersCopy), users);
    EXPECT_EQ(TempFolder::ReadBytes(folder / "hiscores.dat" + file.scoresCopy), scores);
    readProblems.Clear();
    MivoUserData next;
    next.SetFolder(folder.path);
    EXPECT_TRUE(next.LoadUsers()) << next.lastError.GetData();
    EXPECT_EQ(next.UserCount(), file.partlyRead ? 2 : 1);
    EXPECT_NE(next.FindUser("Zed"), nullptr);
    EXPECT_TRUE(next.LoadScores()) << next.lastError.GetData();
    // The level score for map 3017 was saved, at the same index 56 used earlier.
    EXPECT_EQ(next.scores.levelTables[56].size(), 1u);
    EXPECT_EQ(next.TopScore(1, 3), file.partlyRead ? 700 : 0);
    MivoReadProblem told;
    // A clean start has no read problem left to tell.
    EXPECT_FALSE(readProblems.Take(told)) << told.key.GetData();
}

// Three file kinds crossed with three blockers give nine cases, each named by CaseName.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadFileCopy,
    ::testing::Combine(::testing::Values(UnreadFile{"Older", 23, 1, MivoUsersFile::OlderVersion, ".v23",
                                                    ".v1", "UI: Score file older version", false},
                                         UnreadFile{"Newer", 25, 3, MivoUsersFile::NewerVersion, ".v25",
                                                    ".v3", "UI: Score file newer version", false},
                                         UnreadFile{"Damaged", 0, 0, MivoUsersFile::Damaged, ".bad", ".bad",
                                                    "UI: Score file damaged", true}),
                       ::testing::Values(Blocker::Room, Blocker::FullDisk, Blocker::ReadOnly)),
    CaseName);
} // namespace
