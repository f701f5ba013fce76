/*
 * Builds the alert dialog and hands its outcome back as an awaitable value. show() clears the
 * dialogs that the new one replaces, turns the options into buttons and QML properties, creates
 * the popup and waits for the Navigator to give its result. QML enters through open(), which
 * converts a map into AlertOptions and ends in the same show(). A button press travels the other
 * way: the view passes an index, and the action stored under it either runs the caller's handler
 * or closes the dialog with true or false.
 */
#include "kit/AppAlertDialog.h"

#include "kit/Navigator.h"

#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>

namespace {

// What the dialog's buttons do; the QML view calls trigger(index).
class AlertActions : public QObject {
    Q_OBJECT
public:
    // Filled by show() in the order of the button labels, so an index means the same button in
    // both lists.
    std::vector<std::function<void()>> actions;
    Q_INVOKABLE void trigger(int index)
    {
        // An index outside the list does nothing: with two actions, -1 and 2 are both ignored.
        if (index >= 0 && std::size_t(index) < actions.size())
            actions[std::size_t(index)]();
    }
};

} // namespace

AppAlertDialog *AppAlertDialog::create(QQmlEngine *, QJSEngine *)
{
    return new AppAlertDialog;
}

std::vector<AlertButton> AppAlertDialog::buttonsFor(const AlertOptions &options)
{
    std::vector<AlertButton> buttons;
    buttons.push_back({options.cancelLabel.value_or(QString::fromUtf8(kCancel)), false});
    // The confirm button needs its own handler or label, or a cancel side with nothing set. Empty
    // options therefore give 取消 and 確定, while a cancelLabel alone gives a single button.
    const bool confirm = options.onOk || options.okLabel || (!options.onCancel && !options.cancelLabel);
    if (confirm)
        buttons.push_back({options.okLabel.value_or(QString::fromUtf8(kOk)), true});
    return buttons;
}

std::optional<QString> AppAlertDialog::currentDialogName()
{
    const auto &stack = Navigator::instance().stack();
    if (stack.empty())
        return std::nullopt;
    return stack.back().name;
}

bool AppAlertDialog::isDialogOpen(const QString &name)
{
    // An empty stack yields nullopt, which equals no text, not even an empty one.
    return currentDialogName() == name;
}

QCoro::Task<std::optional<bool>> AppAlertDialog::show(QVariant content, AlertOptions options)
{
    Navigator &navigator = Navigator::instance();
    const std::optional<QString> name = options.name ? options.name : options.title;
    // With reuse the open dialog stays as it is, and this caller gets nullopt at once instead of
    // that dialog's answer.
    if (options.reuse && name && isDialogOpen(*name))
        co_return std::nullopt;

    if (!name) {
        navigator.popUntil([](const Navigator::Entry &top) { return !top.dialog; });
    } else {
        const QString n = *name;
        // Stops at the first entry that is not a dialog or has another name, so a differently
        // named dialog on top stays open.
        navigator.popUntil([n](const Navigator::Entry &top) { return !top.dialog || top.name != n; });
    }
    if (!navigator.hasWindow())
        co_return std::nullopt;

    const auto buttons = buttonsFor(options);
    QVariantList labels;
    QVariantList confirms;
    for (const auto &b : buttons) {
        labels << b.text;
        confirms << b.confirm;
    }
    auto *actions = new AlertActions;
    QVariantMap properties{
        {QStringLiteral("title"), options.title.value_or(QString())},
        {QStringLiteral("buttonLabels"), labels},
        {QStringLiteral("buttonConfirms"), confirms},
        {QStringLiteral("actions"), QVariant::fromValue<QObject *>(actions)},
    };
    if (options.padding.isValid())
        properties.insert(QStringLiteral("bodyPadding"), options.padding);
    if (auto *component = qvariant_cast<QQmlComponent *>(content)) {
        properties.insert(QStringLiteral("bodyComponent"), QVariant::fromValue(component));
    } else if (content.metaType() == QMetaType::fromType<AlertBody>()) {
        const auto body = content.value<AlertBody>();
        properties.insert(QStringLiteral("bodySource"), Navigator::qmlUrl(body.file));
        properties.insert(QStringLiteral("bodyProperties"), body.properties);
    } else {
        properties.insert(QStringLiteral("bodyText"), content.toString());
    }

    QObject *popup = navigator.createFromQml(QStringLiteral("kit/AlertDialog.qml"), properties);
    if (!popup) {
        // Without a popup nothing owns the actions, so they are deleted by hand; after setParent()
        // below they go with the popup.
        delete actions;
        co_return std::nullopt;
    }
    actions->setParent(popup);
    QPointer<QObject> guard(popup);
    for (const auto &b : buttons) {
        std::function<void()> custom = b.confirm ? options.onOk : options.onCancel;
        const bool value = b.confirm;
        // A handler takes the place of closing: only a button without one closes the dialog here.
        // The popup is held weakly, and guard is null once it has been destroyed.
        actions->actions.push_back([guard, custom, value] {
            if (custom)
                custom();
            else if (guard)
                Navigator::instance().closeDialog(guard, value);
        });
    }
    const QVariant result = co_await navigator.openDialog(name.value_or(QString()), popup, options.dismissible);
    // Only a bool counts as an answer; an invalid result or one of another type ends as nullopt.
    if (result.metaType().id() == QMetaType::Bool)
        co_return result.toBool();
    co_return std::nullopt;
}

QCoro::QmlTask AppAlertDialog::open(const QVariant &content, const QVariantMap &map)
{
    AlertOptions options;
    auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant v = map.value(QLatin1String(key));
        return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    auto function = [&](const char *key) -> std::function<void()> {
        // A missing key gives an undefined QJSValue, which is not callable, so that button keeps
        // its default action.
        const QJSValue fn = map.value(QLatin1String(key)).value<QJSValue>();
        if (!fn.isCallable())
            return nullptr;
        return [fn]() mutable { fn.call(); };
    };
    options.title = text("title");
    options.okLabel = text("okLabel");
    options.cancelLabel = text("cancelLabel");
    options.name = text("name");
    options.onOk = function("onOk");
    options.onCancel = function("onCancel");
    options.padding = map.value(QStringLiteral("padding"));
    options.dismissible = map.value(QStringLiteral("dismissible"), true).toBool();
    options.reuse = map.value(QStringLiteral("reuse"), false).toBool();
    // The values are passed as parameters, not captured: parameters live in the coroutine's frame,
    // while captures would end with the temporary lambda.
    return [](QVariant c, AlertOptions o) -> QCoro::Task<QVariant> {
        const auto result = co_await show(std::move(c), std::move(o));
        co_return result ? QVariant(*result) : QVariant();
    }(content, std::move(options));
}

#include "AppAlertDialog.moc"
