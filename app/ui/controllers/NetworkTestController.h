#pragma once

#include "http/CancelToken.h"
#include "http/Completion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <memory>
#include <utility>

class VpnService;

// The network test of the currently selected node: six measurements in
// order (local ping, local download, the node's profile and its answer, the
// local proxy service, round trips to the node, the download through the
// proxy), each with a level, and a text report.
class NetworkTestController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the network test route")
    Q_PROPERTY(TestState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QVariantList results READ resultsVariant NOTIFY resultsChanged)
    Q_PROPERTY(QString report READ report NOTIFY reportChanged)
public:
    enum class TestState { Failed = -3, Cancelled = -2, Cancelling = -1, NotStarted = 0, Testing = 1, Finished = 2 };
    Q_ENUM(TestState)

    // Index of each measurement in results().
    enum Step { LocalNetwork, LocalSpeed, NodeConnection, LocalService, InternationalNetwork, InternationalSpeed, StepCount };
    // 0 not measured, 1 bad, 2 fair, 3 good.
    enum Level { NotMeasured = 0, Bad = 1, Fair = 2, Good = 3 };

    static constexpr char kDisconnectTitle[] = "斷開線路連線";
    static constexpr char kDisconnectText[] = "網路檢測需要斷開已連線的線路";
    static constexpr char kDisconnectConfirm[] = "斷開";
    static constexpr char kNoPermission[] = "無法連線，請檢查套餐權益";
    static constexpr char kNodeUnavailable[] = "線路不可用，請切換至其他線路";
    static constexpr char kTempFileName[] = "tirotest.cache";
    static constexpr int kPingRounds = 10;
    static constexpr int kDownloadCutMs = 8000;

    explicit NetworkTestController(QObject *parent = nullptr);
    ~NetworkTestController() override;

    static NetworkTestController *find();

    void onInit();
    void onClose();

    TestState state() const { return m_state; }
    bool testing() const { return m_state == TestState::Testing; }
    const QList<int> &results() const { return m_results; }
    QVariantList resultsVariant() const;
    QString report() const { return m_report; }
    // [ping host, domestic download, international download]
    const QStringList &testUrls() const { return m_testUrls; }
    void setTestUrls(QStringList urls) { m_testUrls = std::move(urls); }
    bool showReport() const { return m_showReport; }
    void setShowReport(bool show) { m_showReport = show; }
    const QString &tempFilePath() const { return m_tempFile; }

    QCoro::Task<void> startTest();
    QCoro::Task<void> cancelTest();

    // The screen's button: cancels while testing, starts otherwise.
    Q_INVOKABLE void press();
    // Back: cancels a running test and completes once it has ended.
    Q_INVOKABLE QCoro::QmlTask leave();

    // Average latency in ms (1000 without replies) and loss in percent.
    QCoro::Task<std::pair<double, double>> _ping(QString host);
    // Elapsed ms and received bytes.
    QCoro::Task<std::pair<qint64, qint64>> _download(QString address);
    QCoro::Task<QString> _getConnectUri();
    QCoro::Task<bool> _pingNode(QString address);
    QCoro::Task<void> _pingWD(QString address);

Q_SIGNALS:
    void stateChanged();
    void resultsChanged();
    void reportChanged();

private:
    QCoro::Task<void> run();
    QCoro::Task<void> measureLocalService(QString address);
    void setState(TestState state);
    void setLevel(int step, int level);
    void append(const QString &text);
    int stateValue() const { return int(m_state); }

    TestState m_state = TestState::NotStarted;
    QList<int> m_results;
    QString m_report;
    QStringList m_testUrls;
    bool m_showReport = false;
    bool m_allowPing = true;
    QString m_tempFile;
    std::shared_ptr<CancelToken> m_cancel;
    Completion<void> m_completion;
    VpnService *m_vpn = nullptr;
};
