/*
 * Lists the account's devices as cards and removes one on request. Loading empties the list,
 * announces that, then fills it from UserProxy and announces it again. Removal works the other way
 * round: the list changes at once while the backend call runs on by itself.
 */
#include "controllers/DevicesController.h"

#include "kit/Messenger.h"
#include "rpc/UserProxy.h"
#include "runtime/ServiceRegistry.h"
#include "util/Formatting.h"
#include "util/Logging.h"

#include <QPointer>

DevicesController::DevicesController(QObject *parent) : QObject(parent) {}

DevicesController *DevicesController::find()
{
    return ServiceRegistry::instance().find<DevicesController>();
}

// The platform number is the index into the table, so the order of the names matters: 1 gives
// android. Negative or too large numbers fall back to laptop.
QString DevicesController::iconFor(qint64 platform)
{
    static const char *const names[] = {"laptop", "android", "iphone", "windows", "mac", "tablet", "chromebook"};
    const char *name = platform >= 0 && platform < qint64(std::size(names)) ? names[platform] : names[0];
    return QStringLiteral("qrc:/assets/images/device_%1.svg").arg(QLatin1String(name));
}

QVariantMap DevicesController::card(const Device &device)
{
    return {{QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("current"), device.current},
            {QStringLiteral("icon"), iconFor(device.platform)},
            {QStringLiteral("subtitle"),
             device.current ? QString::fromUtf8(kThisDevice) : toLocalString(device.updatedAt)}};
}

QVariantList DevicesController::devicesVariant() const
{
    QVariantList list;
    for (const Device &device : m_devices)
        list.append(card(device));
    return list;
}

AsyncResult DevicesController::load(bool force)
{
    return AsyncResult::of(_load(force));
}

QCoro::Task<bool> DevicesController::_load(bool force)
{
    QPointer<DevicesController> self(this);
    // Emptied before the wait, so views drop the old cards while loading. If the fetch throws, the
    // list stays empty.
    m_devices.clear();
    Q_EMIT devicesChanged();
    QList<Device> devices = co_await UserProxy::instance().devices(force);
    // The controller may be gone after the wait, so no member is touched before this test.
    if (!self)
        co_return true;
    m_devices = std::move(devices);
    Q_EMIT devicesChanged();
    co_return true;
}

void DevicesController::onDeviceDeleted(qint64 deviceId)
{
    QString name;
    bool found = false;
    for (const Device &device : std::as_const(m_devices)) {
        if (device.id != deviceId)
            continue;
        // This device is refused before anything is sent. An unknown id ends just as quietly
        // below, so a second call for a removed device sends no second request.
        if (device.current)
            return;
        // Copied now because the message needs the name after the entry has left the list.
        name = device.name;
        found = true;
    }
    if (!found)
        return;
    // Nobody awaits this task, so it must catch the failure itself. The id is a parameter because
    // the coroutine outlives the lambda object.
    [](qint64 id) -> QCoro::Task<void> {
        try {
            co_await UserProxy::instance().deleteDevice(id);
        } catch (const std::exception &error) {
            qCWarning(lcApp) << "removing a device failed:" << error.what();
        }
    }(deviceId);
    m_devices.removeIf([deviceId](const Device &device) { return device.id == deviceId; });
    Q_EMIT devicesChanged();
    Messenger::instance().show(name + QStringLiteral(" 已刪除"));
}
