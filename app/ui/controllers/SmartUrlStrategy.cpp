/*
 * Holds the chosen strategy in one registry object; setValue() signals only a real change, and
 * that one signal refreshes both value and label, which is derived from it.
 */
#include "controllers/SmartUrlStrategy.h"

#include "controllers/SmartUrlController.h"
#include "kit/QmlSingleton.h"

SmartUrlStrategy &SmartUrlStrategy::instance()
{
    return ServiceRegistry::instance().ensure<SmartUrlStrategy>();
}

SmartUrlStrategy *SmartUrlStrategy::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton<SmartUrlStrategy>(engine);
}

void SmartUrlStrategy::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

QString SmartUrlStrategy::label() const
{
    return SmartUrlController::strategyLabel(m_value);
}
