/*
 * Turns nodes into what QML draws. The current node is read from the node service on each request
 * and the service's change signal is passed straight on, so no copy is kept here that could go
 * stale. Name shortening and badge choice work from their arguments alone.
 */
#include "controllers/NodeLook.h"

#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"

#include <QFontMetricsF>

namespace {

QString picture(const char *name, bool dark)
{
    return QStringLiteral("qrc:/assets/images/%1%2.svg").arg(QLatin1String(name), dark ? QStringLiteral("_dark") : QString());
}

// The first n characters of text, not splitting a surrogate pair.
QString head(const QString &text, int n)
{
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

QString tail(const QString &text, int n)
{
    // A tail must not start on the second half of a surrogate pair, so it gives up one unit
    // instead of showing a broken character.
    if (n > 0 && n < text.size() && text[text.size() - n].isLowSurrogate())
        --n;
    return text.right(n);
}

} // namespace

NodeLook::NodeLook(QObject *parent)
    : QObject(parent)
{
    if (auto *nodes = ServiceRegistry::instance().find<NodeService>())
        connect(nodes, &NodeService::currentChanged, this, &NodeLook::currentChanged);
}

QVariantMap NodeLook::current() const
{
    auto *nodes = ServiceRegistry::instance().find<NodeService>();
    return nodes ? toMap(nodes->current()) : QVariantMap();
}

QVariantMap NodeLook::toMap(const Node &node)
{
    QVariantMap map = NodeService::toMap(node);
    map.insert(QStringLiteral("type"), QVariant::fromValue(NodeType::of(node.type)));
    return map;
}

QString NodeLook::shortName(const QString &name, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    const QString dots = QString::fromLatin1(kEllipsis);
    // An odd count gives its extra character to the start: kept 5 leaves 3 in front and 2 behind.
    const auto joined = [&](int kept) { return head(name, (kept + 1) / 2) + dots + tail(name, kept / 2); };
    // The most characters kept that still fit.
    int low = 0;
    int high = int(name.size()) - 1;
    while (low < high) {
        // Rounding up keeps the search moving: with low 3 and high 4, mid is 4. Rounding down
        // would give 3 again and could loop forever.
        const int mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(joined(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return joined(low);
}

QStringList NodeLook::badges(NodeType::Value type, int newFlag, bool dark)
{
    using enum NodeType::Value;
    QStringList list;
    if (newFlag == 1)
        list.append(picture("new_node", false));
    // ProHighSpeed gets this badge and the next one; Premium gets this one and the last.
    if (NodeType::isHighSpeed(type))
        list.append(picture("hi_speed", dark));
    if (type == Pro || type == ProHighSpeed)
        list.append(picture("pro", dark));
    if (type == Premium)
        list.append(picture("premium", dark));
    return list;
}

QString NodeLook::highSpeedMark(NodeType::Value type, bool dark)
{
    return NodeType::isHighSpeed(type) ? picture("hi_speed_inverse", dark) : QString();
}
