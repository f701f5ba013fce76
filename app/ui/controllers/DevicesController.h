#pragma once

#include "kit/AsyncResult.h"
#include "models/Device.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The devices signed in to the account, and signing one of the others out.
class DevicesController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the devices route")
    // Device cards: {id, name, current, icon, subtitle}.
    Q_PROPERTY(QVariantList devices READ devicesVariant NOTIFY devicesChanged)
public:
    static constexpr char kThisDevice[] = "此設備";

    explicit DevicesController(QObject *parent = nullptr);

    static DevicesController *find();

    const QList<Device> &devices() const { return m_devices; }
    QVariantList devicesVariant() const;

    // For loader pages: the list emptied, then filled anew; the value is true.
    Q_INVOKABLE AsyncResult load(bool force);
    QCoro::Task<bool> _load(bool force);
    // After the confirmation: the backend is asked without waiting, the
    // device leaves the list at once and the message says so. A failure is
    // not shown; the device comes back with the next load. This device
    // cannot sign itself out here.
    Q_INVOKABLE void onDeviceDeleted(qint64 deviceId);

    // The picture of a platform: laptop, Android phone, iPhone, Windows and
    // Mac laptops, tablet, Chromebook; a laptop for anything else.
    static QString iconFor(qint64 platform);
    static QVariantMap card(const Device &device);

Q_SIGNALS:
    void devicesChanged();

private:
    QList<Device> m_devices;
};
