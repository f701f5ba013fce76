#include "Connection.h"

#include "CipherStream.h"
#include "Plugins.h"
#include "SocksRequest.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cstring>
#include <exception>

namespace ssr {
namespace {

constexpr std::size_t kBufferSize = 32 * 1024;
// Built outside the coroutines: GCC 12 cannot keep a braced list in a coroutine frame.
std::vector<std::uint8_t> methodChoice(std::uint8_t method)
{
    return {5, method};
}

constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

} // namespace

Connection::Connection(asio::ip::tcp::socket client, std::shared_ptr<const RelaySettings> settings,
                       IdleSweeper &sweeper)
    : m_client(std::move(client)),
      m_server(m_client.get_executor()),
      m_settings(std::move(settings)),
      m_timeout(m_settings->handshakeTimeout),
      m_sweeper(sweeper)
{
    touch();
    m_sweepHandle = m_sweeper.add([this](IdleSweeper::Clock::time_point now) {
        if (now - m_lastActivity >= m_timeout)
            close();
    });
}

Connection::~Connection()
{
    m_sweeper.remove(m_sweepHandle);
}

void Connection::start()
{
    asio::co_spawn(m_client.get_executor(), run(shared_from_this()), asio::detached);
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
        // The success reply goes out before the server is reached, so the
        // client's first bytes are on their way while we connect.
        // One co_await per statement: GCC 12 does not short-circuit
        // co_await operands of || correctly.
        bool ok = co_await self->handshake();
        if (ok)
            ok = co_await self->writeClient(socks::reply(socks::Succeeded));
        if (ok)
            ok = co_await self->connectServer();
        if (!ok) {
            self->close();
            co_return;
        }
        self->m_timeout = self->m_settings->idleTimeout;
        self->m_pumpsRunning = 2;
        asio::co_spawn(self->m_client.get_executor(), pumpFromServer(self), asio::detached);
        co_await self->pumpToServer();
    } catch (const std::exception &) {
        self->close();
    }
}

asio::awaitable<bool> Connection::readClient()
{
    if (m_pending == m_upBuffer.size())
        co_return false;
    auto [ec, n] = co_await m_client.async_read_some(
        asio::buffer(m_upBuffer.data() + m_pending, m_upBuffer.size() - m_pending), kTuple);
    if (ec)
        co_return false;
    m_pending += n;
    touch();
    co_return true;
}

void Connection::consumeClient(std::size_t n)
{
    std::memmove(m_upBuffer.data(), m_upBuffer.data() + n, m_pending - n);
    m_pending -= n;
}

asio::awaitable<bool> Connection::writeClient(std::vector<std::uint8_t> bytes)
{
    auto [ec, n] = co_await asio::async_write(m_client, asio::buffer(bytes), kTuple);
    co_return !ec;
}

asio::awaitable<bool> Connection::handshake()
{
    m_upBuffer.resize(kBufferSize);
    socks::Greeting greeting;
    while ((greeting = socks::parseGreeting({m_upBuffer.data(), m_pending})).status == socks::Parse::NeedMore) {
        if (!co_await readClient())
            co_return false;
    }
    if (greeting.status == socks::Parse::Fail)
        co_return false;
    consumeClient(greeting.consumed);
    if (!greeting.noAuthenticationOffered) {
        co_await writeClient(methodChoice(socks::kNoAcceptableMethod));
        co_return false;
    }
    if (!co_await writeClient(methodChoice(socks::kNoAuthentication)))
        co_return false;

    socks::Request request;
    while ((request = socks::parseRequest({m_upBuffer.data(), m_pending})).status == socks::Parse::NeedMore) {
        if (!co_await readClient())
            co_return false;
    }
    if (request.status == socks::Parse::Fail) {
        if (request.failReply != 0)
            co_await writeClient(socks::reply(request.failReply));
        co_return false;
    }
    consumeClient(request.consumed);
    m_address = std::move(request.address);
    co_return true;
}

asio::awaitable<bool> Connection::connectServer()
{
    asio::error_code ec;
    if (m_settings->serverEndpoint) {
        std::tie(ec) = co_await m_server.async_connect(*m_settings->serverEndpoint, kTuple);
    } else {
        asio::ip::tcp::resolver resolver(m_client.get_executor());
        auto [resolveError, endpoints] = co_await resolver.async_resolve(
            m_settings->serverHost, std::to_string(m_settings->serverPort), asio::ip::tcp::resolver::numeric_service,
            kTuple);
        ec = resolveError;
        if (!ec)
            std::tie(ec, std::ignore) = co_await asio::async_connect(m_server, endpoints, kTuple);
    }
    if (ec)
        co_return false;
    m_server.set_option(asio::ip::tcp::no_delay(true), ec);
    touch();
    co_return true;
}

asio::awaitable<void> Connection::awaitFirstData()
{
    asio::error_code ec;
    if (m_pending > 0 || m_client.available(ec) > 0 || ec)
        co_return;
    asio::steady_timer timer(m_client.get_executor(), m_settings->firstDataWait);
    m_awaitingFirstData = true;
    // The timer's completion may already be queued when the data arrives,
    // so it only cancels while the wait is still on.
    timer.async_wait([weak = weak_from_this()](const asio::error_code &error) {
        auto self = weak.lock();
        if (!error && self && self->m_awaitingFirstData)
            self->m_client.cancel();
    });
    co_await m_client.async_wait(asio::socket_base::wait_read, kTuple);
    m_awaitingFirstData = false;
    timer.cancel();
}

void Connection::pumpFinished()
{
    if (--m_pumpsRunning == 0)
        close();
}

asio::awaitable<void> Connection::pumpToServer()
{
    const RelaySettings &settings = *m_settings;
    PluginContext protocolContext{settings.protocolParam, settings.serverHost, settings.serverPort};
    PluginContext obfsContext{settings.obfsParam, settings.serverHost, settings.serverPort};
    auto protocol = makeProtocol(settings.protocol, protocolContext);
    auto obfs = makeObfs(settings.obfs, obfsContext);
    Encryptor encryptor(*settings.method, settings.key);

    // The first chunk carries the target address, followed by whatever the
    // client has sent already.
    co_await awaitFirstData();
    std::vector<std::uint8_t> &buffer = m_upBuffer;
    std::size_t headLength = m_address.size();
    asio::error_code ec;
    if (m_pending == 0 && m_client.available(ec) > 0 && !ec)
        m_pending = m_client.read_some(asio::buffer(buffer.data(), buffer.size() - headLength), ec);
    if (ec) {
        close();
        co_return;
    }
    std::memmove(buffer.data() + headLength, buffer.data(), m_pending);
    std::memcpy(buffer.data(), m_address.data(), headLength);
    std::size_t length = headLength + m_pending;

    for (;;) {
        auto out = obfs->encode(encryptor.encrypt(protocol->encode({buffer.data(), length})));
        if (!out.empty()) {
            std::tie(ec, std::ignore) = co_await asio::async_write(m_server, asio::buffer(out.data(), out.size()),
                                                                   kTuple);
            if (ec) {
                close();
                co_return;
            }
            touch();
        }
        std::tie(ec, length) = co_await m_client.async_read_some(asio::buffer(buffer), kTuple);
        if (ec) {
            if (ec != asio::error::eof) {
                close();
                co_return;
            }
            // Half-close: the server learns that the client has finished sending.
            m_server.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
            pumpFinished();
            co_return;
        }
        touch();
    }
}

asio::awaitable<void> Connection::pumpFromServer(std::shared_ptr<Connection> self)
{
    try {
        const RelaySettings &settings = *self->m_settings;
        PluginContext protocolContext{settings.protocolParam, settings.serverHost, settings.serverPort};
        PluginContext obfsContext{settings.obfsParam, settings.serverHost, settings.serverPort};
        auto protocol = makeProtocol(settings.protocol, protocolContext);
        auto obfs = makeObfs(settings.obfs, obfsContext);
        Decryptor decryptor(*settings.method, settings.key);
        std::vector<std::uint8_t> buffer(kBufferSize);
        for (;;) {
            auto [ec, length] = co_await self->m_server.async_read_some(asio::buffer(buffer), kTuple);
            if (ec) {
                if (ec != asio::error::eof) {
                    self->close();
                    co_return;
                }
                self->m_client.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
                self->pumpFinished();
                co_return;
            }
            self->touch();
            auto out = protocol->decode(decryptor.decrypt(obfs->decode({buffer.data(), length})));
            if (out.empty())
                continue;
            std::tie(ec, std::ignore) = co_await asio::async_write(self->m_client,
                                                                   asio::buffer(out.data(), out.size()), kTuple);
            if (ec) {
                self->close();
                co_return;
            }
            self->touch();
        }
    } catch (const std::exception &) {
        self->close();
    }
}

} // namespace ssr
