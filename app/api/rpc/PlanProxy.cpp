/*
 * Reads the plans as records and the comparison table as rows of text. compare passes each row's
 * cells through cellText, which has a text for every JSON type, so a cell of an unexpected type
 * does not stop the table.
 */
#include "rpc/PlanProxy.h"

#include "models/JsonRead.h"
#include "runtime/ServiceRegistry.h"

#include <QJsonDocument>
#include <QLocale>

namespace {

QString cellText(const QJsonValue &cell)
{
    switch (cell.type()) {
    case QJsonValue::String:
        return cell.toString();
    case QJsonValue::Bool:
        return cell.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // JSON has one number type, so whole numbers are picked out here to print as plain digits:
        // 30 gives "30", while 9.5 goes on to the shortest decimal form.
        if (JsonRead::isWholeNumber(cell))
            return QString::number(cell.toInteger());
        return QString::number(cell.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(cell.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(cell.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined both end here.
    default:
        return QStringLiteral("null");
    }
}

} // namespace

const PlanProxy &PlanProxy::instance()
{
    return ServiceRegistry::instance().ensure<PlanProxy>();
}

QCoro::Task<QList<Plan>> PlanProxy::list(bool forceRefresh) const
{
    JrpcOptions o;
    o.forceRefresh = forceRefresh;
    const QJsonValue result = co_await call(QStringLiteral("list"), o);
    co_return JsonRead::mapList(result, Plan::fromJson);
}

QCoro::Task<QList<QStringList>> PlanProxy::compare() const
{
    // Called with default options, so a stored table may be returned for up to 10 seconds.
    const QJsonValue result = co_await call(QStringLiteral("compare"));
    co_return JsonRead::mapList(result, [](const QJsonValue &row) {
        QStringList cells;
        for (const QJsonValue &cell : JsonRead::list(row, QString()))
            cells.append(cellText(cell));
        return cells;
    });
}
