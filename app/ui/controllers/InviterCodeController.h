#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The inviter-code screen, opened after a new registration or from the
// account screens: binds the code once, and on the welcome route goes home.
class InviterCodeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool welcomeRoute READ welcomeRoute WRITE setWelcomeRoute NOTIFY welcomeRouteChanged)
    Q_PROPERTY(QString boundCode READ boundCode NOTIFY boundCodeChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY boundCodeChanged)
public:
    static constexpr char kWelcomeRoute[] = "/welcome/inviter_code";
    static constexpr char kBound[] = "綁定成功";
    static constexpr int kHomeDelayMs = 1000;

    explicit InviterCodeController(QObject *parent = nullptr);

    bool welcomeRoute() const { return m_welcomeRoute; }
    void setWelcomeRoute(bool welcome);
    QString boundCode() const;
    // Only while no inviter code is bound.
    bool editable() const { return boundCode().isEmpty(); }

    Q_INVOKABLE AsyncResult bind(const QString &code);
    // "跳過"
    Q_INVOKABLE void skip();

    QCoro::Task<QString> _bind(QString code);

Q_SIGNALS:
    void welcomeRouteChanged();
    void boundCodeChanged();

private:
    bool m_welcomeRoute = false;
};
