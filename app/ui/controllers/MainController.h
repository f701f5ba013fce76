#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The quit decision while the home screen is up: quit at once without a
// connection, otherwise ask first and disconnect.
class MainController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
public:
    static constexpr char kQuitTitle[] = "結束應用程式";
    static constexpr char kQuitText[] = "結束應用程式後VPN連線將斷開";
    static constexpr char kQuitConfirm[] = "結束";

    explicit MainController(QObject *parent = nullptr);

    void onInit();
    void onClose();

    QCoro::Task<void> tryClose();
};
