/*
 * Edits one of two ports, selected by m_socks, as a draft in m_automatic and m_text that is
 * separate from the stored setting. setSocks() refills the draft from SettingsController; save()
 * validates and stores it and tells confirm() whether to close. Port 0 stands for automatic.
 */
#include "controllers/PortScreen.h"

#include "controllers/SettingsController.h"
#include "kit/Messenger.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"


PortScreen::PortScreen(QObject *parent)
    : QObject(parent)
{
    // Fills the draft for the HTTP port, so the screen has values even if socks is never set.
    setSocks(false);
}

int PortScreen::current() const
{
    const SettingsController *settings = SettingsController::find();
    if (!settings)
        return 0;
    return m_socks ? settings->socksPort() : settings->httpPort();
}

void PortScreen::setSocks(bool socks)
{
    // The flag must be set first, since current() picks the port by it. There is no early return
    // for an equal value: setting it again discards unsaved edits.
    m_socks = socks;
    const int port = current();
    m_automatic = port < 1;
    m_text = port < 1 ? QString() : QString::number(port);
    Q_EMIT changed();
}

void PortScreen::setAutomatic(bool automatic)
{
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    Q_EMIT changed();
}

void PortScreen::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void PortScreen::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

QString PortScreen::title() const
{
    return QString::fromUtf8(m_socks ? kSocksTitle : kHttpTitle);
}

QString PortScreen::_validate(bool socks, bool automatic, const QString &text, int otherPort)
{
    if (automatic)
        return {};
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok)
        return QString::fromUtf8(kInvalid);
    if (port < kFirst || port > kLast)
        return QString::fromUtf8(kOutOfRange);
    // An automatic other port is 0 and cannot match, because the range check has already passed.
    if (port == otherPort)
        return QString::fromUtf8(socks ? kSocksConflict : kHttpConflict);
    return {};
}

QCoro::Task<bool> PortScreen::save()
{
    QPointer<PortScreen> self(this);
    SettingsController *settings = SettingsController::find();
    if (!settings || m_busy)
        co_return false;
    const int other = m_socks ? settings->httpPort() : settings->socksPort();
    if (const QString message = _validate(m_socks, m_automatic, m_text, other); !message.isEmpty()) {
        Messenger::instance().show(message);
        co_return false;
    }
    const int port = m_automatic ? 0 : m_text.toInt();
    // With nothing to store, the port probe and the setter are both skipped, and the screen may
    // close.
    if (port == current())
        co_return true;
    // A port another program holds would take the live connection down.
    if (port > 0) {
        const auto *vpn = ServiceRegistry::instance().find<VpnService>();
        if (vpn && !vpn->portUsable(port)) {
            Messenger::instance().show(QString::fromUtf8(kTaken));
            co_return false;
        }
    }
    // Makes a second save() return false while the setter is awaited.
    setBusy(true);
    if (m_socks)
        co_await settings->setSocksPort(port);
    else
        co_await settings->setHttpPort(port);
    if (self)
        self->setBusy(false);
    co_return true;
}

void PortScreen::confirm()
{
    confirmAndClose(QPointer<PortScreen>(this));
}

QCoro::Task<void> PortScreen::confirmAndClose(QPointer<PortScreen> self)
{
    const bool close = co_await self->save();
    // The screen may have been destroyed while save() was suspended.
    if (close && self)
        Q_EMIT self->closeRequested();
}
