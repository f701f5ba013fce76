/*
 * Runs a five-step connection check as a chain of coroutines: local network, DNS, secure
 * addresses, API addresses and data transfer. press starts or cancels a run; _diagnose walks the
 * steps in order, and each writes its result into m_statuses. The run state is shared by all of
 * them: after a wait a step tests that the object still exists and that the run is still on.
 * m_cancel holds the latest request's token, through which _cancel and the destructor stop it.
 */
#include "controllers/DiagnoseState.h"

#include "http/HttpClient.h"
#include "rpc/JrpcError.h"
#include "rpc/TiroDio.h"
#include "rpc/TiroModule.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/Endpoints.h"
#include "util/Logging.h"
#include "zodevad/DNS.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QCoro::Task<void> pause(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace

// The status list has its full length from the start, because steps are read and written by index.
// Without a registered settings service the support texts are still three entries, all empty.
DiagnoseState::DiagnoseState(QObject *parent)
    : QObject(parent), m_statuses(StepCount, Unchecked)
{
    if (auto *settings = ServiceRegistry::instance().find<SettingService>()) {
        m_supportTexts = {settings->getString(QLatin1String(SettingKeys::kOfficialUrl)).value_or(QString()),
                          settings->getString(QLatin1String(SettingKeys::kSupportEmail)).value_or(QString()),
                          settings->getCryptString(QLatin1String(SettingKeys::kGroupUrl)).value_or(QString())};
    } else {
        m_supportTexts = {QString(), QString(), QString()};
    }
}

DiagnoseState::~DiagnoseState()
{
    // The screen went away mid-run: its request must not go on.
    if (m_cancel)
        m_cancel->cancel(QLatin1String(kUserCancel));
}

QVariantList DiagnoseState::statusesVariant() const
{
    QVariantList list;
    for (int status : m_statuses)
        list.append(status);
    return list;
}

// Relies on worse results having larger numbers. The larger of the two statuses decides: below 1
// there is no advice yet (0), from Fail upwards it is Fail, and anything between gives Pass.
int DiagnoseState::advice() const
{
    const int worst = std::max(m_statuses.at(ApiAddresses), m_statuses.at(DataTransfer));
    if (worst < 1)
        return 0;
    return worst >= Fail ? Fail : Pass;
}

QUrl DiagnoseState::portalUrl()
{
    // The network test's ping host names the portal; only its home page over
    // HTTPS counts here.
    const QString entry = Endpoints::current().netTestUrls.value(0);
    QUrl url(entry.contains(QLatin1String("://")) ? entry : QStringLiteral("https://") + entry);
    url.setScheme(QStringLiteral("https"));
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url;
}

void DiagnoseState::setState(RunState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

// The step must be a valid index into the list. An unchanged status emits nothing.
void DiagnoseState::setStatus(int step, int status)
{
    if (m_statuses.at(step) == status)
        return;
    m_statuses[step] = status;
    Q_EMIT statusesChanged();
}

// Replaces the previous token, so a cancel reaches only the newest request. Every request here
// must take its token from this method or it cannot be stopped.
std::shared_ptr<CancelToken> DiagnoseState::freshToken()
{
    m_cancel = CancelToken::create();
    return m_cancel;
}

// Both the kind and the reason must match. A request cancelled for another reason is treated as an
// ordinary failure of its step.
bool DiagnoseState::isUserCancel(const std::exception &error)
{
    const auto *transport = dynamic_cast<const TransportError *>(&error);
    return transport && transport->kind() == TransportError::Kind::Cancelled &&
           transport->reason() == QLatin1String(kUserCancel);
}

// A press during Cancelling does nothing, so a new run cannot start while the old one is still
// winding down.
void DiagnoseState::press()
{
    if (running())
        _cancel();
    else if (m_state != RunState::Cancelling)
        _diagnose();
}

// Completes at once when nothing runs. Otherwise it waits for the cancel, about 500 ms, and 100 ms
// more. The pointer is passed as a parameter so that it lives in the coroutine's frame.
QCoro::QmlTask DiagnoseState::leave()
{
    return [](QPointer<DiagnoseState> self) -> QCoro::Task<void> {
        if (!self || !self->running())
            co_return;
        co_await self->_cancel();
        co_await pause(100);
    }(QPointer<DiagnoseState>(this));
}

QCoro::Task<void> DiagnoseState::_diagnose()
{
    QPointer<DiagnoseState> self(this);
    if (running() || m_state == RunState::Cancelling)
        co_return;
    // Set before the first wait, so a second press during the opening pause already counts as a
    // cancel.
    setState(RunState::Running);
    m_statuses = QList<int>(StepCount, Unchecked);
    Q_EMIT statusesChanged();
    // The VPN goes down first, so that the steps measure the plain network and not the tunnel.
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>(); vpn && !vpn->isStopped())
        co_await vpn->disconnect();
    co_await pause(500);
    if (!self || !running())
        co_return;

    // A false result ends the run here. After a failure the step has already set Finished; after a
    // cancel, _cancel looks after the state. The pointer is tested before running(), which would
    // otherwise read a destroyed object.
    const bool online = co_await checkLocalNetwork();
    if (!self || !online || !running())
        co_return;
    co_await checkDns();
    if (!self || !running())
        co_return;
    const bool goOn = co_await checkSecureAddresses();
    if (!self || !goOn || !running())
        co_return;
    co_await checkApiAddresses();
    if (!self || !running())
        co_return;
    // With no API address reachable the transfer is not tried and its status stays Unchecked, yet
    // the run still finishes normally.
    if (m_statuses.at(ApiAddresses) != Fail)
        co_await checkDataTransfer();
    if (!self || !running())
        co_return;
    m_cancel.reset();
    setState(RunState::Finished);
}

// Status 200 gives Pass and any other status Partial, since something did answer. Only a request
// without an answer gives Fail, and that ends the whole run.
QCoro::Task<bool> DiagnoseState::checkLocalNetwork()
{
    QPointer<DiagnoseState> self(this);
    setStatus(LocalNetwork, Checking);
    ClientOptions options;
    options.connectTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = kTimeoutMs;
    options.sendTimeoutMs = kTimeoutMs;
    HttpClient client(options);
    RequestOptions request;
    request.cancelToken = freshToken();
    request.statusMustSucceed = false;
    try {
        const QString portal = portalUrl().toString();
        const HttpResponse response = co_await client.get(portal, request);
        if (!self)
            co_return false;
        // Thrown to join the handler below, so an answer without a status is treated like a failed
        // request.
        if (response.statusCode == 0)
            throw std::runtime_error("status code is null");
        setStatus(LocalNetwork, response.statusCode == 200 ? Pass : Partial);
        co_return running();
    } catch (const std::exception &error) {
        if (!self || isUserCancel(error))
            co_return false;
        qCCritical(lcApp).noquote() << "diagnose step 1 error: " + errorText(error);
        setStatus(LocalNetwork, Fail);
        // Must be set here, because _diagnose returns on false without touching the state.
        setState(RunState::Finished);
    }
    co_return false;
}

// Looks up the portal's host with the overseas group first and asks the china group only if that
// gave nothing. The first answering gives Pass, the second Partial, neither Fail. A lookup that
// throws is logged and counts as no answer.
QCoro::Task<void> DiagnoseState::checkDns()
{
    QPointer<DiagnoseState> self(this);
    setStatus(Dns, Checking);
    const QString host = portalUrl().host();
    std::optional<QString> overseas;
    try {
        DNS resolver(DNS::Groups{.china = false, .overseas = true});
        overseas = co_await resolver.lookupAsync(host, false);
    } catch (const std::exception &error) {
        qCCritical(lcApp).noquote() << "diagnose step 2/1 error: " + errorText(error);
    }
    if (!self)
        co_return;
    std::optional<QString> china;
    if (running() && !overseas) {
        co_await pause(500);
        if (!self)
            co_return;
        try {
            DNS resolver(DNS::Groups{.china = true, .overseas = false});
            china = co_await resolver.lookupAsync(host, false);
        } catch (const std::exception &error) {
            qCCritical(lcApp).noquote() << "diagnose step 2/2 error: " + errorText(error);
        }
        if (!self)
            co_return;
    }
    setStatus(Dns, overseas ? Pass : china ? Partial : Fail);
}

// Tries the sites in their listed order and stops at the first that answers. Failures are logged
// and the loop moves on; only a cancel or the loss of the object makes it return early.
QCoro::Task<bool> DiagnoseState::checkSecureAddresses()
{
    QPointer<DiagnoseState> self(this);
    setStatus(SecureAddress, Checking);
    auto &dio = TiroDio::instance();
    const QStringList secureUris = dio.secureUris;
    int chosen = -1;
    for (int index = 0; index < secureUris.size() && chosen < 0; ++index) {
        const QUrl secure(secureUris.at(index));
        ClientOptions options;
        options.connectTimeoutMs = kTimeoutMs;
        options.receiveTimeoutMs = kTimeoutMs;
        HttpClient client(options);
        RequestOptions request;
        request.cancelToken = freshToken();
        try {
            // The fronting site itself, as any browser would reach it.
            const QString site = QStringLiteral("https://") + secure.authority();
            co_await client.get(site, request);
            if (!self)
                co_return false;
            chosen = index;
            qCInfo(lcApp).noquote() << "diagnose step 3 secure url(" + secure.host() + ") pass";
        } catch (const std::exception &error) {
            if (!self || isUserCancel(error))
                co_return false;
            qCCritical(lcApp).noquote() << "diagnose step 3 secure url error: " + errorText(error);
        }
        if (!running())
            co_return false;
    }
    // When sites are listed but none answers, the result is Partial and not Fail, so the run goes
    // on. An empty list passes.
    setStatus(SecureAddress, !secureUris.isEmpty() && chosen < 0 ? Partial : Pass);
    // The choice is handed over before the API steps run; it is -1 when no site was chosen.
    co_await dio.useSecureUri(chosen);
    co_return self && running();
}

QCoro::Task<void> DiagnoseState::checkApiAddresses()
{
    QPointer<DiagnoseState> self(this);
    auto &dio = TiroDio::instance();
    // A copy, so changes to the shared set during the waits below cannot disturb the loop.
    QSet<QString> addresses = dio.apiIps;
    if (addresses.isEmpty()) {
        addresses = co_await dio.updateApiIps();
        if (!self)
            co_return;
    }
    if (addresses.isEmpty()) {
        setStatus(ApiAddresses, Fail);
        co_return;
    }
    setStatus(ApiAddresses, Checking);
    // The backend's port: 443 unless the base addresses name another.
    const int port = QUrl(dio.apis.value(0)).port(443);
    int passed = 0;
    for (const QString &address : std::as_const(addresses)) {
        QTcpSocket socket;
        socket.connectToHost(address, quint16(port));
        // The addresses are tried one after another, each for at most kTimeoutMs, so the longest
        // duration of this step grows with their number.
        const bool connected = co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(kTimeoutMs));
        if (!self)
            co_return;
        if (connected) {
            ++passed;
            qCInfo(lcApp).noquote() << "diagnose step 4 api(" + address + ") pass";
        } else {
            qCCritical(lcApp).noquote() << "diagnose step 4 api(" + address + ") error: " + socket.errorString();
        }
        // Only the connection itself is tested, so the socket is dropped without an orderly close.
        socket.abort();
        if (!running())
            co_return;
    }
    // Of three addresses, three connected give Pass, one or two Partial, none Fail.
    setStatus(ApiAddresses, passed == addresses.size() ? Pass : passed > 0 ? Partial : Fail);
}

// Calls the backend up to twice. A first success gives Pass; a transport error leads to a reset
// and a second try, whose success gives only Partial. A JrpcError counts as success in either try,
// because it shows that the backend replied.
QCoro::Task<void> DiagnoseState::checkDataTransfer()
{
    QPointer<DiagnoseState> self(this);
    setStatus(DataTransfer, Checking);
    const TiroModule system(QStringLiteral("system"));
    // Builds the options anew for each try, because each needs its own cancel token. It uses this,
    // so call it only while the object is known to exist.
    const auto options = [this](int test) {
        JrpcOptions o;
        o.params = QVariantMap{{QStringLiteral("test"), test}};
        o.forceRefresh = true;
        o.sendTimeoutMs = kTimeoutMs;
        o.recvTimeoutMs = kTimeoutMs;
        o.cancelToken = freshToken();
        return o;
    };
    const QString method = QStringLiteral("support");
    // Carries the decision out of the handler, since co_await is not allowed inside a catch block.
    bool retry = false;
    try {
        const JrpcOptions first = options(1);
        co_await system.call(method, first);
        if (!self)
            co_return;
        setStatus(DataTransfer, Pass);
    } catch (const TransportError &error) {
        if (!self || isUserCancel(error))
            co_return;
        qCCritical(lcApp).noquote() << "diagnose step 5/1 dio error: " + errorText(error);
        retry = true;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcApp).noquote() << "diagnose step 5/1 error: " + errorText(error);
        setStatus(DataTransfer, dynamic_cast<const JrpcError *>(&error) ? Pass : Fail);
    }
    if (!retry)
        co_return;

    // The transport may hold a stale choice: start it over and try once more.
    co_await TiroDio::instance().reset();
    co_await pause(500);
    if (!self || !running())
        co_return;
    try {
        const JrpcOptions second = options(2);
        co_await system.call(method, second);
        if (!self)
            co_return;
        setStatus(DataTransfer, Partial);
    } catch (const std::exception &error) {
        if (!self || isUserCancel(error))
            co_return;
        qCCritical(lcApp).noquote() << "diagnose step 5/2 error: " + errorText(error);
        setStatus(DataTransfer, dynamic_cast<const JrpcError *>(&error) ? Partial : Fail);
    }
}

// The state leaves Running before the token is cancelled, so a step that wakes up finds the run
// over and returns. The 500 ms give it time to do so before Cancelled allows a new run.
QCoro::Task<void> DiagnoseState::_cancel()
{
    QPointer<DiagnoseState> self(this);
    setState(RunState::Cancelling);
    // There may be no token yet, as during the opening pause; then the changed state alone stops
    // the run.
    if (m_cancel) {
        m_cancel->cancel(QLatin1String(kUserCancel));
        m_cancel.reset();
    }
    co_await pause(500);
    if (self)
        setState(RunState::Cancelled);
}
