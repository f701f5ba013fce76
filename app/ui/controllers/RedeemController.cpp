/*
 * Exchanges a redeem code for a reward and announces the result. A code passes the local pattern
 * check, goes to the backend in upper case, and comes back as a text for the form or as a success
 * dialog. The form clears on redeemed(), which is emitted before the dialog opens.
 */
#include "controllers/RedeemController.h"

#include "kit/AppAlertDialog.h"
#include "kit/Navigator.h"
#include "rpc/JrpcError.h"
#include "rpc/UserProxy.h"
#include "util/Links.h"

#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

// At least six ASCII letters or digits: "abc123" gives an empty result, while "abc12" (five
// characters) and "ab-123" give kInvalid.
QString RedeemController::validate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9]{6,}$"));
    return pattern.match(text).hasMatch() ? QString() : QString::fromUtf8(kInvalid);
}

AsyncResult RedeemController::submit(const QString &code)
{
    return AsyncResult::of(_submit(code));
}

QCoro::Task<QString> RedeemController::_submit(QString code)
{
    QPointer<RedeemController> self(this);
    // The form checks the field; this keeps anything else from the backend.
    if (!validate(code).isEmpty())
        co_return QString::fromUtf8(kInvalid);
    QJsonObject result;
    try {
        result = co_await UserProxy::instance().redeem(code.toUpper());
    } catch (const JrpcError &error) {
        // For these codes the backend's own message is shown, or kFailed when it is missing or
        // empty. Other codes leave as exceptions.
        const int known[] = {-403, -404, -409, -410};
        if (std::find(std::begin(known), std::end(known), error.code()) == std::end(known))
            throw;
        const QString message = error.message().value_or(QString());
        co_return message.isEmpty() ? QString::fromUtf8(kFailed) : message;
    }
    QString message = result.value(QStringLiteral("success_msg")).toString();
    if (message.isEmpty())
        message = QStringLiteral("獎勵兌換成功");
    const QString uri = result.value(QStringLiteral("uri")).toString();
    // Only the signal needs the controller; the dialog below opens even if the screen has gone.
    if (self)
        Q_EMIT self->redeemed();

    AlertOptions options;
    options.title = QStringLiteral("兌換成功");
    if (!uri.isEmpty()) {
        options.okLabel = QStringLiteral("查看");
        // Captures the link by value, since the button is pressed after this coroutine may have
        // finished.
        options.onOk = [uri] {
            Navigator &navigator = Navigator::instance();
            // Drops dialogs from the top of the stack first, so the reward's page is pushed onto a
            // page. A link that routeOfUrl cannot map is pushed as it stands.
            navigator.popUntil([](const Navigator::Entry &top) { return !top.dialog; });
            navigator.pushNamed(routeOfUrl(uri).value_or(uri), {{QStringLiteral("forceload"), true}});
        };
    } else {
        options.cancelLabel = QString::fromUtf8(AppAlertDialog::kOk);
    }
    AppAlertDialog::show(message, std::move(options));
    co_return QString();
}
