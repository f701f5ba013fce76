#pragma once

#include <QNetworkAccessManager>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// Pictures from the network kept on disk: files in the cache folder, indexed
// in an SQLite table by the picture's own address. A picture is fetched again
// after a week.
class ImageCache {
public:
    static ImageCache &instance();
    ~ImageCache();

    // The local file for the picture at address, fetched from fetchFrom (the
    // relay address or the address itself) when missing or old. Throws
    // std::runtime_error when it cannot be fetched.
    QCoro::Task<QString> localFile(QString address, QString fetchFrom);
    // Forgets every picture.
    void clear();

    QString directory() const { return m_directory; }

private:
    friend class ServiceRegistry;
    ImageCache();
    bool open();
    QString lookUp(const QString &address);
    void store(const QString &address, const QString &file);

    QString m_directory;
    QString m_connection;
    bool m_open = false;
    // Never destroyed: a reply may still be awaited.
    QNetworkAccessManager *m_network = nullptr;
    // Fetches that finish after the cache is gone must not touch it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
