#pragma once

#include "kit/AsyncResult.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Results that arrive later or fail in a chosen way, for the development
// gallery and the kit's tests.
class SampleResults : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SampleResults *create(QQmlEngine *, QJSEngine *);

    // value after ms.
    Q_INVOKABLE AsyncResult later(int ms, const QVariant &value) const;
    // After ms, fails as kind says: "network" (transport), "service"
    // (backend, code -500), "session" (backend, -401), anything else an
    // internal error.
    Q_INVOKABLE AsyncResult failure(const QString &kind, int ms = 0) const;
};
