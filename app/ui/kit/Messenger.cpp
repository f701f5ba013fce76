#include "kit/Messenger.h"

#include "kit/ProcessSingleton.h"
#include "main/Navigator.h"
#include "main/Routes.h"

#include <QJSEngine>

Messenger &Messenger::instance()
{
    return processSingleton<Messenger>();
}

Messenger *Messenger::create(QQmlEngine *, QJSEngine *engine)
{
    return processSingletonForQml<Messenger>(engine);
}

void Messenger::present(const QString &text, const QString &actionText, const QString &actionRoute, int duration)
{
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

void Messenger::showWithUrl()
{
    if (Navigator::instance().currentRouteName().contains(QLatin1String("diagnose")))
        return;
    present(QString::fromUtf8(kNetworkError), QString::fromUtf8(kDiagnose), QLatin1String(Routes::kDiagnose), 6000);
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
    const QString route = m_actionRoute;
    hide();
    if (!route.isEmpty())
        Navigator::instance().pushNamed(route);
}
