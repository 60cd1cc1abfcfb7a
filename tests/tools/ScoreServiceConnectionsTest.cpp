// The score service's connections as clients hold them: uploads from clients that shut their
// sending side, the cap on one address and on all, kept-alive connections freed when the slots
// run short, and a log that keeps to a few lines while connections are refused by the hundred.
#include "ScoreService.h"

#include "core/TempFolder.h"
#include "support/OpenFiles.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kLevelPath = "/stats/upload_highscore_level.php";
const std::string kListPath = "/stats/get_highscores.php";
const std::string kSkillList = "ScoreType=2&MivoDatabaseID=0";

// A list request that asks to keep its connection.
const std::string kKeptAliveList =
    "POST " + kListPath + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kSkillList.size()) +
    "\r\n\r\n" + kSkillList;

using Connections = std::vector<std::unique_ptr<RawHttp>>;

// `count` idle connections more, `each` from an address: 127.0.0.<first>, then the next ones.
void Hold(Connections& held, int first, size_t count, size_t each, uint16_t port)
{
    for (size_t i = 0; i < count; ++i)
    {
        const std::string from = "127.0.0." + std::to_string(first + static_cast<int>(i / each));
        held.push_back(std::make_unique<RawHttp>(port, from.c_str()));
    }
}

size_t ClosedByPeer(const Connections& held)
{
    return static_cast<size_t>(std::count_if(
        held.begin(), held.end(), [](const auto& connection) { return connection->ClosedByPeer(); }));
}

// Waits, well within the request deadline, until `count` of the connections have been closed by
// the service; how many were.
size_t AwaitClosed(const Connections& held, size_t count, Clock::duration limit = 3s)
{
    size_t closed = 0;
    for (const auto end = Clock::now() + limit; (closed = ClosedByPeer(held)) < count && Clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    return closed;
}

class ScoreConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AllowOpenFiles(4096)) << "the hard limit of open files is below 4096";
        log = std::fopen((folder / "log.txt").c_str(), "w");
        std::setvbuf(log, nullptr, _IOLBF, 0);
        service.SetLog(log);
        ASSERT_TRUE(service.Start(0)) << service.Error();
    }
    void TearDown() override
    {
        service.Stop();
        std::fclose(log);
    }
    std::string Logged() const
    {
        std::ifstream in(folder / "log.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempFolder folder;
    ScoreService service{folder / "scores.sqlite"};
    std::FILE* log = nullptr;
};

// Each upload is sent, then the client shuts its sending side, as HTTP/1.0 clients may: every one
// is stored and answered.
TEST_F(ScoreConnectionsTest, UploadsFromClientsThatShutTheirSendingSideAreAnswered)
{
    constexpr int kClients = 8;
    constexpr int kEach = 40;
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client)
    {
        clients.emplace_back(
            [&, client]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    const std::string name = "h" + std::to_string(client) + "_" + std::to_string(i);
                    RawHttp connection(service.Port());
                    connection.Send(
                        RawHttp::Post(kLevelPath, LevelBody({name.c_str(), i, 3, 1001 + client, 2.0f})));
                    connection.ShutWrite();
                    answered += RawHttp::Body(connection.ReadToClose(10s)) == "OK";
                }
            });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(answered, kClients * kEach);
    EXPECT_EQ(StoredNames(folder / "scores.sqlite", "level_scores").size(), size_t{kClients * kEach});
}

// One address holding its share of connections: more from it are closed at once, well before the
// request deadline, another address is answered meanwhile, and the address is served again once
// it gives connections back. The refusals take a few lines of the log, and a count of the rest.
TEST_F(ScoreConnectionsTest, OverItsAddressCapAConnectionIsClosedAtOnceAndOthersAreAnswered)
{
    constexpr unsigned kOver = 60;
    constexpr size_t kHeld = ScoreService::kMaxConnectionsPerAddress + kOver;
    Connections held;
    Hold(held, 2, kHeld, kHeld, service.Port());
    EXPECT_EQ(AwaitClosed(held, kOver), kOver);
    EXPECT_EQ(RawHttp::Body(RawHttp::Exchange(service.Port(), RawHttp::Post(kListPath, kSkillList))), "OK");
    // The service sees the connections go a moment later: until then the address is refused.
    held.clear();
    std::string answer;
    unsigned refusedAgain = 0;
    for (const auto end = Clock::now() + 3s; answer.empty() && Clock::now() < end; ++refusedAgain)
    {
        RawHttp again(service.Port(), "127.0.0.2");
        again.Send(RawHttp::Post(kListPath, kSkillList));
        answer = again.ReadToClose(2s);
    }
    EXPECT_EQ(RawHttp::Body(answer), "OK");
    service.Stop();
    const std::string logged = Logged();
    const auto refusals = [&](const std::regex& line)
    {
        size_t lines = 0, count = 0;
        for (auto at = std::sregex_iterator(logged.begin(), logged.end(), line); at != std::sregex_iterator();
             ++at, ++lines)
            count += at->size() > 1 && (*at)[1].matched ? std::stoul((*at)[1].str()) : 1;
        return std::pair{lines, count};
    };
    const auto [written, writtenCount] = refusals(std::regex("libmicrohttpd: [^\n]*connection limit"));
    const auto [summaries, leftOut] = refusals(std::regex("score_service: ([0-9]+) more lines"));
    EXPECT_LE(written, 2 * ScoreService::kTroubleLines) << logged;
    EXPECT_GE(summaries, 1u) << logged;
    EXPECT_EQ(writtenCount + leftOut, kOver + refusedAgain - 1) << logged;
}

// Past half the connections an answer closes its kept-alive connection, where before it kept it;
// at the cap a new connection from any address is closed at once.
TEST_F(ScoreConnectionsTest, WithTheSlotsRunningShortConnectionsAreGivenBack)
{
    RawHttp kept(service.Port());
    bool closed = true;
    ASSERT_TRUE(kept.Send(kKeptAliveList));
    EXPECT_EQ(RawHttp::Status(kept.ReadToClose(500ms, &closed)), 200);
    EXPECT_FALSE(closed) << "kept alive while the slots are many";
    ASSERT_TRUE(kept.Send(kKeptAliveList));
    EXPECT_EQ(RawHttp::Status(kept.ReadToClose(500ms, &closed)), 200);

    Connections held;
    constexpr size_t kEach = ScoreService::kMaxConnectionsPerAddress - 5;
    Hold(held, 2, ScoreService::kKeepAliveConnections + 10, kEach, service.Port());
    std::string answer;
    for (const auto end = Clock::now() + 3s; !closed && Clock::now() < end;)
    {
        ASSERT_TRUE(kept.Send(kKeptAliveList));
        answer = kept.ReadToClose(200ms, &closed);
    }
    EXPECT_TRUE(closed) << "given back once the slots run short";
    EXPECT_EQ(RawHttp::Status(answer), 200);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;

    Hold(held, 20, ScoreService::kMaxConnections - held.size(), kEach, service.Port());
    // A connection may slip in while the last of those are still being taken in.
    bool refused = false;
    for (int attempt = 0; attempt < 5 && !refused; ++attempt)
    {
        Connections late;
        Hold(late, 50, 1, 1, service.Port());
        refused = AwaitClosed(late, 1, 1s) == 1;
    }
    EXPECT_TRUE(refused);
    EXPECT_NE(Logged().find("127.0.0.50:"), std::string::npos) << "refused, and said so";
}
} // namespace
