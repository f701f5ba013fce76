#pragma once

#include "CipherMethod.h"
#include "IdleSweeper.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ssr {

// What every connection of one process shares.
struct RelaySettings {
    const CipherMethod *method = nullptr;
    std::vector<std::uint8_t> key;
    std::string serverHost;
    std::uint16_t serverPort = 0;
    std::optional<asio::ip::tcp::endpoint> serverEndpoint; // when serverHost is an address
    std::string protocol, protocolParam, obfs, obfsParam;
    std::chrono::seconds idleTimeout{300};
    std::chrono::seconds handshakeTimeout{60};
    // How long the target address waits for the client's first bytes, so
    // both reach the server in one packet (server-first protocols get the
    // address alone once this has passed).
    std::chrono::milliseconds firstDataWait{50};
};

// One SOCKS5 client and its stream through the server: the SOCKS5
// handshake, then two pumps (client to server, server to client), each
// reading only after its previous write completed.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket client, std::shared_ptr<const RelaySettings> settings, IdleSweeper &sweeper);
    ~Connection();
    void start();

private:
    static asio::awaitable<void> run(std::shared_ptr<Connection> self);
    static asio::awaitable<void> pumpFromServer(std::shared_ptr<Connection> self);
    asio::awaitable<bool> handshake();
    asio::awaitable<bool> readClient();
    void consumeClient(std::size_t n);
    asio::awaitable<bool> writeClient(std::vector<std::uint8_t> bytes);
    asio::awaitable<bool> connectServer();
    asio::awaitable<void> awaitFirstData();
    asio::awaitable<void> pumpToServer();
    void pumpFinished();
    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }
    void close();

    asio::ip::tcp::socket m_client;
    asio::ip::tcp::socket m_server;
    std::shared_ptr<const RelaySettings> m_settings;
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::seconds m_timeout;
    IdleSweeper &m_sweeper;
    IdleSweeper::Handle m_sweepHandle;
    std::vector<std::uint8_t> m_upBuffer;
    std::size_t m_pending = 0; // client bytes read but not yet handled
    std::vector<std::uint8_t> m_address;
    int m_pumpsRunning = 0;
    bool m_closed = false;
    bool m_awaitingFirstData = false;
};

} // namespace ssr
