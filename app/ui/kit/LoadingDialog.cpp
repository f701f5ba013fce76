/*
 * Runs the busy popup as a dialog route; the popup that open() returns is what close() finds the
 * route by.
 */
#include "kit/LoadingDialog.h"

#include "kit/Navigator.h"

QObject *LoadingDialog::open(const QString &text)
{
    Navigator &navigator = Navigator::instance();
    QObject *popup = navigator.createFromQml(QStringLiteral("kit/LoadingDialogView.qml"), {{QStringLiteral("text"), text}});
    if (popup) {
        // Runs until close() ends the route.
        [](QObject *p) -> QCoro::Task<void> {
            // The popup is a parameter because a capture would die with the lambda while the
            // coroutine still waits.
            co_await Navigator::instance().openDialog(QString(), p, false);
        }(popup);
    }
    return popup;
}

void LoadingDialog::close(QObject *popup)
{
    if (popup)
        Navigator::instance().closeDialog(popup, QVariant());
}
