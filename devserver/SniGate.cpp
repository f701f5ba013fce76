/*
 * Accepts TCP connections, reads the server name from the first TLS record and then either relays
 * the bytes to a local port or drops the connection. Incoming bytes are held back until that
 * decision is made and are then passed on unchanged, so the TLS handshake runs between the client
 * and the target. The switches are shared with the outside and read at the moment of decision, so
 * a change affects later decisions and leaves relays that are already running alone.
 */
#include "SniGate.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcGate, "devserver.gate")

namespace {

// The largest plain TLS record, 16384 bytes, plus its 5-byte header. Once this much is buffered,
// the gate decides even without a complete hello.
constexpr int kMaxHello = 16 * 1024 + 5;

// Reads big-endian fields of a byte block; every read is bounds-checked.
class Reader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader.
    explicit Reader(QByteArrayView data) : m_data(data) {}
    bool ok() const { return m_ok; }
    int u8() { return take(1); }
    int u16() { return take(2); }
    int u24() { return take(3); }
    void skip(qsizetype n)
    {
        if (n < 0 || m_pos + n > m_data.size())
            m_ok = false;
        else
            m_pos += n;
    }
    QByteArrayView bytes(qsizetype n)
    {
        if (n < 0 || m_pos + n > m_data.size()) {
            m_ok = false;
            return {};
        }
        const QByteArrayView out = m_data.sliced(m_pos, n);
        m_pos += n;
        return out;
    }

private:
    // A failed read returns 0 and clears m_ok for good, so a caller can read several fields in a
    // row and check ok() once at the end. The bytes 0x01 0x2C read as 0x012C = 300.
    int take(int n)
    {
        if (!m_ok || m_pos + n > m_data.size()) {
            m_ok = false;
            return 0;
        }
        int value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | quint8(m_data[m_pos + i]);
        m_pos += n;
        return value;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

SniGate::SniGate(quint16 targetPort, QStringList openNames, std::shared_ptr<const DevSwitches> switches, QObject *parent)
    : QTcpServer(parent), m_target(targetPort), m_openNames(std::move(openNames)), m_switches(std::move(switches))
{
}

std::optional<QString> SniGate::serverName(const QByteArray &record, bool *complete)
{
    *complete = false;
    Reader head(record);
    const int type = head.u8();
    head.skip(2);
    const int length = head.u16();
    if (!head.ok())
        return std::nullopt;
    if (type != 0x16)
        return std::nullopt;
    if (record.size() < 5 + length)
        return std::nullopt;
    *complete = true;

    // The record is all there from here on. Complete is already set, so a damaged hello leads to a
    // decision at once instead of more waiting.
    Reader hello(QByteArrayView(record).sliced(5, length));
    if (hello.u8() != 1)
        return std::nullopt;
    hello.u24();
    hello.skip(2 + 32);               // version, random
    hello.skip(hello.u8());           // session id
    hello.skip(hello.u16());          // cipher suites
    hello.skip(hello.u8());           // compression methods
    const int extensionsLength = hello.u16();
    Reader extensions(hello.bytes(extensionsLength));
    if (!hello.ok())
        return std::nullopt;
    // Running out of extensions makes a read fail, which ends the loop and gives the empty name.
    while (extensions.ok()) {
        const int extType = extensions.u16();
        const int extLength = extensions.u16();
        QByteArrayView body = extensions.bytes(extLength);
        if (!extensions.ok())
            break;
        if (extType != 0)
            continue;
        // Only the first entry of the name list is looked at, and it has to be of type 0, a host
        // name.
        Reader names(body);
        names.u16();
        if (names.u8() != 0)
            return QString();
        const QByteArrayView name = names.bytes(names.u16());
        return names.ok() ? QString::fromLatin1(name) : QString();
    }
    return QString();
}

void SniGate::incomingConnection(qintptr descriptor)
{
    auto *client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    // As a child of the client socket, the upstream socket is deleted along with it.
    auto *upstream = new QTcpSocket(client);
    auto pending = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::readyRead, client, [=, this] {
        const QByteArray data = client->readAll();
        // Once the connection to the target has been started, data skips the parser and goes
        // straight through.
        if (upstream->state() != QAbstractSocket::UnconnectedState) {
            upstream->write(data);
            return;
        }
        *pending += data;
        bool complete = false;
        const std::optional<QString> name = serverName(*pending, &complete);
        if (!complete && pending->size() < kMaxHello)
            return;
        // While names are refused, a hello without a name or one that could not be parsed is
        // refused too. The match is exact, including case.
        if (m_switches->refuseApiNames && !(name && m_openNames.contains(*name))) {
            qCInfo(lcGate).noquote() << "refused a connection for" << name.value_or(QStringLiteral("(no name)"));
            client->abort();
            client->deleteLater();
            return;
        }
        // The connect call must come before the write, because it opens the socket; Qt then
        // buffers the held bytes until the connection stands.
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
        upstream->write(*pending);
        pending->clear();
    });
    connect(upstream, &QTcpSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [=] { client->disconnectFromHost(); });
    // A connection attempt that fails emits no disconnected signal, so without this the client
    // would be left hanging.
    connect(upstream, &QTcpSocket::errorOccurred, client, [=] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, client, [=] {
        upstream->disconnectFromHost();
        client->deleteLater();
    });
}
