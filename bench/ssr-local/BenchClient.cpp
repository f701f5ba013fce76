// The SOCKS5 client of the tr-ss-local benchmark; the same client drives
// both proxies so that only the proxy differs.
//   ssr_bench_client download SOCKS_PORT TARGET_PORT BYTES  -> "SECONDS MiB/s"
//   ssr_bench_client setup SOCKS_PORT TARGET_PORT COUNT     -> "SECONDS requests/s"
//   ssr_bench_client parallel SOCKS_PORT TARGET_PORT BYTES STREAMS
//       -> "SECONDS MiB/s": STREAMS downloads of BYTES each at once, the
//          rate counted over all of them
//   ssr_bench_client setup-rounds PORT_A PORT_B TARGET_PORT COUNT ROUNDS
//       -> one line "A_REQUESTS/s B_REQUESTS/s" per round: COUNT requests
//          through each proxy, the one to go first alternating, so that
//          load from elsewhere falls on both alike
// Every request asks the loopback target (ssr_http_target) for a body.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ends the whole run, so the helpers below need no error results and a broken request never enters
// a measurement.
[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "ssr_bench_client: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// Returns only once all n bytes are handed to the kernel, advancing past partial sends.
void sendAll(int fd, const void *data, std::size_t n)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (n > 0) {
        const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0)
            die("send");
        bytes += sent;
        n -= static_cast<std::size_t>(sent);
    }
}

// TCP may split a reply, so this reads on until n bytes are there. An early end of stream is fatal
// too, so the handshake never goes on with a half-filled reply.
void receiveExactly(int fd, unsigned char *out, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got <= 0)
            die("receive");
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

// Connects through the SOCKS5 proxy and asks for a body; returns the body
// length received (the response head is not counted).
std::uint64_t fetch(unsigned short socksPort, unsigned short targetPort, std::uint64_t length)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(socksPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        die("connect");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const unsigned char greeting[] = {5, 1, 0};
    sendAll(fd, greeting, sizeof greeting);
    unsigned char reply[10];
    receiveExactly(fd, reply, 2);
    const unsigned char request[] = {5, 1, 0, 1, 127, 0, 0, 1, static_cast<unsigned char>(targetPort >> 8),
                                     static_cast<unsigned char>(targetPort)};
    sendAll(fd, request, sizeof request);
    receiveExactly(fd, reply, 10);
    if (reply[1] != 0) {
        std::fprintf(stderr, "ssr_bench_client: CONNECT refused (%d)\n", reply[1]);
        std::exit(1);
    }
    const std::string get = "GET /bytes/" + std::to_string(length) + "?seed=1 HTTP/1.1\r\nHost: target\r\n\r\n";
    sendAll(fd, get.data(), get.size());
    thread_local std::vector<unsigned char> buffer(256 * 1024);
    std::uint64_t total = 0;
    std::string head;
    bool inBody = false;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0)
            die("receive");
        if (got == 0)
            break;
        if (inBody) {
            total += static_cast<std::uint64_t>(got);
            continue;
        }
        head.append(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(got));
        const auto end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            inBody = true;
            total += head.size() - end - 4;
        }
    }
    ::close(fd);
    return total;
}

} // namespace

// COUNT sequential small requests; returns requests per second.
double setupRate(unsigned short socksPort, unsigned short targetPort, std::uint64_t count)
{
    // The steady clock is not moved by changes to the system time, which could distort a short
    // run.
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each request opens its own connection, and the body is just 100 bytes, so the time goes
        // mainly into setting up. A wrong length ends the run, since a cut-off answer would look
        // like a fast one.
        if (fetch(socksPort, targetPort, 100) != 100) {
            std::fprintf(stderr, "ssr_bench_client: short answer\n");
            std::exit(1);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(count) / seconds;
}

int main(int argc, char **argv)
{
    if (argc == 7 && std::string(argv[1]) == "setup-rounds") {
        const auto portA = static_cast<unsigned short>(std::atoi(argv[2]));
        const auto portB = static_cast<unsigned short>(std::atoi(argv[3]));
        const auto targetPort = static_cast<unsigned short>(std::atoi(argv[4]));
        const std::uint64_t count = std::strtoull(argv[5], nullptr, 10);
        const int rounds = std::atoi(argv[6]);
        for (int round = 0; round < rounds; ++round) {
            double a = 0, b = 0;
            if (round % 2 == 0) {
                a = setupRate(portA, targetPort, count);
                b = setupRate(portB, targetPort, count);
            } else {
                b = setupRate(portB, targetPort, count);
                a = setupRate(portA, targetPort, count);
            }
            std::printf("%.1f %.1f\n", a, b);
        }
        return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "parallel") {
        const auto socksPort = static_cast<unsigned short>(std::atoi(argv[2]));
        const auto targetPort = static_cast<unsigned short>(std::atoi(argv[3]));
        const std::uint64_t bytes = std::strtoull(argv[4], nullptr, 10);
        const int streams = std::atoi(argv[5]);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        std::vector<std::uint64_t> received(static_cast<std::size_t>(streams));
        for (int i = 0; i < streams; ++i)
            threads.emplace_back([&, i] { received[static_cast<std::size_t>(i)] = fetch(socksPort, targetPort, bytes); });
        for (auto &thread : threads)
            thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const std::uint64_t got : received) {
            if (got != bytes) {
                std::fprintf(stderr, "ssr_bench_client: a stream received %llu of %llu bytes\n",
                             static_cast<unsigned long long>(got), static_cast<unsigned long long>(bytes));
                return 1;
            }
        }
        std::printf("%.3f %.1f\n", seconds,
                    static_cast<double>(bytes) * streams / (1024.0 * 1024.0) / seconds);
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: ssr_bench_client download|setup SOCKS_PORT TARGET_PORT BYTES|COUNT\n"
                             "       ssr_bench_client parallel SOCKS_PORT TARGET_PORT BYTES STREAMS\n"
                             "       ssr_bench_client setup-rounds PORT_A PORT_B TARGET_PORT COUNT ROUNDS\n");
        return 2;
    }
    const std::string mode = argv[1];
    const auto socksPort = static_cast<unsigned short>(std::atoi(argv[2]));
    const auto targetPort = static_cast<unsigned short>(std::atoi(argv[3]));
    const std::uint64_t amount = std::strtoull(argv[4], nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    if (mode == "download") {
        const std::uint64_t got = fetch(socksPort, targetPort, amount);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (got != amount) {
            std::fprintf(stderr, "ssr_bench_client: received %llu of %llu bytes\n",
                         static_cast<unsigned long long>(got), static_cast<unsigned long long>(amount));
            return 1;
        }
        std::printf("%.3f %.1f\n", seconds, static_cast<double>(amount) / (1024.0 * 1024.0) / seconds);
    } else if (mode == "setup") {
        const double rate = setupRate(socksPort, targetPort, amount);
        std::printf("%.3f %.1f\n", static_cast<double>(amount) / rate, rate);
    } else {
        std::fprintf(stderr, "ssr_bench_client: unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 0;
}
