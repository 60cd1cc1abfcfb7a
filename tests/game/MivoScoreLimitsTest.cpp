#include "MivoScoreLimits.h"

#include "MivoUserData.h"
#include "WeTimer.h"
#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The extremes of what play gives are reached by the bookkeeping itself and read back from the
// player files it writes.

namespace
{

TEST(MivoScoreLimits, ThePlayClockStopsAtTheLongestLevel)
{
    EXPECT_LE(WeTimer().maximumDelta, kMivoLongestFrame) << "no frame is longer";
    float clock = std::nextafter(kMivoLongestLevel / 2, 0.0f);
    for (int frame = 0; frame < 20000000 && clock < kMivoLongestLevel; ++frame)
        clock += kMivoLongestFrame;
    EXPECT_EQ(clock, kMivoLongestLevel);
    clock += kMivoLongestFrame;
    EXPECT_EQ(clock, kMivoLongestLevel);
}

// Every region chosen and every city completed; all but the last gate done, and that one open.
void AtTheLastGate(MivoUserData& store, MivoUser& user)
{
    for (int32_t slot = 0; slot < kMivoRegionCount; ++slot)
    {
        for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        {
            MivoQuestCity& city = user.quest.regions[slot][c];
            city.key = MivoPlaceKey{slot, c}.Key();
            city.completed = city.open = 1;
        }
        user.quest.teleports[slot].targetRegion = slot;
        user.quest.teleports[slot].done = slot + 1 < kMivoTeleportCount;
    }
    user.quest.teleportsDone = kMivoTeleportCount - 1;
    store.SelectTeleport(kMivoTeleportCount - 1);
}

// The quest's last city map: every city before it completed, its three maps won.
void AtTheLastCityMap(MivoUserData& store, MivoUser& user)
{
    AtTheLastGate(store, user);
    MivoQuestCity& last = user.quest.regions[kMivoRegionCount - 1][kMivoCitiesPerRegion - 1];
    last.completed = 0;
    store.SelectCity(last.key);
    store.mapInCity = kMivoMapsPerCity - 1;
}

// The skill ladder's last level, with every cube one a level gives and the most lives.
void AtTheLastLadderLevel(MivoUser& user)
{
    user.skill.level = kMivoLadderLength - 1;
    user.skill.lives = kMivoMostLives;
    user.skill.bonusLevelsDone = kMivoTeleportCount;
    for (int32_t level = 0; level < kMivoLadderLength - 1; ++level)
        ++user.skill.cubes[level % kMivoCubeKinds];
}

// Won at once, or within its first second in a quest, in one move.
constexpr float kAtOnce = 0.001f, kFirstSecond = 1.5f;

struct Extreme
{
    const char* what;
    int32_t mode, difficulty;
    int32_t blockPoints;                                  // of the last level played
    std::function<void(MivoUserData&, MivoUser&)> before; // the state the earlier play leaves
    std::function<void(MivoUserData&, MivoUser&)> play;   // the last step
    bool gameEnds;                                        // else a level's result is booked
};

void PrintTo(const Extreme& extreme, std::ostream* out)
{
    *out << extreme.what;
}

class PlayExtremes : public ::testing::TestWithParam<Extreme>
{
protected:
    // Users.dat and hiscores.dat read whole by the next start.
    MivoUserData NextStart() const
    {
        MivoUserData next;
        next.SetFolder(folder.path);
        EXPECT_TRUE(next.LoadUsers()) << next.lastError.GetData();
        EXPECT_TRUE(next.LoadScores()) << next.lastError.GetData();
        return next;
    }

    TempFolder folder;
};

TEST_P(PlayExtremes, AreBookedAndReadBack)
{
    const Extreme& extreme = GetParam();
    MivoUserData store;
    store.SetFolder(folder.path);
    ASSERT_TRUE(store.CreateUser("Ana"));
    MivoUser& user = *store.CurrentUser();
    store.gameMode = extreme.mode;
    user.quest.difficulty = store.runningQuestDifficulty = extreme.difficulty;
    extreme.before(store, user);
    ASSERT_TRUE(store.SaveUsers());
    NextStart();

    store.levelScore = extreme.blockPoints;
    store.moves = extreme.blockPoints > 0 ? 1 : 0;
    extreme.play(store, user);
    if (extreme.gameEnds)
    {
        const int32_t difficulty = extreme.mode == MivoModeQuest ? extreme.difficulty : 0;
        EXPECT_TRUE(store.AddGameScore({"Ana", store.finalScore, store.finalLevel, difficulty, extreme.mode}))
            << store.lastError.GetData();
        EXPECT_EQ(NextStart().scores.TopScore(extreme.mode, difficulty), store.finalScore);
    }
    else
    {
        const MivoLevelResult& result = store.lastLevelResult;
        EXPECT_TRUE(store.AddLevelScore({"Ana", result.bonus, result.moves, result.mapId, result.time}))
            << store.lastError.GetData();
        const auto& table = NextStart().scores.levelTables[MivoScoreTables::LevelTableIndex(result.mapId)];
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].bonus, result.bonus);
        EXPECT_EQ(table[0].time, result.time);
    }
    ASSERT_TRUE(store.SaveUsers());
    NextStart();
}

// Past the ladder's first maps, which the configuration names (none in the tests).
void PastTheFirstMaps(MivoUserData&, MivoUser& user)
{
    user.skill.level = 20;
}

void WinSkillLevel(MivoUserData& store, MivoUser& user, float elapsed)
{
    store.FinishLevel(user.skill.ladder[user.skill.level].mapId, kMivoSkillTimeLimit, elapsed);
}

void WinQuestLevel(MivoUserData& store, MivoUser& user)
{
    store.FinishLevel(store.QuestMapId(), MivoQuestTimeLimit(user.quest.difficulty), kFirstSecond);
}

INSTANTIATE_TEST_SUITE_P(
    Play, PlayExtremes,
    ::testing::Values(
        Extreme{"TheMostBonusOfASkillLevel", MivoModeSkill, 0, kMivoMostBlockPoints, PastTheFirstMaps,
                [](MivoUserData& s, MivoUser& u) { WinSkillLevel(s, u, kAtOnce); }, false},
        Extreme{"TheFewestBonusOfASkillLevelWonWhenTheClockStopped", MivoModeSkill, 0, kMivoFewestBlockPoints,
                PastTheFirstMaps,
                [](MivoUserData& s, MivoUser& u) { WinSkillLevel(s, u, kMivoLongestLevel); }, false},
        Extreme{"TheMostBonusOfAQuestLevel", MivoModeQuest, 3, kMivoMostBlockPoints, AtTheLastCityMap,
                WinQuestLevel, false},
        Extreme{"TheMostPointsOfAQuest", MivoModeQuest, 3, kMivoMostBlockPoints,
                [](MivoUserData& s, MivoUser& u)
                {
                    AtTheLastGate(s, u);
                    u.quest.score = kMivoMostQuestScore - kMivoMostBlockPoints - kMivoMostGateBonus;
                },
                WinQuestLevel, true},
        Extreme{"NegativePointsOfAQuest", MivoModeQuest, 1, kMivoFewestBlockPoints,
                [](MivoUserData& s, MivoUser& u)
                {
                    AtTheLastGate(s, u);
                    u.quest.score = kMivoFewestQuestScore;
                },
                WinQuestLevel, true},
        Extreme{"TheMostPointsOfASkillGame", MivoModeSkill, 0, kMivoMostBlockPoints,
                [](MivoUserData&, MivoUser& u)
                {
                    AtTheLastLadderLevel(u);
                    u.skill.score = kMivoMostLadderScore - kMivoMostBlockPoints - kMivoMostSkillBonus;
                },
                [](MivoUserData& s, MivoUser& u) { WinSkillLevel(s, u, kAtOnce); }, true},
        Extreme{"TheFewestPointsOfASkillGame", MivoModeSkill, 0, kMivoFewestBlockPoints,
                [](MivoUserData&, MivoUser& u)
                {
                    u.skill.level = 40;
                    u.skill.score = INT32_MIN + 1;
                },
                [](MivoUserData& s, MivoUser& u)
                {
                    // The sum stops at the least int; then the last life goes.
                    WinSkillLevel(s, u, kMivoLongestLevel);
                    u.skill.lives = 1;
                    s.BeginLevel(false);
                },
                true}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
