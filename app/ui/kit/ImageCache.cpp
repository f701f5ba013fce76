#include "kit/ImageCache.h"

#include "runtime/ServiceRegistry.h"
#include "util/Logging.h"
#include "util/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <QCoro/QCoroNetworkReply>

#include <stdexcept>

namespace {

// Seven days, or 604800 seconds; an entry of exactly this age is still used.
constexpr qint64 kMaxAgeSeconds = 7 * 24 * 3600;

} // namespace

ImageCache &ImageCache::instance()
{
    return ServiceRegistry::instance().ensure<ImageCache>();
}

ImageCache::ImageCache()
    : m_directory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images")),
      m_connection(QStringLiteral("image_cache")),
      m_network(new QNetworkAccessManager)
{
}

ImageCache::~ImageCache()
{
    // A later instance opens the index under the same connection name.
    if (m_open)
        QSqlDatabase::removeDatabase(m_connection);
}

bool ImageCache::open()
{
    if (m_open)
        return true;
    if (!PrivateFiles::makeFolder(m_directory))
        return false;
    PrivateFiles::prepareDatabase(m_directory + QStringLiteral("/index.sqlite"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_directory + QStringLiteral("/index.sqlite"));
    if (!db.open()) {
        qCWarning(lcApp) << "image cache unavailable:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // Pictures are stored on the main thread as screens show them: no wait
    // for the disk at every one (a lost write only loses a cached picture).
    m_open = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS images (address TEXT PRIMARY KEY, file TEXT NOT NULL, "
                                     "stored INTEGER NOT NULL)"));
    return m_open;
}

QString ImageCache::lookUp(const QString &address)
{
    if (!open())
        return {};
    QSqlQuery query(QSqlDatabase::database(m_connection));
    query.prepare(QStringLiteral("SELECT file, stored FROM images WHERE address = ?"));
    query.addBindValue(address);
    if (!query.exec() || !query.next())
        return {};
    const QString file = m_directory + QLatin1Char('/') + query.value(0).toString();
    const qint64 age = QDateTime::currentSecsSinceEpoch() - query.value(1).toLongLong();
    // A file can vanish while its row stays, so both are checked. An expired row is left in place,
    // and the next store() for that address replaces it.
    if (age > kMaxAgeSeconds || !QFile::exists(file))
        return {};
    return file;
}

void ImageCache::store(const QString &address, const QString &file)
{
    if (!open())
        return;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO images (address, file, stored) VALUES (?, ?, ?)"));
    query.addBindValue(address);
    query.addBindValue(file);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!query.exec())
        qCWarning(lcApp) << "image cache index not written:" << query.lastError().text();
}

QCoro::Task<QString> ImageCache::localFile(QString address, QString fetchFrom)
{
    if (QString cached = lookUp(address); !cached.isEmpty())
        co_return cached;
    QNetworkRequest request{QUrl(fetchFrom)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    // The wait may outlast the cache. This local weak pointer shows that without touching a
    // member, so it must be taken before the wait and tested before any member is used.
    const std::weak_ptr<bool> alive = m_alive;
    co_await reply.get();
    if (alive.expired())
        throw std::runtime_error("image cache closed");
    // A reply without an HTTP status gives 0 here and is refused like any other status outside 200
    // to 299.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        throw std::runtime_error(("image not fetched: " + reply->errorString()).toStdString());
    const QByteArray body = reply->readAll();
    // The hash turns any address into 40 hex digits, free of slashes and the same each time, so a
    // renewed picture overwrites its old file.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex());
    if (!open())
        throw std::runtime_error("image cache folder unavailable");
    // QSaveFile puts the content under the final name only at commit(), so a failed write leaves
    // no partial picture there.
    QSaveFile file(m_directory + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        throw std::runtime_error("image not stored");
    // Recorded after the file is in place, so a new row does not name a picture still to be
    // written. If the index cannot be written, the file is returned all the same.
    store(address, name);
    co_return file.fileName();
}

void ImageCache::clear()
{
    if (!open())
        return;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // With the rows gone lookUp() finds nothing, so a file that cannot be removed below is not
    // served again; a later download of its address writes over it.
    query.exec(QStringLiteral("DELETE FROM images"));
    const auto files = QDir(m_directory).entryList(QDir::Files);
    for (const QString &f : files) {
        if (f != QLatin1String("index.sqlite"))
            QFile::remove(m_directory + QLatin1Char('/') + f);
    }
}
