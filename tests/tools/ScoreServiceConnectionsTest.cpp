// The score service's connections as clients hold them: uploads from clients that shut their
// sending side, the cap on one address and on all, kept-alive connections freed when the slots
// run short, room made near the cap by closing idle connections of the address holding most,
// another address answered beside eight holding their share, and a log that keeps to a few lines
// while connections are refused by the hundred.
#include "ScoreService.h"

#include "core/TempFolder.h"
#include "support/OpenFiles.h"
#include "support/RawHttp.h"
#include "support/ScoreRows.h"
#include "support/ScoreServiceProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// Another address, 127.0.0.10, asks for a list `requests` times, `between` apart: each is
// answered, nine in ten in well under a second.
void ExpectAnswered(uint16_t port, int requests, Clock::duration between)
{
    std::vector<double> seconds;
    int answered = 0;
    for (int i = 0; i < requests; ++i)
    {
        const auto start = Clock::now();
        RawHttp other(port, "127.0.0.10");
        other.Send(RawHttp::Post(kListPath, kSkillList));
        answered += RawHttp::Body(other.ReadToClose(3s)) == "OK";
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(between);
    }
    EXPECT_EQ(answered, requests);
    std::sort(seconds.begin(), seconds.end());
    EXPECT_LT(seconds[seconds.size() * 9 / 10], 1.0);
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
    ScoreService service{folder / "scores.sqlite", 1000};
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
    const size_t kHeld = service.ConnectionsPerAddress() + kOver;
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
// near the cap, each newcomer has the oldest idle connection of an address holding most closed,
// and is answered.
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
    const size_t kEach = service.ConnectionsPerAddress() - 5;
    constexpr size_t kFew = 20;
    // Addresses from 127.0.0.2 on hold kEach each, past half the slots.
    const size_t many = (service.KeepAliveConnections() / kEach + 1) * kEach;
    Hold(held, 2, many, kEach, service.Port());
    std::string answer;
    for (const auto end = Clock::now() + 3s; !closed && Clock::now() < end;)
    {
        ASSERT_TRUE(kept.Send(kKeptAliveList));
        answer = kept.ReadToClose(200ms, &closed);
    }
    EXPECT_TRUE(closed) << "given back once the slots run short";
    EXPECT_EQ(RawHttp::Status(answer), 200);
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;

    // 127.0.0.100 holds few, addresses from 127.0.0.120 on kEach each up to the cap.
    Hold(held, 100, kFew, kFew, service.Port());
    Hold(held, 120, service.MaxConnections() - held.size(), kEach, service.Port());
    // The connections made room for may not all be gone yet: a newcomer may be refused meanwhile.
    std::string late;
    for (int attempt = 0; attempt < 5 && RawHttp::Body(late) != "OK"; ++attempt)
        late = RawHttp::Exchange(service.Port(), RawHttp::Post(kListPath, kSkillList), 2s);
    EXPECT_EQ(RawHttp::Body(late), "OK");
    const size_t room = service.MaxConnections() - service.RoomyConnections();
    EXPECT_GE(AwaitClosed(held, room / 2), room / 2);
    for (size_t closed = 0; closed != ClosedByPeer(held);)
    {
        closed = ClosedByPeer(held);
        std::this_thread::sleep_for(200ms);
    }
    // Of each address, the oldest went first (the service takes connections in on several threads,
    // so its order may stray a little from the order they were opened in); none of the one
    // holding few.
    constexpr size_t kStray = 16;
    for (size_t first = 0; first < held.size();)
    {
        const size_t end = first == many ? many + kFew : std::min(first + kEach, held.size());
        std::vector<size_t> closed;
        for (size_t i = first; i < end; ++i)
            if (held[i]->ClosedByPeer())
                closed.push_back(i - first);
        EXPECT_TRUE(closed.empty() || closed.back() < closed.size() + kStray)
            << closed.size() << " closed of connections " << first << " to " << end << ", the last "
            << closed.back();
        EXPECT_TRUE(first != many || closed.empty()) << closed.size() << " of the address holding few";
        first = end;
    }
    EXPECT_NE(Logged().find("closed while idle, to make room"), std::string::npos);
}

// Eight addresses each hold their share of idle connections: a ninth is answered every time, in
// well under a second. The program's own cap in all is far above one address's share.
TEST(ScoreServiceProgramConnections, EightAddressesHoldingTheirShareLeaveAnotherAnswered)
{
    ASSERT_TRUE(AllowOpenFiles(4096)) << "the hard limit of open files is below 4096";
    TempFolder folder;
    ScoreServiceProcess process(WE_SCORE_SERVICE, {"0", folder / "scores.sqlite"});
    ASSERT_GT(process.Port(), 0);
    Connections held;
    constexpr unsigned kShare = ScoreService::kMaxConnections / ScoreService::kAddressShares;
    Hold(held, 2, 8 * kShare, kShare, process.Port());
    ExpectAnswered(process.Port(), 40, 0ms);
    EXPECT_EQ(ClosedByPeer(held), 0u) << "each address within its share keeps it";
}
// Connections from one address that a thread keeps open, each opened again once the service has
// closed it: idle, or sending an upload's headers and then a byte of its body every 200 ms.
class Holder
{
public:
    Holder(uint16_t port, std::string from, size_t count, bool slowBodies)
        : held(count),
          running(
              [=, this]
              {
                  const std::string headers =
                      "POST /stats/upload_highscore.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1029\r\n\r\n";
                  for (auto nextByte = Clock::now(); going; std::this_thread::sleep_for(50ms))
                  {
                      const bool byte = slowBodies && Clock::now() >= nextByte;
                      nextByte += byte ? 200ms : 0ms;
                      for (auto& connection : held)
                          if (!connection || connection->ClosedByPeer())
                          {
                              connection = std::make_unique<RawHttp>(port, from.c_str());
                              connection->Send(slowBodies ? headers : "");
                          }
                          else if (byte)
                              connection->Send("d");
                  }
              })
    {
    }
    ~Holder() { Stop(); }

    void Stop()
    {
        going = false;
        if (running.joinable())
            running.join();
    }
    // Once stopped: how many of its connections the service has not closed.
    size_t StillOpen() const { return held.size() - ClosedByPeer(held); }

private:
    Connections held;
    std::atomic<bool> going{true};
    std::thread running;
};

struct Crowd
{
    const char* name;
    int addresses;
    size_t each; // connections each keeps open, over its share
    bool slowBodies;
};

void PrintTo(const Crowd& crowd, std::ostream* out)
{
    *out << crowd.name;
}

class ScoreCrowdTest : public ::testing::TestWithParam<Crowd>
{
};

// Under an open-file limit of 2,048 the program takes 992 connections and an address holds a
// sixteenth of them at most: a few addresses holding all the connections they can, or twenty
// sending slow bodies and opening a connection again as soon as one is closed, leave another
// address answered every time, in well under a second.
TEST_P(ScoreCrowdTest, AFewAddressesLeaveOthersAnswered)
{
    const Crowd& crowd = GetParam();
    if (::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "no prlimit";
    ASSERT_TRUE(AllowOpenFiles(4096)) << "the hard limit of open files is below 4096";
    TempFolder folder;
    ScoreServiceProcess process("/usr/bin/prlimit",
                                {"--nofile=2048:2048", WE_SCORE_SERVICE, "0", folder / "scores.sqlite"});
    ASSERT_GT(process.Port(), 0);
    std::vector<std::unique_ptr<Holder>> holders;
    for (int address = 0; address < crowd.addresses; ++address)
        holders.push_back(std::make_unique<Holder>(process.Port(), "127.0.1." + std::to_string(address + 1),
                                                   crowd.each, crowd.slowBodies));
    std::this_thread::sleep_for(1s);
    ExpectAnswered(process.Port(), 30, 50ms);
    for (auto& holder : holders)
        holder->Stop();
    std::this_thread::sleep_for(300ms);
    for (const auto& holder : holders)
        EXPECT_LE(holder->StillOpen(), 992u / ScoreService::kAddressShares);
}

INSTANTIATE_TEST_SUITE_P(Crowds, ScoreCrowdTest,
                         ::testing::Values(Crowd{"FiveAddressesHoldingAllTheyCan", 5, 250, false},
                                           Crowd{"TwentyAddressesSendingSlowBodies", 20, 80, true}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
