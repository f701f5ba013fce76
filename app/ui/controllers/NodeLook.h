#pragma once

#include "controllers/NodeType.h"
#include "models/Node.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// How a node is drawn on its tile and on the node button: its name shortened
// in the middle and its badge pictures; and the current node for the button.
class NodeLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The node service's current node (id 0: the smart line).
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)
public:
    static constexpr char kEllipsis[] = "...";

    explicit NodeLook(QObject *parent = nullptr);

    QVariantMap current() const;
    // A node for the screens: the node service's map, its type a NodeType.
    static QVariantMap toMap(const Node &node);

    // The name as it fits in width with the font: whole, or its start and end
    // around "...". Both ends keep as much as fits.
    Q_INVOKABLE static QString shortName(const QString &name, const QFont &font, double width);
    // The tile's badges in their order: new, high speed, PRO, PREMIUM; the
    // last three have dark drawings.
    Q_INVOKABLE static QStringList badges(NodeType::Value type, int newFlag, bool dark);
    // The node button's high-speed mark, or "" for other node types.
    Q_INVOKABLE static QString highSpeedMark(NodeType::Value type, bool dark);

Q_SIGNALS:
    void currentChanged();
};
