// A small loopback HTTP server that the tests and the benchmark reach
// through the proxies. One request per connection:
//   GET /bytes/N?seed=S  -> N pseudo-random bytes (PseudoRandom.h)
//   POST /upload         -> "LENGTH SHA256HEX" of the request body
// Usage: ssr_http_target PORT [ADDRESS...]   (default 127.0.0.1)

#include "PseudoRandom.h"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Serves generated downloads and hashes uploads with coroutines that all run on the one thread
// calling context.run, so they need no locks. main starts an acceptLoop per address, and each
// accepted socket moves into its own detached serve, which reads the head, answers one request and
// waits for the client to finish. This completion token hands errors back as the first tuple
// element instead of throwing, so a dropped connection is handled where it happens.
constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

// Returns 0 when the key is absent. strtoull skips leading blanks and stops at the first
// non-digit, so "GET /bytes/15?seed=3" gives 15 for the path and 3 for the seed, and the space
// after "content-length:" does no harm.
std::uint64_t numberAfter(const std::string &text, const std::string &key)
{
    const auto at = text.find(key);
    return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

// The socket is taken by value, so the coroutine frame owns it and closes it on every way out.
asio::awaitable<void> serve(asio::ip::tcp::socket socket)
{
    std::string head;
    std::array<char, 16384> chunk;
    std::size_t headEnd;
    // The whole head is searched again after each read because the blank line can arrive split
    // between two reads. The size test comes before the append, so the head can pass 65536 by up
    // to one chunk before the next read ends the connection.
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
        if (ec || head.size() > 65536)
            co_return;
        head.append(chunk.data(), n);
    }
    // The last read may have brought the start of the body along. It has to be copied out before
    // the head is cut, or those bytes would be missing from the upload's count and hash.
    std::string body = head.substr(headEnd + 4);
    head.resize(headEnd);
    // Header names ignore case, so Content-Length is looked up in this lower-case copy, while the
    // method and path are matched as sent.
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (head.rfind("GET /bytes/", 0) == 0) {
        const std::uint64_t length = numberAfter(head, "GET /bytes/");
        const std::uint64_t seed = numberAfter(head, "seed=");
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(length) + "\r\nConnection: close\r\n\r\n";
        auto [ec, n] = co_await asio::async_write(socket, asio::buffer(header), kTuple);
        std::vector<std::uint8_t> buffer(256 * 1024);
        // A failed header write leaves ec set and skips the loop. The offset passed to fill is the
        // number of bytes already sent, so the body depends on seed and position, not on how it is
        // cut: 1000003 bytes go out as three full buffers of 262144 and a last part of 213571.
        for (std::uint64_t sent = 0; !ec && sent < length;) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - sent));
            pseudo::fill(seed, sent, buffer.data(), part);
            std::tie(ec, n) = co_await asio::async_write(socket, asio::buffer(buffer.data(), part), kTuple);
            sent += part;
        }
    } else if (head.rfind("POST /upload", 0) == 0) {
        const std::uint64_t length = numberAfter(lower, "content-length:");
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        // Bytes beyond the declared length are left out here and in the loop below. Without a
        // Content-Length the length is 0, and the answer is a count of 0 with the hash of empty
        // input.
        std::uint64_t received = std::min<std::uint64_t>(body.size(), length);
        EVP_DigestUpdate(ctx, body.data(), received);
        while (received < length) {
            auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
            // A connection that breaks early ends the loop but not the answer, which reports the
            // bytes that did arrive, so a short upload shows in the count.
            if (ec)
                break;
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length - received));
            EVP_DigestUpdate(ctx, chunk.data(), n);
            received += n;
        }
        unsigned char digest[32];
        unsigned int digestLength = 0;
        EVP_DigestFinal_ex(ctx, digest, &digestLength);
        EVP_MD_CTX_free(ctx);
        std::string text = std::to_string(received) + " ";
        char hex[3];
        for (unsigned i = 0; i < digestLength; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", digest[i]);
            text += hex;
        }
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size()) +
                                     "\r\nConnection: close\r\n\r\n" + text;
        co_await asio::async_write(socket, asio::buffer(response), kTuple);
    } else {
        const std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(response), kTuple);
    }
    asio::error_code ignored;
    // Only the sending side is closed, which tells the client the response is complete. Closing a
    // TCP socket with unread input can trigger a reset that discards data still on its way, so the
    // loop reads on until the client's end of stream arrives as an error. If the shutdown itself
    // fails, the loop is skipped.
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    // Let the client read everything before the socket goes away.
    while (!ignored) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(chunk), kTuple);
        ignored = ec;
    }
}

asio::awaitable<void> acceptLoop(asio::ip::tcp::acceptor acceptor)
{
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(kTuple);
        if (ec)
            continue;
        // Detached coroutines let the loop go straight back to accepting, so a slow 100 MB
        // download doesn't hold up other clients.
        asio::co_spawn(acceptor.get_executor(), serve(std::move(socket)), asio::detached);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ssr_http_target PORT [ADDRESS...]\n");
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    std::vector<std::string> addresses(argv + 2, argv + argc);
    if (addresses.empty())
        addresses.push_back("127.0.0.1");
    asio::io_context context(1);
    for (const auto &address : addresses) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
        asio::ip::tcp::acceptor acceptor(context);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        // An IPv6 socket limited to IPv6 leaves the same port free for an IPv4 address in the
        // list. Like reuse_address, the option must be set before bind to have an effect. These
        // setup calls throw on failure, so an address that can't be bound ends the program before
        // it serves anything.
        if (endpoint.address().is_v6())
            acceptor.set_option(asio::ip::v6_only(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        asio::co_spawn(context, acceptLoop(std::move(acceptor)), asio::detached);
    }
    // The accept loops have no exit, so this call keeps the process serving until it is stopped
    // from outside.
    context.run();
}
