// The score service's log under floods: answered bad requests of each kind and good requests by
// the hundred thousand from one address, or bad requests from two thousand, grow it by a few lines
// and a count of the rest.
#include "ScoreService.h"

#include "core/TempFolder.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"
#include "support/ScoreServiceProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Sends the request `count` times over kept-alive connections, a batch at a time and each
// connection opened again when the service closes it (then the batches are as long as the
// connection lasted); how many were answered.
size_t Flood(uint16_t port, const std::string& request, size_t count)
{
    constexpr size_t kConnections = 4;
    constexpr size_t kBatch = 200;
    std::atomic<size_t> answered{0};
    std::vector<std::thread> senders;
    for (size_t sender = 0; sender < kConnections; ++sender)
    {
        senders.emplace_back(
            [&, share = count / kConnections + (sender < count % kConnections)]
            {
                size_t mine = 0;
                size_t length = kBatch;
                for (int failures = 0; mine < share && failures < 100;)
                {
                    RawHttp connection(port);
                    std::string batch;
                    for (size_t i = 0; i < std::min(length, share - mine); ++i)
                        batch += request;
                    bool closed = !connection.Send(batch);
                    const size_t before = mine;
                    std::string tail;
                    while (!closed && mine - before < length && mine < share)
                    {
                        tail += connection.ReadSome(2s, closed);
                        for (size_t at = 0; (at = tail.find("HTTP/1.1 ", at)) != std::string::npos; at += 9)
                            ++mine;
                        tail.erase(0, tail.size() > 8 ? tail.size() - 8 : 0);
                    }
                    failures += mine == before;
                    if (closed)
                        length = std::max<size_t>(1, mine - before);
                }
                answered += mine;
            });
    }
    for (std::thread& sender : senders)
        sender.join();
    return answered;
}

std::string KeptAlive(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& extra = "")
{
    return method + " " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "\r\n" + body;
}

// Sends the request `each` times from each of `addresses` loopback addresses, eight addresses at a
// time, on kept-alive connections opened again while the service closes them; how many were
// answered.
size_t FromEach(uint16_t port, const std::string& request, size_t addresses, size_t each)
{
    std::atomic<size_t> next{0}, answered{0};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 8; ++sender)
    {
        senders.emplace_back(
            [&]
            {
                for (size_t i = next++; i < addresses; i = next++)
                {
                    const std::string from =
                        "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
                    size_t count = 0;
                    for (int failures = 0; count < each && failures < 10;)
                    {
                        RawHttp connection(port, from.c_str());
                        std::string batch;
                        for (size_t n = count; n < each; ++n)
                            batch += request;
                        bool closed = !connection.Send(batch);
                        const size_t before = count;
                        std::string answers;
                        while (!closed && count < each)
                        {
                            answers += connection.ReadSome(2s, closed);
                            count = before;
                            for (size_t at = 0; (at = answers.find("HTTP/1.1 ", at)) != std::string::npos;
                                 at += 9)
                                ++count;
                        }
                        failures += count == before;
                    }
                    answered += count;
                }
            });
    }
    for (std::thread& sender : senders)
        sender.join();
    return answered;
}

struct Kind
{
    const char* name;
    std::string request;
    std::string summary; // a line that counts what the log left out
    unsigned lines;      // written in full before the count
    unsigned summaries;  // at most this many summary lines
    size_t requests;     // fewer of the kinds whose every answer closes its connection
    size_t addresses;    // sending them, from 127.0.0.1 alone when 1
};

class ScoreLogFloodTest : public ::testing::TestWithParam<Kind>
{
};

void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Up to 100,000 of one kind from one address, or a few from each of many: all answered; the log
// grows by its few lines, then a few that count the rest, under 1 MB.
TEST_P(ScoreLogFloodTest, AFloodGrowsTheLogByAFewLines)
{
    const Kind& kind = GetParam();
    const size_t kRequests = kind.requests;
    TempFolder folder;
    const std::string log = folder / "log.txt";
    ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", folder / "scores.sqlite"}, log);
    ASSERT_GT(process.Port(), 0);
    EXPECT_EQ(kind.addresses == 1
                  ? Flood(process.Port(), kind.request, kRequests)
                  : FromEach(process.Port(), kind.request, kind.addresses, kRequests / kind.addresses),
              kRequests);
    process.Stop(SIGTERM);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string logged = text.str();
    EXPECT_LT(logged.size(), 1u << 20);
    size_t written = 0, leftOut = 0, summaries = 0;
    std::istringstream lines(logged);
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch summary;
        if (std::regex_match(line, summary, std::regex(kind.summary)))
            leftOut += std::stoul(summary[1].str()), ++summaries;
        written += line.rfind("score_service: ", 0) != 0;
    }
    EXPECT_EQ(written, kind.lines) << logged.substr(0, 2000);
    EXPECT_GE(summaries, 1u);
    EXPECT_LE(summaries, kind.summaries) << logged;
    EXPECT_EQ(written + leftOut, kRequests) << logged.substr(0, 2000);
    EXPECT_LE(static_cast<size_t>(std::count(logged.begin(), logged.end(), '\n')),
              kind.lines + kind.summaries + 4)
        << logged;
}

const std::string kRejected =
    "score_service: ([0-9]+) more bad requests from 127.0.0.1 left out of the log in "
    "the last [0-9]+ s: ";
const std::string kNotFound = KeptAlive("POST", "/nowhere", "");

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScoreLogFloodTest,
    ::testing::Values(
        Kind{"NotFound", kNotFound, kRejected + "404 [0-9]+", ScoreService::kBadLines, 1, 20000, 1},
        Kind{"NotAPost", KeptAlive("GET", "/stats/get_highscores.php", ""), kRejected + "405 [0-9]+",
             ScoreService::kBadLines, 1, 20000, 1},
        Kind{"TwoLengths", KeptAlive("POST", "/stats/get_highscores.php", "", "Content-Length: 0\r\n"),
             kRejected + "400 [0-9]+", ScoreService::kBadLines, 1, 20000, 1},
        Kind{"RefusedUpload",
             KeptAlive("POST", "/stats/upload_highscore.php", "data=" + std::string(1024, 'A')),
             kRejected + "REJECTED [0-9]+", ScoreService::kBadLines, 1, 100000, 1},
        Kind{"Lists", KeptAlive("POST", "/stats/get_highscores.php", "ScoreType=2&MivoDatabaseID=0"),
             "score_service: ([0-9]+) more requests answered left out of the log in the last [0-9]+ s: list "
             "[0-9]+",
             ScoreService::kRequestLines, 1, 100000, 1},
        // Each address's own lines, then a line each for those that wrote theirs, and one for all.
        Kind{"NotFoundFromManyAddresses", kNotFound,
             "score_service: ([0-9]+) more bad requests from (?:[0-9.]+|all addresses) left out of the log "
             "in the "
             "last [0-9]+ s: 404 [0-9]+",
             ScoreService::kBadLinesInAll, ScoreService::kBadLinesInAll / ScoreService::kBadLines + 1, 12000,
             2000}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
