#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The hidden payment web page: loads the payment link and waits for it to
// redirect to the payment application ("alipay://", "alipays://"), which goes
// to the desktop (or, when nothing there takes it, the link to the browser).
// Ends with true once handed over, false on a load error or after 5 seconds.
class WebController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString data READ data NOTIFY dataChanged)
public:
    static constexpr int kTimeoutMs = 5000;

    explicit WebController(QObject *parent = nullptr);

    // Reads "data" and starts the timeout; a link that is no web address ends
    // the page at once.
    Q_INVOKABLE void start(const QVariantMap &arguments);
    QString data() const { return m_data; }
    void setTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }

    // Whether the web view must stop this navigation (it is handed over).
    Q_INVOKABLE bool _onNavigationRequest(const QString &url);
    // A load error while the view still shows the payment link.
    Q_INVOKABLE void _onWebResourceError(const QString &currentUrl);

    Q_INVOKABLE static bool isPaymentAppUrl(const QString &url);

Q_SIGNALS:
    void dataChanged();
    // The page closes with this result.
    void finished(bool result);

private:
    QCoro::Task<void> handOver(QString url);
    void finish(bool result);

    QString m_data;
    QTimer m_timeout;
    bool m_finished = false;
    bool m_handingOver = false;
};
