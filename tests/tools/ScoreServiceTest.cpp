// The score service over HTTP: its paths, the checks of every upload field, the same body sent
// twice, the caps on headers and bodies, the deadline of a request, its command line, and every
// acknowledged upload still stored after the process is killed.
#include "ScoreService.h"

#include "MivoScoreLimits.h"
#include "core/TempFolder.h"
#include "support/OpenFiles.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"
#include "support/ScoreServiceProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Only these three paths answer. The route test shows that a change of case, a missing ".php" or
// an added suffix gets 404, so each must match character for character.
const std::string kGamePath = "/stats/upload_highscore.php";
const std::string kLevelPath = "/stats/upload_highscore_level.php";
const std::string kListPath = "/stats/get_highscores.php";

// Each test gets its own temporary folder and a service on a fresh database in it, so row counts
// start from zero and a test's exact expectations hold.
class ScoreServiceTest : public ::testing::Test
{
protected:
    // Port 0 is passed, and every test then reaches the service through service.Port(). If it
    // fails to start, the error text is shown and the test stops.
    void SetUp() override { ASSERT_TRUE(service.Start(0)) << service.Error(); }

    // One raw request goes out and the whole answer text comes back, to be split by
    // RawHttp::Status and RawHttp::Body.
    std::string Send(const std::string& request) const { return RawHttp::Exchange(service.Port(), request); }
    std::string Post(const std::string& path, const std::string& body) const
    {
        return Send(RawHttp::Post(path, body));
    }
    // Counts the rows by reading the database file directly rather than asking the service, so it
    // sees only what was actually written.
    size_t Stored(const std::string& table) const
    {
        return StoredNames(folder / "scores.sqlite", table).size();
    }

    TempFolder folder;
    // Members are built in declaration order, so folder exists before the service opens the
    // database inside it and outlives it on destruction.
    ScoreService service{folder / "scores.sqlite"};
};

// A method and path sent with a valid list body, and the status they must get back.
struct Route
{
    const char* method;
    std::string path;
    int status;
};

TEST_F(ScoreServiceTest, OnlyTheGamesThreePathsAnswerAndOnlyToPosts)
{
    // A well-formed list request, so the one real list path answers 200 and every other status
    // comes from the route alone.
    const std::string list = "ScoreType=2&MivoDatabaseID=0";
    for (const Route& route :
         {Route{"POST", kListPath, 200}, Route{"POST", "/", 404}, Route{"POST", "/stats/", 404},
          Route{"POST", kListPath + ".bak", 404}, Route{"POST", "/STATS/get_highscores.php", 404},
          Route{"POST", "/stats/upload_highscore", 404}, Route{"GET", kListPath, 405},
          Route{"PUT", kGamePath, 405}})
    {
        // The request from RawHttp::Post is cut after its first four characters, the method, and
        // route.method is put in front. The path, headers and body stay the same, so GET or PUT on
        // a real path shows 405 and not 404.
        const std::string request = route.method + RawHttp::Post(route.path, list).substr(4);
        EXPECT_EQ(RawHttp::Status(Send(request)), route.status) << route.method << " " << route.path;
    }
}

// One upload case: game picks the game path and score, otherwise the level path and level, and
// kept says whether a row must appear.
struct Upload
{
    const char* name;
    bool game;
    MivoScore score;
    MivoLevelScore level;
    bool kept;
};

// gtest prints a parameter through this, so failures and test names show the case name rather than
// raw bytes.
void PrintTo(const Upload& upload, std::ostream* out)
{
    *out << upload.name;
}

class UploadRangeTest : public ScoreServiceTest, public ::testing::WithParamInterface<Upload>
{
};

// Every field holds only what the game can give it; anything else is answered as handled (so the
// game drops it) and not kept.
TEST_P(UploadRangeTest, IsKeptOnlyWithinTheGamesValues)
{
    const Upload& upload = GetParam();
    const std::string answer =
        upload.game ? Post(kGamePath, GameBody(upload.score)) : Post(kLevelPath, LevelBody(upload.level));
    // A refused upload still gets 200. Only the body, OK or REJECTED, tells the two apart.
    EXPECT_EQ(RawHttp::Status(answer), 200);
    EXPECT_EQ(RawHttp::Body(answer), upload.kept ? "OK" : "REJECTED");
    // With a fresh database per case the table holds exactly one row when kept and none otherwise.
    EXPECT_EQ(Stored(upload.game ? "game_scores" : "level_scores"), upload.kept ? 1u : 0u);
}

// Positional fields: name "Lv", bonus, moves, map id, time. The shared name "Lv" is what the list
// test below searches for.
MivoLevelScore Level(int32_t mapId, int32_t bonus = 10, int32_t moves = 5, float time = 3.0f)
{
    return {"Lv", bonus, moves, mapId, time};
}

// From the cases: mode 1 is a quest with difficulty 1 to 3 and level 0, mode 2 a skill game with
// difficulty 0 and level 0 to 300. Map ids are region times 1000 plus a number, for regions 1 to
// 15 and numbers 1 to 20. So 1001 is the first map and 15020 the last, while 20 (region 0), 3000
// (number 0), 3021 (number 21) and 16001 (region 16) are out.
INSTANTIATE_TEST_SUITE_P(
    Fields, UploadRangeTest,
    ::testing::Values(
        // name, score, level, difficulty, mode
        Upload{"QuestAtEachEnd", true, {"Q", 0, 0, 3, 1}, {}, true},
        Upload{"QuestMost", true, {"Q", kMivoMostQuestScore, 0, 1, 1}, {}, true},
        Upload{"QuestFewest", true, {"Q", kMivoFewestQuestScore, 0, 1, 1}, {}, true},
        Upload{"QuestPastTheMost", true, {"Q", kMivoMostQuestScore + 1, 0, 1, 1}, {}, false},
        Upload{"QuestBelowTheFewest", true, {"Q", kMivoFewestQuestScore - 1, 0, 1, 1}, {}, false},
        Upload{"SkillLadderDone", true, {"S", kMivoMostSkillScore, 300, 0, 2}, {}, true},
        Upload{"SkillFirstStep", true, {"S", INT32_MIN, 0, 0, 2}, {}, true},
        Upload{"SkillPastTheMost", true, {"S", kMivoMostSkillScore + 1, 300, 0, 2}, {}, false},
        Upload{"ModeZero", true, {"Q", 5, 0, 1, 0}, {}, false},
        Upload{"ModeThree", true, {"Q", 5, 0, 1, 3}, {}, false},
        Upload{"QuestDifficultyZero", true, {"Q", 5, 0, 0, 1}, {}, false},
        Upload{"QuestDifficultyFour", true, {"Q", 5, 0, 4, 1}, {}, false},
        Upload{"QuestWithALevel", true, {"Q", 5, 1, 1, 1}, {}, false},
        Upload{"SkillWithADifficulty", true, {"S", 5, 3, 1, 2}, {}, false},
        Upload{"SkillPastTheLadder", true, {"S", 5, 301, 0, 2}, {}, false},
        Upload{"SkillNegativeLevel", true, {"S", 5, -1, 0, 2}, {}, false},
        Upload{"FirstMap", false, {}, Level(1001, 0, 0, 0.0f), true},
        Upload{"LastMap", false, {}, Level(15020, kMivoMostLevelBonus, INT32_MAX, kMivoLongestLevel), true},
        Upload{"FewestBonus", false, {}, Level(1001, kMivoFewestSkillBonus), true},
        Upload{"MapOfRegionZero", false, {}, Level(20), false},
        Upload{"MapNumberZero", false, {}, Level(3000), false},
        Upload{"MapNumberTwentyOne", false, {}, Level(3021), false},
        Upload{"MapOfRegionSixteen", false, {}, Level(16001), false},
        Upload{"NegativeMap", false, {}, Level(-1001), false},
        Upload{"BonusBelowTheFewest", false, {}, Level(1001, kMivoFewestSkillBonus - 1), false},
        Upload{"BonusPastTheMost", false, {}, Level(1001, kMivoMostLevelBonus + 1), false},
        Upload{"NegativeMoves", false, {}, Level(1001, 10, -1), false},
        Upload{"NegativeTime", false, {}, Level(1001, 10, 5, -1.5f), false},
        Upload{"TimePastThePlayClock", false, {}, Level(1001, 10, 5, kMivoLongestLevel + 1), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScoreServiceTest, BodiesThatTheGameDidNotMakeAreRefused)
{
    // One character is swapped for a different letter, so the body is no longer the one GameBody
    // made, though its length is unchanged.
    std::string tampered = GameBody({"Eve", 10, 0, 1, 1});
    tampered[600] = tampered[600] == 'A' ? 'B' : 'A';
    const std::string good = LevelBody(Level(1001));
    // Four bodies: the altered game body, a level body cut short, a level body with one byte
    // added, and an empty game body. Each is answered 200 with REJECTED.
    for (const auto& [path, body] :
         {std::pair{kGamePath, tampered}, std::pair{kLevelPath, good.substr(0, 1028)},
          std::pair{kLevelPath, good + "A"}, std::pair{kGamePath, std::string()}})
    {
        const std::string answer = Post(path, body);
        EXPECT_EQ(RawHttp::Status(answer), 200);
        EXPECT_EQ(RawHttp::Body(answer), "REJECTED") << body.size();
    }
    // Neither table holds anything afterwards, so no refused body left a row.
    EXPECT_EQ(Stored("game_scores") + Stored("level_scores"), 0u);
}

// A lost answer makes the game send the same body again: it is answered as stored, and kept once.
TEST_F(ScoreServiceTest, TheSameBodyAgainStoresNothingNew)
{
    const MivoScore score{"Ann", 400, 0, 2, 1};
    const std::string body = GameBody(score);
    // Three identical bodies are each answered OK, yet only one row results.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RawHttp::Body(Post(kGamePath, body)), "OK");
    EXPECT_EQ(Stored("game_scores"), 1u);
    // The same score again is another game: its filler differs, and it is kept.
    EXPECT_EQ(RawHttp::Body(Post(kGamePath, GameBody(score))), "OK");
    EXPECT_EQ(Stored("game_scores"), 2u);
    // A level body is checked against the level table alone.
    const std::string level = LevelBody(Level(2005));
    EXPECT_EQ(RawHttp::Body(Post(kLevelPath, level)), "OK");
    EXPECT_EQ(RawHttp::Body(Post(kLevelPath, level)), "OK");
    // Two identical level bodies leave one level row, just as with game bodies.
    EXPECT_EQ(Stored("level_scores"), 1u);
}

// Header names are matched without regard to case. The lowercase "host" and the HTTP/1.0 request
// line are also accepted.
TEST_F(ScoreServiceTest, HeaderNamesMatchWhateverTheirCase)
{
    for (const char* name : {"content-length", "CONTENT-LENGTH", "Content-length"})
    {
        // GameBody is called anew for each spelling, so the three bodies differ and none is folded
        // into another as a repeat.
        const std::string body = GameBody({"Cy", 20, 0, 1, 1});
        const std::string request = "POST " + kGamePath + " HTTP/1.0\r\nhost: x\r\n" + name + ": " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(RawHttp::Body(Send(request)), "OK") << name;
    }
    // Three rows prove that each spelling of the length header was read and each body stored.
    EXPECT_EQ(Stored("game_scores"), 3u);
}

TEST_F(ScoreServiceTest, TwoContentLengthsAreRefusedWhetherOrNotTheyAgree)
{
    const std::string body = GameBody({"Di", 30, 0, 1, 1});
    const std::string size = std::to_string(body.size());
    // The second length equals the first, is 100 smaller, or is zero. Each case gets 400, even
    // when both headers agree.
    for (const std::string& second : {size, std::to_string(body.size() - 100), std::string("0")})
    {
        // The extra header passed to RawHttp::Post gives the request two Content-Length lines.
        const std::string request = RawHttp::Post(kGamePath, body, "content-length: " + second + "\r\n");
        EXPECT_EQ(RawHttp::Status(Send(request)), 400) << second;
    }
    EXPECT_EQ(Stored("game_scores"), 0u);
}

// A body or a header over its cap is refused and keeps nothing; the service answers on.
TEST_F(ScoreServiceTest, OversizedRequestsAreRefusedAndTheServiceAnswersOn)
{
    // A body one byte past ScoreService::kMaxBody.
    const std::string big(ScoreService::kMaxBody + 1, 'A');
    // A chunked body with no Content-Length, so its size is known only as chunks arrive.
    std::string chunked = "POST " + kGamePath +
                          " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: "400" announces 0x400 = 1,024 bytes, so five chunks carry 5,120
    // bytes.
    for (int i = 0; i < 5; ++i)
        chunked += "400\r\n" + std::string(0x400, 'A') + "\r\n";
    chunked += "0\r\n\r\n";
    // A valid upload carrying one extra header whose value alone is
    // ScoreService::kConnectionMemory bytes long.
    const std::string header =
        RawHttp::Post(kGamePath, GameBody({"Ed", 1, 0, 1, 1}),
                      "X-Filler: " + std::string(ScoreService::kConnectionMemory, 'x') + "\r\n");
    for (const std::string& request : {RawHttp::Post(kGamePath, big), chunked, header})
    {
        const int status = RawHttp::Status(Send(request));
        // Either 413 or 431 is accepted, whichever limit the service hits first.
        EXPECT_TRUE(status == 413 || status == 431) << status << " for " << request.substr(0, 60);
    }
    EXPECT_EQ(Stored("game_scores"), 0u);
    // After the three refusals a normal upload is still answered OK, so the service kept running.
    EXPECT_EQ(RawHttp::Body(Post(kGamePath, GameBody({"Fo", 2, 0, 1, 1}))), "OK");
}

// The best ten of each list, the higher first, the earlier first among equals.
TEST_F(ScoreServiceTest, ListsHoldTheBestTenInRankOrder)
{
    // Twelve skill scores, with 70 three times (indices 1, 2 and 6), so ties and the two scores
    // past tenth place are both exercised.
    const int32_t skill[] = {50, 70, 70, 10, 90, 20, 70, 30, 40, 60, 80, 5};
    std::vector<std::pair<int32_t, std::string>> ranked;
    for (size_t i = 0; i < std::size(skill); ++i)
    {
        const std::string name = "s" + std::to_string(i);
        // Scores are stored through Handle directly, without HTTP. Each is a skill game (mode 2,
        // difficulty 0) at level 7.
        ASSERT_EQ(service.Handle(kGamePath, GameBody({name.c_str(), skill[i], 7, 0, 2})).body, "OK");
        // The score is negated so that an ascending sort puts the highest first.
        ranked.emplace_back(-skill[i], name);
    }
    // Quest scores of other difficulties and level scores stay out of the skill list.
    ASSERT_EQ(service.Handle(kGamePath, GameBody({"q", 1000, 0, 2, 1})).body, "OK");
    ASSERT_EQ(service.Handle(kLevelPath, LevelBody({"m", 1000, 1, 1002, 1.0f})).body, "OK");
    // stable_sort keeps upload order among equal scores. The expected list is 90 s4, 80 s10, 70
    // s1, 70 s2, 70 s6, 60 s9, 50 s0, 40 s8, 30 s7, 20 s5, leaving out s3 (10) and s11 (5).
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The answer is "OK" followed by one record per score: \x01, then name, score and level 7,
    // separated by \x02.
    std::string expected = "OK";
    for (size_t i = 0; i < 10; ++i)
        expected += "\x01" + ranked[i].second + "\x02" + std::to_string(-ranked[i].first) +
                    "\x02"
                    "7";
    const std::string answer = Post(kListPath, "ScoreType=2&MivoDatabaseID=0");
    EXPECT_EQ(RawHttp::Body(answer), expected);
}

TEST_F(ScoreServiceTest, QuestListsGoByDifficultyAndLevelListsByMapOfTheRegion)
{
    for (const MivoScore& score : {MivoScore{"c", 300, 0, 3, 1}, MivoScore{"a", 100, 0, 1, 1},
                                   MivoScore{"b", 200, 0, 3, 1}, MivoScore{"k", 900, 0, 0, 2}})
        ASSERT_EQ(service.Handle(kGamePath, GameBody(score)).body, "OK");
    // The quest list holds no skill score such as k. It is ordered by difficulty and then by
    // score, highest first: a (difficulty 1), then c 300 before b 200 (both difficulty 3). Each
    // record ends with its difficulty and a 0.
    EXPECT_EQ(RawHttp::Body(Post(kListPath, "ScoreType=1&MivoDatabaseID=0")), "OK\x01"
                                                                              "a\x02"
                                                                              "100\x02"
                                                                              "1\x02"
                                                                              "0\x01"
                                                                              "c\x02"
                                                                              "300\x02"
                                                                              "3\x02"
                                                                              "0\x01"
                                                                              "b\x02"
                                                                              "200\x02"
                                                                              "3\x02"
                                                                              "0");
    for (const MivoLevelScore& score :
         {MivoLevelScore{"x", 5, 9, 4020, 7.9f}, MivoLevelScore{"y", 8, 3, 4001, 2.0f},
          MivoLevelScore{"z", 6, 4, 4020, 1.0f}, MivoLevelScore{"w", 1, 1, 5001, 1.0f}})
        ASSERT_EQ(service.Handle(kLevelPath, LevelBody(score)).body, "OK");
    // Region 4's list: \x03 and a map index open each map's records, so 4001 is "0" and 4020 is
    // "19". On 4020, z (bonus 6) comes before x (bonus 5). Times appear as whole numbers (7.9
    // shows as 7), and w on map 5001 is left out as another region.
    EXPECT_EQ(RawHttp::Body(Post(kListPath, "ScoreType=3&MivoDatabaseID=4")), "OK\x03"
                                                                              "0\x01"
                                                                              "y\x02"
                                                                              "8\x02"
                                                                              "3\x02"
                                                                              "2\x03"
                                                                              "19\x01"
                                                                              "z\x02"
                                                                              "6\x02"
                                                                              "4\x02"
                                                                              "1\x01"
                                                                              "x\x02"
                                                                              "5\x02"
                                                                              "9\x02"
                                                                              "7");
    // Refused list requests: region 0, region 16, list type 4, a quest list with an id of 2, a
    // missing id, and an id with trailing text.
    for (const char* request :
         {"ScoreType=3&MivoDatabaseID=0", "ScoreType=3&MivoDatabaseID=16", "ScoreType=4&MivoDatabaseID=0",
          "ScoreType=1&MivoDatabaseID=2", "ScoreType=1", "ScoreType=1&MivoDatabaseID=0x"})
        EXPECT_EQ(RawHttp::Body(Post(kListPath, request)), "REJECTED") << request;
}

// A region's lists at their largest: ten scores on each of its twenty maps, each under the
// longest name a body carries.
TEST_F(ScoreServiceTest, TheLargestListIsAnsweredWhole)
{
    // Region 2's twenty maps, 2001 to 2020, each given eleven scores, one more than a list keeps.
    for (int32_t number = 1; number <= 20; ++number)
    {
        for (int32_t rank = 0; rank < 11; ++rank)
        {
            // The prefix number_rank keeps names unique. The 120 'n's push the name past 127
            // characters, so the cut below gives every name the full 127.
            const std::string name =
                std::to_string(number) + "_" + std::to_string(rank) + std::string(120, 'n');
            // The bonus 100 - rank makes rank 10 the lowest of each map, the one to be left out.
            ASSERT_EQ(service
                          .Handle(kLevelPath, LevelBody({name.substr(0, 127).c_str(), 100 - rank, 3,
                                                         2000 + number, 9.0f}))
                          .body,
                      "OK");
        }
    }
    const std::string answer = Post(kListPath, "ScoreType=3&MivoDatabaseID=2");
    const std::string body = RawHttp::Body(answer);
    EXPECT_EQ(RawHttp::Status(answer), 200);
    // One \x03 marker for each of the twenty maps.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\x03'), 20);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\x01'), 20 * 10) << "ten records a map";
    // The leading \x01 anchors the match at the start of a name, so "7_10" cannot match inside
    // "17_10".
    EXPECT_EQ(body.find(std::string(1, '\x01') + "7_10"), std::string::npos) << "the eleventh is left out";
    EXPECT_NE(body.find(std::string(1, '\x01') + "20_9"), std::string::npos);
}

// Each list is asked for, then a score of it is stored: the list asked for again holds it.
TEST_F(ScoreServiceTest, AListAskedForAgainHoldsWhatWasStoredSince)
{
    // A list request, the upload path and body of a score for that list, and the name to look for
    // in it.
    struct Case
    {
        const char* request;
        std::string path;
        std::string body;
        const char* name;
    };
    for (const Case& next :
         {Case{"ScoreType=1&MivoDatabaseID=0", kGamePath, GameBody({"Qn", 5, 0, 2, 1}), "Qn"},
          Case{"ScoreType=2&MivoDatabaseID=0", kGamePath, GameBody({"Sn", 5, 3, 0, 2}), "Sn"},
          Case{"ScoreType=3&MivoDatabaseID=6", kLevelPath, LevelBody(Level(6007)), "Lv"}})
    {
        const std::string before = RawHttp::Body(Post(kListPath, next.request));
        // Each test starts from an empty database, so the name must be missing before its upload.
        EXPECT_EQ(before.find(next.name), std::string::npos) << next.request;
        ASSERT_EQ(RawHttp::Body(Post(next.path, next.body)), "OK");
        EXPECT_NE(RawHttp::Body(Post(kListPath, next.request)).find(next.name), std::string::npos)
            << next.request;
        // A body sent again changes no list.
        ASSERT_EQ(RawHttp::Body(Post(next.path, next.body)), "OK");
        const std::string after = RawHttp::Body(Post(kListPath, next.request));
        // The first and last positions agree only if the name appears once, so the repeated body
        // added no second record.
        EXPECT_EQ(after.find(next.name), after.rfind(next.name)) << next.request;
    }
}

// A client that sends its request a byte at a time holds up no other, and is cut once its
// request has not arrived whole within the deadline.
TEST_F(ScoreServiceTest, ATricklingRequestIsCutAtItsDeadlineWhileOthersAreAnswered)
{
    // The slow connection is opened before any other request, so it is already in progress when
    // the others are served.
    RawHttp slow(service.Port());
    const auto start = std::chrono::steady_clock::now();
    const std::string request = RawHttp::Post(kGamePath, GameBody({"Sl", 3, 0, 1, 1}));
    std::atomic<bool> cut{false};
    std::thread trickle(
        [&]
        {
            // One byte every 250 ms, stopping after 8 s or once a send fails. The game body is
            // longer than 600 characters, so the request could never finish in that time.
            for (size_t i = 0; i < request.size() && std::chrono::steady_clock::now() - start < 8s &&
                               slow.Send(request.substr(i, 1));
                 ++i)
                std::this_thread::sleep_for(250ms);
            // Set when the loop ends, whether because a send failed or the 8 s ran out.
            cut = true;
        });
    int answered = 0;
    // For 3 s, a list request every 100 ms on fresh connections. At least 20 of about 30 must be
    // answered while the slow one stalls.
    while (std::chrono::steady_clock::now() - start < 3s)
    {
        answered += RawHttp::Body(Post(kListPath, "ScoreType=2&MivoDatabaseID=0")) == "OK";
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(answered, 20);
    // An upload made while the trickle is still going must be stored normally.
    EXPECT_EQ(RawHttp::Body(Post(kGamePath, GameBody({"Fa", 4, 0, 1, 1}))), "OK");
    bool closed = false;
    // Waits up to 5 s for the service to close the slow connection.
    const std::string answer = slow.ReadToClose(5s, &closed);
    const auto lasted = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, "") << "cut, not answered";
    // Measured from when the slow connection started: not much before
    // ScoreService::kRequestDeadline and not more than 2 s after it.
    EXPECT_GE(lasted, ScoreService::kRequestDeadline - 100ms);
    EXPECT_LT(lasted, ScoreService::kRequestDeadline + 2s);
    trickle.join();
    EXPECT_TRUE(cut);
    // Only "Fa" is stored. The trickled "Sl" upload never arrived whole, so nothing from it was
    // kept.
    EXPECT_EQ(StoredNames(folder / "scores.sqlite", "game_scores"), std::vector<std::string>{"Fa"});
}

// The path of the service program, taken from the build's WE_SCORE_SERVICE definition.
const std::string kProgram = WE_SCORE_SERVICE;

TEST(ScoreServiceProgram, ServesAtThePortItPrintsAndStopsCleanlyOnSigterm)
{
    TempFolder folder;
    // Two command lines: a port and a database, or an IPv4 address after --address followed by the
    // same two.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"0", folder / "a.sqlite"},
          std::vector<std::string>{"--address", "127.0.0.1", "0", folder / "b.sqlite"}})
    {
        ScoreServiceProcess process(kProgram, arguments);
        ASSERT_GT(process.Port(), 0) << process.FirstLine();
        // The first line of output is the chosen port number alone, which is how callers learn the
        // port when 0 was asked for.
        EXPECT_EQ(process.FirstLine(), std::to_string(process.Port()));
        EXPECT_EQ(RawHttp::Body(RawHttp::Exchange(process.Port(),
                                                  RawHttp::Post(kGamePath, GameBody({"Go", 9, 0, 1, 1})))),
                  "OK");
        const int status = process.Stop(SIGTERM);
        // SIGTERM must end the program with exit code 0 rather than by the signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The database, the last argument, holds the upload made before the stop.
        EXPECT_EQ(StoredNames(arguments.back(), "game_scores"), std::vector<std::string>{"Go"});
    }
}

TEST(ScoreServiceProgram, RefusesArgumentsItCannotUse)
{
    TempFolder folder;
    // Refused in turn: a non-numeric port, a port above 65,535, an empty port, an extra argument,
    // --address with no value, a host name, an IPv6 address, and a database in a folder that does
    // not exist.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"port"}, std::vector<std::string>{"70000"}, std::vector<std::string>{""},
          std::vector<std::string>{"0", folder / "c.sqlite", "more"}, std::vector<std::string>{"--address"},
          std::vector<std::string>{"--address", "localhost", "0", folder / "d.sqlite"},
          std::vector<std::string>{"--address", "::1", "0", folder / "e.sqlite"},
          std::vector<std::string>{"0", folder / "no/such/folder.sqlite"}})
    {
        ScoreServiceProcess process(kProgram, arguments);
        // The program prints no port line. The exit status below must be a normal exit with a
        // nonzero code.
        EXPECT_EQ(process.FirstLine(), "") << arguments[0];
        const int status = process.Stop(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << arguments[0];
    }
}

// The soft limit of open files the process runs with, from /proc; 0 when unread.
unsigned long OpenFileLimit(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max open files", 0) == 0)
            return std::strtoul(line.c_str() + std::strlen("Max open files"), nullptr, 10);
    return 0;
}

// Started with a desktop's usual 1,024 open files, the service asks for room for its connection
// cap twice over, so that the cap, not accept()'s EMFILE, is what turns clients away.
TEST(ScoreServiceProgram, RaisesASmallOpenFileLimitAboveItsConnectionCap)
{
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // A child cannot raise its soft limit past the hard one, so the test is skipped when the hard
    // limit is too low.
    if (own.rlim_max != RLIM_INFINITY &&
        own.rlim_max < ScoreService::OpenFilesFor(ScoreService::kMaxConnections))
        GTEST_SKIP() << "the hard limit of open files is " << own.rlim_max;
    rlimit small = own;
    small.rlim_cur = 1024;
    // The child inherits this process's limits, so it starts with a soft limit of 1,024.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    TempFolder folder;
    ScoreServiceProcess process(kProgram, {"0", folder / "scores.sqlite"});
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_GT(process.Port(), 0);
    // Read from the child's own /proc entry, so this is the limit the service set for itself.
    EXPECT_GE(OpenFileLimit(process.Pid()), ScoreService::OpenFilesFor(ScoreService::kMaxConnections));
}

// With a hard limit it cannot raise, the program takes as many connections as the open files
// allow and says so at its start.
TEST(ScoreServiceProgram, SaysWhyItTakesFewerConnections)
{
    if (::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "no prlimit";
    TempFolder folder;
    // prlimit fixes both soft and hard limits at 1,024 and then execs the service, so the service
    // keeps the pid that is checked below. The third argument names the file read below for the
    // program's message.
    ScoreServiceProcess process("/usr/bin/prlimit",
                                {"--nofile=1024:1024", kProgram, "0", folder / "scores.sqlite"},
                                folder / "errors.txt");
    ASSERT_GT(process.Port(), 0);
    EXPECT_EQ(OpenFileLimit(process.Pid()), 1024u);
    std::ifstream errors(folder / "errors.txt");
    std::string line;
    std::getline(errors, line);
    EXPECT_EQ(line.rfind(
                  "score_service: at most 480 connections at once, not 4000: the open-file limit is 1024", 0),
              0u)
        << line;
}

// Whether a row of that name is in the level table, as another connection sees it.
bool LevelRowVisible(sqlite3* reader, const std::string& name)
{
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(reader, "SELECT 1 FROM level_scores WHERE name = ?1", -1, &query, nullptr);
    // SQLITE_STATIC is enough here because name outlives the statement, which is finalized before
    // this function returns.
    sqlite3_bind_text(query, 1, name.c_str(), -1, SQLITE_STATIC);
    const bool found = sqlite3_step(query) == SQLITE_ROW;
    sqlite3_finalize(query);
    return found;
}

// Uploads from several clients at once; the process is killed while they are still sending.
// Each upload it answered "OK" was committed when the answer came (another connection sees it at
// once), and is in the database after the kill.
TEST(ScoreServiceProgram, EveryAcknowledgedUploadIsCommittedAndSurvivesAKill)
{
    TempFolder folder;
    const std::string database = folder / "scores.sqlite";
    ScoreServiceProcess process(kProgram, {"0", database});
    ASSERT_GT(process.Port(), 0);
    // 8 clients times 400 bodies makes 3,200 uploads. Names k<client>_<i> are all distinct, and
    // each client uses its own map in region 1.
    constexpr int kClients = 8;
    constexpr int kPerClient = 400;
    std::vector<std::vector<std::string>> bodies(kClients);
    for (int client = 0; client < kClients; ++client)
    {
        for (int i = 0; i < kPerClient; ++i)
        {
            const std::string name = "k" + std::to_string(client) + "_" + std::to_string(i);
            bodies[client].push_back(LevelBody({name.c_str(), i, 3, 1001 + client, 2.0f}));
        }
    }
    std::mutex acknowledgedMutex;
    std::set<std::string> acknowledged;
    // Counts uploads that were answered OK yet not yet visible to another connection.
    std::atomic<int> unseen{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client)
    {
        clients.emplace_back(
            [&, client]
            {
                sqlite3* reader = nullptr;
                // A separate read-only connection for each client thread, so visibility is judged
                // from outside the service's own connection.
                sqlite3_open_v2(database.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
                for (int i = 0; i < kPerClient; ++i)
                {
                    const std::string answer =
                        RawHttp::Exchange(process.Port(), RawHttp::Post(kLevelPath, bodies[client][i]), 2s);
                    // Any answer other than OK, including none after the kill, ends this client's
                    // run.
                    if (RawHttp::Body(answer) != "OK")
                        break;
                    const std::string name = "k" + std::to_string(client) + "_" + std::to_string(i);
                    // Checked before the name is recorded, right after the OK: the row must
                    // already be committed.
                    unseen += !LevelRowVisible(reader, name);
                    std::lock_guard lock(acknowledgedMutex);
                    acknowledged.insert(name);
                }
                sqlite3_close(reader);
            });
    }
    // Waits at most 500 × 5 ms = 2.5 s for 300 acknowledgements, then kills the process while
    // clients are still sending.
    for (int i = 0; i < 500; ++i)
    {
        {
            std::lock_guard lock(acknowledgedMutex);
            if (acknowledged.size() >= 300)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // SIGKILL gives the process no chance to clean up, so only what was already committed can
    // remain.
    process.Stop(SIGKILL);
    for (std::thread& client : clients)
        client.join();
    ASSERT_GE(acknowledged.size(), 300u);
    EXPECT_EQ(unseen, 0) << "uploads answered before their commit";
    const std::vector<std::string> stored = StoredNames(database, "level_scores");
    const std::set<std::string> kept(stored.begin(), stored.end());
    // Duplicate names would shrink the set below the row count.
    EXPECT_EQ(kept.size(), stored.size()) << "no upload is kept twice";
    std::vector<std::string> lost;
    // Both operands are std::set, already sorted as set_difference requires, and the result is the
    // acknowledged names missing from the database.
    std::set_difference(acknowledged.begin(), acknowledged.end(), kept.begin(), kept.end(),
                        std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " acknowledged uploads lost, the first " << lost.front();
}
} // namespace
