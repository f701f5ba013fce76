/*
 * Carries a byte stream through a SOCKS5 proxy, hiding the handshake from its user. start opens
 * the raw socket and sends the greeting; onRawData then steps m_state through auth and
 * requestReady to connected, after which data, errors and the end pass to the handlers given to
 * listen. Bytes, pauses and a close asked for earlier are kept and applied on connecting. flush
 * and done wait for the drained and sendEnded signals, which checkDrained and destroy emit.
 */
#include "proxy/server/SocksSocket.h"

#include "proxy/server/SocksProtocol.h"

#include <QCoroSignal>
#include <QPointer>

SocksSocket::SocksSocket(QString host, qint64 port, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
    // Checked here so that the request can later hold the name's length in one byte and the port
    // in 16 bits without loss.
    const QString error = SocksProtocol::requestError(m_host, port);
    if (!error.isEmpty())
        throw SocketError(error);
    m_port = int(port);
}

SocksSocket::~SocksSocket()
{
    teardown();
}

void SocksSocket::start(const QHostAddress &proxyAddress, quint16 proxyPort, HandshakeDone done)
{
    m_handshakeDone = std::move(done);
    m_raw = StreamSocket::connectTo(proxyAddress, proxyPort, [this](const QString &error) {
        if (!error.isEmpty()) {
            finishHandshake(error);
            return;
        }
        m_raw->listen([this](const char *data, qsizetype size) { onRawData(data, size); },
                      [this](const QString &e) { onRawError(e); }, [this] { onRawDone(); });
        m_raw->setOnDrained([this] { checkDrained(); });
        m_raw->add(SocksProtocol::greeting());
        m_state = State::auth;
    });
}

QCoro::Task<std::unique_ptr<SocksSocket>> SocksSocket::connect(QHostAddress proxyAddress, quint16 proxyPort,
                                                               QString host, qint64 port)
{
    auto socket = std::make_unique<SocksSocket>(std::move(host), port);
    bool finished = false;
    QString error;
    SocksSocket *raw = socket.get();
    socket->start(proxyAddress, proxyPort, [&finished, &error, raw](const QString &e) {
        finished = true;
        error = e;
        Q_EMIT raw->handshakeFinished();
    });
    // The handshake may already have ended inside start; waiting then would miss the signal, which
    // has been emitted before.
    if (!finished)
        co_await qCoro(raw, &SocksSocket::handshakeFinished);
    if (!error.isEmpty()) {
        socket->destroy();
        throw SocketError(error);
    }
    co_return socket;
}

void SocksSocket::onRawData(const char *data, qsizetype size)
{
    if (m_state == State::connected) {
        if (m_onData)
            m_onData(data, size);
        return;
    }
    // Each read is judged as one whole answer.
    const QByteArrayView chunk(data, size);
    if (m_state == State::auth) {
        const QString error = SocksProtocol::checkMethodChoice(chunk);
        if (!error.isEmpty()) {
            finishHandshake(error);
            return;
        }
        m_raw->add(SocksProtocol::connectRequest(m_host, quint16(m_port)));
        m_state = State::requestReady;
    } else if (m_state == State::requestReady) {
        const QString error = SocksProtocol::checkConnectReply(chunk);
        if (!error.isEmpty()) {
            finishHandshake(error);
            return;
        }
        m_state = State::connected;
        // Nothing is read until someone subscribes (or while paused).
        if (!m_subscribed || m_paused)
            m_raw->pause();
        // Early bytes go out before the deferred close and before the callback runs, so they
        // precede whatever the callback adds.
        if (!m_early.isEmpty())
            m_raw->add(std::exchange(m_early, {}));
        if (m_closeRequested)
            m_raw->close();
        finishHandshake({});
    }
}

void SocksSocket::finishHandshake(const QString &error)
{
    if (!error.isEmpty() && m_raw)
        m_raw->pause();
    // Taking the callback out before running it means one result is reported; a later error or
    // hang-up finds none.
    if (auto done = std::exchange(m_handshakeDone, nullptr))
        done(error);
}

void SocksSocket::onRawError(const QString &error)
{
    if (m_state != State::connected) {
        finishHandshake(error);
        return;
    }
    // Recorded even when the subscriber has already had its end, so that checkDrained wakes flush
    // and done, which then throw.
    m_sendFailed = true;
    if (!m_closed) {
        m_closed = true;
        if (m_onError)
            m_onError(error);
    }
    checkDrained();
}

void SocksSocket::onRawDone()
{
    if (m_state != State::connected) {
        // The proxy hung up before answering: the handshake cannot finish.
        finishHandshake(QStringLiteral("Connection closed during handshake"));
        return;
    }
    if (m_closed)
        return;
    // Only the receiving side ends here: add still passes bytes on, but a later raw error no
    // longer reaches the subscriber.
    m_closed = true;
    if (m_onDone)
        m_onDone();
}

void SocksSocket::listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone, bool cancelOnError)
{
    m_onData = std::move(onData);
    m_onError = std::move(onError);
    m_onDone = std::move(onDone);
    m_subscribed = true;
    if (cancelOnError) {
        auto deliver = std::move(m_onError);
        m_onError = [this, deliver](const QString &error) {
            // cancel clears m_onError, which destroys this running lambda and its captured
            // deliver, so the handler is copied to the stack first.
            const auto handler = deliver;
            cancel();
            if (handler)
                handler(error);
        };
    }
    if (m_state == State::connected && !m_paused && m_raw)
        m_raw->resume();
}

void SocksSocket::pause()
{
    // Before connecting, the pause is only noted, because the raw socket must go on reading the
    // proxy's replies; onRawData applies it afterwards.
    m_paused = true;
    if (m_state == State::connected && m_raw)
        m_raw->pause();
}

void SocksSocket::resume()
{
    m_paused = false;
    if (m_state == State::connected && m_raw && m_subscribed)
        m_raw->resume();
}

void SocksSocket::cancel()
{
    m_onData = nullptr;
    m_onError = nullptr;
    m_onDone = nullptr;
    m_subscribed = false;
    m_closed = true;
    if (m_raw)
        m_raw->cancel();
}

void SocksSocket::add(const char *data, qsizetype size)
{
    if (!m_raw || m_closeRequested)
        return;
    if (m_state != State::connected) {
        m_early.append(data, size);
        return;
    }
    m_raw->add(data, size);
}

qsizetype SocksSocket::bytesToWrite() const
{
    // Early bytes count too, so flush and callers limiting the queue also see what still waits for
    // the handshake.
    return (m_raw ? m_raw->bytesToWrite() : 0) + m_early.size();
}

void SocksSocket::setOnDrained(std::function<void()> onDrained)
{
    m_onDrained = std::move(onDrained);
}

void SocksSocket::checkDrained()
{
    // The callback and signals below may delete this object, so self is tested before members are
    // touched again.
    QPointer<SocksSocket> self(this);
    if (m_onDrained)
        m_onDrained();
    if (!self)
        return;
    if (bytesToWrite() == 0 || m_sendFailed || !m_raw || m_raw->isClosed())
        Q_EMIT drained();
    if (!self)
        return;
    if (!m_sendEnded && (m_sendFailed || (m_closeRequested && bytesToWrite() == 0))) {
        m_sendEnded = true;
        Q_EMIT sendEnded();
    }
}

QCoro::Task<void> SocksSocket::flush()
{
    QPointer<SocksSocket> self(this);
    // The conditions are tested again after each wake, as drained also fires on failure and
    // teardown; self comes first because the object may be gone.
    while (self && m_raw && !m_raw->isClosed() && !m_sendFailed && bytesToWrite() > 0)
        co_await qCoro(this, &SocksSocket::drained);
    if (!self || !m_raw || m_raw->isClosed() || m_sendFailed)
        throw SocketError(QStringLiteral("Socket has been closed"));
}

void SocksSocket::close()
{
    if (!m_raw || m_closeRequested)
        return;
    m_closeRequested = true;
    if (m_state == State::connected)
        m_raw->close();
    // With nothing queued the end of sending is reported at once; otherwise checkDrained reports
    // it when the queue is out.
    if (bytesToWrite() == 0 && !m_sendEnded) {
        m_sendEnded = true;
        Q_EMIT sendEnded();
    }
}

QCoro::Task<void> SocksSocket::done()
{
    QPointer<SocksSocket> self(this);
    if (self && !m_sendEnded && m_raw)
        co_await qCoro(this, &SocksSocket::sendEnded);
    if (self && m_sendFailed)
        throw SocketError(QStringLiteral("Socket has been closed"));
}

void SocksSocket::teardown()
{
    if (!m_raw)
        return;
    m_raw->destroy();
    m_raw.release()->deleteLater(); // may be inside one of its own callbacks
    m_closed = true;
    m_early.clear();
}

void SocksSocket::destroy()
{
    if (!m_raw)
        return;
    // Tearing down first lets waiters woken by the signals find m_raw null, on which flush throws.
    teardown();
    QPointer<SocksSocket> self(this);
    Q_EMIT drained();
    if (self && !m_sendEnded) {
        m_sendEnded = true;
        Q_EMIT sendEnded();
    }
}

bool SocksSocket::isClosed() const
{
    // True before start as well as after teardown; a requested close alone leaves it false.
    return !m_raw;
}

void SocksSocket::addError(const QString &)
{
    throw SocketError(QStringLiteral("Cannot send errors on sockets"));
}

QHostAddress SocksSocket::address() const
{
    // Fails once close was requested, even while queued bytes are still going out.
    if (!m_raw || m_closeRequested)
        throw SocketError(QStringLiteral("Socket has been closed"));
    return m_raw->localAddress();
}

void SocksSocket::setOption(QAbstractSocket::SocketOption option, const QVariant &value)
{
    if (!m_raw || m_closeRequested)
        throw SocketError(QStringLiteral("Socket has been closed"));
    m_raw->setOption(option, value);
}
