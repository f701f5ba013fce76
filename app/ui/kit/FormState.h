#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

// The running part of a form screen: the primary action under the session
// guard, busy while it runs, its message, and the standard messages for
// backend and network failures (shown only while the screen is there).
class FormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    using Action = std::function<QCoro::Task<QVariant>()>;

    using QObject::QObject;

    bool busy() const { return m_busy; }

    // Runs action() (a JS function returning an AsyncResult, a text or nothing).
    Q_INVOKABLE void submit(const QJSValue &action);
    // The same for C++ callers; failures other than backend and network
    // ones are passed on after busy is cleared.
    QCoro::Task<void> runPrimary(Action action);

    // Turns a JS function into an action.
    static Action fromJs(const QJSValue &function);

Q_SIGNALS:
    void busyChanged();

protected:
    void setBusy(bool busy);

private:
    bool m_busy = false;
};
