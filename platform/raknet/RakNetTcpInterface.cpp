/*
 * Runs outgoing TCP connections on a worker thread. Callers queue attempts, outgoing bytes and
 * close requests under one mutex and wake the worker through an eventfd. The worker dials, polls
 * every socket, and turns results into queues the caller drains: received packets, completed and
 * lost addresses, and a count of failed attempts. Start must come before any other call and Stop
 * joins the worker. Only outgoing use is supported, so the local port must be 0.
 */
#include "RakNetTcpInterface.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace raknet
{
// Owned by the connections list; erasing it there closes its socket through the destructor.
struct TCPInterface::Connection
{
    int fd = -1;
    SystemAddress peer;
    // Stays true until poll reports an event and SO_ERROR gives the outcome.
    bool connecting = true;
    bool closeAsked = false;
    // A cut connection ends without the zero-length closing packet.
    bool cut = false; // read up to its limit
    // Bytes past this limit are never read from the socket.
    uint32_t receiveLimit = 0;
    uint32_t receivedBytes = 0;
    // Guarded by mutex: Send appends to it and WriteTo drains it from the front.
    std::string outgoing;

    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace
{
// Resolves an IPv4 address of the host; false when it has none.
bool Resolve(const std::string& host, uint16_t port, sockaddr_in& address)
{
    // Only the first IPv4 result is used; the port is set afterwards because no service was given
    // to the lookup.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address.sin_port = htons(port);
    ::freeaddrinfo(found);
    return true;
}
} // namespace

// A single read buffer of kMaxPacket bytes, used only by the worker.
TCPInterface::TCPInterface() : readBuffer(kMaxPacket) {}

TCPInterface::~TCPInterface()
{
    Stop();
}

bool TCPInterface::Start(uint16_t localPort, uint16_t /*maxIncomingConnections*/)
{
    // A second Start is refused, and so is any local port other than 0.
    if (IsStarted() || localPort != 0)
        return false;
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return false;
    stopping = false;
    worker = std::thread(&TCPInterface::Run, this);
    return true;
}

void TCPInterface::Stop()
{
    if (!IsStarted())
        return;
    {
        const std::lock_guard lock(mutex);
        // Setting the flag under the lock lets the worker see it at the top of its loop, and Wake
        // breaks it out of poll.
        stopping = true;
    }
    Wake();
    worker.join();
    ::close(wakeFd);
    wakeFd = -1;
    // With the worker joined, clearing needs no lock. Packets from Receive are freed here, so
    // their pointers are dead after Stop.
    attempts.clear();
    connections.clear();
    received.clear();
    handedOut.clear();
    completed.clear();
    failedCount = 0;
    lost.clear();
}

void TCPInterface::Wake()
{
    // Each write adds 1 to the eventfd counter, so several wakes before one read end the poll only
    // once.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void TCPInterface::Connect(const std::string& host, uint16_t port, uint32_t receiveLimit)
{
    if (!IsStarted())
    {
        // Without a worker the attempt fails at once and is reported through
        // HasFailedConnectionAttempt.
        ++failedCount;
        return;
    }
    {
        const std::lock_guard lock(mutex);
        attempts.push_back({host, port, receiveLimit});
    }
    Wake();
}

// A connection is listed from the moment it is dialled, so bytes sent while it is still connecting
// wait in outgoing until it connects. True means the bytes were queued, not that they were sent.
bool TCPInterface::Send(const char* data, uint32_t length, SystemAddress peer)
{
    if (!IsStarted())
        return false;
    {
        const std::lock_guard lock(mutex);
        const auto found = std::find_if(connections.begin(), connections.end(),
                                        [&](const auto& c) { return c->peer == peer && !c->closeAsked; });
        if (found == connections.end())
            return false;
        (*found)->outgoing.append(data, length);
    }
    Wake();
    return true;
}

// The worker removes the connection on its next pass. Undelivered packets from the peer are
// dropped now, Deliver refuses later ones, and no lost notice follows.
void TCPInterface::CloseConnection(SystemAddress peer)
{
    if (!IsStarted())
        return;
    {
        const std::lock_guard lock(mutex);
        for (auto& connection : connections)
            if (connection->peer == peer)
                connection->closeAsked = true;
        std::erase_if(received, [peer](const auto& packet) { return packet->systemAddress == peer; });
    }
    Wake();
}

// Packets come out in arrival order. The packet moves to handedOut so its pointer stays valid
// until DeallocatePacket.
Packet* TCPInterface::Receive()
{
    const std::lock_guard lock(mutex);
    if (received.empty())
        return nullptr;
    handedOut.push_back(std::move(received.front()));
    received.pop_front();
    return handedOut.back().get();
}

void TCPInterface::DeallocatePacket(Packet* packet)
{
    const std::lock_guard lock(mutex);
    // A pointer that was never handed out matches nothing and is ignored.
    std::erase_if(handedOut, [packet](const auto& p) { return p.get() == packet; });
}

SystemAddress TCPInterface::TakeFirst(std::deque<SystemAddress>& addresses)
{
    const std::lock_guard lock(mutex);
    // An empty queue gives a default-constructed address.
    if (addresses.empty())
        return {};
    const SystemAddress peer = addresses.front();
    addresses.pop_front();
    return peer;
}

SystemAddress TCPInterface::HasCompletedConnectionAttempt()
{
    return TakeFirst(completed);
}

// Each failure is reported once; the count goes down on every true answer.
bool TCPInterface::HasFailedConnectionAttempt()
{
    const std::lock_guard lock(mutex);
    if (failedCount == 0)
        return false;
    --failedCount;
    return true;
}

SystemAddress TCPInterface::HasLostConnection()
{
    return TakeFirst(lost);
}

void TCPInterface::Run()
{
    for (;;)
    {
        // Each pass takes the queued attempts under the lock, dials them outside it, then serves
        // the sockets once.
        std::deque<Attempt> asked;
        {
            const std::lock_guard lock(mutex);
            if (stopping)
                return;
            asked.swap(attempts);
        }
        // Name look-ups may take a while: they run here, never on the caller's thread.
        for (const Attempt& attempt : asked)
            Dial(attempt);
        ServeSockets();
    }
}

// A non-blocking connect normally returns EINPROGRESS. The connection is then listed as connecting
// and its outcome is learned in ServeSockets. A failed lookup leaves fd at -1 and counts as a
// failure.
void TCPInterface::Dial(const Attempt& attempt)
{
    sockaddr_in address{};
    auto connection = std::make_unique<Connection>();
    if (Resolve(attempt.host, attempt.port, address))
        connection->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connection->fd < 0 ||
        (::connect(connection->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
         errno != EINPROGRESS))
    {
        const std::lock_guard lock(mutex);
        ++failedCount;
        return;
    }
    // The address is kept in host byte order together with the port that was asked for.
    connection->peer = {ntohl(address.sin_addr.s_addr), attempt.port};
    connection->receiveLimit = attempt.receiveLimit;
    const std::lock_guard lock(mutex);
    connections.push_back(std::move(connection));
}

void TCPInterface::ServeSockets()
{
    // The eventfd sits at index 0, so connection i is at watched[i + 1].
    std::vector<pollfd> watched{{wakeFd, POLLIN, 0}};
    std::vector<Connection*> watchedConnections;
    {
        const std::lock_guard lock(mutex);
        for (const auto& connection : connections)
        {
            // A finished connect shows as writable, so POLLOUT is wanted while connecting and
            // while bytes wait to be sent.
            const bool writing = connection->connecting || !connection->outgoing.empty();
            watched.push_back({connection->fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0});
            watchedConnections.push_back(connection.get());
        }
    }
    // Waits with no timeout until the eventfd or a socket becomes ready. If poll fails, the pass
    // ends and Run loops again.
    if (::poll(watched.data(), watched.size(), -1) < 0)
        return;
    if (watched[0].revents & POLLIN)
    {
        uint64_t count = 0;
        // Reading resets the counter, so the next poll blocks again.
        [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    }
    // Only this thread removes connections, so the pointers stay valid without the lock.
    std::vector<Connection*> ended;
    for (size_t i = 0; i < watchedConnections.size(); ++i)
    {
        Connection& connection = *watchedConnections[i];
        const short events = watched[i + 1].revents;
        bool alive = true;
        // Any event ends the attempt. A failed one is counted and removed without a lost notice; a
        // successful one is not read in the same pass.
        if (connection.connecting && events)
        {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            const std::lock_guard lock(mutex);
            if (error != 0)
            {
                ++failedCount;
                ended.push_back(&connection);
                continue;
            }
            connection.connecting = false;
            completed.push_back(connection.peer);
        }
        else if (events & (POLLIN | POLLHUP | POLLERR))
            alive = ReadFrom(connection);
        if (alive && !connection.connecting && (events & POLLOUT))
            alive = WriteTo(connection);
        bool closeAsked = false;
        {
            const std::lock_guard lock(mutex);
            closeAsked = connection.closeAsked;
            // A connection that died without the caller closing it goes to lost, and unless it was
            // cut it also leaves a zero-length packet that marks the end of its stream.
            if (!alive && !closeAsked)
            {
                lost.push_back(connection.peer);
                if (!connection.cut)
                {
                    auto closed = std::make_unique<Packet>();
                    closed->systemAddress = connection.peer;
                    received.push_back(std::move(closed));
                }
            }
        }
        if (!alive || closeAsked)
            ended.push_back(&connection);
    }
    const std::lock_guard lock(mutex);
    // Also removes connections whose close was asked after the snapshot was taken.
    std::erase_if(connections, [&](const auto& c)
                  { return c->closeAsked || std::find(ended.begin(), ended.end(), c.get()) != ended.end(); });
}

// Reads at most the buffer size or what is left of the limit. With a limit of 100 and 90 bytes
// received, room is 10. Reaching the limit exactly cuts the connection, which then ends as if it
// had dropped. recv returning 0 means the peer closed.
bool TCPInterface::ReadFrom(Connection& connection)
{
    const uint32_t room = std::min(static_cast<uint32_t>(readBuffer.size()),
                                   connection.receiveLimit - connection.receivedBytes);
    if (room > 0)
    {
        const ssize_t count = ::recv(connection.fd, readBuffer.data(), room, 0);
        if (count < 0)
            return errno == EAGAIN || errno == EINTR;
        if (count == 0)
            return false;
        connection.receivedBytes += static_cast<uint32_t>(count);
        Deliver(connection, readBuffer.data(), static_cast<uint32_t>(count));
    }
    connection.cut = connection.receivedBytes == connection.receiveLimit;
    return !connection.cut;
}

// Bytes join the last queued packet when it is from the same peer, is not a closing marker and
// stays within kMaxPacket; otherwise a new packet starts.
void TCPInterface::Deliver(const Connection& connection, const uint8_t* data, uint32_t length)
{
    const std::lock_guard lock(mutex);
    if (connection.closeAsked)
        return;
    Packet* last = received.empty() ? nullptr : received.back().get();
    if (!last || !(last->systemAddress == connection.peer) || last->length == 0 ||
        last->length + length > kMaxPacket)
    {
        received.push_back(std::make_unique<Packet>());
        last = received.back().get();
        last->systemAddress = connection.peer;
    }
    last->bytes.insert(last->bytes.end(), data, data + length);
    last->length = static_cast<uint32_t>(last->bytes.size());
    // data is set again because the insert may have moved the vector's storage.
    last->data = last->bytes.data();
}

// The copy lets send run without the lock while Send keeps appending. Erasing only the bytes sent
// keeps anything appended meanwhile. MSG_NOSIGNAL turns a closed peer into an error, which ends
// the connection, rather than a SIGPIPE.
bool TCPInterface::WriteTo(Connection& connection)
{
    std::string pending;
    {
        const std::lock_guard lock(mutex);
        pending = connection.outgoing;
    }
    const ssize_t count = ::send(connection.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (count < 0)
        return errno == EAGAIN || errno == EINTR;
    const std::lock_guard lock(mutex);
    connection.outgoing.erase(0, static_cast<size_t>(count));
    return true;
}
} // namespace raknet
