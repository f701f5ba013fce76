#include "Connection.h"

#include "SocksRequest.h"

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace ssr {
namespace {

constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

} // namespace

Connection::Connection(asio::ip::tcp::socket client, std::shared_ptr<const RelaySettings> settings,
                       IdleSweeper &sweeper, DelayQueue &firstDataWait)
    : m_client(std::move(client)),
      m_server(m_client.get_executor()),
      m_settings(std::move(settings)),
      m_timeout(m_settings->handshakeTimeout),
      m_sweeper(sweeper),
      m_firstDataWait(firstDataWait),
      m_decryptor(*m_settings->method, m_settings->key)
{
    touch();
    m_sweeper.add(*this);
}

Connection::~Connection()
{
    m_sweeper.remove(*this);
    m_firstDataWait.remove(*this);
}

void Connection::start()
{
    asio::co_spawn(m_client.get_executor(), run(shared_from_this()), asio::detached);
}

void Connection::sweep(IdleSweeper::Clock::time_point now)
{
    if (now - m_lastActivity >= m_timeout)
        close();
}

void Connection::delayPassed()
{
    // The client is still silent: the address goes to the server alone.
    asio::error_code ignored;
    m_client.cancel(ignored);
}

void Connection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    asio::error_code ignored;
    m_client.close(ignored);
    m_server.close(ignored);
}

asio::awaitable<void> Connection::run(std::shared_ptr<Connection> self)
{
    try {
        const bool ok = co_await self->handshake();
        if (!ok) {
            self->close();
            co_return;
        }
        self->m_timeout = self->m_settings->idleTimeout;
        co_await self->pumpToServer();
    } catch (const std::exception &) {
        self->close();
    }
}

// Both sockets are non-blocking, so a read or write is first tried right
// away: when it goes through (small writes nearly always do, and the
// greeting comes with the connection) that saves a round through the event
// loop. Only what cannot be done at once waits for the socket.
asio::awaitable<bool> Connection::readClient(bool likelyThere)
{
    if (m_pending == kBufferSize)
        co_return false;
    const auto space = asio::buffer(clientData() + m_pending, kBufferSize - m_pending);
    asio::error_code ec = asio::error::would_block;
    std::size_t n = 0;
    if (likelyThere)
        n = m_client.read_some(space, ec);
    if (ec == asio::error::would_block)
        std::tie(ec, n) = co_await m_client.async_read_some(space, kTuple);
    if (ec)
        co_return false;
    m_pending += n;
    touch();
    co_return true;
}

void Connection::consumeClient(std::size_t n)
{
    std::memmove(clientData(), clientData() + n, m_pending - n);
    m_pending -= n;
}

asio::awaitable<bool> Connection::send(asio::ip::tcp::socket &socket, std::span<const std::uint8_t> bytes)
{
    asio::error_code ec;
    std::size_t n = socket.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == asio::error::would_block) {
        ec = {};
        n = 0;
    }
    if (!ec && n < bytes.size())
        std::tie(ec, std::ignore) =
            co_await asio::async_write(socket, asio::buffer(bytes.data() + n, bytes.size() - n), kTuple);
    if (ec)
        co_return false;
    touch();
    co_return true;
}

asio::awaitable<bool> Connection::handshake()
{
    asio::error_code ec;
    m_client.non_blocking(true, ec);
    if (ec)
        co_return false;
    socks::Greeting greeting;
    bool first = true;
    while ((greeting = socks::parseGreeting({clientData(), m_pending})).status == socks::Parse::NeedMore) {
        if (!co_await readClient(first))
            co_return false;
        first = false;
    }
    if (greeting.status == socks::Parse::Fail)
        co_return false;
    consumeClient(greeting.consumed);
    if (!greeting.noAuthenticationOffered) {
        co_await send(m_client, socks::kRefuseMethods);
        co_return false;
    }
    if (!co_await send(m_client, socks::kChooseNoAuthentication))
        co_return false;
    // Done while the client prepares its request, so that only the connect
    // itself is left for after the reply.
    if (m_settings->serverEndpoint)
        openServerSocket();

    socks::Request request;
    while ((request = socks::parseRequest({clientData(), m_pending})).status == socks::Parse::NeedMore) {
        if (!co_await readClient(false))
            co_return false;
    }
    if (request.status == socks::Parse::Fail) {
        if (request.failReply != 0) {
            const auto failure = socks::reply(request.failReply);
            co_await send(m_client, failure);
        }
        co_return false;
    }
    // The address waits in front of the client's bytes; the request itself
    // lies behind that spot, so the two never overlap.
    m_addressLength = request.address.size();
    std::memcpy(clientData() - m_addressLength, request.address.data(), m_addressLength);
    consumeClient(request.consumed);

    // The reply goes out before the server is known to be reachable, and
    // first: the client's answer to it is what the request waits for. The
    // server is reached and the IV made while the client answers (on
    // loopback the client's first bytes usually arrive during the connect).
    const auto success = socks::reply(socks::Succeeded);
    if (!co_await send(m_client, success))
        co_return false;
    if (m_settings->serverEndpoint)
        startConnect();
    m_encryptor.emplace(*m_settings->method, m_settings->key);
    if (!m_settings->serverEndpoint)
        co_return co_await connectByName();
    co_return true;
}

void Connection::openServerSocket()
{
    asio::error_code ec;
    m_server.open(m_settings->serverEndpoint->protocol(), ec);
    if (!ec)
        m_server.non_blocking(true, ec);
    if (ec) {
        m_server.close(ec); // the first write fails on the closed socket
        return;
    }
    m_server.set_option(asio::ip::tcp::no_delay(true), ec);
}

void Connection::startConnect()
{
    // asio's connect either blocks or needs a round through the event loop
    // (and three more system calls) before the first write; a plain
    // non-blocking connect lets the first write find out whether it worked.
    // A refusal already known here, or a socket that could not be opened,
    // also shows at the first write.
    const auto &endpoint = *m_settings->serverEndpoint;
    if (m_server.is_open())
        (void)::connect(m_server.native_handle(), endpoint.data(), static_cast<socklen_t>(endpoint.size()));
}

asio::awaitable<bool> Connection::connectByName()
{
    asio::ip::tcp::resolver resolver(m_client.get_executor());
    auto [ec, endpoints] =
        co_await resolver.async_resolve(m_settings->serverHost, std::to_string(m_settings->serverPort),
                                        asio::ip::tcp::resolver::numeric_service, kTuple);
    if (!ec)
        std::tie(ec, std::ignore) = co_await asio::async_connect(m_server, endpoints, kTuple);
    if (!ec)
        m_server.non_blocking(true, ec);
    if (ec)
        co_return false;
    m_server.set_option(asio::ip::tcp::no_delay(true), ec);
    touch();
    co_return true;
}

void Connection::directionDone(asio::ip::tcp::socket &to)
{
    // Closing passes the end on as well, so the last direction just closes.
    if (--m_pumpsRunning == 0) {
        close();
        return;
    }
    asio::error_code ignored;
    to.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> Connection::pumpToServer()
{
    // The first chunk carries IV and target address, followed by whatever
    // the client sends within the first-data wait.
    bool clientDone = false;
    if (m_pending == 0) {
        // Often already there: read at once rather than through the event
        // loop, which would take a round of its own to hand them over.
        asio::error_code ec;
        std::size_t n = m_client.read_some(asio::buffer(clientData(), kBufferSize), ec);
        if (ec == asio::error::would_block) {
            m_firstDataWait.add(*this);
            std::tie(ec, n) = co_await m_client.async_read_some(asio::buffer(clientData(), kBufferSize), kTuple);
            m_firstDataWait.remove(*this);
        }
        if (ec == asio::error::eof) {
            clientDone = true;
        } else if (ec && (ec != asio::error::operation_aborted || m_closed)) {
            close();
            co_return;
        }
        m_pending = ec ? 0 : n;
    }
    std::uint8_t *head = clientData() - m_addressLength;
    m_encryptor->encrypt({head, m_addressLength + m_pending});
    const auto iv = m_encryptor->iv();
    head -= iv.size();
    std::copy(iv.begin(), iv.end(), head);
    if (!co_await send(m_server, {head, static_cast<std::size_t>(clientData() - head) + m_pending})) {
        close();
        co_return;
    }
    m_pending = 0;

    // The server can only answer once it has the address.
    m_pumpsRunning = 2;
    asio::co_spawn(m_client.get_executor(), pumpFromServer(shared_from_this()), asio::detached);
    while (!clientDone) {
        auto [ec, n] = co_await m_client.async_read_some(asio::buffer(clientData(), kBufferSize), kTuple);
        if (ec == asio::error::eof)
            break;
        if (ec) {
            close();
            co_return;
        }
        touch();
        m_encryptor->encrypt({clientData(), n});
        if (!co_await send(m_server, {clientData(), n})) {
            close();
            co_return;
        }
    }
    // Half-close: the server learns that the client has finished sending.
    directionDone(m_server);
}

asio::awaitable<void> Connection::pumpFromServer(std::shared_ptr<Connection> self)
{
    try {
        for (;;) {
            auto [ec, n] = co_await self->m_server.async_read_some(asio::buffer(self->m_down), kTuple);
            if (ec == asio::error::eof) {
                self->directionDone(self->m_client);
                co_return;
            }
            if (ec) {
                self->close();
                co_return;
            }
            self->touch();
            const auto plain = self->m_decryptor.decrypt({self->m_down.data(), n});
            if (plain.empty())
                continue;
            if (!co_await self->send(self->m_client, plain)) {
                self->close();
                co_return;
            }
        }
    } catch (const std::exception &) {
        self->close();
    }
}

} // namespace ssr
