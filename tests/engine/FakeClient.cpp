// Stands in for the local client where a test needs to steer its life: logs
// every start (arguments and the password it was handed) next to itself, exits
// with status 3 while "crashes-left" in its folder says so, else waits to be stopped.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
    for (;;)
        pause();
}
