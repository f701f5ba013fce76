// tiro-devserver: runs the development backend, or helps the stack script.
//   tiro-devserver [--data DIR] [--seed DIR] [--listen PORT] [--ping-port PORT]
//                  [--public-url URL] [--servers FILE] [--client-config FILE] [--ready-file FILE]
//                  [--gate-port PORT --gate-target PORT]
//   tiro-devserver nodes [--data DIR] [--seed DIR]   lines "id method password" of the nodes to serve
//   tiro-devserver free-ports N                      N loopback ports free a moment ago
#include "DevServer.h"
#include "PingServer.h"
#include "SniGate.h"
#include "Seeder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextStream>
#include <QUrl>

#include <list>
#include <memory>
#include <stdexcept>

namespace {

// Failures are thrown with the path in the text, and main prints them. Broken JSON gives a null
// document, so it is reported as "not a JSON object" too.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        throw std::runtime_error(QStringLiteral("%1: not a JSON object").arg(path).toStdString());
    return doc.object();
}

// A missing key or a value that is not an array gives an empty list; an item that is not a string
// becomes an empty string.
QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

QString defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tiro-devserver");
}

// Handles free-ports before the database is touched and nodes right after it is open. Serving then
// starts the ping endpoint, the optional gate and the HTTP server, in that order, and reports the
// ports once they all listen.
int run(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development backend of Tiro"));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Folder of the database."), QStringLiteral("dir"), defaultDataDir()},
        {QStringLiteral("seed"), QStringLiteral("Folder of the seed files."), QStringLiteral("dir"), QStringLiteral(TIRO_DEVSERVER_SEED_DIR)},
        {QStringLiteral("listen"), QStringLiteral("HTTP port on 127.0.0.1 (0: any)."), QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("ping-port"), QStringLiteral("Latency endpoint port (0: any)."), QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("public-url"), QStringLiteral("Address clients reach this server under."), QStringLiteral("url")},
        {QStringLiteral("servers"), QStringLiteral("JSON file: node id -> ss-server port."), QStringLiteral("file")},
        {QStringLiteral("client-config"), QStringLiteral("The client configuration file handed out by system/config."), QStringLiteral("file")},
        {QStringLiteral("ready-file"), QStringLiteral("Written with the ports once listening."), QStringLiteral("file")},
        {QStringLiteral("gate-port"), QStringLiteral("Port of the TLS front's gate (see SniGate)."), QStringLiteral("port")},
        {QStringLiteral("gate-target"), QStringLiteral("The TLS front's port behind the gate."), QStringLiteral("port")},
    });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("nodes | free-ports N (default: serve)"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();

    QTextStream out(stdout);
    if (args.value(0) == QLatin1String("free-ports")) {
        // The servers stay open until all ports are printed; closing each one at once could let
        // the system give the same port twice. A list builds them in place, which QTcpServer needs
        // as it can be neither copied nor moved.
        std::list<QTcpServer> servers;
        // Without a number one port is printed; text that is not a number reads as 0 and prints
        // none.
        for (int i = 0; i < args.value(1, QStringLiteral("1")).toInt(); ++i) {
            servers.emplace_back().listen(QHostAddress::LocalHost, 0);
            out << servers.back().serverPort() << '\n';
        }
        return 0;
    }

    Database db(QDir(parser.value(QStringLiteral("data"))).filePath(QStringLiteral("devserver.sqlite")));
    // Seeds a new database and leaves an existing one as it is. This comes before the nodes
    // command, so that command works on a first run too.
    if (db.fresh())
        Seeder::seed(db, parser.value(QStringLiteral("seed")));

    if (args.value(0) == QLatin1String("nodes")) {
        for (const QVariantMap &row : db.all(QStringLiteral("SELECT id, method, password FROM nodes WHERE offline = 0 ORDER BY id")))
            out << row.value(QStringLiteral("id")).toLongLong() << ' ' << row.value(QStringLiteral("method")).toString() << ' '
                << row.value(QStringLiteral("password")).toString() << '\n';
        return 0;
    }
    // Serving is what an empty argument list means, so a word left over here is an error, even
    // "serve".
    if (!args.isEmpty())
        throw std::runtime_error("unknown command: " + args.first().toStdString());

    ServerSettings settings;
    if (parser.isSet(QStringLiteral("servers"))) {
        const QJsonObject servers = readObject(parser.value(QStringLiteral("servers")));
        // The keys are node ids written as text, since JSON keys are strings: {"7": 8388} maps
        // node 7 to port 8388.
        for (auto it = servers.begin(); it != servers.end(); ++it)
            settings.serverPorts.insert(it.key().toLongLong(), quint16(it.value().toInt()));
    }
    if (parser.isSet(QStringLiteral("client-config"))) {
        const QJsonObject config = readObject(parser.value(QStringLiteral("client-config")));
        settings.apis = texts(config.value(QStringLiteral("apiBases")));
        settings.secureUrls = texts(config.value(QStringLiteral("secureUris")));
        settings.netTestUrls = texts(config.value(QStringLiteral("netTestUrls")));
    }

    PingServer ping;
    if (!ping.start(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("ping-port")).toUInt())))
        throw std::runtime_error("cannot listen for pings: " + ping.errorString().toStdString());
    // Read back from the socket, because with --ping-port 0 the system chooses the port.
    settings.pingPort = ping.serverPort();

    // Declared outside the block so that the gate lives until the event loop ends.
    std::unique_ptr<SniGate> gate;
    if (parser.isSet(QStringLiteral("gate-port"))) {
        QStringList fronted;
        for (const QString &secure : settings.secureUrls)
            fronted << QUrl(secure).host();
        gate = std::make_unique<SniGate>(quint16(parser.value(QStringLiteral("gate-target")).toUInt()), fronted, settings.switches);
        if (!gate->listen(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("gate-port")).toUInt())))
            throw std::runtime_error("cannot listen for the gate: " + gate->errorString().toStdString());
    }

    // The server starts with settings that lack the public address, as its port is unknown until
    // listen() returns; setSettings() below hands over the completed ones.
    DevServer server(db, settings);
    const quint16 port = server.listen(QHostAddress::LocalHost, quint16(parser.value(QStringLiteral("listen")).toUInt()));
    if (port == 0)
        throw std::runtime_error("cannot listen on port " + parser.value(QStringLiteral("listen")).toStdString());
    settings.publicUrl = parser.value(QStringLiteral("public-url"));
    if (settings.publicUrl.isEmpty())
        settings.publicUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    server.setSettings(settings);

    const QJsonObject ready{{QStringLiteral("port"), port}, {QStringLiteral("pingPort"), settings.pingPort}};
    // Written after all the sockets listen, so the ports in the file already accept connections.
    if (parser.isSet(QStringLiteral("ready-file"))) {
        QFile file(parser.value(QStringLiteral("ready-file")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the ready file");
        file.write(QJsonDocument(ready).toJson(QJsonDocument::Compact) + '\n');
    }
    // Qt::endl flushes the line; without that a script reading from a pipe might wait for it while
    // exec() blocks.
    out << QJsonDocument(ready).toJson(QJsonDocument::Compact) << Qt::endl;
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tiro-devserver"));
    // Startup errors are thrown from run() and end here as one line on stderr and exit status 1.
    try {
        return run(app);
    } catch (const std::exception &error) {
        QTextStream(stderr) << "tiro-devserver: " << error.what() << Qt::endl;
        return 1;
    }
}
