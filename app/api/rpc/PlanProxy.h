#pragma once

#include "models/Plan.h"
#include "rpc/TiroModule.h"

#include <QStringList>

// The backend's "plans" module (version "v2").
class PlanProxy : public TiroModule {
public:
    explicit PlanProxy(QString module = QStringLiteral("plans")) : TiroModule(std::move(module), QStringLiteral("v2")) {}
    static const PlanProxy &instance();

    QCoro::Task<QList<Plan>> list(bool forceRefresh = false) const;
    // The comparison table: rows of cells, every cell as text.
    QCoro::Task<QList<QStringList>> compare() const;
};
