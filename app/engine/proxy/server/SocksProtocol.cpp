/*
 * Builds the client's SOCKS5 messages and judges the proxy's replies, keeping no state of its own.
 * SocksSocket keeps the order: greeting, checkMethodChoice, connectRequest, checkConnectReply.
 */
#include "proxy/server/SocksProtocol.h"

namespace SocksProtocol {

QByteArray greeting()
{
    // The explicit length keeps the final zero byte, which would otherwise end the string after
    // two bytes.
    return QByteArray("\x05\x01\x00", 3);
}

QString requestError(const QString &host, qint64 port)
{
    if (host.isEmpty())
        return QStringLiteral("Empty host name");
    // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are
    // refused.
    if (host.toUtf8().size() > 255)
        return QStringLiteral("Host name longer than 255 bytes");
    if (port < 0 || port > 65535)
        return QStringLiteral("Port out of range. port = %1").arg(port);
    return {};
}

QByteArray connectRequest(const QString &host, quint16 port)
{
    const QByteArray name = host.toUtf8();
    QByteArray request;
    // Seven is four fixed bytes, one length byte and two port bytes; an 11-byte name gives 18.
    request.reserve(7 + name.size());
    request.append("\x05\x01\x00\x03", 4);
    request.append(char(name.size()));
    request.append(name);
    // Port 443 goes out as 0x01, 0xBB.
    request.append(char(port >> 8));
    request.append(char(port & 0xff));
    return request;
}

QString checkMethodChoice(QByteArrayView chunk)
{
    if (chunk.size() != 2)
        return QStringLiteral("Invalid protocol");
    if (quint8(chunk[0]) != 5)
        return QStringLiteral("Invalid protocol version");
    if (quint8(chunk[1]) != 0)
        return QStringLiteral("No auth methods acceptable");
    return {};
}

QString checkConnectReply(QByteArrayView chunk)
{
    // Ten bytes are a four-byte header, an IPv4 address and a two-byte port.
    if (chunk.size() != 10)
        return QStringLiteral("Unsupported protocol");
    if (quint8(chunk[0]) != 5)
        return QStringLiteral("Invalid protocol version");
    if (quint8(chunk[1]) != 0)
        return QStringLiteral("Connect failed. reply = %1").arg(quint8(chunk[1]));
    if (quint8(chunk[3]) != 1)
        return QStringLiteral("Unsupported address type. type = %1").arg(quint8(chunk[3]));
    return {};
}

} // namespace SocksProtocol
