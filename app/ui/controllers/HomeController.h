/*
 * Holds what the home screen shows and starts its loading. onInit and onClose bracket the active
 * period: onInit runs _load once, and _updatePlans then runs on the timer and when the application
 * becomes active again. QML reads the fields through properties, and three change signals tell it
 * when to read them again.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class Version;

// What the home screen loads when it opens (backend configuration, support
// addresses, account, plans) and the minute-by-minute plan watch.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home route")
    Q_PROPERTY(QString officialUrl READ officialUrl NOTIFY configChanged)
    Q_PROPERTY(bool websiteEnabled READ websiteEnabled NOTIFY configChanged)
    Q_PROPERTY(QStringList networkCheckUrls READ networkCheckUrls NOTIFY configChanged)
    Q_PROPERTY(bool drawerOpen READ drawerOpen WRITE setDrawerOpen NOTIFY drawerOpenChanged)
    Q_PROPERTY(QVariantList planCompare READ planCompareVariant NOTIFY planCompareChanged)
public:
    static constexpr int kPlanWatchMs = 60'000;

    explicit HomeController(QObject *parent = nullptr);
    ~HomeController() override;

    static HomeController *find();

    void onInit();
    void onClose();

    QString officialUrl() const { return m_officialUrl; }
    bool websiteEnabled() const { return m_websiteEnabled; }
    QStringList networkCheckUrls() const { return m_networkCheckUrls; }
    // Not exposed as a property, so QML cannot read it; configChanged is still emitted after it is
    // set.
    bool whiteUser() const { return m_whiteUser; }
    bool drawerOpen() const { return m_drawerOpen; }
    void setDrawerOpen(bool open);
    const QList<QStringList> &planCompare() const { return m_planCompare; }
    QVariantList planCompareVariant() const;
    bool planWatchActive() const { return m_planWatch.isActive(); }
    // The update checker of the home load.
    Version &version() const { return *m_version; }

    Q_INVOKABLE void toggleDrawer();
    // Back on the home screen sends the window to the background.
    Q_INVOKABLE void moveToBackground();
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    QCoro::Task<void> _load();
    QCoro::Task<void> _updatePlans();
    void _watchPlansChanged(bool on);

Q_SIGNALS:
    void configChanged();
    void drawerOpenChanged();
    void planCompareChanged();

private:
    QCoro::Task<void> loadSupport();

    QString m_officialUrl;
    bool m_websiteEnabled = false;
    QStringList m_networkCheckUrls;
    bool m_whiteUser = false;
    bool m_drawerOpen = false;
    QList<QStringList> m_planCompare;
    // A child of this object, so Qt deletes it together with the controller.
    Version *m_version;
    QTimer m_planWatch;
    // True from the start of _updatePlans until its guarded request returns. The timer and the
    // resume handler check it before calling; _updatePlans itself does not.
    bool m_updatingPlans = false;
    // Made in onInit only when the application is a QGuiApplication; otherwise it stays empty and
    // disconnecting it in onClose does nothing.
    QMetaObject::Connection m_lifecycle;
};
