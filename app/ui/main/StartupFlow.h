#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class AppInfo;
class SessionService;

// What the start-up screen does: the permission step, the login check, the
// short wait, and the replacement of the whole stack.
class StartupFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int delayMs READ delayMs WRITE setDelayMs NOTIFY delayMsChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
public:
    explicit StartupFlow(QObject *parent = nullptr);

    // Runs the permission step and the login check.
    Q_INVOKABLE void start();

    // "/welcome" without a device id or a session token, else "/home".
    static QString chooseRoute(const QString &udid, bool loggedIn);

    int delayMs() const { return m_delayMs; }
    QString appName() const;
    void setDelayMs(int ms);

Q_SIGNALS:
    void delayMsChanged();
    void routeChosen(const QString &route);

private:
    QCoro::Task<void> run();
    void onApplicationStateChanged(Qt::ApplicationState state);

    int m_delayMs = 2000;
    int m_generation = 0;
};
