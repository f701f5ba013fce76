#pragma once

#include "runtime/Presenter.h"

// The services' messages, dialogs and navigation on the application window:
// the message bar, the alert dialog and the navigator.
class WindowPresenter : public Presenter {
public:
    void showMessage(const QString &text) override;
    void showServiceError() override;
    void showNetworkError() override;
    QCoro::Task<std::optional<bool>> alert(AlertRequest request) override;
    void pushNamed(const QString &route, const QVariantMap &arguments = {}) override;
    void replaceAll(const QString &route) override;

protected:
    // What the dialog shows for a request (see AppAlertDialog::show): its text here.
    virtual QVariant bodyOf(const AlertRequest &request);
};
