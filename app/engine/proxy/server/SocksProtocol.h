#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The client side of the SOCKS5 exchange (RFC 1928) as this client speaks it:
// no authentication, CONNECT by domain name, an IPv4 bound address in the reply.
// Qt Core only, so the fuzzer can compile it on its own.
namespace SocksProtocol {

// 05 01 00: version 5, one method, no authentication.
QByteArray greeting();

// Why a CONNECT request for host and port cannot be expressed (the name has a
// one-byte length, the port two bytes); empty when it can.
QString requestError(const QString &host, qint64 port);

// 05 01 00 03, name length, name bytes, port high byte first. Call only when
// requestError() is empty.
QByteArray connectRequest(const QString &host, quint16 port);

// Each judges one read's bytes as the whole answer; empty text when accepted,
// else the failure message.
QString checkMethodChoice(QByteArrayView chunk);
QString checkConnectReply(QByteArrayView chunk);

} // namespace SocksProtocol
