#pragma once

#include "http/CancelToken.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

// One installer download as its dialog follows it: the fraction received,
// then the outcome. A finished file is kept only when its detached
// signature (the address with ".sig" appended) verifies under the release
// key; a failed, cancelled or unsigned download leaves no file behind.
class InstallerDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update checker")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
public:
    enum Status { Running, Succeeded, Failed, Cancelled };
    Q_ENUM(Status)

    static constexpr char kRunning[] = "正在下載";
    static constexpr char kSucceeded[] = "下載完成";
    static constexpr char kFailed[] = "下載失敗";
    static constexpr char kBadSignature[] = "安裝包校驗失敗，已刪除";
    static constexpr char kCancel[] = "取消";
    static constexpr char kClose[] = "關閉";

    InstallerDownload(QString uri, QString target, QObject *parent = nullptr);

    // The system's temporary folder, "/app." and the extension of the
    // address's path (the whole path when it has none).
    static QString targetPathFor(const QString &uri);
    // Installers come over https; plain http only from a loopback host
    // (the development services).
    static bool isAllowedAddress(const QString &uri);
    // Where the detached signature of an installer lives.
    static QString signatureAddress(const QString &uri);

    Status status() const { return m_status; }
    double fraction() const { return m_fraction; }
    QString title() const;
    QString percentText() const;
    QString buttonLabel() const;
    QString uri() const { return m_uri; }
    QString target() const { return m_target; }

    // Downloads and checks the file; true when it is there and verified.
    QCoro::Task<bool> run();
    // Stops a running download; the file goes.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    void progress(qint64 received, qint64 total);
    void finish(Status status);

    QString m_uri;
    QString m_target;
    std::shared_ptr<CancelToken> m_cancel = CancelToken::create();
    Status m_status = Running;
    double m_fraction = 0;
    bool m_complete = false;
};
