// Holds COUNT HTTP CONNECT tunnels open at once through a proxy to an echo
// server, moves data on every one, and reports errors and the proxy's memory.
//   bench_tunnels PROXY_PORT ECHO_PORT COUNT PROXY_PID [BYTES_PER_TUNNEL]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Reads one number from the process's status file. The field is passed with its colon: for "VmRSS:
// 1234 kB" the name and the separator after it are skipped, and strtol passes over further blanks
// and stops before "kB". Gives -1 if the process or the field does not exist.
long statusKiB(int pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
    }
    return -1;
}

// Returns a connected descriptor that the caller must close, or -1 with the socket already closed.
int openTunnel(int proxyPort, int echoPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A proxy that stays silent for 20 seconds makes recv fail, so it counts as an error and does
    // not hang the run. The limit stays on the socket and also covers the later echo reads.
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(proxyPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    const std::string request = "CONNECT 127.0.0.1:" + std::to_string(echoPort) + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + std::to_string(echoPort) + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    std::string answer;
    char c;
    // Reads byte by byte so that nothing after the blank line is consumed; bytes taken here would
    // be missing from the echo checked in main.
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (::recv(fd, &c, 1, 0) != 1) {
            ::close(fd);
            return -1;
        }
        answer.push_back(c);
    }
    if (answer.rfind("HTTP/1.1 200", 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gathers size bytes across as many reads as it takes; end of stream, an error or the receive
// timeout gives false.
bool readExactly(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PROXY_PORT ECHO_PORT COUNT PROXY_PID [BYTES_PER_TUNNEL]\n", argv[0]);
        return 2;
    }
    const int proxyPort = std::atoi(argv[1]);
    const int echoPort = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const int pid = std::atoi(argv[4]);
    const size_t bytes = argc > 5 ? size_t(std::atol(argv[5])) : 16 * 1024;

    // Taken before the first tunnel, as the reference for the cost per tunnel at the end.
    const long baseline = statusKiB(pid, "VmRSS:");
    std::vector<int> tunnels;
    int errors = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = openTunnel(proxyPort, echoPort);
        if (fd < 0)
            ++errors;
        else
            tunnels.push_back(fd);
    }
    const long opened = statusKiB(pid, "VmRSS:");

    // Data in flight on every tunnel at once, then every echo checked.
    std::vector<char> out(bytes);
    // Neighbouring bytes differ (7, 138, 13, ...) and the pattern repeats after 256 bytes, so lost
    // or shifted data shows up in the comparison.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = char(i * 131 + 7);
    // Runs parallel to tunnels by index. A tunnel whose send failed is left out of the reading
    // loop, so it is not counted as an error twice.
    std::vector<bool> alive(tunnels.size(), true);
    for (size_t t = 0; t < tunnels.size(); ++t) {
        if (::send(tunnels[t], out.data(), bytes, MSG_NOSIGNAL) != ssize_t(bytes)) {
            alive[t] = false;
            ++errors;
        }
    }
    // One buffer serves all tunnels, because readExactly overwrites it completely before it is
    // compared.
    std::vector<char> in(bytes);
    for (size_t t = 0; t < tunnels.size(); ++t) {
        if (!alive[t])
            continue;
        if (!readExactly(tunnels[t], in.data(), bytes) || in != out)
            ++errors;
    }
    const long afterData = statusKiB(pid, "VmRSS:");
    // Idle again, all still open.
    ::usleep(500 * 1000);
    const long idle = statusKiB(pid, "VmRSS:");
    // VmHWM is the kernel's high-water mark for the resident size, so it also catches peaks
    // between the samples above.
    const long peak = statusKiB(pid, "VmHWM:");

    for (int fd : tunnels)
        ::close(fd);

    // With no tunnel open the divisor is 1, which avoids dividing by zero. A growth from 10000 to
    // 26000 KiB over 1000 tunnels prints 16.00.
    const double n = tunnels.empty() ? 1 : double(tunnels.size());
    std::printf("tunnels requested     %d\n", count);
    std::printf("tunnels open          %zu\n", tunnels.size());
    std::printf("errors                %d\n", errors);
    std::printf("bytes per tunnel      %zu each way\n", bytes);
    std::printf("proxy RSS baseline    %ld KiB\n", baseline);
    std::printf("proxy RSS all open    %ld KiB\n", opened);
    std::printf("proxy RSS after data  %ld KiB\n", afterData);
    std::printf("proxy RSS idle        %ld KiB\n", idle);
    std::printf("proxy peak RSS        %ld KiB\n", peak);
    std::printf("RSS per idle tunnel   %.2f KiB (goal < 20)\n", double(idle - baseline) / n);
    // The memory goal is just printed; the exit code depends on the errors alone.
    return errors == 0 ? 0 : 1;
}
