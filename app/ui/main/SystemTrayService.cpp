/*
 * Runs the status-bar icon with its two-entry menu and shows, hides and closes the main window,
 * which it asks the navigator for on each use instead of keeping a pointer. onInit() builds the
 * icon first, then reads the hide setting and connects to the platform channel. The icon can be
 * absent from the start or gone after destroyTray(), so later code checks m_tray for null, while
 * the window functions work without it.
 */
#include "main/SystemTrayService.h"

#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Logging.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QJSEngine>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

SystemTrayService::SystemTrayService(QObject *parent)
    : QObject(parent)
{
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the complete types to delete them.
SystemTrayService::~SystemTrayService() = default;

SystemTrayService &SystemTrayService::instance()
{
    return ServiceRegistry::instance().get<SystemTrayService>();
}

SystemTrayService *SystemTrayService::find()
{
    return ServiceRegistry::instance().find<SystemTrayService>();
}

SystemTrayService *SystemTrayService::create(QQmlEngine *, QJSEngine *)
{
    SystemTrayService *tray = find();
    // The registry owns the service. Without this mark the QML engine would take ownership of the
    // singleton and delete it along with itself.
    if (tray)
        QJSEngine::setObjectOwnership(tray, QJSEngine::CppOwnership);
    return tray;
}

void SystemTrayService::onInit()
{
    try {
        initTray();
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "no status-bar icon:" << error.what();
        // Start-up registers the tray before the window exists; the message
        // waits for the window.
        QMetaObject::invokeMethod(
            this, [text = QString::fromUtf8(error.what())] { Messenger::instance().show(text); },
            Qt::QueuedConnection);
        return;
    }
    // Uses setHideValue() rather than setHide(), so that the value just read is not written back.
    // An unset value counts as false.
    if (auto *settings = ServiceRegistry::instance().find<SettingService>())
        setHideValue(settings->getBool(QLatin1String(SettingKeys::kHideApp)).value_or(false));
    if (auto *platform = ServiceRegistry::instance().find<PlatformChannelService>()) {
        connect(platform, &PlatformChannelService::aboutToTerminate, this, &SystemTrayService::destroyTray);
        connect(platform, &PlatformChannelService::minimizeRequested, this, &SystemTrayService::hideApp);
    }
}

void SystemTrayService::onClose()
{
    destroyTray();
}

void SystemTrayService::initTray()
{
    // The tray needs the widget application and a status area on the desktop.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !QSystemTrayIcon::isSystemTrayAvailable())
        throw std::runtime_error(kTrayUnavailable);

    m_tray = std::make_unique<QSystemTrayIcon>(QIcon(iconPath()));
    // The service keeps the menu itself, because setContextMenu() does not take ownership of it.
    m_menu = std::make_unique<QMenu>();
    connect(m_menu->addAction(QString::fromUtf8(kShow)), &QAction::triggered, this, &SystemTrayService::showApp);
    connect(m_menu->addAction(QString::fromUtf8(kClose)), &QAction::triggered, this, [this] { closeFromMenu(); });
    // A right-click opens the attached menu by itself.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. Other reasons are ignored, so a right-click brings up the
        // menu without also showing the window.
        if (reason == QSystemTrayIcon::Trigger)
            showApp();
    });
    m_tray->show();
}

QCoro::Task<void> SystemTrayService::closeFromMenu()
{
    // The service may be destroyed while closeapp() is awaited; the guarded pointer then turns
    // null and the coroutine ends without touching a member.
    QPointer<SystemTrayService> self(this);
    if (auto *platform = ServiceRegistry::instance().find<PlatformChannelService>())
        co_await platform->closeapp();
    if (!self)
        co_return;
    showApp();
    closeApp();
}

QWindow *SystemTrayService::appWindow() const
{
    return Navigator::instance().window();
}

void SystemTrayService::showApp()
{
    Navigator::instance().showWindow();
}

void SystemTrayService::hideApp()
{
    // With the hide setting off, a minimise request leaves the window as it is.
    if (QWindow *window = appWindow(); window && m_hide)
        window->hide();
}

void SystemTrayService::closeApp()
{
    if (QWindow *window = appWindow())
        window->close();
}

void SystemTrayService::destroyTray()
{
    // Both aboutToTerminate and onClose() lead here; a second call finds the two pointers null and
    // does nothing. The icon goes before the menu it refers to.
    if (m_tray)
        m_tray->hide();
    m_tray.reset();
    m_menu.reset();
}

void SystemTrayService::changeConnectColor(bool connected)
{
    if (connected == m_connected)
        return;
    // Has to be set before iconPath() is read, which picks app_icon.png when connected and
    // app_icon_disc.png when not. The signal goes out even without a tray, because QML reads the
    // same path as a property.
    m_connected = connected;
    if (m_tray)
        m_tray->setIcon(QIcon(iconPath()));
    Q_EMIT connectedChanged();
}

QString SystemTrayService::iconPath() const
{
    return QStringLiteral(":/assets/images/app_icon%1.png").arg(m_connected ? QString() : QStringLiteral("_disc"));
}

// Changes the value in memory only and signals only a real change, so a binding that writes the
// same value back does not set off another round.
void SystemTrayService::setHideValue(bool hide)
{
    if (hide == m_hide)
        return;
    m_hide = hide;
    Q_EMIT hideChanged();
}

void SystemTrayService::setHide(bool hide)
{
    // The stored setting is written even if the value in memory was already the same.
    setHideValue(hide);
    if (auto *settings = ServiceRegistry::instance().find<SettingService>())
        settings->setBool(QLatin1String(SettingKeys::kHideApp), hide);
}
