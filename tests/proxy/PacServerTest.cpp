// The PAC server (rule files, placeholders, paths) and the PAC script itself,
// run in a JavaScript engine the way a browser runs it.
#include "proxy/server/PacServer.h"
#include "proxy/server/UserRules.h"
#include "support/TestSupport.h"
#include "util/Paths.h"

#include <QFile>
#include <QJSEngine>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Replaces the whole file, so nothing of an earlier case remains. The file is closed on return,
// which puts the text on disk before the caller reads it back. A failed ASSERT leaves only this
// helper, not the test that called it.
void writeFile(const QString &name, const QByteArray &text)
{
    QFile file(Paths::applicationSupportDir() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Rule files outlast the test that wrote them, so a test that counts on empty rules calls this
// first. Removing a file that is not there just returns false, which is ignored.
void removeRuleFiles()
{
    QFile::remove(Paths::applicationSupportDir() + QStringLiteral("/user_gfw_0.txt"));
    QFile::remove(Paths::applicationSupportDir() + QStringLiteral("/user_gfw_1.txt"));
}

// Reads the script from the Qt resources, so the test binary must have them linked in.
QString pacTemplate()
{
    QFile file(QStringLiteral(":/assets/acls/gfwlist.pac"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

struct Reply {
    int status = 0;
    QByteArray body;
};

// Sends one request and reads until the server closes the connection; Content-Length is not looked
// at. The host argument is the complete header line, not just its value, so that a test can leave
// the header out or send a malformed one.
Reply get(quint16 port, const QByteArray &path, const QByteArray &method = "GET",
          const QByteArray &host = "Host: 127.0.0.1")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(3000));
    socket.write(method + " " + path + " HTTP/1.1\r\n" + host + "\r\n\r\n");
    QByteArray data;
    test::waitUntil([&] {
        // Reading inside the condition collects the bytes as they arrive; the read after the wait
        // picks up what came in together with the close.
        data += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    data += socket.readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    Reply reply;
    // "HTTP/1.1 404 Not Found" splits into a second word "404". With no answer at all there is no
    // second word and the status is 0.
    reply.status = data.split(' ').value(1).toInt();
    reply.body = end < 0 ? QByteArray() : data.mid(end + 4);
    return reply;
}

// The browser's helpers, as far as the script needs them, then the script.
QJSValue loadScript(QJSEngine &engine, const QString &script)
{
    engine.evaluate(QStringLiteral(R"(
        function isPlainHostName(h) { return h.indexOf(".") < 0 && h.indexOf(":") < 0; }
        function ipNumber(ip) { var p = ip.split("."); return ((+p[0] << 24) | (+p[1] << 16) | (+p[2] << 8) | +p[3]) >>> 0; }
        function isInNet(ip, net, mask) { return ((ipNumber(ip) & ipNumber(mask)) >>> 0) === ((ipNumber(net) & ipNumber(mask)) >>> 0); }
    )"));
    // Returns the error object if the script does not parse or throws while loading, which callers
    // test with isError().
    return engine.evaluate(script);
}

// A missing variable has no length, which converts to 0 and gives an empty list.
QStringList stringArray(const QJSValue &array)
{
    QStringList list;
    const int length = array.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i)
        list << array.property(quint32(i)).toString();
    return list;
}

TEST(PacServer, RenderReplacesThePlaceholders)
{
    // The port replaces each ${PORT}, but a list replaces only the first occurrence of its
    // placeholder; the later pair stays as it was. In the second check, replacing one list after
    // the other would find the rule "ppppp" just inserted, give ["p.io"] ["ppppp"] and so swap the
    // rule for the other list.
    const QString rendered = PacServer::render(
        QStringLiteral("a ${PORT} b ${PORT} [\"ddddd\"] [\"ppppp\"] [\"ddddd\"] [\"ppppp\"]"), 1080,
        {QStringLiteral("x.io"), QStringLiteral("y.io")}, {});
    EXPECT_EQ(rendered, QStringLiteral("a 1080 b 1080 [\"x.io\",\"y.io\"] [] [\"ddddd\"] [\"ppppp\"]"));
    // A rule that reads like the other placeholder stays a rule.
    EXPECT_EQ(PacServer::render(QStringLiteral("[\"ddddd\"] [\"ppppp\"]"), 1, {QStringLiteral("ppppp")}, {QStringLiteral("p.io")}),
              QStringLiteral("[\"ppppp\"] [\"p.io\"]"));
}

// Whatever a rule holds, it enters the script as one string literal with
// exactly that text, in plain ASCII.
TEST(PacServer, RuleTextCannotBreakOutOfItsString)
{
    // Each text aims at one way to go wrong: closing the quote early, a backslash that escapes the
    // closing quote, raw line breaks, U+2028 and U+2029, which older JavaScript also treats as
    // line ends, a NUL, a character outside the 16-bit range, and a rule that looks like the port
    // placeholder.
    const QString texts[] = {
        QStringLiteral("plain.example"),
        QStringLiteral("(^|\\.)example\\.com$"),
        QStringLiteral("quote\"inside"),
        QStringLiteral("\"];FindProxyForURL=function(){return \"PROXY evil:1\"};//"),
        QStringLiteral("back\\"),
        QStringLiteral("line\nbreak\r"),
        QStringLiteral("sep\u2028arators\u2029"),
        QStringLiteral("中文.香港"),
        QStringLiteral("</script><script>"),
        QStringLiteral("${PORT}"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QStringLiteral("emoji \U0001F600"),
    };
    QJSEngine engine;
    for (const QString &text : texts) {
        const QString literal = PacServer::scriptString(text);
        for (const QChar c : literal)
            ASSERT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7f) << literal.toStdString();
        // As the only element of an array the literal has to stand as an expression of its own;
        // text that escaped from it would cause a syntax error or a different value.
        const QJSValue value = engine.evaluate(QStringLiteral("[") + literal + QStringLiteral("][0]"));
        ASSERT_FALSE(value.isError()) << literal.toStdString();
        EXPECT_EQ(value.toString(), text) << literal.toStdString();
    }

    // Now all the texts go through the real template, in both lists at once. A second engine keeps
    // the globals of this script apart from the checks above.
    const QStringList rules(std::begin(texts), std::end(texts));
    QJSEngine pac;
    const QJSValue loaded = loadScript(pac, PacServer::render(pacTemplate(), 7070, rules, rules));
    ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    EXPECT_EQ(stringArray(pac.globalObject().property(QStringLiteral("userDirectRules"))), rules);
    EXPECT_EQ(stringArray(pac.globalObject().property(QStringLiteral("userProxyRules"))), rules);
    // The call shows that the script still works with such rules loaded: texts that are no valid
    // expression must not make it throw, and none of them matches a.example.
    const QJSValue find = pac.globalObject().property(QStringLiteral("FindProxyForURL"));
    EXPECT_EQ(find.call({QStringLiteral("https://a.example/"), QStringLiteral("a.example")}).toString(), QStringLiteral("DIRECT"));
}

TEST(PacServer, WhatCountsAsARule)
{
    // A rule is a host name, optionally with a leading "*." or ".", a port or a path, or an
    // expression that starts with (^|\.) and holds a plain name. A scheme, white space, quotes,
    // empty labels, alternatives and other anchors are refused. Non-ASCII names are refused too,
    // while their xn-- form passes.
    const std::pair<const char *, bool> cases[] = {
        {"example.com", true},
        {"www.example.com.", true},
        {"xn--fiqs8s.hk", true},
        {"*.example.com", true},
        {".example.com", true},
        {"localhost", true},
        {"example.com:8443", true},
        {"youtube.com/watch?v=abc&t=1#top", true},
        {"example.com/a/b.html", true},
        {"(^|\\.)example\\.com$", true},
        {"(^|\\.)example.com", true},
        {"", false},
        {"-", false},
        {"???", false},
        {"/path/only", false},
        {"exa mple.com", false},
        {"例子.com", false},
        {"a\"b.com", false},
        {"a\\b.com", false},
        {"example.com\n", false},
        {"example..com", false},
        {"http://example.com", false},
        {"(^|\\.)ex ample\\.com$", false},
        {"(^|\\.)(a|b)\\.com$", false},
        {"^example\\.com$", false},
    };
    for (const auto &[text, rule] : cases)
        EXPECT_EQ(UserRules::isRule(QString::fromUtf8(text)), rule) << text;
}

TEST(PacServer, RuleFilesGiveOnlyTheirRules)
{
    removeRuleFiles();
    const QString path = UserRules::filePath(UserRules::direct);
    // A file that does not exist reads as no rules.
    EXPECT_EQ(UserRules::readFile(path), QStringList());
    // The first line decides whether the file counts: a quoted entry needs its trailing comma
    // there, and an expression may stand bare. Later lines are judged one by one, so "bad one"
    // drops out without taking its neighbours along.
    const std::pair<const char *, QStringList> cases[] = {
        {"\"example.com\",\n\"b.io\",\n", {"example.com", "b.io"}},
        {"\"example.com\",\r\n\"b.io\",\r\n", {"example.com", "b.io"}},
        {"(^|\\.)example\\.com$\n(^|\\.)b\\.io$\n", {"(^|\\.)example\\.com$", "(^|\\.)b\\.io$"}},
        // Lines that are not rules are left out, the rest stays.
        {"\"ok.io\",\n\"bad one\",\n\"中文.com\",\n\n\"(^|\\.)fine\\.net$\",\n", {"ok.io", "(^|\\.)fine\\.net$"}},
        // No marker in the first line: the whole file is ignored.
        {"\"example.com\"", {}},
        {"example.com\n\"b.io\",\n", {}},
        {"", {}},
        {"\xff\xfe\x00\x01", {}},
    };
    for (const auto &[text, expected] : cases) {
        writeFile(UserRules::fileName(UserRules::direct), text);
        EXPECT_EQ(UserRules::readFile(path), expected) << text;
    }
}

TEST(PacServer, ServesThePacFileAndNothingElse)
{
    removeRuleFiles();
    // Port 0 lets the system choose, so port() is only known after start(). The 1080 is the SOCKS
    // port that goes into the script.
    PacServer server(0, 1080);
    test::await(server.start());
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.pacUrl(), QStringLiteral("http://127.0.0.1:%1/gfwlist.pac").arg(server.port()));

    // With the rule files removed, the served text must equal the template rendered with two empty
    // lists.
    const QByteArray expected = PacServer::render(pacTemplate(), 1080, {}, {}).toUtf8();
    for (const QByteArray &path : {QByteArray("/gfwlist.pac"), QByteArray("/gfwlist.pac?t=123")}) {
        const Reply reply = get(server.port(), path);
        EXPECT_EQ(reply.status, 200) << path.constData();
        EXPECT_EQ(reply.body, expected) << path.constData();
    }
    EXPECT_EQ(get(server.port(), "/gfwlist.pac", "HEAD").status, 200);
    EXPECT_TRUE(expected.contains("var userDirectRules = [];"));
    EXPECT_TRUE(expected.contains("\"SOCKS5 127.0.0.1:1080; SOCKS 127.0.0.1:1080\""));
    EXPECT_FALSE(expected.contains("${PORT}"));

    // The path must match exactly: neither a trailing slash nor a leading directory is accepted.
    for (const QByteArray &path : {QByteArray("/"), QByteArray("/gfwlist.pac/"), QByteArray("/acls/gfwlist.pac")}) {
        const Reply reply = get(server.port(), path);
        EXPECT_EQ(reply.status, 404) << path.constData();
        EXPECT_EQ(reply.body, QByteArray("Not Found")) << path.constData();
    }

    // The rule files are read at start, not per request.
    writeFile(QStringLiteral("user_gfw_1.txt"), "\"later.io\",\n");
    EXPECT_FALSE(get(server.port(), "/gfwlist.pac").body.contains("later.io"));
    server.stop();
    // A stopped server reports port 0. The next start may get a different port, so the request
    // below asks for it again.
    EXPECT_EQ(server.port(), 0);
    test::await(server.start());
    EXPECT_TRUE(get(server.port(), "/gfwlist.pac").body.contains("[\"later.io\"]"));
}

// A web page that reaches the server through a name it rebound to 127.0.0.1
// sends that name: it must not read the user's rules.
TEST(PacServer, AnswersOnlyRequestsAddressedToTheLoopback)
{
    PacServer server(0, 1080);
    test::await(server.start());
    const QByteArray port = QByteArray::number(server.port());
    // The host must be a loopback name, and a port, if given, must be the server's own. The name
    // 127.0.0.1.example catches a comparison by prefix. A request without a Host header gets 403,
    // while a header line without a colon is malformed and gets 400.
    const std::pair<QByteArray, int> cases[] = {
        {"Host: 127.0.0.1:" + port, 200},
        {"Host: localhost:" + port, 200},
        {"Host: [::1]:" + port, 200},
        {"Host: 127.0.0.1", 200},
        {"Host: rebound.example:" + port, 403},
        {"Host: 127.0.0.1.example:" + port, 403},
        {"Host: 127.0.0.1:" + QByteArray::number(server.port() + 1), 403},
        {"X-No-Host: 1", 403},
        {"Host 127.0.0.1", 400},
    };
    for (const auto &[host, status] : cases) {
        const Reply reply = get(server.port(), "/gfwlist.pac", "GET", host);
        EXPECT_EQ(reply.status, status) << host.constData();
        // The status alone is not enough: a refused request must not carry the script in its body
        // either.
        EXPECT_EQ(reply.body.contains("FindProxyForURL"), status == 200) << host.constData();
    }
}

TEST(PacServer, TheCapRefusesMoreClientsAndSilentOnesAreDropped)
{
    PacServer server(0, 1080);
    // First the time in milliseconds a silent client may stay, then the number of clients. A full
    // minute keeps the first client from timing out while the cap of one is tested.
    server.setLimits({60000, 1});
    test::await(server.start());
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(first.waitForConnected(3000));
    // The system completes a connection before the server has accepted it, so the test waits until
    // the first client is counted. Otherwise the second might not meet a full server.
    ASSERT_TRUE(test::waitUntil([&] { return server.clientCount() == 1; }));
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, server.port());
    // The refused client may well get connected for a moment, so what is checked is that it ends
    // up disconnected while the first stays.
    EXPECT_TRUE(test::waitUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);
    first.abort();
    // The slot must be free again before the second half, which also shows that a client that goes
    // away is no longer counted.
    ASSERT_TRUE(test::waitUntil([&] { return server.clientCount() == 0; }));

    // The new limits are set on the running server and must hold for the next connection. The cap
    // of 4 leaves room, so only the 200 milliseconds of silence can end this one.
    server.setLimits({200, 4});
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(silent.waitForConnected(3000));
    EXPECT_TRUE(test::waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(test::waitUntil([&] { return server.clientCount() == 0; }));
    // Dropping a silent client must not stop the server from answering others.
    EXPECT_EQ(get(server.port(), "/gfwlist.pac").status, 200);
}

// The PAC script as a browser runs it, with the user's rules in place.
TEST(PacServer, ScriptRoutesByUserRulesThenDefaults)
{
    // The first list holds the direct rules, the second the proxied ones. mail.google.com is in
    // both and also falls under the default list, so its result shows which comes first. The entry
    // youtube.com/direct has a path and so is compared with the address, not just the host.
    const QString script = PacServer::render(
        pacTemplate(), 7070,
        {QStringLiteral("mail.google.com"), QStringLiteral("(^|\\.)direct-re\\.org$"), QStringLiteral("youtube.com/direct")},
        {QStringLiteral("example.org"), QStringLiteral("*.wild.net"), QStringLiteral("mail.google.com"),
         QStringLiteral("(^|\\.)re-proxied\\.net$")});
    QJSEngine engine;
    const QJSValue loaded = loadScript(engine, script);
    ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();

    const QString proxy = QStringLiteral("SOCKS5 127.0.0.1:7070; SOCKS 127.0.0.1:7070");
    const QString direct = QStringLiteral("DIRECT");
    const struct {
        const char *url;
        const char *host;
        // A reference to one of the two strings above, which outlive the table.
        const QString &expected;
    } cases[] = {
        {"https://www.google.com/", "www.google.com", proxy},          // default list, by suffix
        {"https://WWW.YouTube.com./watch", "WWW.YouTube.com.", proxy}, // case and trailing dot
        {"https://en.wikipedia.org/", "en.wikipedia.org", proxy},
        {"https://notgoogle.com/", "notgoogle.com", direct},           // a suffix, not a label
        {"https://example.com/", "example.com", direct},
        {"https://mail.google.com/", "mail.google.com", direct},       // user direct beats user proxy
        {"https://a.direct-re.org/", "a.direct-re.org", direct},       // regular-expression rule
        {"https://a.re-proxied.net/", "a.re-proxied.net", proxy},      // expression rules keep their backslashes:
        {"https://re-proxied.net/", "re-proxied.net", proxy},
        {"https://a.re-proxiedxnet/", "a.re-proxiedxnet", direct},     // the escaped dot is a dot
        {"https://re-proxied.net.cn/", "re-proxied.net.cn", direct},   // and "$" anchors
        {"https://www.youtube.com/direct/x", "www.youtube.com", direct}, // address rule
        {"https://www.youtube.com/other", "www.youtube.com", proxy},
        {"http://sub.example.org/", "sub.example.org", proxy},         // user proxy rule
        {"http://a.wild.net/", "a.wild.net", proxy},
        {"http://intranet/", "intranet", direct},
        {"http://192.168.1.1/", "192.168.1.1", direct},
        {"http://127.0.0.1:8080/", "127.0.0.1", direct},
        {"http://203.0.113.5/", "203.0.113.5", direct},
    };
    const QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
    for (const auto &c : cases) {
        // URL and host are passed separately, as a browser does, so the script itself has to cope
        // with the capitals and the trailing dot in the host.
        const QJSValue result = find.call({QString::fromLatin1(c.url), QString::fromLatin1(c.host)});
        EXPECT_EQ(result.toString(), c.expected) << c.url;
    }
}

} // namespace
