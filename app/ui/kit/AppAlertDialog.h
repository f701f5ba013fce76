#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

struct AlertOptions {
    std::optional<QString> title;
    std::optional<QString> okLabel;
    std::optional<QString> cancelLabel;
    std::function<void()> onOk;
    std::function<void()> onCancel;
    QVariant padding;  // the standard dialog padding when invalid
    bool dismissible = true;
    bool reuse = false;
    std::optional<QString> name;
};

// A dialog body from a QML file of the module ("pages/x/View.qml") with its
// initial properties.
struct AlertBody {
    QString file;
    QVariantMap properties;
};

struct AlertButton {
    QString text;
    bool confirm;
};

// The application's one alert dialog. A dialog replaces an open one of the
// same name (its title when it has no name); an unnamed one replaces every
// open dialog.
class AppAlertDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr char kOk[] = "確定";
    static constexpr char kCancel[] = "取消";

    static AppAlertDialog *create(QQmlEngine *, QJSEngine *);

    // content: a text (rich text allowed), a QQmlComponent or an AlertBody.
    // Completes with true/false from the default buttons, none otherwise.
    static QCoro::Task<std::optional<bool>> show(QVariant content, AlertOptions options);
    static std::vector<AlertButton> buttonsFor(const AlertOptions &options);
    static std::optional<QString> currentDialogName();
    static bool isDialogOpen(const QString &name);

    // For QML: options as a map with the same names (onOk/onCancel functions).
    Q_INVOKABLE QCoro::QmlTask open(const QVariant &content, const QVariantMap &options);
};
