/*
 * Feeds the read-only screens with plain lists of maps. Each invokable method wraps its coroutine
 * in an AsyncResult; the coroutine gets typed records, from SystemProxy or from an agreement
 * asset, and flattens them under the keys that the views read. No state is kept here, so the
 * coroutines are static and each call builds its list anew.
 */
#include "controllers/ContentLoader.h"

#include "models/JsonRead.h"
#include "models/ProtocolItem.h"
#include "models/QuestionItem.h"
#include "models/VersionRecord.h"
#include "rpc/SystemProxy.h"

// The QML engine calls this for its singleton and takes ownership of the object, so it gets no
// parent.
ContentLoader *ContentLoader::create(QQmlEngine *, QJSEngine *)
{
    return new ContentLoader;
}

AsyncResult ContentLoader::questions()
{
    return AsyncResult::of(_questions());
}

QCoro::Task<QVariantList> ContentLoader::_questions()
{
    const QList<HelpInfo> helps = co_await SystemProxy::instance().helps();
    QVariantList list;
    for (const QuestionItem &item : QuestionItem::numbered(helps)) {
        list.append(QVariantMap{{QStringLiteral("index"), item.index},
                                {QStringLiteral("title"), item.title},
                                {QStringLiteral("answer"), item.answer}});
    }
    co_return list;
}

AsyncResult ContentLoader::versions()
{
    return AsyncResult::of(_versions());
}

QCoro::Task<QVariantList> ContentLoader::_versions()
{
    const QJsonArray answer = co_await SystemProxy::instance().versions();
    QVariantList list;
    for (const VersionRecord &record : JsonRead::mapList(answer, VersionRecord::fromJson)) {
        list.append(QVariantMap{{QStringLiteral("name"), record.name},
                                {QStringLiteral("createdAt"), record.createdAt},
                                {QStringLiteral("notes"), record.notes}});
    }
    co_return list;
}

AsyncResult ContentLoader::protocol(const QString &asset)
{
    return AsyncResult::of(_protocol(asset));
}

// The asset name is taken by value: the copy lives in the coroutine's frame and does not depend on
// the caller's string.
QCoro::Task<QVariantList> ContentLoader::_protocol(QString asset)
{
    QVariantList list;
    for (const ProtocolItem &item : ProtocolItem::readAsset(asset))
        list.append(QVariantMap{{QStringLiteral("title"), item.title}, {QStringLiteral("content"), item.content}});
    co_return list;
}
