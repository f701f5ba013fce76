#pragma once

#include "models/ConnectBanner.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The banner carousel's state: the backend's banners, refreshed every five
// minutes, and a key that changes whenever the pager must start again from
// its first page (the banners changed).
class ConnectSwiperState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each banner as {id, imageUri, uri}, in order.
    Q_PROPERTY(QVariantList banners READ bannersVariant NOTIFY bannersChanged)
    Q_PROPERTY(int pagerKey READ pagerKey NOTIFY pagerKeyChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(int turnMs READ turnMs CONSTANT)
    Q_PROPERTY(int resumeMs READ resumeMs CONSTANT)
public:
    static constexpr int kRefreshMs = 300 * 1000;
    // The pager's turns, and the pause after the user has touched it.
    static constexpr int kTurnMs = 10 * 1000;
    static constexpr int kResumeMs = 25 * 1000;

    explicit ConnectSwiperState(QObject *parent = nullptr);

    const QList<ConnectBanner> &banners() const { return m_banners; }
    QVariantList bannersVariant() const;
    int pagerKey() const { return m_pagerKey; }
    bool refreshing() const { return m_timer.isActive(); }
    static int turnMs() { return kTurnMs; }
    static int resumeMs() { return kResumeMs; }

    // Takes the backend's banners; true when they are the ones shown already
    // (then nothing changes).
    bool compareBanners(const QJsonArray &answer);
    // Fetches the banners; new ones restart the pager. A failure changes nothing.
    QCoro::Task<void> _updateBanners();

    // The carousel has appeared: a fresh pager, the banners and their refresh.
    Q_INVOKABLE void start();
    // A tap on a banner: its address, when it has one that can be opened.
    Q_INVOKABLE void openBanner(const QString &uri) const;
    Q_INVOKABLE void openPlans() const;

Q_SIGNALS:
    void bannersChanged();
    void pagerKeyChanged();
    void refreshingChanged();
    // A fetch has ended (changed or not, failed or not).
    void bannersUpdated();

private:
    void renewKey();

    QList<ConnectBanner> m_banners;
    int m_pagerKey = 0;
    QTimer m_timer;
};
