/*
 * Runs the link that requests a code: its label, whether it can be used, and the countdown after
 * each use. Everything QML reads here is announced by the one signal linkChanged. runSend starts
 * the countdown before it awaits the action, so the link is blocked at once, and the one-second
 * timer counts down while the action is still running.
 */
#include "kit/VcodeState.h"

#include "kit/Messenger.h"

#include <QPointer>

VcodeState::VcodeState(QObject *parent)
    : FormState(parent)
{
    // linkActive depends on busy(), so a change there must announce the link too.
    connect(this, &FormState::busyChanged, this, &VcodeState::linkChanged);
}

void VcodeState::setSendLabel(const QString &label)
{
    m_sendLabel = label;
    Q_EMIT linkChanged();
}

void VcodeState::setResendLabel(const QString &label)
{
    m_resendLabel = label;
    Q_EMIT linkChanged();
}

void VcodeState::setLeadingValid(bool valid)
{
    if (valid == m_leadingValid)
        return;
    m_leadingValid = valid;
    Q_EMIT linkChanged();
}

QString VcodeState::linkText() const
{
    if (m_countdown > 0)
        return QStringLiteral("%1s").arg(m_countdown);
    return sent() ? m_resendLabel : m_sendLabel;
}

bool VcodeState::linkActive() const
{
    return !busy() && m_countdown < 1 && m_leadingValid;
}

void VcodeState::send(const QJSValue &action)
{
    runSend(fromJs(action));
}

QCoro::Task<void> VcodeState::runSend(Action action)
{
    // The object may be destroyed while the action is awaited; self is checked before any member
    // is touched again.
    QPointer<VcodeState> self(this);
    m_countdown = kCountdownSeconds;
    // The timer's existence is what sent() reports, so it is created on the first send and then
    // kept.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(1000);
        connect(m_timer.get(), &QTimer::timeout, this, &VcodeState::tick);
    }
    m_timer->start();
    Q_EMIT linkChanged();
    Q_EMIT focusCode();
    std::optional<QVariant> result;
    try {
        result = co_await action();
    } catch (...) {
        // The code may still arrive: the countdown goes on.
    }
    // Only a non-empty string counts as a message that ends the countdown; any other value lets it
    // run on.
    if (!self || !result || result->metaType() != QMetaType::fromType<QString>() || result->toString().isEmpty())
        co_return;
    Messenger::instance().show(result->toString());
    self->stopCountdown();
}

void VcodeState::tick()
{
    if (m_countdown > 0)
        --m_countdown;
    if (m_countdown <= 0)
        m_timer->stop();
    Q_EMIT linkChanged();
}

void VcodeState::stopCountdown()
{
    m_countdown = 0;
    if (m_timer)
        m_timer->stop();
    Q_EMIT linkChanged();
}
