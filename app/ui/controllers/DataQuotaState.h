#pragma once

#include "models/UserPlan.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The plan panel's data ring: the used share of the high-speed data and the
// amount left, from the current plan; follows the user's plans.
class DataQuotaState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(double value READ value NOTIFY changed)
    // The amount left, split where its digits end: "1.5" and "GB".
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString unit READ unit NOTIFY changed)
public:
    struct Figures {
        bool shown = false;
        double value = 0;
        QString number;
        QString unit;

        bool operator==(const Figures &) const = default;
    };

    static Figures figuresFor(const std::optional<UserPlan> &plan);

    explicit DataQuotaState(QObject *parent = nullptr);

    bool shown() const { return m_figures.shown; }
    double value() const { return m_figures.value; }
    QString number() const { return m_figures.number; }
    QString unit() const { return m_figures.unit; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    Figures m_figures;
};
