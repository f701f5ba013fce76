#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// What the application and the machine are; most fields travel with every API call.
struct AppInfo {
    qint64 channel = 1;
    qint64 channelType = 0;
    QString appName = QStringLiteral("Tiro");
    QString version = QStringLiteral("1.0");
    QString versionCode = QStringLiteral("0");
    QString os = QStringLiteral("linux");
    QString osVersion = QStringLiteral("unknown");
    bool x86 = false;
    QString manufacturer = QStringLiteral("unknown");
    QString model = QStringLiteral("unknown");
    QString fingerprint;
    QString udid;

    // What the platform tells about the machine.
    struct DeviceInfo {
        QString systemGUID;
        QString vendor;
        QString model;
        QString release;
    };

    static AppInfo &_instance();

    // Fills the record once (when the fingerprint is still empty).
    QCoro::Task<void> init();
    QCoro::Task<void> updateUdid(QString udid);
    QCoro::Task<bool> _loadUdid();
    QCoro::Task<void> _saveUdid();

    // Machine facts: machine id, DMI vendor and product, os-release.
    static DeviceInfo readDeviceInfo();
    // Fills from the given device facts (init uses the machine's).
    void applyDeviceInfo(const DeviceInfo &device);
    static QString reduceOsVersion(const QString &release);
    QString _fingerprint(QMap<QString, QString> map) const;
    static QString _checksum(const QString &hex);
    static QMap<QString, QString> _pick(QMap<QString, QString> map, const QStringList &keys);
};
