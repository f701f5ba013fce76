/*
 * Runs the measuring loop behind one tile and turns its result into text and colour. The first
 * round starts from the event loop, and each finished round arms a single-shot timer for the next.
 * A change of address or port raises a serial number and shows the cached value; a round compares
 * that serial before and after its wait to see whether its result still belongs to the tile.
 */
#include "services/PingText.h"

#include "runtime/ServiceRegistry.h"
#include "services/PingService.h"
#include "util/Logging.h"

PingText::PingText(QObject *parent)
    : QObject(parent)
{
    // Single-shot, so rounds never overlap: the 15 seconds run from the end of one probe, not from
    // its start.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRefreshMillis);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { _update(QPointer<PingText>(this)); });
    // The first measurement once the creator has set the node.
    QTimer::singleShot(0, this, [this] {
        m_started = true;
        _update(QPointer<PingText>(this));
    });
}

QString PingText::textFor(int value)
{
    if (value < 0)
        return QStringLiteral(" 超時");
    if (value == 0)
        return QString();
    return QStringLiteral(" %1 ms").arg(value);
}

QString PingText::colorFor(int value)
{
    // The Material palette's red, green and orange.
    if (value < 0 || value >= 600)
        return QStringLiteral("#f44336");
    if (value == 0)
        return QStringLiteral("transparent");
    if (value < 300)
        return QStringLiteral("#4caf50");
    return QStringLiteral("#ff9800");
}

void PingText::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    nodeSet();
}

void PingText::setPort(int port)
{
    if (port == m_port)
        return;
    m_port = port;
    nodeSet();
}

void PingText::nodeSet()
{
    // Setting address and port in turn raises this twice, which does no harm, as only a difference
    // matters.
    ++m_nodeSerial;
    Q_EMIT nodeChanged();
    // Another node on a running tile: its last value at once, no probe.
    if (m_started) {
        auto *service = ServiceRegistry::instance().find<PingService>();
        setValue(service ? service->get(m_address, m_port) : 0);
    }
}

void PingText::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

// Static with a guarded pointer, because the tile can be destroyed while the probe is awaited; a
// member coroutine would come back to a dead object.
QCoro::Task<void> PingText::_update(QPointer<PingText> self)
{
    if (!self || self->m_port == 0)
        co_return;
    const quint64 serial = self->m_nodeSerial;
    int value = 0;
    try {
        value = co_await PingService::instance().ping(self->m_address, self->m_port);
    } catch (const std::exception &error) {
        // The tile keeps its last value and stops measuring.
        qCWarning(lcApp) << "latency probe failed:" << error.what();
        co_return;
    }
    if (!self)
        co_return;
    // A result for an earlier node is dropped, but the timer starts all the same, so the next
    // round measures the new one.
    if (self->m_nodeSerial == serial)
        self->setValue(value);
    self->m_timer.start();
}
