#pragma once

#include "proxy/ProxyState.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// What a connection controller offers its owner. The owner is told of every
// state change through the callback given at construction.
class Proxy : public QObject {
    Q_OBJECT
public:
    using StateCallback = std::function<void(ProxyState)>;

    explicit Proxy(StateCallback onStateChanged, QObject *parent = nullptr)
        : QObject(parent), onStateChanged(std::move(onStateChanged)) {}

    virtual QCoro::Task<bool> prepare() = 0;
    virtual QCoro::Task<bool> connect(QString uri, ProxyMode mode) = 0;
    virtual QCoro::Task<bool> disconnect(QString message = {}) = 0;
    virtual QCoro::Task<bool> setMode(ProxyMode mode) = 0;
    virtual QCoro::Task<ProxyState> getState() = 0;

    StateCallback onStateChanged;
};
