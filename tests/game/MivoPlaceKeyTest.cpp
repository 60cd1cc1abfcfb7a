#include "MivoPlaceKey.h"
#include "MivoScorePayload.h"
#include "MivoScores.h"
#include "MivoUserData.h"
#include "ScoreForms.h"
#include "ShippedDatabases.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace
{

// Whether the score service takes a level score of the map as the game uploads it.
bool ServiceTakesLevelOf(int32_t mapId)
{
    const MivoScorePayload payload = MivoMakeLevelScorePayload({"Ana", 120, 31, mapId, 42.0f});
    ScoreUpload upload;
    return ReadScoreUpload(ScoreTable::Level, std::string_view(payload.text, MivoScorePayload::kLength),
                           upload) == nullptr &&
           upload.values[0] == mapId;
}

} // namespace

// The map ids a fresh player is dealt (the ladder, the quest's cities and teleports, the bonus
// levels) name tables of the shipped databases. Each ladder map has a level table of its own, and
// the score service books its level scores; the bonus maps have none, and it refuses theirs.
TEST(PlaceKey, EveryDealtMapIsAShippedTableAndEachLadderMapHasALevelTableTheServiceBooks)
{
    const auto databases = ReadShippedDatabases();
    const auto shipped = [&](int32_t mapId)
    {
        const auto [region, number] = MivoPlaceKey::Of(mapId);
        const auto found = databases.find(MivoMapDatabase::FileName(region).GetData());
        return found != databases.end() && found->second->Table(number) != nullptr;
    };
    MivoSkillProgress skill;
    MivoUserData::BuildSkillProgress(skill);
    std::set<int32_t> levelTables;
    for (const MivoLevelResult& level : skill.ladder)
    {
        EXPECT_TRUE(shipped(level.mapId)) << level.mapId;
        EXPECT_TRUE(ServiceTakesLevelOf(level.mapId)) << level.mapId;
        const int32_t table = MivoScoreTables::LevelTableIndex(level.mapId);
        EXPECT_GE(table, 0) << level.mapId;
        EXPECT_TRUE(levelTables.insert(table).second) << level.mapId << " shares a level table";
    }
    for (const MivoLevelResult& bonus : skill.bonusLevels)
    {
        EXPECT_TRUE(shipped(bonus.mapId)) << bonus.mapId;
        EXPECT_FALSE(ServiceTakesLevelOf(bonus.mapId)) << bonus.mapId;
        EXPECT_EQ(MivoScoreTables::LevelTableIndex(bonus.mapId), -1) << bonus.mapId;
    }
    MivoQuestProgress quest;
    MivoUserData::BuildQuestProgress(quest);
    for (const auto& slot : quest.regions)
        for (const MivoQuestCity& city : slot)
            for (const MivoLevelResult& map : city.maps)
                EXPECT_TRUE(shipped(map.mapId)) << map.mapId;
    for (const MivoQuestTeleport& teleport : quest.teleports)
        EXPECT_TRUE(shipped(teleport.mapId)) << teleport.mapId;
}
