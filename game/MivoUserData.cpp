/*
 * Keeps the players' profiles, score tables and upload queue in users.dat, hiscores.dat and
 * upload.dat inside one folder, along with the running level's counters. Loading users.dat checks
 * every profile; another version or any damage keeps a copy and reports the lost profiles, and a
 * file marked unreadable is not written over. A failed write leaves its data owed, and each later
 * successful save acts as a save point that retries the other owed files through SaveWhatIsOwed.
 * BeginLevel and FinishLevel bracket a level, turning time and moves into bonuses that advance the
 * skill ladder or the quest's cities and teleports; EndGame records the final score and resets
 * that mode's progress.
 */
#include "MivoUserData.h"

#include "MivoPlayerFile.h"
#include "MivoScoreClient.h"
#include "WeConfig.h"
#include "WeRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

// The single instance that the phases read and change.
MivoUserData userData;

int32_t MivoScoreSum(std::initializer_list<int64_t> terms)
{
    int64_t sum = 0;
    for (const int64_t term : terms)
        sum += term;
    // The sum is taken in 64 bits and then clamped, so bonuses cannot wrap: INT32_MAX plus 1 stays
    // INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

namespace
{
// A region's map draw spans the numbers 1..20.
constexpr int32_t kMapsPerRegion = 20;
// The number of first ladder and quest entries taken from config.
constexpr int32_t kRemappedMaps = 20;
// users.dat: a profile without its name takes this many bytes, its name at least two more.
constexpr std::size_t kProfileBytes = 11280 + 2;

// The map id configured for the n-th (1-based) remapped first map.
int32_t RemapMapId(int32_t n)
{
    char key[32];
    // For n 5 this gives "Mivo.Remap.Map1005", the same key that MivoRemappedMap(1, 5) builds.
    std::snprintf(key, sizeof(key), "Mivo.Remap.Map1%03d", static_cast<int>(n));
    return WeConfig::GetInt(key, 0);
}

// The numbers 1..20 of one region, drawn without repeats: in order for the first region, at
// random for the others.
class MapPool
{
public:
    MapPool()
    {
        for (int32_t i = 0; i < kMapsPerRegion; ++i)
            numbers[i] = i + 1;
    }

    int32_t Draw(bool inOrder)
    {
        // In order, index 0 gives 1, 2, 3 and so on; at random, the index is scaled into [0,
        // remaining). The shift below drops the drawn number, so nothing repeats. A pool holds at
        // most 20 draws.
        const int32_t index = inOrder ? 0 : WeRand() * remaining / (WE_RAND_MAX + 1);
        const int32_t number = numbers[index];
        std::copy(numbers + index + 1, numbers + remaining, numbers + index);
        --remaining;
        return number;
    }

private:
    int32_t numbers[kMapsPerRegion];
    int32_t remaining = kMapsPerRegion;
};

MivoLevelResult FreshResult(int32_t mapId)
{
    MivoLevelResult result;
    // Every other field keeps MivoLevelResult's defaults.
    result.mapId = mapId;
    return result;
}

// A float truncated toward zero, clamped to what an int32 holds (NaN gives 0).
int32_t Truncate(double value)
{
    // NaN is the only value unequal to itself.
    if (!(value == value))
        return 0;
    // Truncates first and clamps in double: 3e9 gives INT32_MAX and -2.7 gives -2.
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// The layouts of users.dat, for reading (a reader and a record) and for writing (a writer
// and a const record) alike.
template <typename File, typename Result> void TransferResult(File& file, Result& result)
{
    // The order of these calls is the users.dat layout for reading and writing alike, so
    // reordering them changes the file format and the size in kProfileBytes.
    file.Field(result.mapId);
    file.Field(result.bonus);
    file.Field(result.moves);
    file.Field(result.time);
}

template <typename File, typename Quest> void TransferQuest(File& file, Quest& quest)
{
    file.Field(quest.score);
    file.Field(quest.difficulty);
    file.Field(quest.teleportsDone);
    // Each loop runs over a fixed-size array, so every profile takes the same number of bytes
    // apart from its name.
    for (auto& slot : quest.regions)
    {
        for (auto& city : slot)
        {
            file.Field(city.key);
            file.Field(city.completed);
            file.Field(city.open);
            file.Field(city.orderNumber);
            for (auto& map : city.maps)
                TransferResult(file, map);
        }
    }
    for (auto& teleport : quest.teleports)
    {
        file.Field(teleport.targetRegion);
        file.Field(teleport.done);
        file.Field(teleport.mapId);
        file.Field(teleport.bonus);
        file.Field(teleport.moves);
        file.Field(teleport.time);
    }
}

template <typename File, typename Skill> void TransferSkill(File& file, Skill& skill)
{
    file.Field(skill.score);
    file.Field(skill.lives);
    file.Field(skill.level);
    file.Field(skill.bonusLevelsDone);
    for (auto& stock : skill.cubes)
        file.Field(stock);
    for (auto& entry : skill.ladder)
        TransferResult(file, entry);
    for (auto& entry : skill.bonusLevels)
        TransferResult(file, entry);
}

// A profile after its name.
template <typename File, typename User> void TransferProfileBody(File& file, User& user)
{
    // Fields moves the arrays' raw bytes at their full size.
    file.Fields(user.tutorialsSeen, sizeof(user.tutorialsSeen));
    file.Fields(user.mapsPlayed, sizeof(user.mapsPlayed));
    TransferQuest(file, user.quest);
    TransferSkill(file, user.skill);
}

template <typename File, typename User> void TransferProfile(File& file, User& user)
{
    // The name is the only variable-length part and comes first, which lets ReadProfiles read it
    // apart from the body.
    file.Field(user.name);
    TransferProfileBody(file, user);
}

void ResetQuest(MivoQuestProgress& quest)
{
    quest.score = 0;
    quest.difficulty = 0;
    quest.teleportsDone = 0;
    // Rebuilds every city and teleport, with fresh random maps for the later regions.
    MivoUserData::BuildQuestProgress(quest);
}

bool InRange(int32_t value, int32_t count)
{
    return value >= 0 && value < count;
}

bool IsCityKey(int32_t key)
{
    const MivoPlaceKey place = MivoPlaceKey::Of(key);
    // A key of -1 marks a region slot not yet given a region; ChooseRegion fills those.
    return key == -1 ||
           (InRange(place.region, kMivoRegionCount) && InRange(place.number, kMivoCitiesPerRegion));
}

// The map ids a profile's ladders hold: the ladders' maps, the bonus maps and the configured
// first maps (0 where none is configured).
class LadderMaps
{
public:
    LadderMaps()
    {
        // Config is read once per LadderMaps, so a load checks all its profiles against one read.
        for (int32_t n = 0; n < kRemappedMaps; ++n)
            firstMaps[n] = RemapMapId(n + 1);
    }
    bool Holds(int32_t mapId) const
    {
        // Bonus maps span kMivoFirstBonusMap to kMivoFirstBonusMap + kMivoTeleportCount - 1, one
        // for each teleport.
        return MivoScoreTables::LevelTableIndex(mapId) >= 0 ||
               MivoWithin(mapId, kMivoFirstBonusMap, kMivoFirstBonusMap + kMivoTeleportCount - 1) ||
               std::find(std::begin(firstMaps), std::end(firstMaps), mapId) != std::end(firstMaps);
    }

private:
    int32_t firstMaps[kRemappedMaps];
};

// A level result as play leaves it: a map of the ladders, a bonus between the fewest and the most
// its mode gives, moves not below 0 and a time of the play clock.
bool IsLevelResult(const MivoLevelResult& result, const LadderMaps& maps, int32_t fewestBonus,
                   int32_t mostBonus)
{
    return maps.Holds(result.mapId) && MivoWithin(result.bonus, fewestBonus, mostBonus) &&
           result.moves >= 0 && MivoIsLevelTime(result.time);
}

bool IsFlag(uint8_t value)
{
    // Flags are stored as bytes, and only 0 and 1 pass.
    return value <= 1;
}

template <std::size_t count> bool AreFlags(const uint8_t (&flags)[count])
{
    return std::all_of(std::begin(flags), std::end(flags), IsFlag);
}

// The first counter, flag or level result of the profile outside what the game can give it, or
// null.
const char* CounterOutOfRange(const MivoUser& user, const LadderMaps& maps)
{
    const MivoQuestProgress& quest = user.quest;
    const MivoSkillProgress& skill = user.skill;
    const auto isQuestResult = [&maps](const MivoLevelResult& result)
    { return IsLevelResult(result, maps, 0, kMivoMostQuestBonus); };
    const auto isSkillResult = [&maps](const MivoLevelResult& result)
    { return IsLevelResult(result, maps, kMivoFewestSkillBonus, kMivoMostSkillBonus); };
    // The checks run in this order, and the first failure names the part, which ends up in the
    // load error.
    if (!AreFlags(user.tutorialsSeen) || !AreFlags(user.mapsPlayed))
        return "a flag";
    if (!MivoWithin(quest.score, kMivoFewestQuestScore, kMivoMostQuestScore))
        return "the quest score";
    if (!MivoWithin(quest.difficulty, 0, 3))
        return "the quest difficulty";
    if (!MivoWithin(quest.teleportsDone, 0, kMivoTeleportCount))
        return "the teleports done";
    for (const auto& slot : quest.regions)
    {
        for (const MivoQuestCity& city : slot)
        {
            if (!IsCityKey(city.key) || !InRange(city.orderNumber, kMivoCitiesPerRegion) ||
                !IsFlag(city.completed) || !IsFlag(city.open))
                return "a quest city";
            if (!std::all_of(std::begin(city.maps), std::end(city.maps), isQuestResult))
                return "the result of a quest map";
        }
    }
    // A teleport's fields are checked as a quest level result by packing them into one.
    for (const MivoQuestTeleport& teleport : quest.teleports)
        if (!MivoWithin(teleport.targetRegion, -1, kMivoRegionCount - 1) || !IsFlag(teleport.done) ||
            !isQuestResult({teleport.mapId, teleport.bonus, teleport.moves, teleport.time}))
            return "a quest teleport";
    if (!MivoWithin(skill.score, kMivoFewestSkillScore, kMivoMostLadderScore))
        return "the skill score";
    if (!MivoWithin(skill.lives, 0, kMivoMostLives))
        return "the lives";
    if (!InRange(skill.level, kMivoLadderLength))
        return "the skill level";
    if (!MivoWithin(skill.bonusLevelsDone, 0, kMivoTeleportCount))
        return "the bonus levels done";
    // Each stock can hold at most the ladder length, since FinishSkillLevel awards one cube per
    // ladder level.
    if (std::any_of(std::begin(skill.cubes), std::end(skill.cubes),
                    [](int32_t stock) { return !MivoWithin(stock, 0, kMivoLadderLength); }))
        return "a bonus cube stock";
    if (!std::all_of(std::begin(skill.ladder), std::end(skill.ladder), isSkillResult) ||
        !std::all_of(std::begin(skill.bonusLevels), std::end(skill.bonusLevels), isSkillResult))
        return "the result of a skill level";
    return nullptr;
}

// Joins one more error of a save point to those before it.
void JoinError(WeString& errors, const WeString& error)
{
    // Example: joining "a" to an empty string gives "a", then joining "b" gives "a; b".
    errors += (errors.IsEmpty() ? "" : "; ") + error;
}

bool TeleportTargets(const MivoQuestProgress& quest, int32_t regionKey)
{
    return std::any_of(
        std::begin(quest.teleports), std::end(quest.teleports),
        [regionKey](const MivoQuestTeleport& teleport) { return teleport.targetRegion == regionKey; });
}
} // namespace

void MivoUser::Reset()
{
    name = "";
    std::fill(std::begin(tutorialsSeen), std::end(tutorialsSeen), 0);
    std::fill(std::begin(mapsPlayed), std::end(mapsPlayed), 0);
    MivoUserData::ResetSkillProgress(skill);
    ResetQuest(quest);
}

MivoUserData::MivoUserData()
{
    // A mapId of -1 means there is no level result yet.
    lastLevelResult.mapId = -1;
    // Uploads are posted through the global score client.
    uploads.SetChannel(&scoreClient);
}

void MivoUserData::SetFolder(const std::string& folder)
{
    // No folder gives no paths: never files in the root.
    const auto inFolder = [&folder](const char* name) { return folder.empty() ? folder : folder + name; };
    // A folder "/p" gives "/p/users.dat"; an empty folder gives an empty path, which every save
    // treats as no file.
    usersPath = inFolder("/users.dat");
    scoresPath = inFolder("/hiscores.dat");
    uploads.SetPath(inFolder("/upload.dat"));
    // What was owed to the files of another folder is not written into these.
    usersOwed = scoresOwed = false;
    usersCopy.Clear();
    scores.copy.Clear();
}

void MivoUserData::BuildQuestProgress(MivoQuestProgress& quest)
{
    for (int32_t r = 0; r < kMivoRegionCount; ++r)
    {
        // Each region gets a fresh pool, so no map repeats across one region's cities, and region
        // 0 draws in order. This needs kMivoCitiesPerRegion × kMivoMapsPerCity to be at most 20,
        // the pool's size.
        MapPool pool;
        for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        {
            MivoQuestCity& city = quest.regions[r][c];
            city = MivoQuestCity();
            city.orderNumber = c;
            for (MivoLevelResult& map : city.maps)
                map = FreshResult(MivoPlaceKey{r + 1, pool.Draw(r == 0)}.Key());
        }
    }
    // The first region's drawn maps are then replaced from config in city order: city c, map m
    // takes remapped map kMivoMapsPerCity × c + m + 1. Where none is configured this gives 0,
    // which LadderMaps also accepts.
    for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        for (int32_t m = 0; m < kMivoMapsPerCity; ++m)
            quest.regions[0][c].maps[m].mapId = RemapMapId(kMivoMapsPerCity * c + m + 1);
    for (int32_t t = 0; t < kMivoTeleportCount; ++t)
    {
        quest.teleports[t] = MivoQuestTeleport();
        // Teleport t always plays bonus map kMivoFirstBonusMap + t.
        quest.teleports[t].mapId = kMivoFirstBonusMap + t;
    }
}

void MivoUserData::ResetSkillProgress(MivoSkillProgress& skill)
{
    skill.level = 0;
    // A fresh ladder starts with 3 lives.
    skill.lives = 3;
    skill.score = 0;
    std::fill(std::begin(skill.cubes), std::end(skill.cubes), 0);
    skill.bonusLevelsDone = 0;
    BuildSkillProgress(skill);
}

void MivoUserData::BuildSkillProgress(MivoSkillProgress& skill)
{
    for (int32_t r = 0; r < kMivoRegionCount; ++r)
    {
        MapPool pool;
        // Region r fills ladder entries 20r to 20r + 19.
        for (int32_t n = 0; n < kMapsPerRegion; ++n)
            skill.ladder[kMapsPerRegion * r + n] = FreshResult(MivoPlaceKey{r + 1, pool.Draw(r == 0)}.Key());
    }
    for (int32_t i = 0; i < kRemappedMaps; ++i)
        skill.ladder[i].mapId = RemapMapId(i + 1);
    for (int32_t t = 0; t < kMivoTeleportCount; ++t)
        skill.bonusLevels[t] = FreshResult(kMivoFirstBonusMap + t);
}

bool MivoUserData::LoadUsers()
{
    lastError = "";
    // Each load reports only the losses of its own read.
    lostProfiles.clear();
    unnamedProfilesLost = false;
    // Without a folder there is no file, and the profiles of the run are all there are.
    if (usersPath.empty())
        return true;
    // Returns false only when the retried write fails and the file is marked unreadable.
    if (usersOwed)
    {
        // The profiles in memory are newer than the file: they stay, and this is another try.
        return SaveUsers() || usersFile != MivoUsersFile::Unreadable;
    }
    std::vector<uint8_t> bytes;
    const MivoFileStatus status = MivoReadPlayerFile(usersPath, bytes);
    if (status == MivoFileStatus::Failed)
    {
        // The profiles of this run stay as they are, and the file is never written over.
        usersFile = MivoUsersFile::Unreadable;
        lastError = WeString("Cannot read the player file ") + usersPath.c_str() +
                    "; it is left as it is and nothing is saved over it";
        return false;
    }
    // From here on the file replaces the profiles in memory, even when it then turns out to be
    // damaged.
    users.clear();
    currentUser = nullptr;
    usersFile = MivoUsersFile::Loaded;
    usersCopy.Clear();
    // A missing file is an empty list of players, loaded without error.
    if (status == MivoFileStatus::Missing)
        return true;
    MivoFileReader reader(bytes);
    const int32_t version = reader.ReadInt();
    const bool versionRead = reader.Ok();
    // Another version lays its profiles out otherwise: none of it is taken for this version's.
    if (versionRead && version >= 1 && version != kUsersFileVersion)
    {
        // A version of 1 or above that is not the current one is rejected unread. A version of 0
        // or below, or an unreadable version, falls through and is read in this version's layout.
        const bool older = version < kUsersFileVersion;
        return RejectUsersFile(bytes,
                               WeString("is of ") + (older ? "an older" : "a newer") + " version, " +
                                   WeString().AppendInt(version) + ", which this game does not read",
                               MivoVersionEnding(version),
                               older ? MivoUsersFile::OlderVersion : MivoUsersFile::NewerVersion);
    }
    WeString currentName, why;
    const bool clean = ReadProfiles(reader, currentName, why);
    // A current name that names no kept profile falls back to the first profile, or to none.
    currentUser = FindUser(currentName);
    if (!currentUser && !users.empty())
        currentUser = users.front().get();
    // A version no game wrote (0 or below) is damage, whatever the rest holds.
    if (clean && version == kUsersFileVersion)
        return true;
    // Example: version 0 with nothing else wrong gives "a version no game wrote, 0".
    if (versionRead && version != kUsersFileVersion)
        why = "a version no game wrote, " + WeString().AppendInt(version) + (why.IsEmpty() ? "" : ", ") + why;
    // The profiles that did read stay loaded; the rejection only records the state, keeps a copy
    // and builds the message.
    return RejectUsersFile(bytes, "is damaged (" + why + ")", kMivoDamagedEnding, MivoUsersFile::Damaged);
}

bool MivoUserData::ReadProfiles(MivoFileReader& reader, WeString& currentName, WeString& why)
{
    // A lost profile is recorded by name, and a nameless one only sets the flag.
    const auto lose = [this](const WeString& name)
    {
        if (name.IsEmpty())
            unnamedProfilesLost = true;
        else
            lostProfiles.push_back(name);
    };
    // A damaged count costs no profile: a negative one reads as many as the file can hold, and a
    // count beyond the file ends at the current name, the string the file ends with.
    const std::size_t fit = reader.Remaining() >= 4 ? (reader.Remaining() - 4) / kProfileBytes : 0;
    const int32_t declared = reader.ReadInt();
    // fit counts whole profiles after the 4-byte count: 22,600 bytes left give (22,600 − 4) /
    // 11,282 = 2.
    const bool countOk = reader.Ok() && declared >= 0 && static_cast<std::size_t>(declared) <= fit;
    // A negative count reads as many as fit. A too-large count is still tried, and the string that
    // ends the file stops it as the current name.
    const int32_t count = declared >= 0 ? declared : static_cast<int32_t>(fit);
    why = countOk ? "" : "the profile count out of range";
    bool nameRead = false;
    const LadderMaps maps;
    for (int32_t i = 0; i < count; ++i)
    {
        auto user = std::make_unique<MivoUser>();
        user->name = reader.ReadString();
        // Only under a bad count is a string that ends the file exactly taken for the current name
        // rather than for a profile.
        nameRead = !countOk && reader.Ok() && reader.AtEnd();
        if (nameRead)
        {
            currentName = user->name;
            break;
        }
        TransferProfileBody(reader, *user);
        // A name no player could have typed means a damaged length: where this profile ends,
        // and so where the next begins, is unknown, and nothing after it is read.
        if (!reader.Ok() || !MivoIsTypableName(user->name))
        {
            // When the body is cut short, a typable name is lost by name; when the name itself is
            // untypable, the loss is recorded as unnamed.
            lose(reader.Ok() || !MivoIsTypableName(user->name) ? WeString() : user->name);
            // Profiles the declared count promised after this one are lost unnamed. Example:
            // declared 5 and a failure at i 2 gives 3 < 5, which sets the flag.
            unnamedProfilesLost = unnamedProfilesLost || i + 1 < declared;
            why = "cut short";
            return false;
        }
        if (const char* outOfRange = CounterOutOfRange(*user, maps))
        {
            lose(user->name);
            why = WeString(outOfRange) + " of a profile out of range";
            // This profile's length was known, so reading goes on with the next one.
            continue;
        }
        users.push_back(std::move(user));
    }
    if (!nameRead)
        currentName = reader.ReadString();
    if (!reader.Ok() || !reader.AtEnd())
    {
        // Bytes after the current name may be profiles a damaged count left out.
        unnamedProfilesLost = unnamedProfilesLost || reader.Ok();
        why = reader.Ok() ? "bytes after its end" : "cut short";
        // Clearing the name makes LoadUsers fall back to the first profile.
        currentName = "";
        return false;
    }
    // True only when the count was in range and no profile was dropped.
    return why.IsEmpty();
}

bool MivoUserData::RejectUsersFile(const std::vector<uint8_t>& bytes, const WeString& what,
                                   const std::string& ending, MivoUsersFile kept)
{
    // Records the kind of file, so that LoadUsers's retry and WriteUsers know what they face.
    usersFile = kept;
    lastError = WeString("The player file ") + usersPath.c_str() + " " + what + "; ";
    // Without a copy the file itself is the only one left: it stays as it is until one is kept.
    if (usersCopy.Keep(usersPath, bytes, ending).empty())
        lastError += "no copy of it could be kept yet, so nothing is saved over it until one is";
    else
        lastError += WeString("a copy was kept as ") + usersCopy.Path().c_str();
    if (!lostProfiles.empty())
        lastError += "; lost: " + LostProfileNames();
    if (unnamedProfilesLost)
        lastError += "; profiles that could not be named were lost";
    return false;
}

WeString MivoUserData::LostProfileNames() const
{
    WeString names;
    for (const WeString& name : lostProfiles)
        names += (names.IsEmpty() ? "" : ", ") + name;
    return names;
}

bool MivoUserData::SaveUsers()
{
    if (!WriteUsers())
        return false;
    // A save point: with room to write again, what the other files are owed goes too.
    SaveWhatIsOwed();
    return true;
}

bool MivoUserData::WriteUsers()
{
    // Screens left while the engine shuts down write nothing.
    if (MivoEngineHasShutDown())
        return true;
    // Until the file holds them, the profiles in memory are the only copy.
    usersOwed = true;
    if (usersPath.empty())
    {
        lastError = "No player folder: the profiles are not saved";
        return false;
    }
    // LoadUsers sets Unreadable when the read fails, and only a successful write clears it.
    if (usersFile == MivoUsersFile::Unreadable)
    {
        lastError = WeString("The player file ") + usersPath.c_str() +
                    " could not be loaded; nothing is saved over it";
        return false;
    }
    if (!usersCopy.KeepOwed(usersPath))
    {
        lastError = WeString("The player file ") + usersPath.c_str() +
                    " is not saved over before a copy of it is kept, and none could be kept yet";
        return false;
    }
    MivoFileWriter writer;
    writer.WriteInt(kUsersFileVersion);
    // The count written matches the profiles written, so reloading this file passes the count
    // check.
    writer.WriteInt(static_cast<int32_t>(users.size()));
    for (const auto& user : users)
        TransferProfile(writer, *user);
    // With no current player an empty name is written, and the reload picks the first profile.
    writer.WriteString(currentUser ? currentUser->name : WeString());
    if (!MivoWritePlayerFile(usersPath, writer.Bytes()))
    {
        lastError = WeString("Cannot write the player file ") + usersPath.c_str();
        return false;
    }
    // Nothing is owed any more, and the file holds this version's layout.
    usersOwed = false;
    usersFile = MivoUsersFile::Loaded;
    return true;
}

MivoUser* MivoUserData::FindUser(const WeString& name)
{
    for (const auto& user : users)
        if (user->name == name)
            return user.get();
    return nullptr;
}

bool MivoUserData::CreateUser(const WeString& name)
{
    // The name goes into every player file and the score form: nothing a player could not have
    // typed gets that far.
    if (!MivoIsTypableName(name) || FindUser(name))
        return false;
    auto user = std::make_unique<MivoUser>();
    user->Reset();
    user->name = name;
    // A new player becomes the current one at once.
    currentUser = user.get();
    users.push_back(std::move(user));
    return true;
}

void MivoUserData::DeleteUser(const WeString& name)
{
    const auto found =
        std::find_if(users.begin(), users.end(),
                     [&](const std::unique_ptr<MivoUser>& user) { return user->name == name; });
    if (found == users.end())
        return;
    const bool wasCurrent = found->get() == currentUser;
    users.erase(found);
    // Deleting the current player makes the first remaining one current, or none.
    if (wasCurrent)
        currentUser = users.empty() ? nullptr : users.front().get();
}

bool MivoUserData::SelectUser(const WeString& name)
{
    MivoUser* user = FindUser(name);
    if (!user)
        return false;
    currentUser = user;
    return true;
}

MivoUser* MivoUserData::GetUser(int32_t index) const
{
    if (index < 0 || index >= UserCount())
        return nullptr;
    return users[static_cast<std::size_t>(index)].get();
}

int32_t MivoUserData::CurrentUserIndex() const
{
    for (std::size_t i = 0; i < users.size(); ++i)
        if (users[i].get() == currentUser)
            return static_cast<int32_t>(i);
    // Also returns 0 when there is no current player.
    return 0;
}

void MivoUserData::FreeAll()
{
    ClearPendingUploads();
    users.clear();
    currentUser = nullptr;
    // Profiles that are gone are owed to no file: a later load reads it again.
    usersOwed = false;
    usersCopy.Clear();
}

bool MivoUserData::LoadScores()
{
    // Owed tables not yet written stand in for the file, in place of reading it.
    if (!SaveOwedScores())
    {
        // The owed tables are newer than the file: they come back as they are.
        scores = owedScores;
        return true;
    }
    const bool ok = scores.Load(scoresPath);
    WeString errors = scores.lastError;
    // A file not read whole is written anew at once (once its copy is kept), so that the player
    // is told of it once, not at every start until a score is booked.
    if (!ok && !scores.keepFile && !SaveScores())
        JoinError(errors, lastError);
    // The load's error, joined with the save's when that also failed.
    lastError = errors;
    return ok;
}

bool MivoUserData::SaveScores()
{
    // No folder counts as a failure, so the tables become owed.
    const bool ok = !scoresPath.empty() && scores.Save(scoresPath);
    scoresOwed = !ok;
    if (!ok)
    {
        owedScores = scores;
        lastError = ScoresError(scores);
    }
    else
        SaveWhatIsOwed(); // a save point
    return ok;
}

WeString MivoUserData::ScoresError(const MivoScoreTables& tables) const
{
    return scoresPath.empty() ? WeString("No player folder: the scores are not saved") : tables.lastError;
}

bool MivoUserData::SaveOwedScores()
{
    if (!scoresOwed)
        return true;
    if (scoresPath.empty() || !owedScores.Save(scoresPath))
        return false;
    scoresOwed = false;
    return true;
}

bool MivoUserData::AddGameScore(MivoScore score)
{
    // Reloads first, so the score goes into the file's latest tables or into the owed ones.
    LoadScores();
    if (!scores.InsertGameScore(score))
    {
        return ScoreNotKept("score " + WeString().AppendInt(score.score) + " of mode " +
                            WeString().AppendInt(score.mode) + " and level " +
                            WeString().AppendInt(score.level));
    }
    // Queued only once a table took it; the upload result does not change the return value, which
    // reports the scores save.
    AppendUpload(0, MivoMakeScorePayload(score));
    return SaveScores();
}

bool MivoUserData::AddLevelScore(MivoLevelScore levelScore)
{
    LoadScores();
    if (!scores.InsertLevelScore(levelScore))
    {
        return ScoreNotKept("bonus " + WeString().AppendInt(levelScore.bonus) + " of map " +
                            WeString().AppendInt(levelScore.mapId));
    }
    AppendUpload(1, MivoMakeLevelScorePayload(levelScore));
    return SaveScores();
}

bool MivoUserData::ScoreNotKept(const WeString& what)
{
    lastError = "The " + what + " fits no score table; it is neither kept nor sent";
    // Also printed to stderr, since no screen may show lastError.
    std::fprintf(stderr, "Mivo: %s\n", lastError.GetData());
    return false;
}

int32_t MivoUserData::TopScore(int32_t mode, int32_t difficulty) const
{
    return scores.TopScore(mode, difficulty);
}

void MivoUserData::FillQuestScores(const WeString& reply)
{
    scores.FillQuestScores(reply);
}

void MivoUserData::FillSkillScores(const WeString& reply)
{
    scores.FillSkillScores(reply);
}

void MivoUserData::FillLevelScores(const WeString& reply, int32_t region)
{
    scores.FillLevelScores(reply, region);
}

bool MivoUserData::AppendUpload(int32_t kind, const MivoScorePayload& payload)
{
    const bool ok = uploads.Append(kind, payload);
    if (!ok)
        lastError = uploads.lastError;
    else
        SaveWhatIsOwed(); // a save point
    return ok;
}

bool MivoUserData::LoadPendingUploads()
{
    return uploads.LoadPending();
}

bool MivoUserData::SendNextUpload(MivoUploadAnswer answer)
{
    return uploads.SendNext(answer);
}

void MivoUserData::SavePendingUploads()
{
    uploads.SavePending();
}

void MivoUserData::ClearPendingUploads()
{
    uploads.ClearPending();
}

bool MivoUserData::SaveWhatIsOwed()
{
    WeString errors;
    bool ok = true;
    // Each file is tried whatever the earlier ones did, and their errors are joined.
    if (usersOwed && !WriteUsers())
    {
        ok = false;
        JoinError(errors, lastError);
    }
    if (!SaveOwedScores())
    {
        ok = false;
        JoinError(errors, ScoresError(owedScores));
    }
    if (!uploads.SaveOwed())
    {
        ok = false;
        JoinError(errors, uploads.lastError);
    }
    // Left empty when everything was written.
    lastError = errors;
    return ok;
}

void MivoUserData::ResetLevelCounters()
{
    // Clears every per-level counter and outcome flag; usedCube and bonusIndex are left alone.
    noLifeLost = levelRunning = outOfLives = gameComplete = false;
    levelScore = moves = 0;
    timeBonus = movesBonus = levelBonus = totalBonus = 0;
    awardedCube = 0;
    cubeSum = cubeBonus = livesBonus = 0;
}

void MivoUserData::BeginLevel(bool lifeKept)
{
    noLifeLost = lifeKept;
    levelScore = timeBonus = movesBonus = levelBonus = totalBonus = 0;
    awardedCube = cubeSum = 0;
    levelRunning = true;
    gameComplete = false;
    if (gameMode == MivoModeQuest)
        bonusIndex = -1;
    if (gameMode != MivoModeSkill || !currentUser)
        return;
    MivoSkillProgress& skill = currentUser->skill;
    // A skill bonus level still pending at a new start was begun and not finished: it counts as
    // done, so CheckSkillBonusLevel does not offer it again.
    if (bonusIndex != -1)
    {
        ++skill.bonusLevelsDone;
        bonusIndex = -1;
    }
    // Starting without lifeKept costs a life. Example: 1 life goes to 0, which sets outOfLives and
    // ends the game at once.
    if (!lifeKept && --skill.lives <= 0)
    {
        outOfLives = true;
        EndGame();
    }
}

void MivoUserData::FinishLevel(int32_t mapId, float timeLimit, float elapsed)
{
    levelRunning = outOfLives = gameComplete = false;
    if (!currentUser)
        return;
    const int32_t played = MivoScoreTables::LevelTableIndex(mapId);
    // mapsPlayed is indexed by level table, and maps without a table are not marked.
    if (played >= 0)
        currentUser->mapsPlayed[played] = 1;
    timeBonus = movesBonus = levelBonus = totalBonus = 0;
    if (gameMode == MivoModeSkill)
        FinishSkillLevel(*currentUser, timeLimit, elapsed);
    else if (gameMode == MivoModeQuest)
        FinishQuestLevel(*currentUser, elapsed);
}

void MivoUserData::FinishSkillLevel(MivoUser& user, float timeLimit, float elapsed)
{
    MivoSkillProgress& skill = user.skill;
    // A bonus level gives a life and no bonus, and the ladder level stays where it was.
    if (bonusIndex != -1)
    {
        ++skill.lives;
        ++skill.bonusLevelsDone;
        bonusIndex = -1;
        return;
    }
    // Whole seconds left times the per-second bonus. Example: a limit of 90.0 and 30.5 elapsed
    // give trunc(59.5) = 59 seconds; a level over its limit gives a negative bonus.
    timeBonus = Truncate(std::trunc(static_cast<double>(timeLimit) - elapsed) * kMivoSkillSecondBonus);
    movesBonus = MivoMovesBonus(moves);
    // One cube kind in 1..kMivoCubeKinds is drawn at random for each ladder level.
    awardedCube = 1 + WeRand() * kMivoCubeKinds / (WE_RAND_MAX + 1);
    ++skill.cubes[awardedCube - 1];
    // The cube used in the level cuts its bonuses.
    if (InRange(usedCube, kMivoCubeKinds + 1))
    {
        // usedCube indexes the cut tables from 0 to kMivoCubeKinds, 0 included.
        timeBonus = Truncate(timeBonus * kMivoCubeTimeCut[usedCube]);
        movesBonus = Truncate(movesBonus * kMivoCubeMovesCut[usedCube]);
        levelScore = usedCube == kMivoTakesBlockPointsCube ? 0 : levelScore;
    }
    // Cleared so that the next level starts with no cube.
    usedCube = 0;
    totalBonus = MivoScoreSum({timeBonus, movesBonus});
    skill.score = MivoScoreSum({skill.score, levelScore, totalBonus});
    // A level beyond the ladder still scores but records no result.
    if (!InRange(skill.level, kMivoLadderLength))
        return;
    MivoLevelResult& entry = skill.ladder[skill.level];
    // The entry keeps its map id, and the elapsed time is stored as its time.
    entry = {entry.mapId, totalBonus, moves, elapsed};
    lastLevelResult = entry;
    // The last entry completes the game, and EndGame adds the cube and lives bonuses.
    if (++skill.level >= kMivoLadderLength)
    {
        gameComplete = true;
        EndGame();
    }
}

void MivoUserData::FinishQuestLevel(MivoUser& user, float elapsed)
{
    const int32_t difficulty = user.quest.difficulty;
    // Difficulty 1 earns no time or moves bonus; both stay at 0 from FinishLevel.
    if (difficulty != 1)
    {
        timeBonus = MivoQuestTimeBonus(Truncate(elapsed), difficulty);
        movesBonus = MivoMovesBonus(moves);
    }
    // The level number is taken before mapInCity advances below.
    levelBonus = MivoQuestLevelBonus(CurrentLevelNumber(MivoModeQuest), bonusIndex != -1, difficulty);
    totalBonus = MivoScoreSum({levelBonus, movesBonus, timeBonus});
    if (bonusIndex != -1)
    {
        FinishTeleportLevel(user);
        return;
    }
    MivoQuestCity* city = CurrentCity();
    if (!city || !InRange(mapInCity, kMivoMapsPerCity))
        return;
    // A city's points gather in cityRunPoints and reach the quest score only in FinishCity.
    cityRunPoints = MivoScoreSum({cityRunPoints, levelScore, totalBonus});
    MivoLevelResult& map = city->maps[mapInCity];
    map = {map.mapId, totalBonus, moves, elapsed};
    lastLevelResult = map;
    // After the last map, mapInCity equals kMivoMapsPerCity, which ends the run in CityRunGoesOn.
    if (++mapInCity >= kMivoMapsPerCity)
        FinishCity(user, *city);
    SaveUsers();
}

void MivoUserData::FinishTeleportLevel(MivoUser& user)
{
    MivoQuestProgress& quest = user.quest;
    // An index out of range records nothing but is still cleared and saved.
    if (InRange(bonusIndex, kMivoTeleportCount))
    {
        // A gate's points count in the quest score at once, before a last gate ends the quest.
        quest.score = MivoScoreSum({quest.score, levelScore, totalBonus});
        ++quest.teleportsDone;
        MivoQuestTeleport& teleport = quest.teleports[bonusIndex];
        teleport.done = 1;
        int32_t target = teleport.targetRegion;
        // When a slot up to the current one already holds the target, the gate leads to the next
        // region, wrapping after the last. The step is taken once.
        for (int32_t s = 0; s <= regionSlot && s < kMivoRegionCount; ++s)
        {
            if (quest.regions[s][0].key != -1 && MivoPlaceKey::Of(quest.regions[s][0].key).region == target)
            {
                target = (target + 1) % kMivoRegionCount;
                break;
            }
        }
        ChooseRegion(target);
        // The quest is complete once every teleport is done, and EndGame then resets it.
        gameComplete = quest.teleportsDone >= kMivoTeleportCount;
        if (gameComplete)
            EndGame();
    }
    bonusIndex = -1;
    SaveUsers();
}

void MivoUserData::FinishCity(MivoUser& user, MivoQuestCity& city)
{
    MivoQuestProgress& quest = user.quest;
    // The run's points go into the quest score only when the whole city is finished.
    quest.score = MivoScoreSum({quest.score, cityRunPoints});
    // Counted in the quest score from now on: the display adds the run's points to it.
    cityRunPoints = 0;
    city.completed = city.open = 1;
    // The cities form a ring: finishing city 0 opens the last city and city 1.
    MivoQuestCity* slot = quest.regions[regionSlot];
    slot[(cityIndex + kMivoCitiesPerRegion - 1) % kMivoCitiesPerRegion].open = 1;
    slot[(cityIndex + 1) % kMivoCitiesPerRegion].open = 1;
    const bool slotDone = std::all_of(slot, slot + kMivoCitiesPerRegion,
                                      [](const MivoQuestCity& c) { return c.completed != 0; });
    if (!slotDone)
        return;
    // Two teleports open: toward the region before this one and toward this one.
    const int32_t region = MivoPlaceKey::Of(city.key).region;
    // used is both the number of teleports with a target and the next index to fill.
    int32_t used =
        static_cast<int32_t>(std::count_if(std::begin(quest.teleports), std::end(quest.teleports),
                                           [](const MivoQuestTeleport& t) { return t.targetRegion != -1; }));
    // For region 0 the earlier region wraps to the last. A target is added only when it is new and
    // room is left.
    for (const int32_t target : {region == 0 ? kMivoRegionCount - 1 : region - 1, region})
        if (used < kMivoTeleportCount && !TeleportTargets(quest, target))
            quest.teleports[used++].targetRegion = target;
}

void MivoUserData::EndGame()
{
    if (!currentUser)
        return;
    if (gameMode == MivoModeQuest)
    {
        // The score is recorded before ResetQuest clears it; quest has no level to record.
        finalScore = currentUser->quest.score;
        finalLevel = 0;
        ResetQuest(currentUser->quest);
        return;
    }
    if (gameMode != MivoModeSkill)
        return;
    MivoSkillProgress& skill = currentUser->skill;
    if (gameComplete)
    {
        cubeSum = 0;
        for (const int32_t stock : skill.cubes)
            cubeSum = MivoScoreSum({cubeSum, stock});
        cubeBonus = MivoScoreSum({int64_t{cubeSum} * kMivoCubeStockBonus});
        livesBonus = MivoScoreSum({int64_t{skill.lives} * kMivoLifeBonus});
        skill.score = MivoScoreSum({skill.score, cubeBonus, livesBonus});
    }
    finalScore = skill.score;
    finalLevel = skill.level;
    ResetSkillProgress(skill);
}

int32_t MivoUserData::CurrentLevelNumber(int32_t mode) const
{
    if (!currentUser)
        return 0;
    if (mode == MivoModeQuest)
    {
        // Gates are numbered after those done, so the first gate is level 1.
        if (bonusIndex != -1)
            return currentUser->quest.teleportsDone + 1;
        // After a city's last map, FinishCity has marked the city completed, so the full mapInCity
        // is not added a second time.
        return CompletedQuestMaps() + (mapInCity < kMivoMapsPerCity ? mapInCity : 0);
    }
    return mode == MivoModeSkill ? currentUser->skill.level : 0;
}

int32_t MivoUserData::SkillMapId() const
{
    if (!currentUser)
        return 0;
    const MivoSkillProgress& skill = currentUser->skill;
    // The bonus map follows the count of bonus levels done, not bonusIndex.
    if (bonusIndex != -1)
        return kMivoFirstBonusMap + skill.bonusLevelsDone;
    return InRange(skill.level, kMivoLadderLength) ? skill.ladder[skill.level].mapId : 0;
}

int32_t MivoUserData::QuestMapId() const
{
    if (!currentUser)
        return 0;
    if (bonusIndex != -1)
        return kMivoFirstBonusMap + currentUser->quest.teleportsDone;
    const MivoQuestCity* city = CurrentCity();
    return city && InRange(mapInCity, kMivoMapsPerCity) ? city->maps[mapInCity].mapId : 0;
}

int32_t MivoUserData::SkillCounter(int32_t k) const
{
    if (gameMode != MivoModeSkill || !currentUser || !InRange(k, kMivoCubeKinds + 1))
        return 0;
    // k 0 gives the score, and 1..kMivoCubeKinds give a cube stock.
    return k == 0 ? currentUser->skill.score : currentUser->skill.cubes[k - 1];
}

void MivoUserData::CheckSkillBonusLevel()
{
    if (!currentUser)
        return;
    // Example: level 50 offers bonus 0 when none is done, and level 65 offers bonus 1 when at most
    // one is done.
    const MivoSkillProgress& skill = currentUser->skill;
    // There are 15 bonus maps; the ladder would call for two more before its end.
    if (skill.level >= 50 && (skill.level - 50) % 15 == 0 &&
        (skill.level - 50) / 15 >= skill.bonusLevelsDone && skill.bonusLevelsDone < kMivoTeleportCount)
        bonusIndex = skill.bonusLevelsDone;
}

MivoQuestCity* MivoUserData::FindCity(int32_t key, int32_t* slot, int32_t* index) const
{
    // Negative keys never match, so the -1 of unassigned slots is not found.
    if (!currentUser || key < 0)
        return nullptr;
    for (int32_t s = 0; s < kMivoRegionCount; ++s)
    {
        for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
        {
            MivoQuestCity& city = currentUser->quest.regions[s][c];
            if (city.key == key)
            {
                if (slot)
                    *slot = s;
                if (index)
                    *index = c;
                return &city;
            }
        }
    }
    return nullptr;
}

MivoQuestCity* MivoUserData::CurrentCity() const
{
    if (!currentUser || !InRange(regionSlot, kMivoRegionCount) || !InRange(cityIndex, kMivoCitiesPerRegion))
        return nullptr;
    return &currentUser->quest.regions[regionSlot][cityIndex];
}

MivoPlaceState MivoUserData::CityState(int32_t key) const
{
    const MivoQuestCity* city = FindCity(key);
    if (!city)
        return PLACE_ABSENT;
    return city->completed ? PLACE_FINISHED : city->open ? PLACE_OPEN : PLACE_LOCKED;
}

MivoPlaceState MivoUserData::TeleportState(int32_t regionKey) const
{
    if (!currentUser || regionKey < 0)
        return PLACE_ABSENT;
    for (const MivoQuestTeleport& teleport : currentUser->quest.teleports)
        if (teleport.targetRegion == regionKey)
            return teleport.done ? PLACE_FINISHED : PLACE_OPEN;
    return PLACE_ABSENT;
}

int32_t MivoUserData::CompletedQuestMaps() const
{
    if (!currentUser)
        return 0;
    int32_t completed = 0;
    for (const auto& slot : currentUser->quest.regions)
    {
        completed += static_cast<int32_t>(std::count_if(
            slot, slot + kMivoCitiesPerRegion,
            [](const MivoQuestCity& city) { return city.completed != 0; }));
    }
    return kMivoMapsPerCity * completed;
}

int32_t MivoUserData::CityKey(int32_t key) const
{
    int32_t slot = 0;
    int32_t index = 0;
    // Returns the city's slot and index packed as a key, not its region and number; 0 when the
    // city is not found.
    return FindCity(key, &slot, &index) ? MivoPlaceKey{slot, index}.Key() : 0;
}

void MivoUserData::ChooseRegion(int32_t regionKey)
{
    if (currentUser && InRange(regionKey, kMivoRegionCount) && InRange(regionSlot, kMivoRegionCount))
    {
        int32_t slot = regionSlot;
        MivoQuestCity* cities = currentUser->quest.regions[slot];
        // When the current slot is already filled, the next one, wrapping, takes the region; if
        // that is filled too, nothing changes.
        if (cities[0].key != -1)
        {
            slot = (slot + 1) % kMivoRegionCount;
            cities = currentUser->quest.regions[slot];
        }
        if (cities[0].key == -1)
        {
            for (int32_t c = 0; c < kMivoCitiesPerRegion; ++c)
                cities[c].key = MivoPlaceKey{regionKey, c}.Key();
            // One random city of the new region opens.
            cities[WeRand() * kMivoCitiesPerRegion / (WE_RAND_MAX + 1)].open = 1;
        }
    }
    // Saved even when nothing changed.
    SaveUsers();
}

void MivoUserData::ExchangeCities(int32_t slot, int32_t a, int32_t b)
{
    if (!currentUser || !InRange(slot, kMivoRegionCount) || !InRange(a, kMivoCitiesPerRegion) ||
        !InRange(b, kMivoCitiesPerRegion))
        return;
    MivoQuestCity& first = currentUser->quest.regions[slot][a];
    MivoQuestCity& second = currentUser->quest.regions[slot][b];
    // Only the order and the maps move; the key and the flags stay with their slot.
    std::swap(first.orderNumber, second.orderNumber);
    std::swap(first.maps, second.maps);
}

void MivoUserData::SelectCity(int32_t key)
{
    bonusIndex = -1;
    currentPlace = key;
    // When the key is not found, regionSlot and cityIndex keep their earlier values.
    FindCity(key, &regionSlot, &cityIndex);
    mapInCity = 0;
    cityRunPoints = 0;
}

void MivoUserData::SelectTeleport(int32_t regionKey)
{
    bonusIndex = -1;
    currentPlace = regionKey;
    // The points of a city run left unfinished are gone; a gate adds its own to the quest score.
    cityRunPoints = 0;
    if (!currentUser)
        return;
    const MivoQuestProgress& quest = currentUser->quest;
    regionSlot = 0;
    // Ends at the last filled slot of the leading run of filled slots.
    while (regionSlot + 1 < kMivoRegionCount && quest.regions[regionSlot + 1][0].key != -1)
        ++regionSlot;
    // A negative key matches no teleport, so bonusIndex stays at -1.
    for (int32_t t = 0; t < kMivoTeleportCount && regionKey >= 0; ++t)
    {
        if (quest.teleports[t].targetRegion == regionKey)
        {
            bonusIndex = t;
            break;
        }
    }
}
