// Any answer a proxy may give to CONNECT: the tunnel is granted only for an
// HTTP/1.x 2xx status line, and the status line never runs past its line end.
#include "http/ConnectReply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), qsizetype(size));
    const ConnectReply reply = ConnectReply::parse(head);
    if (reply.statusLine.contains("\r\n") || !head.startsWith(reply.statusLine))
        std::abort();
    if (reply.granted && (!reply.statusLine.startsWith("HTTP/1.") || reply.statusLine.at(9) != '2'))
        std::abort();
    return 0;
}
