/*
 * Computes the time ring from the current plan and the present time. refresh runs on construction,
 * on plan changes and on each timer tick; it starts or stops the timer to match the counting flag
 * and announces new figures only when they differ.
 */
#include "controllers/DateCounterState.h"

#include "services/UserService.h"
#include "util/Formatting.h"

#include <chrono>

namespace {

constexpr qint64 kDay = 24 * 3600;
constexpr qint64 kMonth = 30 * kDay;

} // namespace

DateCounterState::Figures DateCounterState::figuresFor(const std::optional<UserPlan> &plan, const QDateTime &now)
{
    Figures figures;
    if (!plan)
        return figures;
    figures.shown = true;
    // A duration of -1 marks a plan without end. It leaves before the expiry test and never starts
    // the timer.
    if (plan->duration == -1) {
        figures.notice = QString::fromUtf8(kUnlimited);
        return figures;
    }
    if (plan->hasExpiredAt(now)) {
        figures.notice = QString::fromUtf8(plan->type == 4 ? kTrialEnded : kExpired);
        return figures;
    }
    figures.counting = true;
    const qint64 duration = plan->duration;
    // A plan without an end date shows its whole duration, turned from seconds into milliseconds.
    const qint64 leftMs = plan->expiresAt ? now.msecsTo(*plan->expiresAt) : duration * 1000;
    const qint64 leftSeconds = leftMs / 1000;
    // Shorter than 30 days: the share is of the plan's own length. Seven days with one left gives
    // 1 - 86400/604800, about 0.86.
    if (duration > 0 && duration < kMonth) {
        figures.value = 1.0 - double(leftSeconds) / double(duration);
    } else {
        // Otherwise only the last 30 days move the ring: 45 days left gives 0, and 12 left gives
        // 18/30 = 0.6.
        const qint64 days = leftSeconds / kDay;
        figures.value = days >= 30 ? 0.0 : double(30 - days) / 30.0;
    }
    const QStringList parts = toHumanParts(std::chrono::milliseconds(leftMs));
    figures.number = parts.at(0);
    figures.unit = parts.at(1);
    figures.planName = plan->name();
    return figures;
}

DateCounterState::DateCounterState(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &DateCounterState::refresh);
    connect(&UserService::instance(), &UserService::plansChanged, this, &DateCounterState::refresh);
    refresh();
}

void DateCounterState::refresh()
{
    const Figures figures = figuresFor(UserService::instance().currentPlanWithCache(), QDateTime::currentDateTimeUtc());
    if (figures.counting != m_timer.isActive()) {
        // Started once while counting; stopped when there is nothing to count.
        if (figures.counting)
            m_timer.start();
        else
            m_timer.stop();
        Q_EMIT tickingChanged();
    }
    if (figures == m_figures)
        return;
    m_figures = figures;
    Q_EMIT changed();
}
