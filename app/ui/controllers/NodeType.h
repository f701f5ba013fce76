#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The backend's node types, which decide the plans that may use a node and
// its badges (NodeType.Premium in QML).
namespace NodeType {
Q_NAMESPACE
QML_ELEMENT

enum class Value { Ordinary, Pro, ProHighSpeed, Premium };
Q_ENUM_NS(Value)

// The record keeps the backend's number; unknown numbers stay unknown values.
inline Value of(qint64 type)
{
    return Value(int(type));
}

// Nodes of these types use the plan's high-speed data.
inline bool isHighSpeed(Value type)
{
    return type == Value::ProHighSpeed || type == Value::Premium;
}

} // namespace NodeType
