// A stand-in in front of a score service on loopback: each request goes on to the service as it
// came, and each answer comes back with a line end after its body (its Content-Length made to
// match), as a service written as a script may answer. Stops (and leaves nothing listening) with
// the object.
#pragma once

#include "LoopbackListener.h"
#include "RawHttp.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class ScoreServiceRelay
{
public:
    explicit ScoreServiceRelay(uint16_t servicePort) : service(servicePort)
    {
        relay = std::thread([this] { Serve(); });
    }
    ~ScoreServiceRelay()
    {
        stopping = true;
        relay.join();
    }
    ScoreServiceRelay(const ScoreServiceRelay&) = delete;
    ScoreServiceRelay& operator=(const ScoreServiceRelay&) = delete;

    uint16_t Port() const { return listener.Port(); }

    // The answer with "\n" after its body, and the length its header gives one more.
    static std::string WithNewline(const std::string& answer)
    {
        const size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos)
            return answer;
        std::string header = answer.substr(0, end);
        const size_t at = LengthField(header);
        if (at != std::string::npos)
        {
            const size_t stop = header.find("\r\n", at);
            header.replace(at, stop == std::string::npos ? std::string::npos : stop - at,
                           std::to_string(answer.size() - end - 4 + 1));
        }
        return header + answer.substr(end) + "\n";
    }

private:
    // Where the value of the header's Content-Length starts, or npos.
    static size_t LengthField(const std::string& header)
    {
        std::string lower = header;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const size_t at = lower.find("content-length:");
        return at == std::string::npos ? at : header.find_first_not_of(' ', at + 15);
    }
    // The request's header and as many body bytes as its Content-Length gives.
    static std::string ReadRequest(int connection)
    {
        std::string request;
        for (;;)
        {
            const size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos)
            {
                const size_t at = LengthField(request.substr(0, end));
                const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at));
                if (request.size() >= end + 4 + length)
                    return request;
            }
            pollfd readable{connection, POLLIN, 0};
            char chunk[4096];
            const ssize_t got =
                ::poll(&readable, 1, 5000) == 1 ? ::recv(connection, chunk, sizeof chunk, 0) : 0;
            if (got <= 0)
                return request;
            request.append(chunk, static_cast<size_t>(got));
        }
    }
    void Serve()
    {
        while (!stopping)
        {
            pollfd waiting{listener.Fd(), POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener.Fd(), nullptr, nullptr);
            const std::string answer = WithNewline(RawHttp::Exchange(service, ReadRequest(connection)));
            for (size_t sent = 0; sent < answer.size();)
            {
                const ssize_t count =
                    ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<size_t>(count);
            }
            ::close(connection);
        }
    }

    uint16_t service;
    LoopbackListener listener;
    std::atomic<bool> stopping{false};
    std::thread relay;
};
