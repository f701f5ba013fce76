#pragma once

#include "http/CancelToken.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <memory>

// The diagnosis screen's state: five checks of whether the application can
// reach its backend (internet access, DNS-over-HTTPS, the secure addresses,
// the API addresses over TCP, one real call), switching the transport's
// secure address by what they find.
class DiagnoseState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RunState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariantList statuses READ statusesVariant NOTIFY statusesChanged)
    // 0 no advice yet, 1 all is well (go back and retry), 3 contact support.
    Q_PROPERTY(int advice READ advice NOTIFY statusesChanged)
    // [official site, e-mail, group address], "" when absent.
    Q_PROPERTY(QStringList supportTexts READ supportTexts CONSTANT)
public:
    enum class RunState { Cancelled = -2, Cancelling = -1, NotStarted = 0, Running = 1, Finished = 2 };
    Q_ENUM(RunState)
    enum Step { LocalNetwork, Dns, SecureAddress, ApiAddresses, DataTransfer, StepCount };
    // -1 running, 0 not checked, 1 pass, 2 partial, 3 fail.
    enum Status { Checking = -1, Unchecked = 0, Pass = 1, Partial = 2, Fail = 3 };

    static constexpr char kUserCancel[] = "UserCancel";
    static constexpr int kTimeoutMs = 5000;

    explicit DiagnoseState(QObject *parent = nullptr);
    ~DiagnoseState() override;

    RunState state() const { return m_state; }
    bool running() const { return m_state == RunState::Running; }
    const QList<int> &statuses() const { return m_statuses; }
    QVariantList statusesVariant() const;
    int advice() const;
    QStringList supportTexts() const { return m_supportTexts; }

    // The portal whose home page and name steps 1 and 2 check.
    static QUrl portalUrl();

    QCoro::Task<void> _diagnose();
    QCoro::Task<void> _cancel();

    // The screen's button: starts, or cancels while running.
    Q_INVOKABLE void press();
    // Back: a running diagnosis is cancelled first.
    Q_INVOKABLE QCoro::QmlTask leave();

Q_SIGNALS:
    void stateChanged();
    void statusesChanged();

private:
    void setState(RunState state);
    void setStatus(int step, int status);
    std::shared_ptr<CancelToken> freshToken();
    static bool isUserCancel(const std::exception &error);

    QCoro::Task<bool> checkLocalNetwork();
    QCoro::Task<void> checkDns();
    QCoro::Task<bool> checkSecureAddresses();
    QCoro::Task<void> checkApiAddresses();
    QCoro::Task<void> checkDataTransfer();

    RunState m_state = RunState::NotStarted;
    QList<int> m_statuses;
    QStringList m_supportTexts;
    std::shared_ptr<CancelToken> m_cancel;
};
