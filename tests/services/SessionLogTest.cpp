// A whole session against the development services (register, e-mail code,
// password, redeem, log-in by order number, connect through a real node) with
// every log line captured at debug level: none of the secrets it used may
// appear in any of them.
#include "RecordingPresenter.h"

#include "../rpc/Backend.h"
#include "proxy/HttpProxy.h"
#include "proxy/Profile.h"
#include "rpc/NodeProxy.h"
#include "rpc/UserProxy.h"
#include "services/VpnService.h"
#include "settings/AppInfo.h"
#include "settings/SettingKeys.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "support/DevStack.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry an object to
// write to.
QStringList g_lines;

// Stores each message as "category: text". The category pointer may be null, and then the line
// starts with the colon.
void collect(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    g_lines << QString::fromLatin1(context.category ? context.category : "") + QStringLiteral(": ") + text;
}

// Captures every line of every category, debug included, while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // The list is emptied and the debug rule set before the handler goes in, so the capture
        // starts clean and misses no debug line after that.
        g_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        m_previous = qInstallMessageHandler(collect);
    }
    ~LogCapture()
    {
        // Puts the earlier handler back and then drops the debug rule, so later tests in this
        // process log as before.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// Notes the token of an account answer as a secret and makes it the session's token, so the calls
// after it run with it. The function returns void because ASSERT_FALSE requires that.
void adopt(const QJsonObject &answer, QStringList &secrets)
{
    const QString token = answer.value("token").toString();
    ASSERT_FALSE(token.isEmpty());
    secrets << token;
    test::await(rpctest::session().setToken(token, answer.value("id").toInteger()));
}

} // namespace

TEST(SessionLog, NoSecretReachesALogLine)
{
    // With the keyfile backend, gsettings writes to a file instead of the desktop's own settings
    // store. The test stops here otherwise, since connecting may change the proxy mode.
    ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    test::DevServices server;
    ASSERT_TRUE(server.start(QStringLiteral("session-log"))) << server.output().toStdString();
    rpctest::freshInstall();
    rpctest::useBase(server.baseUrl());
    RecordingPresenter::install();
    const QString installer =
        QFileInfo(qEnvironmentVariable("PROXY_CONF_HELPER")).absolutePath() + QStringLiteral("/install_helper.sh");
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {installer}), 0);

    QStringList secrets;
    // Capturing starts after the set-up, so the lines come from the session itself. The object
    // lives to the end of the test, and what is declared after it, such as the VPN service, is
    // destroyed while it still captures.
    const LogCapture capture;

    AppInfo::_instance().udid = test::await(UserProxy::instance().udid(QStringLiteral("fp-session-log")));
    adopt(test::await(UserProxy::instance().register_(QStringLiteral("0"), false)), secrets);

    const QString email = QStringLiteral("log-check@tiro.test");
    test::await(UserProxy::instance().sendCode(email, 0));
    // The development services keep sent codes in a mailbox that can be queried, so the code is
    // read from there and no mail has to arrive.
    const auto mailbox = server.client().get(QStringLiteral("/__dev/mailbox?email=") + email);
    const QString code = mailbox.body.value("codes").toArray().first().toObject().value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    secrets << code;
    test::await(UserProxy::instance().confirmCode(email, code, 0));

    // The check at the end is a plain substring search, so the password is a text that would not
    // turn up in a log line by chance.
    const QString password = QStringLiteral("pw-never-logged-4711");
    secrets << password;
    adopt(test::await(UserProxy::instance().changePassword(password)), secrets);
    const QString redeemCode = QStringLiteral("PRO7DAYS");
    secrets << redeemCode;
    test::await(UserProxy::instance().redeem(redeemCode));

    const QString tradeNo = QStringLiteral("T20261101000001");
    secrets << tradeNo;
    // This is the third token of the session, after those from registering and from changing the
    // password. The earlier ones stay in the list, so all three are searched for.
    adopt(test::await(UserProxy::instance().loginByTradeNo(tradeNo)), secrets);

    // Connect through the recommended node, served by a real ss-server.
    const std::optional<Node> node = test::await(NodeProxy::instance().recommended());
    ASSERT_TRUE(node);
    const QString uri = test::await(NodeProxy::instance().acquire(node->id, node->nodeId)).value("uri").toString();
    const auto profile = Profile::parse(uri);
    ASSERT_TRUE(profile);
    // The password is listed beside the whole URI because a line could show it alone, and a search
    // for the URI would not find that.
    secrets << uri << profile->password;
    test::NodeServer nodeServer(*profile);
    ASSERT_TRUE(nodeServer.waitUntilUp());

    test::await(SettingService::instance().setInt(QLatin1String(SettingKeys::kWintunMode), 0));
    VpnService vpn;
    HttpProxy *proxy = vpn.httpProxy();
    ASSERT_TRUE(proxy);
    const auto resources = test::makeClientResources(QStringLiteral("session-log"), QStringLiteral("trl"), false);
    ASSERT_TRUE(resources);
    // The resource path and the client name are set before the wait for startupChecked(), and
    // prepare() and connect() come after it.
    proxy->setResourcePath(resources->dir);
    proxy->setClientName(resources->clientName);
    ASSERT_TRUE(test::waitUntil([&] { return proxy->startupChecked(); }));
    ASSERT_TRUE(test::await(vpn.prepare()));
    ASSERT_TRUE(test::await(vpn.connect(uri, ProxyMode::all)));
    ASSERT_TRUE(test::waitUntil([&] { return vpn.state() == ProxyState::connected; }));
    EXPECT_TRUE(test::await(vpn.disconnect()));
    // Waits for the state as well as for the result of disconnect(), so that the lines written on
    // the way down are in the list before it is searched.
    ASSERT_TRUE(test::waitUntil([&] { return vpn.state() == ProxyState::disconnected; }));

    // The debug lines were really on: the session did log.
    EXPECT_TRUE(std::any_of(g_lines.begin(), g_lines.end(), [](const QString &l) { return l.contains("[JRPC] call"); }));
    for (const QString &secret : secrets) {
        // An empty string is contained in every line, so an empty secret would fail against all of
        // them and tell nothing.
        ASSERT_FALSE(secret.isEmpty());
        for (const QString &line : g_lines)
            EXPECT_FALSE(line.contains(secret)) << "secret " << secret.toStdString() << " in: " << line.toStdString();
    }
}
