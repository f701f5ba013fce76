#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

// Internal "tiro:" links go to their route (query parameters become route
// parameters); http, https, mailto and the payment schemes ("alipay",
// "alipays") go to the desktop when it can open them. Anything else ("file:",
// unknown schemes) and text that does not parse is ignored.
QCoro::Task<void> openUrl(QString url);
QCoro::Task<bool> canOpenUrl(QString url);
// Hands a scheme's links to an object of this process instead of the
// desktop (QDesktopServices::setUrlHandler), so that they count as openable.
void setUrlHandler(const QString &scheme, QObject *receiver, const char *method);
void unsetUrlHandler(const QString &scheme);

// The link functions for QML: Links.openUrl(url), Links.isRouteUrl(url) …
class Links : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Links *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void openUrl(const QString &url);
    Q_INVOKABLE QCoro::QmlTask canOpenUrl(const QString &url);
    Q_INVOKABLE bool isRouteUrl(const QString &url) const;
    Q_INVOKABLE bool isHttpUrl(const QString &url) const;
    Q_INVOKABLE bool isSecureUrl(const QString &url) const;
};
