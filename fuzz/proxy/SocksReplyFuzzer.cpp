// Any bytes a SOCKS5 proxy may answer with: only the exact accepted forms pass,
// and requests built from any name are well formed.
#include "proxy/server/SocksProtocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView chunk(reinterpret_cast<const char *>(data), qsizetype(size));

    // An empty text means the answer was accepted, so the verdict must match the exact two bytes
    // 05 00.
    const bool methodOk = SocksProtocol::checkMethodChoice(chunk).isEmpty();
    if (methodOk != (size == 2 && data[0] == 5 && data[1] == 0))
        std::abort();

    const bool replyOk = SocksProtocol::checkConnectReply(chunk).isEmpty();
    // The size test comes first so short input is never indexed. The third byte and the last six
    // may hold anything.
    if (replyOk != (size == 10 && data[0] == 5 && data[1] == 0 && data[3] == 1))
        std::abort();

    if (size >= 2) {
        // A first byte of 128 gives 128 << 9 = 65536, so the upper half of its values yields ports
        // that must be refused.
        const qint64 port = (qint64(data[0]) << 9) | data[1]; // spans 0..131071
        const QString host = QString::fromUtf8(chunk.sliced(2));
        if (SocksProtocol::requestError(host, port).isEmpty()) {
            const QByteArray request = SocksProtocol::connectRequest(host, quint16(port));
            // Seven is four leading bytes, this length byte and two for the port. The cast keeps
            // lengths above 127 from turning negative.
            const qsizetype length = quint8(request[4]);
            if (request.size() != 7 + length || length != host.toUtf8().size() || port > 65535)
                std::abort();
        } else if (!host.isEmpty() && host.toUtf8().size() <= 255 && port <= 65535) {
            std::abort();
        }
    }
    return 0;
}
