#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The owner's handle on a Swiper: the swiper installs its operations when it
// starts; until then (and after it ends) the calls do nothing.
class SwiperController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    struct Operations {
        std::function<void(int)> startAutoPlay;
        std::function<void()> stopAutoPlay;
        std::function<void(int, int)> gotoNext;
    };

    using QObject::QObject;

    // A non-zero period applies to the next tick only; then the swiper's own
    // interval takes over.
    Q_INVOKABLE void startAutoPlay(int periodMs = 0);
    Q_INVOKABLE void stopAutoPlay();
    // curve: a QEasingCurve type, or -1 for the standard ease.
    Q_INVOKABLE void gotoNext(int durationMs = 500, int curve = -1);

    void install(const QObject *owner, Operations operations);
    void uninstall(const QObject *owner);

private:
    QPointer<const QObject> m_owner;
    Operations m_operations;
};
