// What play can give: the numbers of the scoring rules, and the extremes that a level, a quest and
// a skill game reach by them. The bookkeeping (MivoUserData::FinishLevel and EndGame), the block
// points (MivoScoreEvent.cpp) and the play screen's time limits and cubes take the rules from
// here; the player files, the world lists and the score service take only what lies within the
// extremes. Header only: the score service checks uploads against it too.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

constexpr bool MivoWithin(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// The shape of the game: a quest of 15 regions of 5 cities of 4 maps joined by 15 gates, a skill
// ladder of 300 maps, nine kinds of bonus cube, and tables of 16 x 16 cells (MivoMapTable) that
// hold one block a cell.
constexpr int32_t kMivoRegionCount = 15;
constexpr int32_t kMivoCitiesPerRegion = 5;
constexpr int32_t kMivoMapsPerCity = 4;
constexpr int32_t kMivoTeleportCount = 15;
constexpr int32_t kMivoLadderLength = 300;
constexpr int32_t kMivoCubeKinds = 9;
constexpr int32_t kMivoQuestMaps = kMivoRegionCount * kMivoCitiesPerRegion * kMivoMapsPerCity;
constexpr int32_t kMivoTableCells = 16 * 16;

// Block points. Numbers stay 0..9 (a plus block meets only numbers below 9, a minus block only
// those above 1). A merge scores by the sum of the two numbers, a vanishing pair by its number.
constexpr int32_t kMivoHighestNumber = 9;
constexpr int32_t MivoMergePoints(int32_t a, int32_t b)
{
    return a + b < 10 ? 12 - (a + b) : -(a > b ? a - b : b - a);
}
constexpr int32_t MivoPairPoints(int32_t n)
{
    return 10 * n * n;
}

namespace MivoScoreLimitsDetail
{
constexpr int32_t WorstMerge()
{
    int32_t worst = 0;
    for (int32_t a = 0; a <= kMivoHighestNumber; ++a)
        for (int32_t b = 0; b <= kMivoHighestNumber; ++b)
            worst = std::min(worst, MivoMergePoints(a, b));
    return worst;
}
} // namespace MivoScoreLimitsDetail

// Every scoring event takes one block off the table or two, and no block comes onto it: a level
// gives at most a table of pairs of 9s, and at least a table of merges of a 9 and a 1 (a plus or
// minus block scores 1 or -1, a J block the number it takes).
constexpr int32_t kMivoMostBlockPoints = kMivoTableCells / 2 * MivoPairPoints(kMivoHighestNumber);
constexpr int32_t kMivoFewestBlockPoints = kMivoTableCells * MivoScoreLimitsDetail::WorstMerge();

// The play clock is a float to which every frame adds at most the timer's longest frame: from
// 2^21 s on a frame no longer changes it, so no level is won later than that.
constexpr float kMivoLongestFrame = 0.1f;
constexpr float kMivoLongestLevel = 2097152.0f;
static_assert(kMivoLongestLevel + kMivoLongestFrame == kMivoLongestLevel);
// A level's time as the play clock gives it (no number, or no end, is neither).
constexpr bool MivoIsLevelTime(float seconds)
{
    return seconds >= 0.0f && seconds <= kMivoLongestLevel;
}

// Time limits: a skill level has 300 s; a quest level 300 s on Medium, 180 s on Hard, none on
// Easy. Cubes 1 to 5 add seconds to a skill level's limit, 7 and 8 take it away; what a cube
// costs; and how the cube used in a skill level cuts its time and moves bonus (cube 9 also
// takes its block points).
constexpr float kMivoSkillTimeLimit = 300.0f;
constexpr float MivoQuestTimeLimit(int32_t difficulty)
{
    return difficulty == 2 ? 300.0f : difficulty == 3 ? 180.0f : 0.0f;
}
constexpr int32_t kMivoCubePrice = 3;
constexpr float kMivoCubeExtraSeconds[kMivoCubeKinds + 1] = {0, 10, 30, 60, 90, 120, 0, 0, 0, 0};
constexpr bool MivoCubeEndsTimeLimit(int32_t cube)
{
    return cube == 7 || cube == 8;
}
constexpr double kMivoCubeTimeCut[kMivoCubeKinds + 1] = {1, 0.8, 0.6, 0.3, 0.5, 0.3, 1, 0, 0, 0};
constexpr double kMivoCubeMovesCut[kMivoCubeKinds + 1] = {1, 1, 1, 1, 0.5, 0.5, 1, 0, 1, 0};
constexpr int32_t kMivoTakesBlockPointsCube = 9;

// Bonuses of a won level. A skill level gives 10 points a whole second left of its limit (fewer
// than none when it is won past it, the board still moving at the limit) and the moves bonus. A
// quest level gives the level bonus, and, unless on Easy, the time bonus and the moves bonus.
constexpr int32_t kMivoSkillSecondBonus = 10;
constexpr int32_t MivoMovesBonus(int32_t moves)
{
    return moves > 0 ? static_cast<int32_t>((10.0 / moves) * 1000.0) : 0;
}
// Of a level won in `seconds` whole seconds; halved on Medium.
constexpr int32_t MivoQuestTimeBonus(int32_t seconds, int32_t difficulty)
{
    const int32_t bonus = seconds > 0 ? static_cast<int32_t>((100.0 / seconds) * 1000.0) : 0;
    return difficulty == 2 ? bonus / 2 : bonus;
}
// Of the quest's level `levelNumber` (from 0; a gate's is the gates done before it + 1).
constexpr int32_t MivoQuestLevelBonus(int32_t levelNumber, bool gate, int32_t difficulty)
{
    return (levelNumber + 1) * 100 * (gate ? 10 : 1) * (difficulty == 2 ? 2 : difficulty == 3 ? 3 : 1);
}
// The end of a complete skill game: points for every cube in stock and every life left.
constexpr int32_t kMivoCubeStockBonus = 100000;
constexpr int32_t kMivoLifeBonus = 1000000;
// Lives a skill game can reach: three at the start, one a bonus level and one a cube 6, of which
// each ladder level awards at most one and each use costs three.
constexpr int32_t kMivoMostLives = 3 + kMivoTeleportCount + kMivoLadderLength / kMivoCubePrice;

namespace MivoScoreLimitsDetail
{
constexpr float SkillTimeLimit(int32_t cube)
{
    return MivoCubeEndsTimeLimit(cube) ? 0.0f : kMivoSkillTimeLimit + kMivoCubeExtraSeconds[cube];
}
// Won at once, in one move, with the cube whose limit and cuts leave the most.
constexpr int32_t MostSkillBonus()
{
    int32_t most = 0;
    for (int32_t cube = 0; cube <= kMivoCubeKinds; ++cube)
    {
        const int32_t seconds = static_cast<int32_t>(SkillTimeLimit(cube)) * kMivoSkillSecondBonus;
        most = std::max(most, static_cast<int32_t>(seconds * kMivoCubeTimeCut[cube]) +
                                  static_cast<int32_t>(MivoMovesBonus(1) * kMivoCubeMovesCut[cube]));
    }
    return most;
}
// Won within its first second, in one move, as the quest's last city map or gate.
constexpr int32_t MostQuestBonus(bool gate)
{
    const int32_t level = gate ? kMivoTeleportCount : kMivoQuestMaps - 1;
    int32_t most = 0;
    for (int32_t difficulty = 0; difficulty <= 3; ++difficulty)
    {
        const int32_t timed = difficulty == 1 ? 0 : MivoQuestTimeBonus(1, difficulty) + MivoMovesBonus(1);
        most = std::max(most, MivoQuestLevelBonus(level, gate, difficulty) + timed);
    }
    return most;
}
} // namespace MivoScoreLimitsDetail

// A level result's bonus. A skill level's lies between one won when the clock stopped and one
// won at once; a quest level's is never below 0.
constexpr int32_t kMivoMostSkillBonus = MivoScoreLimitsDetail::MostSkillBonus();
constexpr int32_t kMivoFewestSkillBonus = -static_cast<int32_t>(kMivoLongestLevel) * kMivoSkillSecondBonus;
constexpr int32_t kMivoMostQuestBonus = MivoScoreLimitsDetail::MostQuestBonus(false);
constexpr int32_t kMivoMostGateBonus = MivoScoreLimitsDetail::MostQuestBonus(true);
constexpr int32_t kMivoMostLevelBonus = std::max(kMivoMostSkillBonus, kMivoMostQuestBonus);

// A game's score. A quest counts the block points and bonuses of its 300 city maps and 15 gates.
// A skill game counts those of its 300 ladder levels (bonus levels give none), and a complete one
// adds its cubes (one a level at most) and lives; a sum of skill levels won far past their limit
// stops at the least int.
constexpr int32_t kMivoMostQuestScore = kMivoQuestMaps * (kMivoMostBlockPoints + kMivoMostQuestBonus) +
                                        kMivoTeleportCount * (kMivoMostBlockPoints + kMivoMostGateBonus);
constexpr int32_t kMivoFewestQuestScore = (kMivoQuestMaps + kMivoTeleportCount) * kMivoFewestBlockPoints;
constexpr int32_t kMivoMostLadderScore = kMivoLadderLength * (kMivoMostBlockPoints + kMivoMostSkillBonus);
constexpr int32_t kMivoMostSkillScore =
    kMivoMostLadderScore + kMivoLadderLength * kMivoCubeStockBonus + kMivoMostLives * kMivoLifeBonus;
constexpr int32_t kMivoFewestSkillScore = INT32_MIN;
