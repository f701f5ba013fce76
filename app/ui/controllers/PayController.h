#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The payment screen: shows an order's amount and payment link, opens the
// link, and asks the backend every 30 seconds (not while the application is
// in the background) whether the order is paid; then refreshes the user's
// plans and says so.
class PayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY argumentsChanged)
    Q_PROPERTY(QString amountText READ amountText NOTIFY argumentsChanged)
    Q_PROPERTY(QString qrData READ qrData NOTIFY argumentsChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY argumentsChanged)
    // The "使用…付款" button's text; empty when the payment is not a page.
    Q_PROPERTY(QString appButtonText READ appButtonText NOTIFY argumentsChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
public:
    static constexpr int kPollIntervalMs = 30000;

    explicit PayController(QObject *parent = nullptr);
    ~PayController() override;

    // Reads the order once, opens a payment page, starts polling.
    Q_INVOKABLE void start(const QVariantMap &arguments);

    QString name() const { return m_name; }
    qint64 amount() const { return m_amount; }
    QString amountText() const;
    QString paymentChannel() const { return m_channel; }
    QString paymentType() const { return m_type; }
    QString outTradeNo() const { return m_outTradeNo; }
    QString data() const { return m_data; }
    QString qrData() const { return m_qrData.isEmpty() ? m_data : m_qrData; }
    QString caption() const;
    QString appButtonText() const;
    bool polling() const { return m_timer.isActive(); }
    bool isH5() const { return m_type == QLatin1String("h5"); }

    // Tests shorten the period.
    void setPollInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

    // Opens the payment link in the desktop; only http and https links.
    Q_INVOKABLE void launch();
    // "已完成付款".
    Q_INVOKABLE void checkOrder();
    // Whether the order is paid; when it is, the plans are refreshed, polling
    // ends and the success dialog shows; otherwise, with showPending, the
    // dialog that points to the orders.
    QCoro::Task<bool> _checkOrder(bool showPending = true);
    // The back action: asks, and on yes emits leave().
    Q_INVOKABLE void requestLeave();
    void didChangeAppLifecycleState(Qt::ApplicationState state);

Q_SIGNALS:
    void argumentsChanged();
    void pollingChanged();
    // A check found the order paid.
    void paid();
    // The user confirmed leaving.
    void leave();

private:
    // A check whose failure (other than the backend's) is only logged.
    void runCheck(bool showPending);
    void _startTimer();
    void stopTimer();
    void _showCompleted();
    void _showPending();

    QString m_name;
    qint64 m_amount = 0;
    QString m_channel;
    QString m_type;
    QString m_outTradeNo;
    QString m_data;
    QString m_qrData;
    QTimer m_timer;
    bool m_inBackground = false;
    bool m_done = false;
    QMetaObject::Connection m_lifecycle;
};
