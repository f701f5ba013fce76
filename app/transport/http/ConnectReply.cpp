/*
 * Judges a proxy's reply by its first line alone, or by the whole input if it has no line break.
 */
#include "http/ConnectReply.h"

ConnectReply ConnectReply::parse(QByteArrayView head)
{
    ConnectReply reply;
    const qsizetype end = head.indexOf(QByteArrayView("\r\n"));
    reply.statusLine = (end < 0 ? head : head.first(end)).toByteArray();
    // "HTTP/1.x 2xx", then nothing or a space and the reason.
    const QByteArrayView line(reply.statusLine);
    // The length test comes first so that the indexes exist. "HTTP/1.1 200" has exactly 12
    // characters and passes; "HTTP/1.1 2000" fails at index 12.
    reply.granted = line.size() >= 12 && (line.startsWith("HTTP/1.1 ") || line.startsWith("HTTP/1.0 ")) &&
        line[9] == '2' && line[10] >= '0' && line[10] <= '9' && line[11] >= '0' && line[11] <= '9' &&
        (line.size() == 12 || line[12] == ' ');
    return reply;
}
