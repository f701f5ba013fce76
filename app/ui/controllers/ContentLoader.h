#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

// The loading steps of the read-only screens: the questions, the version
// history and the agreement texts, each as a list of maps for the views.
class ContentLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ContentLoader *create(QQmlEngine *, QJSEngine *);

    // [{index, title, answer}]
    Q_INVOKABLE AsyncResult questions();
    static QCoro::Task<QVariantList> _questions();
    // [{name, createdAt, notes}] in the backend's order.
    Q_INVOKABLE AsyncResult versions();
    static QCoro::Task<QVariantList> _versions();
    // [{title, content}] of the agreement asset ("assets/text/…").
    Q_INVOKABLE AsyncResult protocol(const QString &asset);
    static QCoro::Task<QVariantList> _protocol(QString asset);
};
