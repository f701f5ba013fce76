/*
 * Runs a six-step connection test of the selected node and turns the measurements into levels and
 * report text. press() starts or cancels; startTest() clears the last results and hands over to
 * run(), which takes the steps in order and passes the node address from _getConnectUri() to the
 * later ones. The state doubles as the stop signal: a negative value ends the steps still to come.
 * These are coroutines, so after a wait a QPointer tells whether the controller still exists
 * before a member is touched. m_completion tells cancelTest() when run() has cleaned up.
 */
#include "controllers/NetworkTestController.h"

#include "controllers/HomeController.h"
#include "http/HttpClient.h"
#include "kit/AppAlertDialog.h"
#include "kit/Messenger.h"
#include "models/Node.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "rpc/Guards.h"
#include "rpc/JrpcError.h"
#include "rpc/NodeProxy.h"
#include "runtime/ServiceRegistry.h"
#include "services/NodeService.h"
#include "services/VpnService.h"
#include "util/Endpoints.h"
#include "util/IcmpPing.h"
#include "util/Logging.h"
#include "util/Net.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace {

QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// The ping host may be given as a bare host or as the portal's address.
QString hostOf(const QString &entry)
{
    // QUrl reads a bare host as a path and would return an empty host(), so only an entry with a
    // scheme goes through it.
    return entry.contains(QLatin1String("://")) ? QUrl(entry).host() : entry;
}

// Bytes per millisecond equal KB per second, with 1 KB as 1000 bytes: 3,000,000 bytes in 1500 ms
// give 2000. An elapsed time of 0 gives 0 instead of a division by zero.
double speedOf(qint64 elapsedMs, qint64 bytes)
{
    return elapsedMs < 1 ? 0.0 : double(bytes) / double(elapsedMs);
}

} // namespace

NetworkTestController::NetworkTestController(QObject *parent)
    : QObject(parent), m_results(StepCount, NotMeasured)
{
    // A resolved completion means that no test is running. startTest() puts in a fresh one, and
    // the destructor reads it to decide whether a connection may need closing.
    m_completion.resolve();
}

NetworkTestController::~NetworkTestController()
{
    // Removed from the registry while a test still runs: its steps see this
    // object gone and stop; what they would have undone is undone here.
    if (m_cancel)
        m_cancel->cancel(QStringLiteral("UserCancel"));
    if (!m_completion.isDone()) {
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped() && vpn->httpProxy())
            vpn->httpProxy()->disconnect();
    }
    if (!m_tempFile.isEmpty())
        QFile::remove(m_tempFile);
}

NetworkTestController *NetworkTestController::find()
{
    return ServiceRegistry::instance().find<NetworkTestController>();
}

void NetworkTestController::onInit()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    m_tempFile = (dir.isEmpty() ? QDir::tempPath() : dir) + QLatin1Char('/') + QLatin1String(kTempFileName);
    QFile::remove(m_tempFile);
    m_vpn = ServiceRegistry::instance().find<VpnService>();
    const HomeController *home = HomeController::find();
    const QStringList configured = home ? home->networkCheckUrls() : QStringList();
    // run() reads entries 0, 1 and 2, so a configured list with fewer than three is passed over as
    // a whole, not topped up from the defaults.
    m_testUrls = configured.size() >= 3 ? configured : Endpoints::current().netTestUrls;
    m_showReport = home && home->whiteUser();
}

void NetworkTestController::onClose()
{
    if (!testing())
        return;
    // The rest of cancelTest cannot be waited for here: the destructor follows.
    setState(TestState::Cancelling);
    if (m_cancel)
        m_cancel->cancel(QStringLiteral("UserCancel"));
}

QVariantList NetworkTestController::resultsVariant() const
{
    QVariantList list;
    for (int level : m_results)
        list.append(level);
    return list;
}

void NetworkTestController::setState(TestState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void NetworkTestController::setLevel(int step, int level)
{
    if (m_results.at(step) == level)
        return;
    m_results[step] = level;
    Q_EMIT resultsChanged();
}

void NetworkTestController::append(const QString &text)
{
    m_report += text;
    Q_EMIT reportChanged();
}

void NetworkTestController::press()
{
    // A press during Cancelling does nothing, since the old run still has to clean up.
    if (testing())
        cancelTest();
    else if (m_state != TestState::Cancelling)
        startTest();
}

QCoro::QmlTask NetworkTestController::leave()
{
    return cancelTest();
}

QCoro::Task<void> NetworkTestController::startTest()
{
    QPointer<NetworkTestController> self(this);
    if (m_vpn && !m_vpn->isStopped()) {
        AlertOptions options;
        options.title = QString::fromUtf8(kDisconnectTitle);
        options.okLabel = QString::fromUtf8(kDisconnectConfirm);
        const QVariant text = QString::fromUtf8(kDisconnectText);
        const std::optional<bool> answer = co_await AppAlertDialog::show(text, options);
        if (!self || answer != true)
            co_return;
        if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
            co_await vpn->disconnect();
        if (!self)
            co_return;
    }
    // Also refuses a second start while one runs.
    if (m_state == TestState::Cancelling || m_state == TestState::Testing)
        co_return;
    // Each run needs a new completion: the old one is already resolved and would let cancelTest()
    // return before the run has ended.
    m_completion = Completion<void>();
    m_cancel.reset();
    m_report.clear();
    Q_EMIT reportChanged();
    m_results = QList<int>(StepCount, NotMeasured);
    Q_EMIT resultsChanged();
    setState(TestState::Testing);
    co_await run();
}

QCoro::Task<void> NetworkTestController::run()
{
    QPointer<NetworkTestController> self(this);
    // A local copy, so that waiters can be released even when the controller is gone. An exit that
    // skipped resolve() would leave cancelTest() waiting for good.
    Completion<void> completion = m_completion;
    const QString pingHost = hostOf(m_testUrls.value(0));
    const QString domestic = m_testUrls.value(1);
    const QString international = m_testUrls.value(2);

    // Local network.
    const std::pair<double, double> local = co_await _ping(pingHost);
    const double latency = local.first;
    const double loss = local.second;
    if (!self) {
        completion.resolve();
        co_return;
    }
    append(QStringLiteral("本地網路: %1ms, %2%\n").arg(fixed2(latency), fixed2(loss)));
    // Out of ten pings, one reply means 90 percent loss and still rates Fair; only no reply at all
    // rates Bad. Nine replies stay within the 10 percent limit, so then the latency decides. After
    // a cancel no level is set.
    if (testing())
        setLevel(LocalNetwork, loss > 90 ? Bad : (latency > 200 || loss > 10) ? Fair : Good);

    // Local speed.
    if (stateValue() >= 0) {
        const std::pair<qint64, qint64> fetched = co_await _download(domestic);
        if (!self) {
            completion.resolve();
            co_return;
        }
        if (testing()) {
            // Below 2 KB/s is Bad and below 4000 is Fair: 16,000,000 bytes in 8000 ms are 2000
            // KB/s, which is Fair here but Good in the international step, where Good starts at
            // 2000.
            const double speed = speedOf(fetched.first, fetched.second);
            append(QStringLiteral("本地網速: %1ms, %2KB/s\n").arg(fetched.first).arg(fixed2(speed)));
            setLevel(LocalSpeed, speed < 2 ? Bad : speed < 4000 ? Fair : Good);
        }
    }

    // Node connection.
    QString address;
    if (stateValue() >= 0) {
        try {
            address = co_await _getConnectUri();
            if (!self) {
                completion.resolve();
                co_return;
            }
            if (address.isEmpty()) {
                append(QStringLiteral("線路連線: 失敗\n"));
                throw std::runtime_error("no connection address for the node");
            }
            if (stateValue() >= 0) {
                const bool answered = co_await _pingNode(address);
                if (!self) {
                    completion.resolve();
                    co_return;
                }
                // A cancel can also lead here, because _pingNode() then finds no level set. The
                // handler checks testing() so that Cancelling is not overwritten with Failed.
                if (!answered)
                    throw std::runtime_error("the node does not answer");
            }
        } catch (const std::exception &error) {
            qCCritical(lcApp).noquote() << "network_test Connect error: " + QString::fromUtf8(error.what());
            if (self && testing()) {
                append(QStringLiteral("線路連線: 異常\n"));
                setLevel(NodeConnection, Bad);
                // Failed is negative, so the remaining steps are skipped, while the cleanup at the
                // end still runs.
                setState(TestState::Failed);
            }
        }
        if (!self) {
            completion.resolve();
            co_return;
        }
    }

    // Local service, then the international network through it.
    if (stateValue() >= 0)
        co_await measureLocalService(address);
    if (self && stateValue() >= 0) {
        // This step leaves the state alone, so even a Bad level here does not keep the download
        // from running.
        co_await _pingWD(address);
        if (self && stateValue() >= 0) {
            const std::pair<qint64, qint64> fetched = co_await _download(international);
            if (self && testing()) {
                const double speed = speedOf(fetched.first, fetched.second);
                append(QStringLiteral("國際網速: %1ms, %2KB/s\n").arg(fetched.first).arg(fixed2(speed)));
                setLevel(InternationalSpeed, speed < 2 ? Bad : speed < 2000 ? Fair : Good);
            }
        }
    }
    if (!self) {
        completion.resolve();
        co_return;
    }

    // Every exit leaves no connection, download or file behind.
    if (m_vpn && !m_vpn->isStopped() && m_vpn->httpProxy()) {
        co_await m_vpn->httpProxy()->disconnect();
        if (!self) {
            completion.resolve();
            co_return;
        }
    }
    m_cancel.reset();
    QFile::remove(m_tempFile);
    // Only Testing is above zero here. Failed stays as it is, and Cancelling is left for
    // cancelTest() to turn into Cancelled.
    if (stateValue() > 0)
        setState(TestState::Finished);
    if (!m_report.isEmpty()) {
        if (m_showReport)
            Messenger::instance().show(m_report);
        qCInfo(lcApp).noquote() << m_report;
    }
    // Comes last, since cancelTest() takes it as the sign that the cleanup above is done.
    completion.resolve();
}

// Brings the proxy up in three stages: prepare, connect, then wait until the VPN service reports a
// connection. Failures are thrown to the handler at the end, which sets Bad and Failed. A return
// without a level means a cancel or a destroyed controller.
QCoro::Task<void> NetworkTestController::measureLocalService(QString address)
{
    QPointer<NetworkTestController> self(this);
    HttpProxy *proxy = m_vpn ? m_vpn->httpProxy() : nullptr;
    try {
        if (!proxy)
            throw std::runtime_error("no proxy controller");
        bool ok = co_await proxy->prepare();
        if (!self)
            co_return;
        if (ok && stateValue() >= 0) {
            ok = co_await proxy->connect(address, ProxyMode::all);
            if (!self)
                co_return;
        }
        // Checked before ok, so that a connect call disturbed by a cancel is not reported as a
        // failed service.
        if (stateValue() < 0)
            co_return;
        // A controller that could not prepare or connect has no service up: the
        // download through it would measure the direct route instead.
        if (!ok)
            throw std::runtime_error("the local proxy service did not start");
        // Up to 60 waits of 100 ms, about six seconds, with a cancel noticed between them.
        for (int poll = 0; poll < 60 && !m_vpn->isConnected() && stateValue() >= 0; ++poll) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            if (!self)
                co_return;
        }
        if (stateValue() < 0)
            co_return;
        if (!m_vpn->isConnected()) {
            append(QStringLiteral("本地服務: 超時\n"));
            throw std::runtime_error("the local proxy service did not come up in time");
        }
        append(QStringLiteral("本地服務: 成功\n"));
        setLevel(LocalService, Good);
    } catch (const std::exception &error) {
        qCCritical(lcApp).noquote() << "network_test Service error: " + QString::fromUtf8(error.what());
        if (self && testing()) {
            append(QStringLiteral("本地服務: 異常\n"));
            setLevel(LocalService, Bad);
            setState(TestState::Failed);
        }
    }
}

// The state is set before the token is cancelled, so that a step resuming from it sees a stop and
// not a failure. Returns at once when no test is running, and also when a cancel is already under
// way.
QCoro::Task<void> NetworkTestController::cancelTest()
{
    QPointer<NetworkTestController> self(this);
    if (!testing())
        co_return;
    setState(TestState::Cancelling);
    QTimer delay;
    // Keeps Cancelling in place for at least 300 ms: if the run ends after 100 ms, the rest is
    // waited out below; if it takes longer, nothing is added.
    delay.setSingleShot(true);
    delay.start(300);
    if (m_cancel)
        m_cancel->cancel(QStringLiteral("UserCancel"));
    const Completion<void> completion = m_completion;
    co_await completion;
    if (!self)
        co_return;
    if (delay.isActive())
        co_await qCoro(delay).waitForTimeout();
    if (!self)
        co_return;
    setState(TestState::Cancelled);
}

QCoro::Task<std::pair<double, double>> NetworkTestController::_ping(QString host)
{
    QPointer<NetworkTestController> self(this);
    int replies = 0;
    qint64 total = 0;
    for (int round = 0; round < kPingRounds; ++round) {
        // self comes first because stateValue() reads a member. The loop breaks instead of
        // returning, as what follows uses only locals and constants.
        if (!self || stateValue() < 0)
            break;
        try {
            const std::optional<int> time = co_await IcmpPing::once(host);
            if (time) {
                ++replies;
                total += *time;
            }
        } catch (const std::exception &) {
            qCCritical(lcApp).noquote() << "network_test _ping[" + host + "] error";
        }
    }
    // Latency averages the replies only, while loss counts against all ten rounds: 8 replies
    // totalling 400 ms give 50 ms and 20 percent. Without replies, 1000 avoids a division by zero.
    const double latency = replies > 0 ? double(total) / replies : 1000.0;
    const double loss = (1.0 - double(replies) / kPingRounds) * 100.0;
    co_return std::make_pair(latency, loss);
}

QCoro::Task<std::pair<qint64, qint64>> NetworkTestController::_download(QString address)
{
    QPointer<NetworkTestController> self(this);
    ClientOptions options;
    options.connectTimeoutMs = 4000;
    options.receiveTimeoutMs = 8000;
    // One method measures both routes: the request goes through the local HTTP port once the
    // connection is up and a port is known, and directly otherwise.
    if (m_vpn && m_vpn->isConnected() && m_vpn->httpProxy() && m_vpn->httpProxy()->ports().http > 0)
        options.proxy = QStringLiteral("127.0.0.1:%1").arg(m_vpn->httpProxy()->ports().http);
    auto client = std::make_shared<HttpClient>(options);
    // The time cut of one download cancels its token, so the next download must not start with it.
    // A token still live is reused.
    if (!m_cancel || m_cancel->isCancelled())
        m_cancel = CancelToken::create();
    const std::shared_ptr<CancelToken> token = m_cancel;
    const QString file = m_tempFile;

    QElapsedTimer stopwatch;
    stopwatch.start();
    auto received = std::make_shared<qint64>(0);
    RequestOptions request;
    request.cancelToken = token;
    // Captures shared or copied values, not the controller, so it can still run after that is
    // gone. count is the total so far and replaces the stored number.
    request.onReceiveProgress = [received, token, started = stopwatch](qint64 count, qint64) {
        *received = count;
        // Long enough to measure; the rest is not waited for.
        if (started.elapsed() > kDownloadCutMs)
            token->cancel(QStringLiteral("DownloadCut"));
    };
    // A failed download is not passed on: the bytes so far and the time spent still give a speed,
    // and no bytes at all give 0, which run() rates Bad.
    try {
        co_await client->download(address, file, request);
    } catch (const std::exception &) {
        qCCritical(lcApp).noquote() << "network_test _download[" + address + "] error";
    }
    // Read before closing and deleting, so that the cleanup does not lengthen the measured time.
    const qint64 elapsed = stopwatch.elapsed();
    client->close();
    QFile::remove(file);
    co_return std::make_pair(elapsed, *received);
}

// Asks the backend for the node's address; an empty string means failure. The message for a
// backend or transport error is shown here, and run() then turns the empty address into a failed
// step.
QCoro::Task<QString> NetworkTestController::_getConnectUri()
{
    QPointer<NetworkTestController> self(this);
    const Node node = NodeService::instance().current();
    std::function<QCoro::Task<QJsonObject>()> action = [node] { return NodeProxy::instance().acquire(node.id, node.nodeId); };
    QString address;
    try {
        const std::optional<QJsonObject> answer = co_await api::sessionGuard(action);
        if (answer && self) {
            m_allowPing = answer->value(QStringLiteral("allowPing")).toBool(true);
            address = answer->value(QStringLiteral("uri")).toString();
        }
    } catch (const JrpcError &error) {
        if (error.code() == -403)
            Messenger::instance().show(QString::fromUtf8(kNoPermission));
        else if (error.code() == -404)
            Messenger::instance().show(QString::fromUtf8(kNodeUnavailable));
        else
            Messenger::instance().showServiceError();
    } catch (const TransportError &) {
        Messenger::instance().showWithUrl();
    }
    co_return address;
}

QCoro::Task<bool> NetworkTestController::_pingNode(QString address)
{
    QPointer<NetworkTestController> self(this);
    // A node that does not allow pings passes as Good, without a measurement or a report line.
    if (!m_allowPing) {
        setLevel(NodeConnection, Good);
        co_return true;
    }
    const std::optional<Profile> profile = Profile::parse(address);
    if (profile) {
        const std::pair<double, double> measured = co_await _ping(profile->host);
        if (!self)
            co_return false;
        const double latency = measured.first;
        const double loss = measured.second;
        append(QStringLiteral("線路狀態: %1ms, %2%\n").arg(fixed2(latency), fixed2(loss)));
        if (testing())
            setLevel(NodeConnection, loss > 90 ? Bad : (latency > 250 || loss > 10) ? Fair : Good);
    } else if (testing()) {
        append(QStringLiteral("線路狀態: 解析錯誤"));
        setLevel(NodeConnection, Bad);
    }
    // Fair and Good pass. NotMeasured fails along with Bad; a cancel during the pings leaves it
    // behind.
    co_return m_results.at(NodeConnection) > Bad;
}

// Times round trips to the node's own port. Unlike in _ping(), loss is taken from the rounds
// actually made, so a cancel does not add to it.
QCoro::Task<void> NetworkTestController::_pingWD(QString address)
{
    QPointer<NetworkTestController> self(this);
    const std::optional<Profile> profile = Profile::parse(address);
    if (!profile) {
        if (testing()) {
            append(QStringLiteral("國際網路: 解析錯誤"));
            setLevel(InternationalNetwork, Bad);
        }
        co_return;
    }
    int rounds = 0;
    int successes = 0;
    qint64 successTotal = 0;
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (int round = 0; round < kPingRounds; ++round) {
        if (stateValue() < 0)
            break;
        const int time = co_await Net::ping(profile->host, profile->port.toInt(), std::chrono::seconds(1));
        if (!self)
            co_return;
        ++rounds;
        // 0 is an answer faster than a millisecond, not a loss.
        if (time >= 0) {
            ++successes;
            successTotal += time;
        }
    }
    // The reported time is wall-clock time per round and includes lost rounds, while the level
    // uses the average of the answered ones. Eight answers of 50 ms and two losses of 1000 ms each
    // report 240 ms and 20 percent loss; the average is 50, and the loss makes it Fair.
    const double perRound = rounds > 0 ? double(stopwatch.elapsed()) / rounds : 0.0;
    const double loss = rounds > 0 ? (1.0 - double(successes) / rounds) * 100.0 : 100.0;
    append(QStringLiteral("國際網路: %1ms, %2%\n").arg(fixed2(perRound), fixed2(loss)));
    if (testing()) {
        const double average = successes > 0 ? double(successTotal) / successes : 1000.0;
        setLevel(InternationalNetwork, loss > 90 ? Bad : (average > 500 || loss > 10) ? Fair : Good);
    }
}
