// tiroctl call: one signed backend call with the stored identity and session;
// prints the result as JSON.
#include "Command.h"

#include "rpc/RpcSession.h"
#include "rpc/TiroModule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr char kUsage[] = "call MODULE METHOD [name=value ...] [--ver v2] [--no-auth]   one signed API call; prints the result";

// QJsonDocument holds only an object or an array at its top level, hence the detour for bare
// values below.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // A bare value: its text inside a one-element list, without the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The number 5 is wrapped as [5], three bytes, and mid(1, 1) leaves 5; a string keeps its JSON
    // quotes.
    return wrapped.mid(1, wrapped.size() - 2) + '\n';
}

QCoro::Task<int> callCommand(QStringList args)
{
    JrpcOptions options;
    options.noCache = true;
    QStringList positional;
    QVariantMap params;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // As the last argument, --ver has no value, fails this test and ends in the usage branch.
        if (arg == QLatin1String("--ver") && i + 1 < args.size()) {
            options.ver = args[++i];
        } else if (arg == QLatin1String("--no-auth")) {
            options.auth = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: tiroctl %s\n", kUsage);
            co_return 2;
        } else if (positional.size() < 2) {
            positional << arg;
        } else {
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            // Refuses a missing equals sign (-1) as well as an empty name, as in "=x" (0).
            if (equals <= 0) {
                std::fprintf(stderr, "tiroctl call: a parameter is name=value, not \"%s\"\n", qPrintable(arg));
                co_return 2;
            }
            // The split is at the first equals sign: a=b=c gives name a and value b=c. Values stay
            // strings, "a=" gives an empty one, and a repeated name keeps its last value.
            params.insert(arg.left(equals), arg.mid(equals + 1));
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: tiroctl %s\n", kUsage);
        co_return 2;
    }
    if (!params.isEmpty())
        options.params = params;

    // The session starts only once the arguments are valid, so a usage error costs no backend
    // work.
    co_await RpcSession::start();
    const TiroModule module(positional[0]);
    const QJsonValue result = co_await module.call(positional[1], options);
    std::fputs(jsonText(result).constData(), stdout);
    co_return 0;
}

} // namespace

TIROCTL_COMMAND("call", kUsage, callCommand);
