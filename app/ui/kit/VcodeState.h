#pragma once

#include "kit/FormState.h"

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

// A form with a link that sends a verification code and then counts 60
// seconds down before it may be used again.
class VcodeState : public FormState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sendLabel READ sendLabel WRITE setSendLabel NOTIFY linkChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel WRITE setResendLabel NOTIFY linkChanged)
    Q_PROPERTY(bool leadingValid READ leadingValid WRITE setLeadingValid NOTIFY linkChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY linkChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY linkChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkChanged)
    Q_PROPERTY(bool linkActive READ linkActive NOTIFY linkChanged)
public:
    static constexpr int kCountdownSeconds = 60;

    explicit VcodeState(QObject *parent = nullptr);

    QString sendLabel() const { return m_sendLabel; }
    void setSendLabel(const QString &label);
    QString resendLabel() const { return m_resendLabel; }
    void setResendLabel(const QString &label);
    bool leadingValid() const { return m_leadingValid; }
    void setLeadingValid(bool valid);
    int countdown() const { return m_countdown; }
    bool sent() const { return m_timer != nullptr; }
    // "42s" while counting, else the send or resend label.
    QString linkText() const;
    bool linkActive() const;

    // Sends the code: starts the countdown, moves the focus to the code
    // field, runs action(). A returned text is shown and ends the countdown;
    // a failure is ignored.
    Q_INVOKABLE void send(const QJSValue &action);
    QCoro::Task<void> runSend(Action action);
    // One second of the countdown (the timer calls it).
    void tick();

Q_SIGNALS:
    void linkChanged();
    // The code field takes the focus.
    void focusCode();

private:
    void stopCountdown();

    QString m_sendLabel;
    QString m_resendLabel;
    bool m_leadingValid = true;
    int m_countdown = 0;
    std::unique_ptr<QTimer> m_timer;
};
