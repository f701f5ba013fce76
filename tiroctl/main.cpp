/*
 * Collects the subcommands that register themselves during static initialization, picks one by its
 * first argument and runs it as a coroutine on the Qt event loop. Settings are loaded and put in
 * the service registry before the command body starts. The coroutine's result ends the loop and
 * becomes the process exit status.
 */
#include "Command.h"

#include "runtime/ServiceRegistry.h"
#include "settings/SettingService.h"
#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

std::vector<Command> &table()
{
    // Built on first call, so registrations from other source files work whatever order their
    // statics are initialized in.
    static std::vector<Command> commands;
    return commands;
}

void usage()
{
    std::fprintf(stderr, "usage: tiroctl COMMAND [ARGS]\n\ncommands:\n");
    for (const auto &command : table())
        std::fprintf(stderr, "  %s\n", command.usage);
}

QCoro::Task<int> runCommand(const Command &command, QStringList args)
{
    try {
        auto settings = co_await SettingService::init();
        ServiceRegistry::instance().put(std::move(settings));
        co_return co_await command.run(std::move(args));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tiroctl %s: %s\n", command.name, e.what());
        co_return 1;
    }
}

} // namespace

bool registerCommand(Command command)
{
    table().push_back(std::move(command));
    return true;
}

const std::vector<Command> &commands()
{
    return table();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    // Points into the table's vector, so registering another command after this lookup could leave
    // it dangling.
    const Command *command = nullptr;
    for (const auto &c : table()) {
        if (name == QLatin1String(c.name))
            command = &c;
    }
    if (!command) {
        std::fprintf(stderr, "tiroctl: unknown command \"%s\"\n", qPrintable(name));
        usage();
        return 2;
    }
    try {
        // Called early so that an exception is reported with status 2 before the event loop
        // starts.
        Endpoints::current();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tiroctl: %s\n", e.what());
        return 2;
    }

    int status = 0;
    // Deferred until the loop runs: a command finishing without suspending would otherwise call
    // quit() before exec(), where it has no effect.
    QTimer::singleShot(0, [&] {
        QCoro::connect(runCommand(*command, args), &app, [&](int result) {
            status = result;
            app.quit();
        });
    });
    app.exec();
    // Drops the registry's services while the application object still exists.
    ServiceRegistry::instance().clear();
    return status;
}
