// The HTTP and CONNECT client handlers after their upstream is open: the
// client's bytes (valid heads, bodies, a second request, or garbage) arrive
// in one piece and again cut into chunks chosen by the input. Both runs must
// agree on what goes upstream, what the client is answered and whether the
// client is refused; and nothing beyond the client's own bytes and one head
// rewrite ever goes upstream.
#include "proxy/server/ByteStream.h"
#include "proxy/server/HttpHandler.h"
#include "proxy/server/HttpsHandler.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class Recorder : public ByteStream {
public:
    explicit Recorder(QByteArray *sent) : m_sent(sent) {}
    void listen(DataHandler, ErrorHandler, DoneHandler, bool) override {}
    void pause() override {}
    void resume() override {}
    void add(const char *data, qsizetype size) override { m_sent->append(data, size); }
    qsizetype bytesToWrite() const override { return 0; }
    void setOnDrained(std::function<void()>) override {}
    void close() override {}
    void destroy() override {}
    bool isClosed() const override { return false; }

private:
    QByteArray *m_sent;
};

// A handler whose upstream is the recorder, as if prepare had succeeded.
template <class Handler>
class Attached : public Handler {
public:
    explicit Attached(QByteArray *sent) { this->m_upstream = std::make_unique<Recorder>(sent); }
};

struct Outcome {
    QByteArray upstream;
    QByteArray answered;
    bool refused = false;
    bool operator==(const Outcome &) const = default;
};

template <class Handler>
Outcome run(const QByteArray &input, const QByteArray &cuts)
{
    Outcome outcome;
    Attached<Handler> handler(&outcome.upstream);
    qsizetype at = 0;
    qsizetype cut = 0;
    try {
        while (at < input.size()) {
            // Without cuts: one piece. Each cut byte gives the next chunk's length (1 to 256).
            const qsizetype length = cuts.isEmpty() ? input.size() : qsizetype(quint8(cuts[cut++ % cuts.size()])) + 1;
            const qsizetype n = qMin(length, input.size() - at);
            if (const auto answer = handler.dispose(input.constData() + at, n))
                outcome.answered += *answer;
            at += n;
        }
    } catch (const SocketError &) {
        outcome.refused = true;
    }
    return outcome;
}

template <class Handler>
Outcome check(const QByteArray &input, const QByteArray &cuts)
{
    const Outcome whole = run<Handler>(input, {});
    const Outcome cut = run<Handler>(input, cuts);
    if (whole.refused != cut.refused)
        std::abort();
    if (!whole.refused && !(whole == cut))
        std::abort();
    return whole;
}

} // namespace

// Nothing goes upstream that the client did not send, apart from the head rewrite.
namespace {

void checkTunnel(const QByteArray &input, const QByteArray &cuts)
{
    const Outcome outcome = check<HttpsHandler>(input, cuts);
    const qsizetype end = HttpRequestHead::headerEnd(input);
    if (end < 0) {
        if (!outcome.upstream.isEmpty() || !outcome.answered.isEmpty())
            std::abort();
        return;
    }
    if (outcome.answered != HttpsHandler::kEstablished || outcome.upstream != input.mid(end))
        std::abort();
}

void checkPlain(const QByteArray &input, const QByteArray &cuts)
{
    const Outcome outcome = check<HttpHandler>(input, cuts);
    const qsizetype end = HttpRequestHead::headerEnd(input);
    if (!outcome.answered.isEmpty() || (end < 0 && !outcome.upstream.isEmpty()))
        std::abort();
    if (end < 0 || outcome.refused)
        return;
    const QByteArray head = HttpRequestHead::rewriteHeader(QByteArrayView(input).first(end));
    if (!outcome.upstream.startsWith(head) || !input.mid(end).startsWith(outcome.upstream.mid(head.size())))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: which handler and how many cut bytes follow.
    const bool tunnel = data[0] & 1;
    const size_t cutCount = qMin<size_t>(data[0] >> 1, size - 1);
    const QByteArray cuts(reinterpret_cast<const char *>(data + 1), qsizetype(cutCount));
    const QByteArray input(reinterpret_cast<const char *>(data + 1 + cutCount), qsizetype(size - 1 - cutCount));
    if (tunnel)
        checkTunnel(input, cuts);
    else
        checkPlain(input, cuts);
    return 0;
}
