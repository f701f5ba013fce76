#pragma once

#include "runtime/Presenter.h"

#include <QStringList>

#include <optional>
#include <vector>

// Stands in for the window: records what the services tell the user and
// answers dialogs as the test says.
class RecordingPresenter : public Presenter {
public:
    struct Log {
        QStringList messages;   // texts, and "service error" / "network error"
        std::vector<AlertRequest> alerts;
        QStringList pushed;
        QStringList replaced;
        std::optional<bool> answer;  // what every dialog returns
    };

    // Installs a recorder and returns its log (valid until the next install).
    static Log &install()
    {
        auto presenter = std::make_unique<RecordingPresenter>();
        Log &log = presenter->log;
        Presenter::install(std::move(presenter));
        return log;
    }

    void showMessage(const QString &text) override { log.messages << text; }
    void showServiceError() override { log.messages << QStringLiteral("service error"); }
    void showNetworkError() override { log.messages << QStringLiteral("network error"); }
    QCoro::Task<std::optional<bool>> alert(AlertRequest request) override
    {
        log.alerts.push_back(request);
        co_return log.answer;
    }
    void pushNamed(const QString &route, const QVariantMap &) override { log.pushed << route; }
    void replaceAll(const QString &route) override { log.replaced << route; }

    Log log;
};
