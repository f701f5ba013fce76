#include "LocalServer.h"

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>

namespace ssr {

LocalServer::LocalServer(asio::io_context &context, std::shared_ptr<const RelaySettings> settings)
    : m_acceptor(context),
      m_settings(std::move(settings)),
      m_sweeper(context.get_executor(), std::chrono::seconds(2)),
      m_firstDataWait(context.get_executor(), m_settings->firstDataWait)
{
}

void LocalServer::listen(const asio::ip::tcp::endpoint &endpoint)
{
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    // Accepted sockets inherit this on Linux: one call instead of one per
    // connection.
    m_acceptor.set_option(asio::ip::tcp::no_delay(true));
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

void LocalServer::start()
{
    m_sweeper.start();
    asio::co_spawn(m_acceptor.get_executor(), acceptLoop(), asio::detached);
}

asio::awaitable<void> LocalServer::acceptLoop()
{
    constexpr auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
    for (;;) {
        auto [ec, socket] = co_await m_acceptor.async_accept(tuple);
        if (ec) {
            if (ec == asio::error::operation_aborted)
                co_return;
            // Out of descriptors or a client gone before accept: pause a
            // moment instead of spinning, then go on serving.
            asio::steady_timer pause(m_acceptor.get_executor(), std::chrono::milliseconds(50));
            co_await pause.async_wait(tuple);
            continue;
        }
        try {
            std::make_shared<Connection>(std::move(socket), m_settings, m_sweeper, m_firstDataWait)->start();
        } catch (const std::exception &) {
            // No memory or no random bytes for this one: it is dropped, the
            // listener goes on.
        }
    }
}

} // namespace ssr
