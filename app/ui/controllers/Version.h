#pragma once

#include "controllers/InstallerDownload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The update checker: asks the backend for a newer release, offers it in the
// upgrade dialog, then downloads and opens the installer or opens the
// release's web page. Each about screen makes its own; the home screen has one.
class Version : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    // The user service's new-version flag, for the about screen's badge.
    Q_PROPERTY(bool newVersion READ newVersion NOTIFY newVersionChanged)
public:
    static constexpr char kLatest[] = "當前已經是最新版本";
    static constexpr char kTitle[] = "新版本可用 v";
    static constexpr char kUpgrade[] = "升級";
    static constexpr char kVisit[] = "前往";
    static constexpr char kQuit[] = "結束應用程式";
    static constexpr char kCancel[] = "取消";
    static constexpr char kBadAddress[] = "安裝包地址無效，請稍候再試";
    static constexpr char kDownloadDialog[] = "installerDownload";

    explicit Version(QObject *parent = nullptr);
    ~Version() override;

    bool checking() const { return m_checking; }
    bool newVersion() const;
    // The verified installer this checker downloaded, if any.
    std::optional<QString> installer() const { return m_installer; }
    // The running or last download.
    InstallerDownload *download() const { return m_download; }

    Q_INVOKABLE void check(bool manual);
    QCoro::Task<void> checkVersion(bool manual = false);
    // Downloads the installer with its progress dialog; opens it once it verifies.
    QCoro::Task<void> _startUpgrade(QString uri);

Q_SIGNALS:
    void checkingChanged();
    void newVersionChanged();
    void downloadStarted();

private:
    void setChecking(bool checking);
    void confirm(int type, const QString &uri);

    bool m_checking = false;
    std::optional<QString> m_installer;
    QPointer<InstallerDownload> m_download;
};
