// score_service [--address ADDRESS] [port [database]]: serves the game's scores until SIGTERM or
// SIGINT, at 127.0.0.1 unless an address is given ("0.0.0.0" takes every IPv4 interface). Port 0
// (the default) takes any free port; the port in use is the first line printed. The database
// defaults to "scores.sqlite". The log goes to stderr. Point the game's
// "Mivo.Network.ServerAddress" at "<address>:<port>".
#include "ScoreService.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
int Usage()
{
    std::fprintf(stderr, "usage: score_service [--address ADDRESS] [port [database]]\n");
    return 2;
}

// A decimal port number that makes up all of the text.
bool ReadPort(const char* text, uint16_t& port)
{
    const char* end = text + std::strlen(text);
    const auto read = std::from_chars(text, end, port);
    return end != text && read.ec == std::errc() && read.ptr == end;
}

// A desktop's default of 1,024 open files is far below the service's connection cap: the
// connections libmicrohttpd has not yet let go of, the database's files and the log would push
// accept() into EMFILE. Room for the cap is asked for within what the system allows, and the cap
// comes down to the room there is, which is said.
unsigned ConnectionsAllowed()
{
    const rlim_t wanted = ScoreService::OpenFilesFor(ScoreService::kMaxConnections);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return ScoreService::kMaxConnections;
    if (limit.rlim_cur < wanted)
    {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur >= wanted)
        return ScoreService::kMaxConnections;
    const auto connections =
        static_cast<unsigned>(std::max<rlim_t>(limit.rlim_cur, ScoreService::OpenFilesFor(1)) -
                              ScoreService::OpenFilesFor(0)) /
        2;
    std::fprintf(
        stderr,
        "score_service: at most %u connections at once, not %u: the open-file limit is %llu, and the "
        "hard limit lets it rise no further (raise it, as with ulimit -Hn, to %llu)\n",
        connections, ScoreService::kMaxConnections, static_cast<unsigned long long>(limit.rlim_cur),
        static_cast<unsigned long long>(wanted));
    return connections;
}
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--address") != 0)
            positional.push_back(argv[i]);
        else if (++i < argc)
            address = argv[i];
        else
            return Usage();
    uint16_t port = 0;
    if (positional.size() > 2 || (!positional.empty() && !ReadPort(positional[0], port)))
        return Usage();
    // The stop signals are waited for, never delivered, on every thread the service starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    ScoreService service(positional.size() > 1 ? positional[1] : "scores.sqlite", ConnectionsAllowed());
    service.SetLog(stderr);
    if (!service.Start(port, address))
    {
        std::fprintf(stderr, "score_service: %s\n", service.Error().c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(service.Port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    service.Stop();
    std::fprintf(stderr, "score_service: stopped by signal %d\n", signal);
    return 0;
}
