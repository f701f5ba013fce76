/*
 * Carries out presenter requests by passing them to the messenger, the navigator and the alert
 * dialog. Only alert does more: it turns the request into dialog options and a body, then waits
 * for the dialog's answer and returns it unchanged.
 */
#include "kit/WindowPresenter.h"

#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"

void WindowPresenter::showMessage(const QString &text)
{
    Messenger::instance().show(text);
}

void WindowPresenter::showServiceError()
{
    Messenger::instance().showServiceError();
}

void WindowPresenter::showNetworkError()
{
    Messenger::instance().showWithUrl();
}

// The request is taken by value, so the coroutine holds its own copy while the dialog is open.
QCoro::Task<std::optional<bool>> WindowPresenter::alert(AlertRequest request)
{
    AlertOptions options;
    // An empty text leaves the dialog's standard title or label.
    if (!request.title.isEmpty())
        options.title = request.title;
    if (!request.okLabel.isEmpty())
        options.okLabel = request.okLabel;
    if (!request.cancelLabel.isEmpty())
        options.cancelLabel = request.cancelLabel;
    // bodyOf is virtual, so a subclass can put other content in the dialog and keep the title and
    // label handling.
    QVariant content = bodyOf(request);
    co_return co_await AppAlertDialog::show(std::move(content), std::move(options));
}

QVariant WindowPresenter::bodyOf(const AlertRequest &request)
{
    return request.text;
}

void WindowPresenter::pushNamed(const QString &route, const QVariantMap &arguments)
{
    Navigator::instance().pushNamed(route, arguments);
}

void WindowPresenter::replaceAll(const QString &route)
{
    Navigator::instance().replaceAll(route);
}
