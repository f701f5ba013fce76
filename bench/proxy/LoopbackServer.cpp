// A fast loopback target for the proxy benchmarks.
//   bench_loopback_server http PORT   GET /bytes/N answers N zero bytes
//   bench_loopback_server echo PORT   sends back whatever arrives
// One thread per connection, plain blocking sockets: the cheapest server that
// keeps up with the proxies being measured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Loops because send may take just part of the data; false means the peer is gone or the send
// failed. MSG_NOSIGNAL makes a write to a closed peer return an error, where SIGPIPE would end the
// process for all connections.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void *serveHttp(void *arg)
{
    // The descriptor itself travels in the pointer, so there is nothing to free.
    const int fd = int(reinterpret_cast<intptr_t>(arg));
    std::string head;
    char buffer[4096];
    // The head may arrive in pieces, so the search runs over everything collected so far.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(fd);
            return nullptr;
        }
        head.append(buffer, size_t(n));
    }
    const size_t start = head.find("/bytes/");
    // 7 is the length of "/bytes/". strtoull stops at the first non-digit, so "/bytes/100?seed=1"
    // gives 100; a request without that path gets an empty body.
    const unsigned long long size = start == std::string::npos ? 0 : std::strtoull(head.c_str() + start + 7, nullptr, 10);
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size)
        + "\r\nConnection: close\r\n\r\n";
    // Static, since 256 KiB would not fit on the 128 KiB stack set in main; the threads share it
    // and just read it.
    static char zeros[256 * 1024];
    bool ok = sendAll(fd, header.data(), header.size());
    for (unsigned long long left = size; ok && left > 0;) {
        // A size of 600000 goes out as 262144, 262144 and 75712 bytes.
        const size_t chunk = left < sizeof zeros ? size_t(left) : sizeof zeros;
        ok = sendAll(fd, zeros, chunk);
        left -= chunk;
    }
    ::shutdown(fd, SHUT_WR);
    // Waits for the client to close. Closing with unread input could make the kernel reset the
    // connection and lose body bytes still on their way.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return nullptr;
}

void *serveEcho(void *arg)
{
    const int fd = int(reinterpret_cast<intptr_t>(arg));
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !sendAll(fd, buffer, size_t(n)))
            break;
    }
    ::close(fd);
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s http|echo PORT\n", argv[0]);
        return 2;
    }
    const bool echo = std::strcmp(argv[1], "echo") == 0;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::atoi(argv[2])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 || ::listen(listener, 4096) < 0) {
        std::perror("listen");
        return 1;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A small stack keeps thousands of connection threads affordable; serveEcho's 16 KiB buffer,
    // the largest local one, fits in it.
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    // Nobody joins the threads, so they are detached to release their resources when they end.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        pthread_t thread;
        // Once the thread runs, its handler owns and closes the descriptor; it is closed here when
        // no thread could be started.
        if (pthread_create(&thread, &attributes, echo ? serveEcho : serveHttp,
                           reinterpret_cast<void *>(intptr_t(fd))) != 0)
            ::close(fd);
    }
}
