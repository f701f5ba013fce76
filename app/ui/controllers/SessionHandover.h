#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

// Signing in with a backend answer ("token", "id"), shared by log-in and the
// recovery screens.
namespace account {

enum class Refresh {
    Info,        // ask the backend for the account and pass it on
    UpdateInfo,  // let the user service refresh itself
};

// Disconnects first when connected, resets the account, returns to the smart
// line, stores the session, refreshes the account, and (while the screen is
// still there) removes the home controllers and shows "/home" alone.
// successText is shown before leaving when not empty.
QCoro::Task<void> handOverSession(QJsonObject answer, Refresh refresh, QPointer<QObject> screen,
                                  QString successText = {});

} // namespace account
