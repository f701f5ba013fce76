#pragma once

#include "CipherMethod.h"
#include "CipherStream.h"
#include "DelayQueue.h"
#include "IdleSweeper.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ssr {

// What every connection of one process shares.
struct RelaySettings {
    const CipherMethod *method = nullptr;
    std::vector<std::uint8_t> key; // derived from the password once per process
    std::string serverHost;
    std::uint16_t serverPort = 0;
    std::optional<asio::ip::tcp::endpoint> serverEndpoint; // when serverHost is an address
    std::chrono::seconds idleTimeout{300};
    std::chrono::seconds handshakeTimeout{60};
    // How long the target address waits for the client's first bytes, so
    // both reach the server in one packet (server-first protocols get the
    // address alone once this has passed).
    std::chrono::milliseconds firstDataWait{50};
};

// One SOCKS5 client and its stream through the server: the SOCKS5
// handshake, then two pumps (client to server, server to client), each
// reading only after its previous write completed. Everything a connection
// needs lives in this one object, its two buffers included.
class Connection final : public std::enable_shared_from_this<Connection>,
                         private IdleSweeper::Entry,
                         private DelayQueue::Entry {
public:
    Connection(asio::ip::tcp::socket client, std::shared_ptr<const RelaySettings> settings, IdleSweeper &sweeper,
               DelayQueue &firstDataWait);
    ~Connection();
    void start();

private:
    static constexpr std::size_t kBufferSize = 32 * 1024;
    // Room in front of the client's bytes for the IV and the target address,
    // so the first chunk to the server goes out in one write.
    static constexpr std::size_t kHeadRoom = kMaxIvLength + 1 + 1 + 255 + 2;

    static asio::awaitable<void> run(std::shared_ptr<Connection> self);
    static asio::awaitable<void> pumpFromServer(std::shared_ptr<Connection> self);
    asio::awaitable<bool> handshake();
    asio::awaitable<bool> readClient(bool likelyThere);
    void consumeClient(std::size_t n);
    asio::awaitable<bool> send(asio::ip::tcp::socket &socket, std::span<const std::uint8_t> bytes);
    void openServerSocket();
    void startConnect();
    asio::awaitable<bool> connectByName();
    asio::awaitable<void> pumpToServer();
    void directionDone(asio::ip::tcp::socket &to);
    void sweep(IdleSweeper::Clock::time_point now) override;
    void delayPassed() override;
    void touch() { m_lastActivity = std::chrono::steady_clock::now(); }
    void close();
    std::uint8_t *clientData() { return m_up.data() + kHeadRoom; }

    asio::ip::tcp::socket m_client;
    asio::ip::tcp::socket m_server;
    std::shared_ptr<const RelaySettings> m_settings;
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::seconds m_timeout;
    IdleSweeper &m_sweeper;
    DelayQueue &m_firstDataWait;
    std::optional<Encryptor> m_encryptor; // made once the request is answered
    Decryptor m_decryptor;
    std::size_t m_pending = 0;       // client bytes read but not yet handled
    std::size_t m_addressLength = 0; // kept just before clientData()
    int m_pumpsRunning = 0;
    bool m_closed = false;
    // Left uninitialised: only bytes read into them are ever used.
    std::array<std::uint8_t, kHeadRoom + kBufferSize> m_up;
    std::array<std::uint8_t, kBufferSize> m_down;
};

} // namespace ssr
