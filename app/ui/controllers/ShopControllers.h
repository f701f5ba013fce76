#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class PlansController;
class QQmlEngine;
class QJSEngine;

// The plans screen's controller for the screens opened above it (the coupon
// choice), which their route does not register.
class ShopControllers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ShopControllers *create(QQmlEngine *, QJSEngine *);

    // The registered one, or null.
    Q_INVOKABLE PlansController *plans() const;

private:
    ShopControllers() = default;
};
