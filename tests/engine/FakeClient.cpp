// Stands in for the local client where a test needs to steer its life: logs
// every start (arguments and the password it was handed) next to itself, exits
// with status 3 while "crashes-left" in its folder says so, else listens on the
// "-l" port, answers SOCKS5 greetings (no authentication) and waits to be
// stopped; with a file "silent" in its folder it never listens.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::string self = argv[0];
    const std::string dir = self.substr(0, self.rfind('/'));

    {
        std::ofstream log(dir + "/starts.log", std::ios::app);
        for (int i = 1; i < argc; ++i)
            log << argv[i] << '\x1f';
        const char *password = std::getenv("TR_SS_PASSWORD");
        log << '\x1e' << (password ? password : "<none>") << '\n';
    }

    int left = 0;
    {
        std::ifstream in(dir + "/crashes-left");
        in >> left;
    }
    if (left > 0) {
        std::ofstream(dir + "/crashes-left") << (left - 1);
        return 3;
    }
    if (std::ifstream(dir + "/silent")) {
        for (;;)
            pause();
    }
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-l")
            port = std::atoi(argv[i + 1]);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        std::perror("fake client: cannot listen");
        return 1;
    }
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        char greeting[3];
        if (::read(client, greeting, sizeof greeting) > 0) {
            [[maybe_unused]] const auto written = ::write(client, "\x05\x00", 2);
        }
        ::close(client);
    }
}
