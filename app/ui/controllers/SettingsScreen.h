#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SettingsController;

// What the settings screen shows beside the settings controller's values:
// the port rows (the running connection's ports while it is up), whether the
// website switch is offered, and the theme and notification switches.
class SettingsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsController *settings READ settings CONSTANT)
    Q_PROPERTY(QString httpPortText READ httpPortText NOTIFY portsChanged)
    Q_PROPERTY(bool httpPortLive READ httpPortLive NOTIFY portsChanged)
    Q_PROPERTY(QString socksPortText READ socksPortText NOTIFY portsChanged)
    Q_PROPERTY(bool socksPortLive READ socksPortLive NOTIFY portsChanged)
    Q_PROPERTY(bool websitesOffered READ websitesOffered NOTIFY websitesOfferedChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsChanged)
public:
    static constexpr char kAutomatic[] = "自動";

    explicit SettingsScreen(QObject *parent = nullptr);

    SettingsController *settings() const { return m_settings; }
    // Live: the port the running proxy really uses (drawn in the primary colour).
    QString httpPortText() const;
    bool httpPortLive() const;
    QString socksPortText() const;
    bool socksPortLive() const;
    bool websitesOffered() const;
    // The theme switch's position; starts from the theme in use.
    bool dark() const { return m_dark; }
    bool notificationsEnabled() const;

    // Switches the theme at once and stores the choice (not waited for).
    Q_INVOKABLE void _changeDarkTheme(bool on);
    Q_INVOKABLE void _changeNotification(bool on);

Q_SIGNALS:
    void portsChanged();
    void websitesOfferedChanged();
    void darkChanged();
    void notificationsChanged();

private:
    QPointer<SettingsController> m_settings;
    bool m_dark = false;
};
