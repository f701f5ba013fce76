#pragma once

#include "Connection.h"
#include "DelayQueue.h"
#include "IdleSweeper.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <memory>

namespace ssr {

// The SOCKS5 listener: accepts clients and gives each its Connection.
class LocalServer {
public:
    LocalServer(asio::io_context &context, std::shared_ptr<const RelaySettings> settings);
    // Binds and listens; throws std::system_error when that fails.
    void listen(const asio::ip::tcp::endpoint &endpoint);
    void start();

private:
    asio::awaitable<void> acceptLoop();

    asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<const RelaySettings> m_settings;
    IdleSweeper m_sweeper;
    DelayQueue m_firstDataWait;
};

} // namespace ssr
