#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one floating message bar at the bottom of the window. A new message
// replaces the one showing.
class Messenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    static constexpr char kServiceError[] = "服務錯誤，請稍候再試";
    static constexpr char kNetworkError[] = "網路錯誤, 請檢查網路或稍候再試";
    static constexpr char kDiagnose[] = "診斷";
    static constexpr int kDefaultDuration = 4000;

    static Messenger &instance();
    static Messenger *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void show(const QString &text);
    Q_INVOKABLE void showServiceError();
    // The network error with the action that opens the diagnosis route (set
    // by the route table; without it the message has no action).
    Q_INVOKABLE void showWithUrl();
    void setDiagnoseRoute(const QString &route);
    Q_INVOKABLE void hide();
    // The bar's action was tapped.
    Q_INVOKABLE void triggerAction();

    QString text() const { return m_text; }
    QString actionText() const { return m_actionText; }
    int duration() const { return m_duration; }
    bool showing() const { return m_showing; }
    // Changes with every message, so the bar restarts even for the same text.
    int serial() const { return m_serial; }

Q_SIGNALS:
    void changed();

private:
    // One instance only (QML would build its own from a public constructor).
    friend class ServiceRegistry;
    Messenger() = default;

    void present(const QString &text, const QString &actionText, const QString &actionRoute, int duration);

    QString m_text;
    QString m_actionText;
    QString m_actionRoute;
    QString m_diagnoseRoute;
    int m_duration = kDefaultDuration;
    bool m_showing = false;
    int m_serial = 0;
};
