#pragma once

#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

// A tiroctl subcommand. Each lives in its own file and registers itself with
// a TIROCTL_COMMAND line; the result is the process exit status.
struct Command {
    const char *name;
    const char *usage;
    std::function<QCoro::Task<int>(QStringList args)> run;
};

bool registerCommand(Command command);
const std::vector<Command> &commands();

#define TIROCTL_CONCAT2(a, b) a##b
#define TIROCTL_CONCAT(a, b) TIROCTL_CONCAT2(a, b)
#define TIROCTL_COMMAND(...) \
    static const bool TIROCTL_CONCAT(tiroctlCommand_, __LINE__) = registerCommand(Command{__VA_ARGS__})
