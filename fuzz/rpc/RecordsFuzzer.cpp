// Any backend answer handed to the record builders: each either builds its
// record or refuses with a type error naming a member, and what it builds
// keeps the promises the screens rely on.
#include "models/Coupon.h"
#include "models/Device.h"
#include "models/HelpInfo.h"
#include "models/JsonRead.h"
#include "models/NodeGroup.h"
#include "models/Order.h"
#include "models/Plan.h"
#include "models/Ticket.h"
#include "models/Website.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

// Runs one builder on one value. Only JsonTypeError counts as a refusal; any other exception
// escapes and ends the run as a failure.
template <class Build>
void attempt(const QJsonValue &value, Build build)
{
    try {
        build(value);
    } catch (const JsonTypeError &error) {
        if (error.expected().isEmpty())
            std::abort();
    }
}

// Each builder gets its own attempt, so a refusal by one does not keep the others from seeing the
// same value.
void buildAll(const QJsonValue &v)
{
    attempt(v, [](const QJsonValue &x) {
        const Node n = Node::fromJson(x, QStringLiteral("g"));
        if (n.group != QLatin1String("g"))
            std::abort();
    });
    // Every node must carry the name of the group that holds it, since the group's name is not
    // part of the node's own check above.
    attempt(v, [](const QJsonValue &x) {
        const NodeGroup g = NodeGroup::fromJson(x);
        for (const Node &n : g.items)
            if (n.group != g.name)
                std::abort();
    });
    attempt(v, [](const QJsonValue &x) { Plan::fromJson(x); });
    attempt(v, [](const QJsonValue &x) {
        if (!Order::fromJson(x).createdAt.isValid())
            std::abort();
    });
    // An empty discount passes, and so does one of two or more characters; a length of exactly one
    // aborts.
    attempt(v, [](const QJsonValue &x) {
        if (Coupon::fromJson(x).discount.size() == 1)
            std::abort();
    });
    attempt(v, [](const QJsonValue &x) { Ticket::fromJson(x); });
    attempt(v, [](const QJsonValue &x) { TicketResp::fromJson(x); });
    attempt(v, [](const QJsonValue &x) { Website::fromJson(x); });
    attempt(v, [](const QJsonValue &x) { HelpInfo::fromJson(x); });
    attempt(v, [](const QJsonValue &x) {
        if (!Device::fromJson(x).updatedAt.isValid())
            std::abort();
    });
    // The list reader gets the same value whether or not it is an array, so its refusal path is
    // exercised too.
    attempt(v, [](const QJsonValue &x) { JsonRead::mapList(x, NodeGroup::fromJson); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Date-time texts on their own.
    JsonRead::parseDateTime(QString::fromUtf8(bytes));
    // The brackets let a bare value such as 12 through as an array element. Input "1,2" parses as
    // well, but only the first element is used.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]");
    // Empty input becomes "[]" and stops here, as does text that is not valid JSON.
    if (!doc.isArray() || doc.array().isEmpty())
        return 0;
    const QJsonValue value = doc.array().at(0);
    buildAll(value);
    // An array is tried whole and then item by item, one level deep, so [{},{}] also reaches the
    // builders as two objects.
    if (value.isArray())
        for (const QJsonValue &item : value.toArray())
            buildAll(item);
    return 0;
}
