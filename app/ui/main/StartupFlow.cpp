#include "main/StartupFlow.h"

#include "kit/Navigator.h"
#include "main/Routes.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "settings/SessionService.h"
#include "util/Trace.h"

#include <QGuiApplication>
#include <QPointer>

#include <QCoro/QCoroTimer>

StartupFlow::StartupFlow(QObject *parent)
    : QObject(parent)
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, &StartupFlow::onApplicationStateChanged);
}

void StartupFlow::setDelayMs(int ms)
{
    if (ms == m_delayMs)
        return;
    m_delayMs = ms;
    Q_EMIT delayMsChanged();
}

QString StartupFlow::appName() const
{
    return AppInfo::_instance().appName;
}

QString StartupFlow::chooseRoute(const QString &udid, bool loggedIn)
{
    if (udid.isEmpty() || !loggedIn)
        return QLatin1String(Routes::kWelcome);
    return QLatin1String(Routes::kHome);
}

void StartupFlow::start()
{
    // This platform asks for no permission: the step completes as granted.
    run();
}

QCoro::Task<void> StartupFlow::run()
{
    const int generation = ++m_generation;
    QPointer<StartupFlow> self(this);
    AppInfo &info = AppInfo::_instance();
    co_await info.init();
    if (!self || generation != m_generation)
        co_return;
    const auto *session = ServiceRegistry::instance().find<SessionService>();
    const QString route = chooseRoute(info.udid, session && session->isLogged());
    // The next screen is built while this one holds, and shows when it ends.
    Navigator::instance().prepare(route);
    Trace::mark(QStringLiteral("hold %1 ms").arg(m_delayMs));
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end the hold up to a tenth of a second early or late.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(m_delayMs);
    co_await timer;
    if (!self || generation != m_generation)
        co_return;
    Q_EMIT routeChosen(route);
    Navigator::instance().replaceAll(route);
}

void StartupFlow::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Back from the background with a dialog open: close it and start over.
    if (state != Qt::ApplicationActive || !Navigator::instance().isCurrentDialog())
        return;
    Navigator::instance().back();
    start();
}
