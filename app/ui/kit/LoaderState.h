#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <exception>

// What a loader control shows: the initial content, the waiting indicator,
// the loaded value, or an error view whose text depends on the failure.
// Only the latest load counts; an earlier one that ends later is ignored.
class LoaderState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    static constexpr char kNetworkError[] = "網路錯誤";
    static constexpr char kSessionExpired[] = "登錄過期";
    static constexpr char kServiceError[] = "服務錯誤";
    static constexpr char kUnknownError[] = "未知錯誤";

    enum Status { Initial, Waiting, Done, Failed };
    Q_ENUM(Status)

    using QObject::QObject;

    // Awaits what a screen gave: an AsyncResult or a value.
    Q_INVOKABLE void await(const QVariant &result);
    // Calls loader(force) and awaits what it returns.
    Q_INVOKABLE void run(const QJSValue &loader, bool force);
    void start(QCoro::Task<QVariant> task);

    // The "forceload" route argument when it is a bool, else false.
    Q_INVOKABLE static bool forceFromArguments(const QVariant &arguments);
    // The error view's text for a failure; a missing value is a failure too.
    static QString failureText(std::exception_ptr error);

    Status status() const { return m_status; }
    bool waiting() const { return m_status == Waiting; }
    QVariant value() const { return m_value; }
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    void changed();
    // A load ended, with a value or a failure.
    void finished();

private:
    QCoro::Task<void> follow(QCoro::Task<QVariant> task, int generation);
    void fail(std::exception_ptr error);

    Status m_status = Initial;
    QVariant m_value;
    QString m_errorText;
    int m_generation = 0;
};
