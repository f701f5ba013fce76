#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Where a CachedImage takes its picture from: the relay address for the
// picture (the address itself when the relay yields none), kept in the
// image cache. Status Waiting until the address is chosen.
class CachedImageSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString chosenAddress READ chosenAddress NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
public:
    enum Status { Waiting, Loading, Ready, Failed };
    Q_ENUM(Status)

    using Wrap = std::function<QCoro::Task<std::optional<QString>>(QString)>;
    // The transport's relay by default; tests put in their own.
    static void setWrap(Wrap wrap);

    using QObject::QObject;

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    QString chosenAddress() const { return m_chosen; }
    QUrl source() const { return m_source; }
    Status status() const { return m_status; }

Q_SIGNALS:
    void addressChanged();
    void changed();

private:
    QCoro::Task<void> resolve(QString address, int generation);

    QString m_address;
    QString m_chosen;
    QUrl m_source;
    Status m_status = Waiting;
    int m_generation = 0;
};
