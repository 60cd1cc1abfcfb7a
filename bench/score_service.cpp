// The score service on loopback under many clients, each request on a connection of its own as
// the game sends it, beside plain SQLite doing the same work in the same run:
// - uploads from 50 clients against the service's program, killed with SIGKILL while they still
//   send; every upload answered "OK" must be in the database afterwards. Beside it, the same rows
//   inserted straight into SQLite, one synced commit each and all in one commit.
// - lists from 100 clients with 100,000 rows in the tables: the latency percentiles, beside the
//   same list queries run straight on one connection.
// - a client that sends a byte every 2 s beside one that asks for a list every 50 ms: the
//   latter's slowest answer beside the slow client and alone.
// - one address (127.0.0.2) holding 5,000 idle connections, or 1,000 kept-alive ones that each
//   ask for a list every 4 s, each opened again as soon as it is closed: another address's
//   latency percentiles, and the log's lines a second.
// - kept lists from 100 clients with the look for other programs' commits (the WAL index's header,
//   or data_version) and without it, in turn: list answers a second; and the look alone, beside
//   the data_version step.
// - the start over 100,000 and 1,000,000 rows: SQLite's quick_check alone, beside the whole start.
// The program run is the one built beside this benchmark, or SCORE_SERVICE_PROGRAM when set (to
// compare another build's figures with this one's, in turns).
#include "../tests/support/OpenFiles.h"
#include "../tests/support/RawHttp.h"
#include "../tests/support/ScoreServiceProcess.h"
#include "DatabaseWatch.h"
#include "MivoScorePayload.h"
#include "ScoreForms.h"
#include "ScoreService.h"
#include "ScoreStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/epoll.h>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kLevelPath = "/stats/upload_highscore_level.php";
const std::string kListPath = "/stats/get_highscores.php";

// A folder on the disk the service would use, removed afterwards.
class Folder
{
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "score_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const char* name) const { return path + "/" + name; }

private:
    std::string path;
};

std::string Program()
{
    const char* other = std::getenv("SCORE_SERVICE_PROGRAM");
    return other && *other ? other : WE_SCORE_SERVICE;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

std::string UploadName(size_t index)
{
    return "u" + std::to_string(index);
}

// Distinct level uploads, as the game makes them.
std::vector<std::string> LevelBodies(size_t count)
{
    std::vector<std::string> bodies;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = UploadName(i);
        const int32_t map = 1000 * static_cast<int32_t>(1 + i % 15) + static_cast<int32_t>(1 + i % 20);
        bodies.emplace_back(
            MivoMakeLevelScorePayload({name.c_str(), static_cast<int32_t>(i % 5000), 12, map, 30.0f}).text);
    }
    return bodies;
}

// An empty database with the service's own tables and settings.
bool MakeDatabase(const std::string& file)
{
    ScoreStore store(file);
    return store.Open();
}

// Inserts the uploads straight into SQLite: each in a synced commit of its own, or all in one.
double DirectInsertsPerSecond(const std::string& file, const std::vector<ScoreUpload>& uploads,
                              bool oneCommit)
{
    if (!MakeDatabase(file))
        return 0.0;
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    sqlite3_exec(database, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO level_scores VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert,
                       nullptr);
    const auto start = Clock::now();
    if (oneCommit)
        sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    for (const ScoreUpload& upload : uploads)
    {
        if (!oneCommit)
            sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, upload.name.c_str(), -1, SQLITE_STATIC);
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_int(insert, i + 2, upload.values[i]);
        sqlite3_bind_blob(insert, 6, upload.hash.data(), static_cast<int>(upload.hash.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (!oneCommit)
            sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (oneCommit)
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = Seconds(Clock::now() - start);
    sqlite3_finalize(insert);
    sqlite3_close(database);
    return static_cast<double>(uploads.size()) / seconds;
}

std::set<std::string> StoredLevelNames(const std::string& file)
{
    std::set<std::string> names;
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    sqlite3_exec(
        database, "SELECT name FROM level_scores",
        [](void* out, int, char** values, char**)
        {
            static_cast<std::set<std::string>*>(out)->insert(values[0]);
            return 0;
        },
        &names, nullptr);
    sqlite3_close(database);
    return names;
}
} // namespace

// 50 clients post distinct level uploads for 2 s; the service is then killed with SIGKILL while
// they go on. Counters: acknowledged uploads a second, those lost after the kill, and the same
// rows inserted straight into SQLite a second, one synced commit each and all in one.
static void BM_UploadsFrom50ClientsThenKill9(benchmark::State& state)
{
    constexpr int kClients = 50;
    const std::vector<std::string> bodies = LevelBodies(40000);
    double rate = 0.0;
    size_t acknowledgedCount = 0, lost = 0;
    std::vector<ScoreUpload> rows;
    for (auto _ : state)
    {
        Folder folder;
        const std::string database = folder / "scores.sqlite";
        ScoreServiceProcess process(Program(), {"0", database});
        if (process.Port() == 0)
        {
            state.SkipWithError("the service did not start");
            return;
        }
        std::atomic<size_t> next{0};
        std::mutex acknowledgedMutex;
        std::vector<size_t> acknowledged;
        std::vector<std::thread> clients;
        const auto start = Clock::now();
        for (int client = 0; client < kClients; ++client)
        {
            clients.emplace_back(
                [&]
                {
                    for (size_t i = next++; i < bodies.size(); i = next++)
                    {
                        const std::string answer =
                            RawHttp::Exchange(process.Port(), RawHttp::Post(kLevelPath, bodies[i]), 2s);
                        if (RawHttp::Body(answer) != "OK")
                            return;
                        std::lock_guard lock(acknowledgedMutex);
                        acknowledged.push_back(i);
                    }
                });
        }
        std::this_thread::sleep_for(2s);
        {
            std::lock_guard lock(acknowledgedMutex);
            rate = static_cast<double>(acknowledged.size()) / Seconds(Clock::now() - start);
            process.Stop(SIGKILL);
        }
        for (std::thread& client : clients)
            client.join();
        const std::set<std::string> stored = StoredLevelNames(database);
        lost = static_cast<size_t>(std::count_if(acknowledged.begin(), acknowledged.end(),
                                                 [&](size_t i) { return !stored.count(UploadName(i)); }));
        acknowledgedCount = acknowledged.size();
        rows.clear();
        for (size_t i = 0; i < std::min<size_t>(acknowledged.size(), 2000); ++i)
        {
            ScoreUpload upload;
            ReadScoreUpload(ScoreTable::Level, bodies[acknowledged[i]], upload);
            rows.push_back(upload);
        }
    }
    Folder direct;
    state.counters["uploads_per_s"] = rate;
    state.counters["acknowledged"] = static_cast<double>(acknowledgedCount);
    state.counters["lost_after_kill9"] = static_cast<double>(lost);
    state.counters["direct_commit_each_per_s"] = DirectInsertsPerSecond(direct / "each.sqlite", rows, false);
    state.counters["direct_one_commit_per_s"] = DirectInsertsPerSecond(direct / "one.sqlite", rows, true);
}
BENCHMARK(BM_UploadsFrom50ClientsThenKill9)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace
{
// 100,000 rows straight into the tables: a third games (quest of each difficulty and skill), the
// rest levels spread over every map. The rows' hashes only need to differ.
double FillTables(const std::string& file, size_t rows)
{
    if (!MakeDatabase(file))
        return 0.0;
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* level = nullptr;
    sqlite3_prepare_v2(database, "INSERT INTO game_scores VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &game,
                       nullptr);
    sqlite3_prepare_v2(database, "INSERT INTO level_scores VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1, &level,
                       nullptr);
    std::mt19937 random(7);
    const auto start = Clock::now();
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t i = 0; i < rows; ++i)
    {
        const std::string name = "p" + std::to_string(i);
        const auto hash = std::to_string(i);
        const int32_t score = static_cast<int32_t>(random() % 1000000);
        sqlite3_stmt* insert = i % 3 == 0 ? game : level;
        int32_t values[4];
        if (i % 3 == 0)
        {
            const bool skill = i % 4 == 0;
            values[0] = skill ? 2 : 1;
            values[1] = score;
            values[2] = skill ? 0 : static_cast<int32_t>(1 + i % 3);
            values[3] = skill ? static_cast<int32_t>(i % 300) : 0;
        }
        else
        {
            values[0] =
                1000 * static_cast<int32_t>(1 + random() % 15) + static_cast<int32_t>(1 + random() % 20);
            values[1] = score % 5000;
            values[2] = static_cast<int32_t>(random() % 200);
            values[3] = static_cast<int32_t>(random() % 600);
        }
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
        for (int v = 0; v < 4; ++v)
            sqlite3_bind_int(insert, v + 2, values[v]);
        sqlite3_bind_blob(insert, 6, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = Seconds(Clock::now() - start);
    sqlite3_finalize(game);
    sqlite3_finalize(level);
    sqlite3_close(database);
    return static_cast<double>(rows) / seconds;
}

// The list requests in turn: quest, skill, and the level lists of each region.
std::vector<std::string> ListRequests()
{
    std::vector<std::string> requests{"ScoreType=1&MivoDatabaseID=0", "ScoreType=2&MivoDatabaseID=0"};
    for (int region = 1; region <= 15; ++region)
        requests.push_back("ScoreType=3&MivoDatabaseID=" + std::to_string(region));
    return requests;
}

// `clients` clients ask for the lists in turn, each on a connection of its own, for the span: the
// latency of each answer in ms; `failed` counts those that were not lists.
std::vector<double> ListLatencies(uint16_t port, int clients, Clock::duration span, std::atomic<int>& failed)
{
    const std::vector<std::string> requests = ListRequests();
    std::mutex latenciesMutex;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    const auto end = Clock::now() + span;
    for (int client = 0; client < clients; ++client)
    {
        threads.emplace_back(
            [&, client]
            {
                std::vector<double> mine;
                for (size_t i = static_cast<size_t>(client); Clock::now() < end; ++i)
                {
                    const auto start = Clock::now();
                    const std::string answer =
                        RawHttp::Exchange(port, RawHttp::Post(kListPath, requests[i % requests.size()]), 5s);
                    mine.push_back(Seconds(Clock::now() - start) * 1000.0);
                    failed += RawHttp::Body(answer).compare(0, 2, "OK") != 0;
                }
                std::lock_guard lock(latenciesMutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    return latencies;
}
} // namespace

// 100 clients ask for lists for 2 s with 100,000 rows in the tables (filled straight into SQLite
// first: fill_rows_per_s). Counters: answers a second, their latency percentiles in ms, and the
// same list queries run straight on one connection, no answer kept (p50 and p99 in ms).
static void BM_ListsFrom100ClientsOver100kRows(benchmark::State& state)
{
    constexpr int kClients = 100;
    const std::vector<std::string> requests = ListRequests();
    std::vector<double> latencies;
    double fillRate = 0.0, answersPerSecond = 0.0;
    std::vector<double> direct;
    for (auto _ : state)
    {
        Folder folder;
        const std::string database = folder / "scores.sqlite";
        fillRate = FillTables(database, 100000);
        ScoreServiceProcess process(Program(), {"0", database});
        if (process.Port() == 0)
        {
            state.SkipWithError("the service did not start");
            return;
        }
        std::atomic<int> failed{0};
        latencies = ListLatencies(process.Port(), kClients, 2s, failed);
        answersPerSecond = static_cast<double>(latencies.size()) / 2.0;
        if (failed > 0)
            state.SkipWithError("a list was not answered");
        process.Stop(SIGTERM);
        ScoreStore store(database);
        store.Open();
        for (int round = 0; round < 50; ++round)
        {
            for (size_t i = 0; i < requests.size(); ++i)
            {
                ScoreListRequest request;
                ReadScoreListRequest(requests[i], request);
                std::string answer;
                const auto start = Clock::now();
                store.ReadList(request, answer);
                direct.push_back(Seconds(Clock::now() - start) * 1000.0);
            }
        }
    }
    state.counters["answers_per_s"] = answersPerSecond;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
    state.counters["direct_p50_ms"] = Percentile(direct, 0.50);
    state.counters["direct_p99_ms"] = Percentile(direct, 0.99);
    state.counters["fill_rows_per_s"] = fillRate;
}
BENCHMARK(BM_ListsFrom100ClientsOver100kRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A client asks for the skill list every 50 ms for 2 s alone, then for 6 s beside one that sends
// a byte of its request every 2 s (and is cut after 5 s). Counters: the asking client's slowest
// answer alone and beside the slow one, in ms, and when the slow one was cut, in s.
static void BM_SlowClientBesideAnother(benchmark::State& state)
{
    double alone = 0.0, beside = 0.0, cutAfter = 0.0;
    for (auto _ : state)
    {
        Folder folder;
        ScoreService service(folder / "scores.sqlite");
        if (!service.Start(0))
        {
            state.SkipWithError(service.Error().c_str());
            return;
        }
        const auto slowest = [&](Clock::duration span)
        {
            double worst = 0.0;
            for (const auto end = Clock::now() + span; Clock::now() < end;)
            {
                const auto start = Clock::now();
                RawHttp::Exchange(service.Port(), RawHttp::Post(kListPath, "ScoreType=2&MivoDatabaseID=0"));
                worst = std::max(worst, Seconds(Clock::now() - start) * 1000.0);
                std::this_thread::sleep_for(50ms);
            }
            return worst;
        };
        alone = slowest(2s);
        RawHttp slow(service.Port());
        const std::string request = RawHttp::Post(kListPath, "ScoreType=2&MivoDatabaseID=0");
        const auto slowStart = Clock::now();
        std::thread trickle(
            [&]
            {
                for (size_t i = 0; i < request.size() && slow.Send(request.substr(i, 1)); ++i)
                {
                    bool closed = false;
                    slow.ReadToClose(2s, &closed);
                    if (closed)
                        break;
                }
                cutAfter = Seconds(Clock::now() - slowStart);
            });
        beside = slowest(6s);
        trickle.join();
    }
    state.counters["slowest_alone_ms"] = alone;
    state.counters["slowest_beside_slow_ms"] = beside;
    state.counters["slow_cut_after_s"] = cutAfter;
}
BENCHMARK(BM_SlowClientBesideAnother)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace
{
// Connections from 127.0.0.2 that one client keeps open, each opened again as soon as it is
// closed: idle ones send nothing; kept-alive ones ask for a list every 4 s and read the answers.
class Attacker
{
public:
    Attacker(uint16_t port, size_t count, bool keptAlive)
        : port(port), keptAlive(keptAlive), sockets(count), running(std::thread(&Attacker::Run, this))
    {
    }
    ~Attacker()
    {
        stopping = true;
        running.join();
    }
    Attacker(const Attacker&) = delete;
    Attacker& operator=(const Attacker&) = delete;

    // Connections opened so far, the first ones included.
    uint64_t Opened() const { return opened; }

private:
    static constexpr auto kRequestEvery = 4s;
    struct Socket
    {
        int fd = -1;
        Clock::time_point nextRequest;
    };

    void Open(Socket& socket, size_t index)
    {
        socket.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int late = 1;
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000002);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = index;
        if (socket.fd < 0 ||
            ::setsockopt(socket.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late) != 0 ||
            ::bind(socket.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
             errno != EINPROGRESS) ||
            ::epoll_ctl(events, EPOLL_CTL_ADD, socket.fd, &event) != 0)
        {
            Close(socket);
            return;
        }
        ++opened;
    }
    static void Close(Socket& socket)
    {
        if (socket.fd >= 0)
            ::close(socket.fd);
        socket.fd = -1;
    }

    void Run()
    {
        events = ::epoll_create1(EPOLL_CLOEXEC);
        const std::string request =
            "POST " + kListPath +
            " HTTP/1.1\r\nHost: x\r\nContent-Length: 28\r\n\r\nScoreType=2&MivoDatabaseID=0";
        const auto start = Clock::now();
        for (size_t i = 0; i < sockets.size(); ++i)
        {
            sockets[i].nextRequest = start + kRequestEvery * static_cast<int64_t>(i) / sockets.size();
            Open(sockets[i], i);
        }
        auto nextRound = start;
        epoll_event ready[256];
        while (!stopping)
        {
            const int count = ::epoll_wait(events, ready, 256, 10);
            for (int i = 0; i < count; ++i)
            {
                const size_t index = ready[i].data.u64;
                char chunk[4096];
                ssize_t read = 0;
                while ((read = ::recv(sockets[index].fd, chunk, sizeof chunk, 0)) > 0)
                {
                }
                if (read == 0 || errno != EAGAIN)
                {
                    Close(sockets[index]);
                    Open(sockets[index], index);
                }
            }
            const auto now = Clock::now();
            if (now < nextRound)
                continue;
            nextRound = now + 10ms;
            for (size_t i = 0; i < sockets.size(); ++i)
            {
                if (sockets[i].fd < 0)
                    Open(sockets[i], i);
                else if (keptAlive && now >= sockets[i].nextRequest)
                {
                    ::send(sockets[i].fd, request.data(), request.size(), MSG_NOSIGNAL);
                    sockets[i].nextRequest += kRequestEvery;
                }
            }
        }
        for (Socket& socket : sockets)
            Close(socket);
        ::close(events);
    }

    const uint16_t port;
    const bool keptAlive;
    std::vector<Socket> sockets;
    int events = -1;
    std::atomic<uint64_t> opened{0};
    std::atomic<bool> stopping{false};
    std::thread running;
};

size_t LineCount(const std::string& file)
{
    std::ifstream in(file);
    return static_cast<size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}
} // namespace

// One address holds range(0) connections (range(1): idle, or kept-alive), each opened again as
// soon as it is closed; after 2 s, another address asks for a list every 100 ms for 10 s, giving
// up after 30 s as the game does. Counters: its latency percentiles in ms and its failures, the
// attacker's connections opened a second, and the service's log lines a second.
static void BM_AnotherAddressBesideOneHoldingConnections(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    if (!AllowOpenFiles(count + 4 * ScoreService::kMaxConnections))
    {
        state.SkipWithError("the hard limit of open files is too low");
        return;
    }
    std::vector<double> latencies;
    int failed = 0;
    double attackRate = 0.0, logRate = 0.0;
    for (auto _ : state)
    {
        Folder folder;
        std::FILE* log = std::fopen((folder / "log.txt").c_str(), "w");
        double seconds = 0.0;
        {
            ScoreService service(folder / "scores.sqlite");
            service.SetLog(log);
            if (!service.Start(0))
            {
                state.SkipWithError(service.Error().c_str());
                return;
            }
            const auto start = Clock::now();
            Attacker attacker(service.Port(), count, state.range(1) != 0);
            std::this_thread::sleep_for(2s);
            for (const auto end = Clock::now() + 10s; Clock::now() < end;)
            {
                const auto asked = Clock::now();
                const std::string answer = RawHttp::Exchange(
                    service.Port(), RawHttp::Post(kListPath, "ScoreType=2&MivoDatabaseID=0"), 30s);
                latencies.push_back(Seconds(Clock::now() - asked) * 1000.0);
                failed += RawHttp::Body(answer).compare(0, 2, "OK") != 0;
                std::this_thread::sleep_until(asked + 100ms);
            }
            seconds = Seconds(Clock::now() - start);
            attackRate = static_cast<double>(attacker.Opened()) / seconds;
        }
        std::fclose(log);
        logRate = static_cast<double>(LineCount(folder / "log.txt")) / seconds;
    }
    state.counters["other_p50_ms"] = Percentile(latencies, 0.50);
    state.counters["other_p90_ms"] = Percentile(latencies, 0.90);
    state.counters["other_max_ms"] = Percentile(latencies, 1.0);
    state.counters["other_failed"] = failed;
    state.counters["attack_connections_per_s"] = attackRate;
    state.counters["log_lines_per_s"] = logRate;
}
BENCHMARK(BM_AnotherAddressBesideOneHoldingConnections)
    ->ArgNames({"connections", "kept_alive"})
    ->Args({5000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 100 clients ask for kept lists for 2 s from the service in this process over 10,000 rows,
// range(0) telling how each answer kept is known to be current (ScoreStore::ListCheck): 0 by the
// WAL index's header, 1 by data_version (what is used where the header's layout is not the known
// one), 2 not at all; each in turn, twice. Counters: answers a second, and the latency
// percentiles in ms.
static void BM_KeptListsWithAndWithoutTheCheck(benchmark::State& state)
{
    std::vector<double> latencies;
    for (auto _ : state)
    {
        Folder folder;
        const std::string database = folder / "scores.sqlite";
        FillTables(database, 10000);
        ScoreService service(database);
        service.SetListCheck(static_cast<ScoreStore::ListCheck>(state.range(0)));
        if (!service.Start(0))
        {
            state.SkipWithError(service.Error().c_str());
            return;
        }
        std::atomic<int> failed{0};
        latencies = ListLatencies(service.Port(), 100, 2s, failed);
        if (failed > 0)
            state.SkipWithError("a list was not answered");
    }
    state.counters["answers_per_s"] = static_cast<double>(latencies.size()) / 2.0;
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_KeptListsWithAndWithoutTheCheck)
    ->ArgName("check")
    ->DenseRange(0, 2)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// What one look for commits since a list was kept costs: the WAL index's header read now, and the
// data_version step on a connection of its own that the service took before (a read transaction
// opened and closed), side by side.
static void BM_LookForCommits(benchmark::State& state)
{
    Folder folder;
    const std::string database = folder / "scores.sqlite";
    ScoreStore store(database);
    if (!store.Open())
    {
        state.SkipWithError(store.Error().c_str());
        return;
    }
    if (state.range(0) == 1)
    {
        DatabaseWatch watch(database);
        watch.Start();
        DatabaseWatch::CommitHeader header;
        for (auto _ : state)
            benchmark::DoNotOptimize(watch.ReadCommitHeader(header));
        return;
    }
    sqlite3* connection = nullptr;
    sqlite3_open(database.c_str(), &connection);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA data_version", -1, &version, nullptr);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sqlite3_step(version));
        sqlite3_reset(version);
    }
    sqlite3_finalize(version);
    sqlite3_close(connection);
}
BENCHMARK(BM_LookForCommits)->ArgName("header_read")->Arg(1)->Arg(0);

// A start over range(0) rows in the tables (filled straight into SQLite first): SQLite's
// quick_check alone, on a read-only connection as the start runs it, and the whole start
// (ScoreStore::Open, the check included), each timed apart. Counters: both in ms, the start
// without the check, the file's size in MB, and the check's ms per MB.
static void BM_StartWithItsCheck(benchmark::State& state)
{
    Folder folder;
    const std::string database = folder / "scores.sqlite";
    FillTables(database, static_cast<size_t>(state.range(0)));
    double check = 0.0, start = 0.0;
    for (auto _ : state)
    {
        sqlite3* connection = nullptr;
        sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
        auto begun = Clock::now();
        const int checked = sqlite3_exec(connection, "PRAGMA quick_check(3)", nullptr, nullptr, nullptr);
        check += Seconds(Clock::now() - begun);
        sqlite3_close(connection);
        ScoreStore store(database);
        begun = Clock::now();
        if (checked != SQLITE_OK || !store.Open())
        {
            state.SkipWithError("the database did not open");
            return;
        }
        start += Seconds(Clock::now() - begun);
        state.SetIterationTime(Seconds(Clock::now() - begun));
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(std::filesystem::file_size(database)) / 1e6;
    state.counters["quick_check_ms"] = check / iterations * 1000.0;
    state.counters["start_ms"] = start / iterations * 1000.0;
    state.counters["start_without_check_ms"] = (start - check) / iterations * 1000.0;
    state.counters["file_mb"] = megabytes;
    state.counters["check_ms_per_mb"] = check / iterations * 1000.0 / megabytes;
}
BENCHMARK(BM_StartWithItsCheck)
    ->ArgName("rows")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

BENCHMARK_MAIN();
