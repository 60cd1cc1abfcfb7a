// The score service the game posts to: HTTP on libmicrohttpd's thread pool, so that requests are
// answered side by side. Only the game's three paths answer. A request has to arrive whole within
// five seconds of its connection (or of the answer before it), or the connection is cut; headers
// and bodies are capped. Connections are capped in all and by client address, and what is over a
// cap is closed at once; an address's share is a sixteenth of the cap in all, whatever it is, and
// near the cap (at it too) each newcomer has the oldest idle connection of the address holding
// most closed to make room; with the slots running short, each answer closes its connection. The
// log keeps to a few lines a window of each sort (requests answered, bad requests from one
// address and from all, connections in trouble), then says how many more there were, of what.
// Uploads are checked with the game's own decoder and held to the values the game can give, then
// committed in groups (ScoreStore): an upload's answer leaves only once it is on disk, and the
// same body sent again stores nothing new.
#pragma once

#include "ScoreStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct MHD_Daemon;

class ScoreService
{
public:
    static constexpr std::chrono::seconds kRequestDeadline{5};
    static constexpr size_t kMaxBody = 4096;           // an upload is 1029 bytes
    static constexpr size_t kConnectionMemory = 16384; // the request line and headers, and more
    // The connections in all, unless fewer are asked for.
    static constexpr unsigned kMaxConnections = 4000;
    // One address may hold this share of the connections (ConnectionsPerAddress): room for many
    // players behind one address, and for the lag before a closed connection stops counting.
    static constexpr unsigned kAddressShares = 16;
    // Open files the process needs for that many connections: twice as many (libmicrohttpd's
    // connections not yet let go of), and room for the database's files and the log.
    static constexpr unsigned long OpenFilesFor(unsigned connections) { return 2ul * connections + 64; }
    // Lines on connections cut, refused or ended early are written at most this many a window;
    // how many more there were is written when the window ends.
    static constexpr unsigned kTroubleLines = 10;
    static constexpr std::chrono::seconds kTroubleWindow{10};
    // Requests answered: this many lines a window, then a count by sort.
    static constexpr unsigned kRequestLines = 100;
    // Bad requests answered (404, 405, 400, 413, REJECTED): this many lines an address a window,
    // and this many from all addresses.
    static constexpr unsigned kBadLines = 5;
    static constexpr unsigned kBadLinesInAll = 50;
    static constexpr std::chrono::seconds kBadWindow{60};

    // Scores live in the SQLite database at that path (":memory:" keeps them for the run); at most
    // `maxConnections` connections at once.
    explicit ScoreService(std::string databasePath, unsigned maxConnections = kMaxConnections);
    ~ScoreService();
    ScoreService(const ScoreService&) = delete;
    ScoreService& operator=(const ScoreService&) = delete;

    // Opens the database and listens at the numeric IPv4 address and port (0: any free one);
    // false with Error() set when either fails.
    bool Start(uint16_t port, const std::string& address = "127.0.0.1");
    // Answers what is being committed, then stops listening; nothing stays bound.
    void Stop();
    uint16_t Port() const { return port; }
    unsigned MaxConnections() const { return maxConnections; }
    unsigned ConnectionsPerAddress() const { return std::max(1u, maxConnections / kAddressShares); }
    // Past this many open connections, an answer closes its connection.
    unsigned KeepAliveConnections() const { return maxConnections / 2; }
    // Past this many, each new connection has an idle one closed to make room.
    unsigned RoomyConnections() const { return maxConnections - std::max(1u, maxConnections / 10); }
    const std::string& Error() const { return error; }
    // One line per request (and per connection in trouble, within their cap) goes there; none
    // when null, the default.
    void SetLog(std::FILE* file) { log = file; }
    // How a kept list is known to be current (ScoreStore::SetListCheck).
    void SetListCheck(ScoreStore::ListCheck check) { store.SetListCheck(check); }

    // The answer to one request: the status, the body, and a word on it for the log.
    struct Answer
    {
        int status = 200;
        std::string body;
        std::string note;
    };
    // Answers one posted body as the HTTP side does; an upload's answer comes once it is on disk.
    Answer Handle(const std::string& path, const std::string& body);

private:
    enum class Route
    {
        None,
        GameUpload,
        LevelUpload,
        List,
    };
    using Clock = std::chrono::steady_clock;
    struct Link;     // one connection
    struct Exchange; // one request on it
    struct Callbacks;
    friend struct Callbacks;

    static Route RouteOf(const std::string& path);
    // The answer when no commit is needed (true); else false with the upload to commit.
    bool AnswerAtOnce(Route route, const std::string& body, Answer& answer, ScoreUpload& upload);
    static Answer CommitAnswer(ScoreCommit commit);

    // The connection's deadline starts now; Disarm drops it.
    void Arm(Link& link);
    void Disarm(Link& link);
    // Whether a newcomer is taken in; near the cap, room is made for it.
    bool TakeIn();
    // Counts a new connection under its address; Forget undoes it.
    void Hold(Link& link);
    void Forget(Link& link);
    // Cuts the connections whose deadline has passed.
    void Watch();
    // Shuts the connection's socket, under linksMutex: libmicrohttpd then closes it.
    void Cut(Link& link);
    // Under linksMutex: the connection is waited on and counted no more.
    void LetGo(Link& link);

    // The lines of one sort in one window: written while there is room, else counted by kind.
    struct Tally
    {
        Clock::time_point start = Clock::now();
        unsigned lines = 0;
        uint64_t leftOut = 0;
        std::map<std::string, uint64_t> kinds;

        // Whether the line fits in the window's `cap`; else it is counted.
        bool Take(unsigned cap, const std::string& kind);
        // "kind count, ..." of what was left out, its kinds named.
        std::string Kinds() const;
    };
    void WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line on a connection in trouble: written while the window has room, else counted.
    void WriteTrouble(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The line of an answered request, under the cap of its sort.
    void WriteAnswer(const std::string& address, Route route, const Answer& answer, const std::string& line);
    void WriteRequest(const std::string& address, bool bad, const std::string& kind, const std::string& line);
    // Whether a bad request's line fits in its address's and all addresses' windows; else it is
    // counted. Under logMutex.
    bool TakeBadLine(const std::string& address, const std::string& kind);
    void WriteLine(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    // Once their window is over (or at once when early), writes how many lines each tally left out
    // and starts the next; under logMutex.
    void EndWindows(Clock::time_point now, bool early);
    // Writes how many lines the tally left out, of `what`, and starts its next window.
    void EndWindow(Tally& tally, Clock::time_point now, const std::string& what);

    ScoreStore store;
    const unsigned maxConnections;
    MHD_Daemon* daemon = nullptr;
    uint16_t port = 0;
    std::string error;
    std::FILE* log = nullptr;

    std::mutex linksMutex;
    std::condition_variable linksChanged;
    std::list<Link*> armed;                                 // by deadline, the earliest first
    std::unordered_map<std::string, std::list<Link*>> held; // by address, the oldest first
    bool watching = false;
    std::thread watchdog;
    std::atomic<unsigned> openConnections{0};

    std::mutex logMutex;
    Tally troubles;
    Tally requests;
    std::unordered_map<std::string, Tally> badRequests; // by address
    Tally allBadRequests;
};
