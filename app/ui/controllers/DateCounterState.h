#pragma once

#include "models/UserPlan.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The plan panel's time ring: the used share of the plan's time and the time
// left, from the current plan. While the plan runs and has an end, a timer
// redraws it every 30 seconds.
class DateCounterState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(double value READ value NOTIFY changed)
    // A single text instead of the time left ("無期限", "試用已結束" …);
    // empty while counting.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
public:
    static constexpr int kTickMs = 30 * 1000;
    static constexpr char kUnlimited[] = "無期限";
    static constexpr char kTrialEnded[] = "試用已結束";
    static constexpr char kExpired[] = "會員已過期";

    struct Figures {
        bool shown = false;
        // Counting down (the timer runs).
        bool counting = false;
        double value = 0;
        QString notice;
        QString number;
        QString unit;
        QString planName;

        bool operator==(const Figures &) const = default;
    };

    static Figures figuresFor(const std::optional<UserPlan> &plan, const QDateTime &now);

    explicit DateCounterState(QObject *parent = nullptr);

    bool shown() const { return m_figures.shown; }
    double value() const { return m_figures.value; }
    QString notice() const { return m_figures.notice; }
    QString number() const { return m_figures.number; }
    QString unit() const { return m_figures.unit; }
    QString planName() const { return m_figures.planName; }
    bool ticking() const { return m_timer.isActive(); }

Q_SIGNALS:
    void changed();
    void tickingChanged();

private:
    void refresh();

    Figures m_figures;
    QTimer m_timer;
};
