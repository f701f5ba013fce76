/*
 * Derives the data ring's figures from the current plan. The constructor subscribes to
 * plansChanged and computes once; after that each signal runs refresh, which stores and announces
 * the figures only when they differ.
 */
#include "controllers/DataQuotaState.h"

#include "services/UserService.h"
#include "util/Formatting.h"

#include <QStringList>

namespace {

// "1.5GB" as "1.5" and "GB".
QStringList splitNumber(const QString &text)
{
    // A text without leading digits gives an empty number, with everything in the unit.
    qsizetype end = 0;
    while (end < text.size() && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.')))
        ++end;
    return {text.left(end), text.mid(end)};
}

} // namespace

// Without a plan the default figures stand, which hide the ring.
DataQuotaState::Figures DataQuotaState::figuresFor(const std::optional<UserPlan> &plan)
{
    if (!plan)
        return {};
    const QStringList parts = splitNumber(toHumanSize(plan->available()));
    return {true, plan->used(), parts.at(0), parts.at(1)};
}

DataQuotaState::DataQuotaState(QObject *parent)
    : QObject(parent)
{
    connect(&UserService::instance(), &UserService::plansChanged, this, &DataQuotaState::refresh);
    refresh();
}

void DataQuotaState::refresh()
{
    const Figures figures = figuresFor(UserService::instance().currentPlanWithCache());
    if (figures == m_figures)
        return;
    m_figures = figures;
    Q_EMIT changed();
}
