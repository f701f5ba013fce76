#include "controllers/WebController.h"

#include "kit/Messenger.h"
#include "kit/UrlOpener.h"
#include "kit/WebViewContext.h"
#include "util/Links.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

WebController::WebController(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false); });
}

bool WebController::isPaymentAppUrl(const QString &url)
{
    return url.startsWith(QLatin1String("alipay://")) || url.startsWith(QLatin1String("alipays://"));
}

void WebController::start(const QVariantMap &arguments)
{
    m_data = arguments.value(QStringLiteral("data")).toString();
    if (!isHttpUrl(m_data)) {
        // Nothing but a web address is loaded.
        QMetaObject::invokeMethod(this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    WebViewContext::ensure();
    Q_EMIT dataChanged();
    m_timeout.start();
}

bool WebController::_onNavigationRequest(const QString &url)
{
    if (!isPaymentAppUrl(url))
        return false;
    // The view may report the same move twice.
    if (!m_handingOver && !m_finished) {
        m_handingOver = true;
        handOver(url);
    }
    return true;
}

QCoro::Task<void> WebController::handOver(QString url)
{
    QPointer<WebController> self(this);
    // Copied before the first wait, because this object may be gone when the fallback needs the
    // link.
    const QString data = m_data;
    if (co_await canOpenUrl(url)) {
        QDesktopServices::openUrl(QUrl(url));
    } else if (co_await canOpenUrl(data)) {
        QDesktopServices::openUrl(QUrl(data));
    }
    if (self)
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->finish(true); }, Qt::QueuedConnection);
}

void WebController::_onWebResourceError(const QString &currentUrl)
{
    // Errors at other addresses, such as a page reached by a redirect, do not end the page.
    if (QUrl(currentUrl) != QUrl(m_data))
        return;
    Messenger::instance().showWithUrl();
    finish(false);
}

void WebController::finish(bool result)
{
    // If the timeout fires during a hand-over, false has been sent and the later true is dropped.
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    Q_EMIT finished(result);
}
