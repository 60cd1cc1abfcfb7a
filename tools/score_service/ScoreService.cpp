#include "ScoreService.h"

#include "MivoScorePayload.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <future>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

namespace
{
constexpr size_t kMaxLogged = 200; // characters of a path or method in the log

unsigned PoolThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

// Text from the client as the log may show it: printable characters only, and not too many.
std::string Printable(const char* text)
{
    std::string shown(text ? text : "", text ? strnlen(text, kMaxLogged) : 0);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return shown;
}

// The client's numeric address, its port left out.
std::string HostText(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = "?";
    if (address && address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

std::string AddressText(const sockaddr* address)
{
    const uint16_t port = address && address->sa_family == AF_INET
                              ? ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port)
                              : 0;
    return HostText(address) + ":" + std::to_string(port);
}

// The socket address of a numeric IPv4 address and a port; false when the text is none.
bool SocketAddress(const std::string& text, uint16_t port, sockaddr_in& address)
{
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

MHD_Result CountContentLength(void* count, MHD_ValueKind, const char* key, const char*)
{
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        ++*static_cast<int*>(count);
    return MHD_YES;
}
} // namespace

struct ScoreService::Link
{
    int fd = -1;
    std::string host;   // its address
    std::string client; // its address and port
    Clock::time_point deadline;
    bool isArmed = false;
    bool cut = false;
    bool madeRoom = false; // cut for a newcomer, not for its deadline
    std::list<Link*>::iterator at;
    std::list<Link*>::iterator heldAt;
};

struct ScoreService::Exchange
{
    // How far the whole request has come: an upload to commit goes through every stage, any other
    // request is answered once read.
    enum class Stage
    {
        Read,
        Checked,
        Committing, // suspended until its commit answers
        Committed,
    };

    Clock::time_point start = Clock::now();
    std::string method;
    std::string path;
    Route route = Route::None;
    std::string body;
    bool tooLarge = false;
    Stage stage = Stage::Read;
    ScoreUpload upload;
    Answer answer;
};

// libmicrohttpd's callbacks, each with the service as its closure.
struct ScoreService::Callbacks
{
    static Link* LinkOf(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Link*>(info->socket_context) : nullptr;
    }

    static MHD_Result Reply(const ScoreService& service, MHD_Connection* connection, Exchange& exchange,
                            Answer answer)
    {
        exchange.answer = std::move(answer);
        const std::string& body = exchange.answer.body;
        MHD_Response* response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                                 MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
        // With the slots running short, a kept-alive connection gives its slot back.
        if (service.openConnections > service.KeepAliveConnections())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued =
            MHD_queue_response(connection, static_cast<unsigned>(exchange.answer.status), response);
        MHD_destroy_response(response);
        return queued;
    }

    // What the request's line and headers alone refuse it for; false when nothing does.
    static bool Refused(MHD_Connection* connection, const Exchange& exchange, Answer& answer)
    {
        int lengths = 0;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountContentLength, &lengths);
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        size_t declared = 0;
        if (length)
            std::from_chars(length, length + std::strlen(length), declared);
        if (exchange.route == Route::None)
            answer = {404, "NOT FOUND", "no such path"};
        else if (exchange.method != "POST")
            answer = {405, "METHOD NOT ALLOWED", "not a post"};
        else if (lengths > 1)
            answer = {400, "BAD REQUEST", "two Content-Length headers"};
        else if (declared > kMaxBody)
            answer = {413, "TOO LARGE", "body over its cap"};
        else
            return false;
        return true;
    }

    static MHD_Result Request(void* closure, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* data, size_t* size, void** context)
    {
        auto& service = *static_cast<ScoreService*>(closure);
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange)
        {
            exchange = new Exchange;
            exchange->method = Printable(method);
            exchange->path = Printable(url);
            exchange->route = RouteOf(url);
            *context = exchange;
            Answer refusal;
            return Refused(connection, *exchange, refusal) ? Reply(service, connection, *exchange, refusal)
                                                           : MHD_YES;
        }
        if (*size > 0)
        {
            exchange->tooLarge = exchange->tooLarge || exchange->body.size() + *size > kMaxBody;
            if (!exchange->tooLarge)
                exchange->body.append(data, *size);
            *size = 0;
            return MHD_YES;
        }
        switch (exchange->stage)
        {
        case Exchange::Stage::Read:
            return Check(service, connection, *exchange);
        case Exchange::Stage::Checked:
            return Commit(service, connection, *exchange);
        default: // committed: a suspended connection is not called
            return Reply(service, connection, *exchange, exchange->answer);
        }
    }

    // The request is whole, and its deadline met: it is answered now unless it is an upload to
    // commit. That one is suspended in the next call, which comes at once: suspended in this one,
    // the connection would still be watched for reading, and a client that has shut its sending
    // side would have it ended on resumption, its upload stored and never answered.
    static MHD_Result Check(ScoreService& service, MHD_Connection* connection, Exchange& exchange)
    {
        if (Link* link = LinkOf(connection))
            service.Disarm(*link);
        if (exchange.tooLarge)
            return Reply(service, connection, exchange, {413, "TOO LARGE", "body over its cap"});
        Answer answer;
        if (service.AnswerAtOnce(exchange.route, exchange.body, answer, exchange.upload))
            return Reply(service, connection, exchange, std::move(answer));
        exchange.stage = Exchange::Stage::Checked;
        return MHD_YES;
    }

    static MHD_Result Commit(ScoreService& service, MHD_Connection* connection, Exchange& exchange)
    {
        // Suspended before it is queued, so that the commit can never resume it first.
        exchange.stage = Exchange::Stage::Committing;
        MHD_suspend_connection(connection);
        Exchange* const waiting = &exchange;
        const auto answered = [connection, waiting](ScoreCommit commit)
        {
            waiting->answer = CommitAnswer(commit);
            waiting->stage = Exchange::Stage::Committed;
            MHD_resume_connection(connection);
        };
        if (!service.store.Submit(std::move(exchange.upload), answered))
        {
            exchange.answer = {503, "ERROR", "service stopping"};
            exchange.stage = Exchange::Stage::Committed;
            MHD_resume_connection(connection);
        }
        return MHD_YES;
    }

    static void Completed(void* closure, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode ending)
    {
        auto& service = *static_cast<ScoreService*>(closure);
        auto* exchange = static_cast<Exchange*>(*context);
        if (!exchange)
            return;
        *context = nullptr;
        Link* link = LinkOf(connection);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - exchange->start).count();
        const Answer& answer = exchange->answer;
        if (ending == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        {
            char line[1024];
            std::snprintf(line, sizeof line, "%s %s %s %d %s %.1f ms\n", link ? link->client.c_str() : "?",
                          exchange->method.c_str(), exchange->path.c_str(), answer.status,
                          answer.note.c_str(), milliseconds);
            service.WriteAnswer(link ? link->host : "?", exchange->route, answer, line);
        }
        else
            service.WriteTrouble("%s %s %s not answered: the connection ended (%d) after %.1f ms\n",
                                 link ? link->client.c_str() : "?", exchange->method.c_str(),
                                 exchange->path.c_str(), static_cast<int>(ending), milliseconds);
        delete exchange;
        // A kept-alive connection's next request has its own time to arrive.
        if (link)
            service.Arm(*link);
    }

    static void Connection(void* closure, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode code)
    {
        auto& service = *static_cast<ScoreService*>(closure);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
        {
            auto* link = new Link;
            const MHD_ConnectionInfo* fd =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* client =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            link->fd = fd ? fd->connect_fd : -1;
            link->host = HostText(client ? client->client_addr : nullptr);
            link->client = AddressText(client ? client->client_addr : nullptr);
            *context = link;
            ++service.openConnections;
            service.Arm(*link);
            service.Hold(*link);
            return;
        }
        auto* link = static_cast<Link*>(*context);
        if (!link)
            return;
        service.Forget(*link);
        --service.openConnections;
        if (link->madeRoom)
            service.WriteTrouble("%s closed while idle, to make room: the connections were near their cap\n",
                                 link->client.c_str());
        else if (link->cut)
            service.WriteTrouble("%s cut: no whole request within %lld s\n", link->client.c_str(),
                                 static_cast<long long>(kRequestDeadline.count()));
        delete link;
        *context = nullptr;
    }

    // A newcomer for which no room is made past the connection cap is closed at once rather than
    // left waiting in the listen queue for a slot to free. (Over its address's share, libmicrohttpd
    // has closed it before.)
    static MHD_Result Admit(void* closure, const sockaddr* address, socklen_t)
    {
        auto& service = *static_cast<ScoreService*>(closure);
        if (service.TakeIn())
            return MHD_YES;
        service.WriteTrouble("%s refused: %u connections open\n", AddressText(address).c_str(),
                             service.maxConnections);
        return MHD_NO;
    }

    static void Log(void* closure, const char* format, va_list arguments)
    {
        auto& service = *static_cast<ScoreService*>(closure);
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        text[strcspn(text, "\n")] = '\0';
        service.WriteTrouble("libmicrohttpd: %s\n", text);
    }
};

ScoreService::ScoreService(std::string databasePath, unsigned connections)
    : store(std::move(databasePath)), maxConnections(std::max(connections, 1u))
{
    store.SetLog([this](const std::string& text) { WriteLog("score_service: %s\n", text.c_str()); });
}

ScoreService::~ScoreService()
{
    Stop();
}

bool ScoreService::Start(uint16_t wantedPort, const std::string& address)
{
    if (daemon)
        return false;
    sockaddr_in socketAddress;
    if (!SocketAddress(address, wantedPort, socketAddress))
    {
        error = "not a numeric IPv4 address: " + address;
        return false;
    }
    if (!store.Open())
    {
        error = store.Error();
        return false;
    }
    {
        std::lock_guard lock(linksMutex);
        watching = true;
    }
    watchdog = std::thread(&ScoreService::Watch, this);
    // libmicrohttpd closes a connection over the per-address cap at once; its own total cap,
    // shared out among its threads, stops accepting and leaves connections in the listen queue,
    // so it is set above the service's, which Admit holds.
    const unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    daemon = MHD_start_daemon(
        flags, wantedPort, &Callbacks::Admit, this, &Callbacks::Request, this, MHD_OPTION_EXTERNAL_LOGGER,
        &Callbacks::Log, this, MHD_OPTION_SOCK_ADDR, &socketAddress, MHD_OPTION_THREAD_POOL_SIZE,
        PoolThreads(), MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(kRequestDeadline.count()),
        MHD_OPTION_CONNECTION_LIMIT, 2 * maxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        ConnectionsPerAddress(), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Callbacks::Connection, this, MHD_OPTION_END);
    const MHD_DaemonInfo* bound = daemon ? MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    if (!bound)
    {
        error = "cannot listen on " + address + " port " + std::to_string(wantedPort);
        Stop();
        return false;
    }
    port = bound->port;
    return true;
}

void ScoreService::Stop()
{
    // Every suspended upload is answered and resumed before the daemon may stop.
    store.Close();
    if (daemon)
        MHD_stop_daemon(daemon);
    daemon = nullptr;
    {
        std::lock_guard lock(linksMutex);
        watching = false;
    }
    linksChanged.notify_all();
    if (watchdog.joinable())
        watchdog.join();
    std::lock_guard lock(logMutex);
    EndWindows(Clock::now(), true);
}

ScoreService::Route ScoreService::RouteOf(const std::string& path)
{
    if (path == "/stats/upload_highscore.php")
        return Route::GameUpload;
    if (path == "/stats/upload_highscore_level.php")
        return Route::LevelUpload;
    return path == "/stats/get_highscores.php" ? Route::List : Route::None;
}

// A body that fails its checks would fail every retry and hold back the scores queued behind it:
// it is answered as handled, and not kept.
bool ScoreService::AnswerAtOnce(Route route, const std::string& body, Answer& answer, ScoreUpload& upload)
{
    if (route == Route::None)
    {
        answer = {404, "NOT FOUND", "no such path"};
        return true;
    }
    if (route == Route::List)
    {
        ScoreListRequest request;
        if (!ReadScoreListRequest(body, request))
            answer = {200, kMivoServiceRefused, "not a list request"};
        else if (!store.List(request, answer.body))
            answer = {500, "ERROR", "list failed"};
        else
            answer.note = "list " + std::to_string(request.type) + " " + std::to_string(request.region);
        return true;
    }
    const ScoreTable table = route == Route::GameUpload ? ScoreTable::Game : ScoreTable::Level;
    if (const char* refusal = ReadScoreUpload(table, body, upload))
    {
        answer = {200, kMivoServiceRefused, refusal};
        return true;
    }
    return false;
}

ScoreService::Answer ScoreService::CommitAnswer(ScoreCommit commit)
{
    switch (commit)
    {
    case ScoreCommit::Stored:
        return {200, kMivoServiceOk, "stored"};
    case ScoreCommit::AlreadyStored:
        return {200, kMivoServiceOk, "already stored"};
    case ScoreCommit::FileGone:
        return {500, "ERROR", "the database file at its path is not the one open: see the log"};
    default:
        return {500, "ERROR", "commit failed"};
    }
}

ScoreService::Answer ScoreService::Handle(const std::string& path, const std::string& body)
{
    Answer answer;
    ScoreUpload upload;
    if (AnswerAtOnce(RouteOf(path), body, answer, upload))
        return answer;
    std::promise<ScoreCommit> commit;
    if (!store.Submit(std::move(upload), [&commit](ScoreCommit outcome) { commit.set_value(outcome); }))
        return {503, "ERROR", "service not running"};
    return CommitAnswer(commit.get_future().get());
}

void ScoreService::Arm(Link& link)
{
    std::lock_guard lock(linksMutex);
    if (link.isArmed)
        armed.erase(link.at);
    link.deadline = Clock::now() + kRequestDeadline;
    link.at = armed.insert(armed.end(), &link);
    link.isArmed = true;
    if (armed.size() == 1)
        linksChanged.notify_all();
}

void ScoreService::Disarm(Link& link)
{
    std::lock_guard lock(linksMutex);
    if (link.isArmed)
        armed.erase(link.at);
    link.isArmed = false;
}

// Near the cap, the address holding most gives its oldest idle connection (one waiting for a
// request, or still sending it) to the newcomer, at the cap too: shutting many addresses out takes
// many addresses, and at the cap a newcomer is refused only when that address has no idle one.
// What is cut counts in all until libmicrohttpd has closed it, which libmicrohttpd's own cap of
// twice as many leaves room for.
bool ScoreService::TakeIn()
{
    std::lock_guard lock(linksMutex);
    if (openConnections <= RoomyConnections())
        return true;
    const auto most =
        std::max_element(held.begin(), held.end(),
                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    if (most != held.end())
        for (Link* other : most->second)
            if (other->isArmed)
            {
                other->madeRoom = true;
                Cut(*other);
                return true;
            }
    return openConnections < maxConnections;
}

void ScoreService::Hold(Link& link)
{
    std::lock_guard lock(linksMutex);
    std::list<Link*>& own = held[link.host];
    link.heldAt = own.insert(own.end(), &link);
}

void ScoreService::Forget(Link& link)
{
    std::lock_guard lock(linksMutex);
    LetGo(link);
}

void ScoreService::Cut(Link& link)
{
    LetGo(link);
    link.cut = true;
    ::shutdown(link.fd, SHUT_RDWR);
}

// A cut connection is on its way out: from the cut on, it is no longer counted under its address,
// so that the address holding most is the one with most still to cut.
void ScoreService::LetGo(Link& link)
{
    if (link.isArmed)
        armed.erase(link.at);
    link.isArmed = false;
    if (link.cut)
        return;
    const auto own = held.find(link.host);
    own->second.erase(link.heldAt);
    if (own->second.empty())
        held.erase(own);
}

// Shutting a connection's socket down makes libmicrohttpd read its end and close it. The lock
// keeps the socket open meanwhile: a connection is forgotten under it before it closes. The watch
// also ends each window of log lines, at most a window late.
void ScoreService::Watch()
{
    std::unique_lock lock(linksMutex);
    while (watching)
    {
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard logLock(logMutex);
            EndWindows(now, false);
        }
        const Clock::time_point wake = now + kTroubleWindow;
        if (armed.empty())
        {
            linksChanged.wait_until(lock, wake);
            continue;
        }
        // A copy: the link may be gone by the time the wait ends.
        const Clock::time_point deadline = armed.front()->deadline;
        if (now < deadline)
        {
            linksChanged.wait_until(lock, std::min(deadline, wake));
            continue;
        }
        Cut(*armed.front());
    }
}

bool ScoreService::Tally::Take(unsigned cap, const std::string& kind)
{
    if (lines < cap)
    {
        ++lines;
        return true;
    }
    ++leftOut;
    ++kinds[kind];
    return false;
}

std::string ScoreService::Tally::Kinds() const
{
    std::string text;
    for (const auto& [kind, count] : kinds)
        if (!kind.empty())
            text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    return text;
}

void ScoreService::WriteLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void ScoreService::WriteTrouble(const char* format, ...)
{
    {
        std::lock_guard lock(logMutex);
        EndWindows(Clock::now(), false);
        if (!troubles.Take(kTroubleLines, ""))
            return;
    }
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

// The client's mistakes, each answered as refused or not found, are bad requests, counted by
// their answer; a failure of the service's own is trouble.
void ScoreService::WriteAnswer(const std::string& address, Route route, const Answer& answer,
                               const std::string& line)
{
    const bool bad = answer.status == 400 || answer.status == 404 || answer.status == 405 ||
                     answer.status == 413 || answer.body == kMivoServiceRefused;
    if (answer.status >= 500)
        WriteTrouble("%s", line.c_str());
    else if (bad)
        WriteRequest(address, true, answer.status == 200 ? answer.body : std::to_string(answer.status), line);
    else
        WriteRequest(address, false, route == Route::List ? "list" : answer.note, line);
}

void ScoreService::WriteRequest(const std::string& address, bool bad, const std::string& kind,
                                const std::string& line)
{
    {
        std::lock_guard lock(logMutex);
        EndWindows(Clock::now(), false);
        if (!(bad ? TakeBadLine(address, kind) : requests.Take(kRequestLines, kind)))
            return;
    }
    WriteLog("%s", line.c_str());
}

// An address past its own lines has the rest counted under it; past the lines of all addresses,
// the rest is counted under all, and no address is kept track of for it.
bool ScoreService::TakeBadLine(const std::string& address, const std::string& kind)
{
    const auto own = badRequests.find(address);
    if (own != badRequests.end() && own->second.lines >= kBadLines)
        return own->second.Take(kBadLines, kind);
    if (!allBadRequests.Take(kBadLinesInAll, kind))
        return false;
    badRequests[address].Take(kBadLines, kind);
    return true;
}

void ScoreService::WriteLine(const char* format, va_list arguments)
{
    if (!log)
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    // One call per line, so that lines of different threads never mix.
    std::fputs(line, log);
}

void ScoreService::EndWindows(Clock::time_point now, bool early)
{
    const auto over = [&](const Tally& tally, Clock::duration window)
    { return early || now - tally.start >= window; };
    if (over(troubles, kTroubleWindow))
        EndWindow(troubles, now, "lines on connections cut, refused or ended early, or on failures");
    if (over(requests, kTroubleWindow))
        EndWindow(requests, now, "requests answered");
    if (over(allBadRequests, kBadWindow))
        EndWindow(allBadRequests, now, "bad requests from all addresses");
    for (auto at = badRequests.begin(); at != badRequests.end();)
    {
        if (!over(at->second, kBadWindow))
        {
            ++at;
            continue;
        }
        EndWindow(at->second, now, "bad requests from " + at->first);
        at = badRequests.erase(at);
    }
}

void ScoreService::EndWindow(Tally& tally, Clock::time_point now, const std::string& what)
{
    if (tally.leftOut > 0)
    {
        const std::string kinds = tally.Kinds();
        WriteLog("score_service: %llu more %s left out of the log in the last %lld s%s%s\n",
                 static_cast<unsigned long long>(tally.leftOut), what.c_str(),
                 static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(now - tally.start).count()),
                 kinds.empty() ? "" : ": ", kinds.c_str());
    }
    tally = {now, 0, 0, {}};
}
