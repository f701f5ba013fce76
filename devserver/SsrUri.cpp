/*
 * Builds the connection text in two Base64url passes: password, remark and duration are encoded
 * singly, then the whole body once more.
 */
#include "SsrUri.h"

#include <QByteArray>

namespace {

QByteArray block(const QByteArray &bytes)
{
    // Without padding, no "=" ends the finished text.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString SsrProfile::toUri() const
{
    QByteArray body = host.toUtf8() + ':' + QByteArray::number(port) + ':' + protocol.toUtf8() + ':' + method.toUtf8()
                      + ':' + obfs.toUtf8() + ':' + block(password.toUtf8()) + "/?remark=" + block(remark.toUtf8());
    if (duration > 0)
        body += "&duration=" + block(QByteArray::number(duration));
    return QStringLiteral("ssr://") + QString::fromLatin1(block(body));
}
