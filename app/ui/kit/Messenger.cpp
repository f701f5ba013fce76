/*
 * Holds the message bar's state and announces a new or hidden message through changed(). The show
 * functions go through present(), which replaces the whole message at once; triggerAction() closes
 * the bar and pushes the action's route on Navigator.
 */
#include "kit/Messenger.h"

#include "kit/Navigator.h"
#include "kit/QmlSingleton.h"

Messenger &Messenger::instance()
{
    return ServiceRegistry::instance().ensure<Messenger>();
}

Messenger *Messenger::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton<Messenger>(engine);
}

void Messenger::present(const QString &text, const QString &actionText, const QString &actionRoute, int duration)
{
    // Without a window the message is dropped, not kept for later.
    if (!Navigator::instance().hasWindow())
        return;
    m_text = text;
    m_actionText = actionText;
    m_actionRoute = actionRoute;
    m_duration = duration;
    m_showing = true;
    ++m_serial;
    Q_EMIT changed();
}

void Messenger::show(const QString &text)
{
    present(text, QString(), QString(), kDefaultDuration);
}

void Messenger::showServiceError()
{
    show(QString::fromUtf8(kServiceError));
}

void Messenger::setDiagnoseRoute(const QString &route)
{
    m_diagnoseRoute = route;
}

// The diagnosis route is matched as a part of the current name. The empty case is tested first, as
// every string contains the empty one.
void Messenger::showWithUrl()
{
    // No point in sending the user to the diagnosis from the diagnosis.
    if (!m_diagnoseRoute.isEmpty() && Navigator::instance().currentRouteName().contains(m_diagnoseRoute))
        return;
    const QString action = m_diagnoseRoute.isEmpty() ? QString() : QString::fromUtf8(kDiagnose);
    present(QString::fromUtf8(kNetworkError), action, m_diagnoseRoute, 6000);
}

void Messenger::hide()
{
    if (!m_showing)
        return;
    m_showing = false;
    Q_EMIT changed();
}

void Messenger::triggerAction()
{
    // Copied before hide(), whose changed() may lead a handler to present another message with
    // another route.
    const QString route = m_actionRoute;
    hide();
    if (!route.isEmpty())
        Navigator::instance().pushNamed(route);
}
