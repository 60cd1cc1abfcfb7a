/*
 * Turns posted form bodies into checked values. An upload body must have exactly the payload
 * length. It is copied into a MivoScorePayload, its checksums are tested by the decoder, and a
 * name and four integers are decoded. The name is screened for separators and the integers are
 * held to per-table inclusive ranges. Only after all that is the raw body hashed with nettle's
 * SHA-256. Refusals are static strings returned in place of null. List requests are parsed
 * separately from a fixed two-key text form.
 */
#include "ScoreForms.h"

#include "MivoPlaceKey.h"
#include "MivoScoreLimits.h"
#include "MivoScorePayload.h"
#include "MivoScores.h"

#include <charconv>
#include <climits>
#include <nettle/sha2.h>

namespace
{
// The values play can give one field (MivoScoreLimits.h).
struct FieldRange
{
    const char* refusal;
    int32_t low;
    int32_t high;
};

// A quest's result has no level; a skill game's level is the ladder step it reached.
constexpr FieldRange kQuestGame[4] = {
    {"mode out of range", 1, 1},
    {"score out of range", kMivoFewestQuestScore, kMivoMostQuestScore},
    {"difficulty out of range", 1, 3},
    {"level out of range", 0, 0},
};
constexpr FieldRange kSkillGame[4] = {
    {"mode out of range", 2, 2},
    {"score out of range", kMivoFewestSkillScore, kMivoMostSkillScore},
    {"difficulty out of range", 0, 0},
    {"level out of range", 0, kMivoLadderLength},
};
// The map's number within its region is checked beside its range.
constexpr FieldRange kLevel[4] = {
    {"map id out of range", MivoPlaceKey::MapId(0, 0),
     MivoPlaceKey::MapId(MivoScoreTables::kRegionCount - 1, MivoScoreTables::kMapsPerRegion - 1)},
    {"bonus out of range", kMivoFewestSkillBonus, kMivoMostLevelBonus},
    {"moves out of range", 0, INT32_MAX},
    {"time out of range", 0, static_cast<int32_t>(kMivoLongestLevel)},
};

// Checks fields in payload order and returns the first failure only; with inclusive bounds, a
// range such as {1, 1} admits just 1.
const char* OutOfRange(const FieldRange (&ranges)[4], const int32_t (&values)[4])
{
    for (int i = 0; i < 4; ++i)
        if (values[i] < ranges[i].low || values[i] > ranges[i].high)
            return ranges[i].refusal;
    return nullptr;
}

const char* RangeRefusal(const ScoreUpload& upload)
{
    if (upload.table == ScoreTable::Game)
        return OutOfRange(upload.values[0] == 2 ? kSkillGame : kQuestGame, upload.values);
    if (const char* refusal = OutOfRange(kLevel, upload.values))
        return refusal;
    // A map id inside the overall range may still name no level table; that case reuses the map
    // id's refusal text.
    return MivoScoreTables::LevelTableIndex(upload.values[0]) < 0 ? kLevel[0].refusal : nullptr;
}

std::array<unsigned char, 32> Sha256(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    std::array<unsigned char, 32> digest;
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

// The decimal number that makes up all of `text`.
bool WholeNumber(std::string_view text, int32_t& value)
{
    const char* end = text.data() + text.size();
    // from_chars takes a leading minus but no plus or spaces, and fails past the int32 range. The
    // end test rejects trailing text, so "12x" fails.
    const auto read = std::from_chars(text.data(), end, value);
    return !text.empty() && read.ec == std::errc() && read.ptr == end;
}
} // namespace

const char* ReadScoreUpload(ScoreTable table, std::string_view body, ScoreUpload& upload)
{
    // Any other size is refused before decoding begins.
    if (body.size() != static_cast<size_t>(MivoScorePayload::kLength))
        return "not a score body";
    MivoScorePayload payload;
    body.copy(payload.text, body.size());
    MivoPayloadDecoder decoder(payload);
    if (!decoder.ChecksumsHold())
        return "checksums do not hold";
    WeString name;
    bool read = decoder.GetString(name);
    // Once one item fails, read stays false and the remaining GetInt calls are skipped.
    for (int32_t& value : upload.values)
        read = read && decoder.GetInt(value);
    if (!read)
        return "items unreadable";
    // From here on, upload is partly filled even when a refusal follows.
    upload.table = table;
    upload.name.assign(name.GetData(), static_cast<size_t>(name.GetLength()));
    if (HoldsSeparator(upload.name))
        return "name holds a separator";
    if (const char* refusal = RangeRefusal(upload))
        return refusal;
    // Hashed over the raw body, not the decoded values, and only once every check has passed.
    upload.hash = Sha256(body);
    return nullptr;
}

bool HoldsSeparator(std::string_view name)
{
    // The explicit length 4 keeps the zero byte in the set, since a plain C-string literal would
    // end at it.
    return name.find_first_of(std::string_view("\0\x01\x02\x03", 4)) != std::string_view::npos;
}

bool ReadScoreListRequest(std::string_view body, ScoreListRequest& request)
{
    constexpr std::string_view typeKey = "ScoreType=";
    constexpr std::string_view regionKey = "&MivoDatabaseID=";
    const size_t split = body.find(regionKey);
    // "ScoreType=3&MivoDatabaseID=7" yields "3" and "7". find takes the first region key, so a
    // repeated key lands in the region text and fails WholeNumber.
    if (body.substr(0, typeKey.size()) != typeKey || split == std::string_view::npos ||
        !WholeNumber(body.substr(typeKey.size(), split - typeKey.size()), request.type) ||
        !WholeNumber(body.substr(split + regionKey.size()), request.region))
        return false;
    // Type 3 needs a region from 1 to kRegionCount, types 1 and 2 need region 0, and any other
    // type is refused.
    if (request.type == 3)
        return request.region >= 1 && request.region <= MivoScoreTables::kRegionCount;
    return (request.type == 1 || request.type == 2) && request.region == 0;
}
