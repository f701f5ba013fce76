#pragma once

#include "proxy/ProxyState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The engine's connection state and proxy mode as QML sees them
// (ProxyState.Connected, ProxyMode.Smart). The engine knows nothing of QML,
// so these mirror its enums value for value.
namespace QmlProxyState {
Q_NAMESPACE
QML_NAMED_ELEMENT(ProxyState)

enum class Value { Disconnected, Connecting, Connected, Disconnecting };
Q_ENUM_NS(Value)

static_assert(int(Value::Disconnected) == int(ProxyState::disconnected));
static_assert(int(Value::Connecting) == int(ProxyState::connecting));
static_assert(int(Value::Connected) == int(ProxyState::connected));
static_assert(int(Value::Disconnecting) == int(ProxyState::disconnecting));

inline Value of(ProxyState state)
{
    return Value(int(state));
}

} // namespace QmlProxyState

namespace QmlProxyMode {
Q_NAMESPACE
QML_NAMED_ELEMENT(ProxyMode)

enum class Value { All, Smart };
Q_ENUM_NS(Value)

static_assert(int(Value::All) == int(ProxyMode::all));
static_assert(int(Value::Smart) == int(ProxyMode::smart));

inline Value of(ProxyMode mode)
{
    return Value(int(mode));
}

} // namespace QmlProxyMode
