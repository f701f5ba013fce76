// The devserver as the client meets it: the signed envelope, sessions, every
// method's result shape for a seeded user, the error codes the screens map,
// payments, and state that survives a restart.
#include "DevServerClient.h"
#include "DevServerProcess.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace devtest;

namespace {

// Int is stricter than Number: 3 passes both, 3.5 passes Number alone. TextOrNull is for members
// that must be present but may be null.
enum class Kind { Int, Text, Bool, List, Object, TextOrNull, Number };

// A member name and its expected type. Names are looked up as Latin-1, so they have to be plain
// ASCII literals.
struct Member {
    const char *name;
    Kind kind;
};

// Checks that the object has every member with the given JSON type.
::testing::AssertionResult hasShape(const QJsonValue &value, std::initializer_list<Member> members)
{
    if (!value.isObject())
        return ::testing::AssertionFailure() << "not an object: " << QJsonDocument(QJsonArray{value}).toJson().toStdString();
    const QJsonObject object = value.toObject();
    for (const Member &m : members) {
        // A missing member reads as undefined, which is neither null nor any other type, so even
        // TextOrNull fails for it. Members that are not in the list are ignored.
        const QJsonValue v = object.value(QLatin1String(m.name));
        bool ok = false;
        switch (m.kind) {
        // toInteger gives 0 for a number that is not whole, so 3.5 compares with 0 and fails,
        // while 3.0 compares with 3 and passes.
        case Kind::Int: ok = v.isDouble() && v.toDouble() == double(v.toInteger()); break;
        case Kind::Number: ok = v.isDouble(); break;
        case Kind::Text: ok = v.isString(); break;
        case Kind::Bool: ok = v.isBool(); break;
        case Kind::List: ok = v.isArray(); break;
        case Kind::Object: ok = v.isObject(); break;
        case Kind::TextOrNull: ok = v.isString() || v.isNull(); break;
        }
        if (!ok)
            return ::testing::AssertionFailure() << "member \"" << m.name << "\" missing or of the wrong type in "
                                                 << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Base64 in its URL alphabet, where "-" and "_" replace "+" and "/". An ssr link uses it twice,
// for the whole body and again for some values inside it.
QString decodeBlock(const QString &block)
{
    return QString::fromLatin1(QByteArray::fromBase64(block.toLatin1(), QByteArray::Base64UrlEncoding));
}

// The tests share one server and its data, so they use separate fingerprints. Those that log in as
// a seeded user also depend on the order: the order test leaves account 10000001 with a PREMIUM
// plan and the upgrade test moves 10000002 off LITE. Tests that expect the seeded plans therefore
// stand before them.
class DevServerApi : public ::testing::Test {
protected:
    // The server starts on a fresh directory, so nothing from an earlier run is seen. Its output
    // is printed when it does not start.
    static void SetUpTestSuite()
    {
        server = std::make_unique<DevServerProcess>(test::freshDir(QStringLiteral("devserver-api")));
        ASSERT_TRUE(server->start()) << server->peer->output().toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    // Gets a device id for the fingerprint and returns a client that carries it, without a
    // session. The helpers use EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    static Client device(const QString &fingerprint)
    {
        Client c = server->client();
        const Reply r = c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("udid"),
                               {{QStringLiteral("fingerprint"), fingerprint}}, false);
        EXPECT_EQ(r.status, 200);
        c.udid = r.result().toString();
        return c;
    }
    // Registers the device and adopts the answer, which gives the client its user id and token. A
    // fingerprint seen before leads back to the same anonymous account.
    static Client registered(const QString &fingerprint)
    {
        Client c = device(fingerprint);
        const Reply r = c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("register"),
                               {{QStringLiteral("ex"), QStringLiteral("0")}, {QStringLiteral("x86"), true}});
        EXPECT_EQ(r.status, 200);
        c.adopt(r);
        return c;
    }
    // Logs in to an existing account from a device of its own. Two calls with different
    // fingerprints give two devices on one account, which the device test relies on.
    static Client loggedIn(const QString &account, const QString &password, const QString &fingerprint)
    {
        Client c = device(fingerprint);
        const Reply r = c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("login"),
                               {{QStringLiteral("username"), account}, {QStringLiteral("password"), password}});
        EXPECT_EQ(r.status, 200) << QJsonDocument(r.body).toJson().toStdString();
        c.adopt(r);
        return c;
    }
    // Shorthand for the users module. The version defaults to v1, so methods that live under v2,
    // such as plans, must name it.
    static Reply users(const Client &c, const QString &method, const Params &params = {}, const char *version = "v1")
    {
        return c.call(QLatin1String(version), QStringLiteral("users"), method, params);
    }

    // Owned by the suite: made in SetUpTestSuite, released in TearDownTestSuite, and null outside
    // that span.
    static std::unique_ptr<DevServerProcess> server;
};

std::unique_ptr<DevServerProcess> DevServerApi::server;

TEST_F(DevServerApi, SignedCallIsAnsweredAndAlteredOnesAreRefused)
{
    Client c = device(QStringLiteral("fp-envelope"));
    EXPECT_EQ(c.get(QStringLiteral("/api/status")).status, 200);

    // The blank value is there on purpose: a parameter with an empty string has to go through
    // signing and checking as well.
    const Params params{{QStringLiteral("fingerprint"), QStringLiteral("fp-envelope")}, {QStringLiteral("blank"), QString()}};
    const QString path = QStringLiteral("/api/v1/users/udid");
    // Builds the signed query for this body, with the signature as its last entry. The alterations
    // below rely on that position.
    const Params query = c.query(params, false);
    const Reply good = c.post(path, query, params);
    ASSERT_EQ(good.status, 200);
    EXPECT_EQ(good.result().toString(), c.udid) << "the device id is stable per fingerprint";

    // Each alteration after signing must be refused with an error object.
    const std::vector<std::pair<const char *, std::function<void(Params &, Params &)>>> alterations{
        {"body value", [](Params &, Params &b) { b[0].second = QStringLiteral("fp-other"); }},
        {"added body value", [](Params &, Params &b) { b.append({QStringLiteral("extra"), 1}); }},
        {"query value", [](Params &q, Params &) { q[1].second = 2; }},
        {"signature", [](Params &q, Params &) { q.last().second = QStringLiteral("0123456789abcdef0123456789abcdef"); }},
        {"no signature", [](Params &q, Params &) { q.removeLast(); }},
    };
    for (const auto &[name, alter] : alterations) {
        // Fresh copies for each round, so every request differs from the good one in a single
        // point.
        Params q = query;
        Params b = params;
        alter(q, b);
        const Reply bad = c.post(path, q, b);
        EXPECT_EQ(bad.status, 400) << name;
        // A refusal needs more than the HTTP status: the error object must carry a code other than
        // 0 and a message that is not empty.
        EXPECT_NE(bad.code(), 0) << name;
        EXPECT_FALSE(bad.body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().isEmpty()) << name;
    }

    // A query parameter replaces a body parameter of the same name in the signature.
    const Params body{{QStringLiteral("fingerprint"), QStringLiteral("fp-envelope")}, {QStringLiteral("os"), QStringLiteral("body-os")}};
    EXPECT_EQ(c.post(path, c.query(body, false), body).status, 200);

    const Reply unknown = c.call(QStringLiteral("v1"), QStringLiteral("nodes"), QStringLiteral("list"));
    EXPECT_EQ(unknown.status, 404) << "nodes live under v2 only";
}

TEST_F(DevServerApi, SessionsAreCheckedAndEnd)
{
    Client c = registered(QStringLiteral("fp-session"));
    ASSERT_GT(c.id, 0);
    EXPECT_EQ(users(c, QStringLiteral("info")).status, 200);

    // Three ways to have no valid session: a token nobody was given, a real token with another
    // user's id, and neither id nor token. All are answered alike, with status 401 and code -401.
    Client stranger = c;
    stranger.token = QStringLiteral("ffffffffffffffffffffffffffffffff");
    Client otherUser = c;
    // 1001 is a seeded account that exists, so this shows that the token is checked against the
    // user it was issued to.
    otherUser.id = 1001;
    Client loggedOut = c;
    loggedOut.id = 0;
    loggedOut.token.clear();
    for (const Client &bad : {stranger, otherUser, loggedOut}) {
        const Reply r = users(bad, QStringLiteral("info"));
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.code(), -401);
    }

    // Expired sessions are refused the same way.
    ASSERT_EQ(c.get(QStringLiteral("/__dev/expire_sessions?user_id=%1").arg(c.id)).status, 200);
    EXPECT_EQ(users(c, QStringLiteral("info")).code(), -401);

    // The same fingerprint gives the same device id and so the same account, but with a new
    // session.
    Client again = registered(QStringLiteral("fp-session"));
    EXPECT_EQ(again.id, c.id) << "the device gets its anonymous account back";
    EXPECT_EQ(users(again, QStringLiteral("logout")).status, 200);
    // Logging out ends the session on the server: the client object still sends the same token and
    // is refused.
    EXPECT_EQ(users(again, QStringLiteral("info")).code(), -401);
}

TEST_F(DevServerApi, RegistrationGivesATrialThatCanConnect)
{
    Client c = device(QStringLiteral("fp-register"));
    // The first registration on a device makes the account, so isNew is above 0. The second,
    // below, returns the same id with isNew 0.
    const Reply first = users(c, QStringLiteral("register"), {{QStringLiteral("ex"), QStringLiteral("0")}, {QStringLiteral("x86"), true}});
    ASSERT_TRUE(hasShape(first.result(), {{"token", Kind::Text}, {"id", Kind::Int}, {"isNew", Kind::Int}}));
    EXPECT_GT(first.result()[QStringLiteral("isNew")].toInt(), 0);
    c.adopt(first);

    const Reply second = users(c, QStringLiteral("register"), {{QStringLiteral("ex"), QStringLiteral("0")}, {QStringLiteral("x86"), true}});
    EXPECT_EQ(second.result()[QStringLiteral("isNew")].toInt(), 0);
    EXPECT_EQ(second.result()[QStringLiteral("id")].toInteger(), c.id);
    // The second registration answered with a session too; the later calls use that one.
    c.adopt(second);

    const Reply info = users(c, QStringLiteral("info"));
    EXPECT_FALSE(info.result()[QStringLiteral("passwordSet")].toBool());
    EXPECT_TRUE(info.result()[QStringLiteral("inviterCode")].toString().isEmpty());
    // A new account starts with exactly one plan, of type 4 and with state 0, the state that the
    // seeded user's plan in force also has.
    const QJsonArray plans = users(c, QStringLiteral("plans"), {}, "v2").result().toArray();
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0][QStringLiteral("type")].toInt(), 4);
    EXPECT_EQ(plans[0][QStringLiteral("state")].toInt(), 0);

    // With 0 for both ids the call names no particular node and still has to bring back a usable
    // link for the trial plan.
    const Reply profile = c.call(QStringLiteral("v2"), QStringLiteral("nodes"), QStringLiteral("acquire"),
                                 {{QStringLiteral("node_id"), 0}, {QStringLiteral("inode_id"), 0}});
    ASSERT_EQ(profile.status, 200);
    EXPECT_TRUE(profile.result()[QStringLiteral("uri")].toString().startsWith(QLatin1String("ssr://")));

    // The device id must be one the server has handed out. An invented one gets -406, the code
    // that the log-in test expects as well.
    Client unknown = server->client();
    unknown.udid = QStringLiteral("not-a-device-id");
    EXPECT_EQ(users(unknown, QStringLiteral("register"), {{QStringLiteral("ex"), QStringLiteral("0")}}).code(), -406);
}

TEST_F(DevServerApi, LogInAndPasswordCodes)
{
    Client c = device(QStringLiteral("fp-login"));
    struct Case {
        const char *account;
        const char *password;
        int code;
    };
    // A wrong password and an unknown account give the same code, so the answer does not tell
    // which was wrong. The last row logs in by email with other capitals. A code of 0 is what a
    // reply without an error reports.
    for (const Case &k : {Case{"10000001", "wrong-pass", -401}, Case{"nobody", "secret123", -401}, Case{"10000001", "secret123", 0},
                          Case{"DEMO@tiro.test", "secret123", 0}}) {
        const Reply r = users(c, QStringLiteral("login"), {{QStringLiteral("username"), QLatin1String(k.account)},
                                                           {QStringLiteral("password"), QLatin1String(k.password)}});
        EXPECT_EQ(r.code(), k.code) << k.account << " / " << k.password;
        if (k.code == 0) {
            EXPECT_TRUE(hasShape(r.result(), {{"token", Kind::Text}, {"id", Kind::Int}}));
        }
    }
    // Right account and password, but an unknown device id: the refusal is -406 and not the -401
    // of bad credentials.
    Client noDevice = c;
    noDevice.udid = QStringLiteral("ffff");
    EXPECT_EQ(users(noDevice, QStringLiteral("login"), {{QStringLiteral("username"), QStringLiteral("10000001")},
                                                        {QStringLiteral("password"), QStringLiteral("secret123")}}).code(),
              -406);

    // Setting a first password needs no old one; changing it does.
    Client fresh = registered(QStringLiteral("fp-password"));
    const Reply set = users(fresh, QStringLiteral("change_password"), {{QStringLiteral("new_password"), QStringLiteral("first123")}});
    ASSERT_EQ(set.status, 200);
    // Copied before `fresh` adopts the answer, so it keeps the token from before the password
    // change and can show that this token no longer works.
    Client old = fresh;
    fresh.adopt(set);
    EXPECT_EQ(users(old, QStringLiteral("info")).code(), -401) << "the old session ends with the old password";
    // A wrong old password gets -403 and leaves the password and session as they were, since the
    // next call succeeds with the right one.
    EXPECT_EQ(users(fresh, QStringLiteral("change_password"), {{QStringLiteral("new_password"), QStringLiteral("second123")},
                                                              {QStringLiteral("password"), QStringLiteral("wrong1")}}).code(),
              -403);
    const Reply changed = users(fresh, QStringLiteral("change_password"), {{QStringLiteral("new_password"), QStringLiteral("second123")},
                                                                          {QStringLiteral("password"), QStringLiteral("first123")}});
    ASSERT_EQ(changed.status, 200);
    fresh.adopt(changed);
    // The anonymous account already has a username. It is read here so that the log-in below can
    // use it from another device with the new password.
    const QString account = users(fresh, QStringLiteral("info")).result()[QStringLiteral("username")].toString();
    EXPECT_EQ(users(c, QStringLiteral("login"), {{QStringLiteral("username"), account}, {QStringLiteral("password"), QStringLiteral("second123")}}).status,
              200);
}

TEST_F(DevServerApi, OrderNumberRecovery)
{
    Client c = device(QStringLiteral("fp-trade"));
    // An unknown order number gives -404 both for logging in and for resetting the password.
    EXPECT_EQ(users(c, QStringLiteral("login_by_trade_no"), {{QStringLiteral("trade_no"), QStringLiteral("T000000")}}).code(), -404);
    EXPECT_EQ(users(c, QStringLiteral("reset_password_by_trade_no"),
                    {{QStringLiteral("trade_no"), QStringLiteral("T000000")}, {QStringLiteral("new_password"), QStringLiteral("abcdef")}})
                  .code(),
              -404);
    // The order number alone opens the account it was paid from, here the seeded user with id
    // 1001.
    const Reply r = users(c, QStringLiteral("login_by_trade_no"), {{QStringLiteral("trade_no"), QStringLiteral("T20261101000001")}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.result()[QStringLiteral("id")].toInteger(), 1001);
}

TEST_F(DevServerApi, EmailCodesBindChangeAndRecover)
{
    Client c = registered(QStringLiteral("fp-mail"));
    // The type says what a code is for: 0 binds an address, 3 changes it and 1 recovers the
    // account. A code is sent and confirmed under the same type.
    auto send = [&](const Client &who, const QString &email, int type) {
        return users(who, QStringLiteral("send_code"), {{QStringLiteral("email"), email}, {QStringLiteral("type"), type}});
    };
    auto confirm = [&](const Client &who, const QString &email, const QString &code, int type) {
        return users(who, QStringLiteral("confirm_code"), {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}, {QStringLiteral("type"), type}});
    };
    // Reads the codes sent to an address from the development mailbox. Index 0 is the latest,
    // which matters once an address has received more than one.
    auto mailbox = [&](const QString &email) {
        return c.get(QStringLiteral("/__dev/mailbox?email=") + email).body[QStringLiteral("codes")].toArray();
    };

    // The refusals are tried before anything is bound, because the answers change afterwards: type
    // 3 is refused without a bound address, and type 0 is refused with one.
    EXPECT_EQ(send(c, QStringLiteral("demo@tiro.test"), 0).code(), -406) << "address of another account";
    EXPECT_EQ(send(c, QStringLiteral("new@tiro.test"), 3).code(), -401) << "nothing bound to change yet";
    ASSERT_EQ(send(c, QStringLiteral("new@tiro.test"), 0).status, 200);
    EXPECT_EQ(send(c, QStringLiteral("new@tiro.test"), 0).code(), -403) << "one code per 60 s";
    const QJsonArray codes = mailbox(QStringLiteral("new@tiro.test"));
    // One entry only: the second send, refused as too early, must not have produced another code.
    ASSERT_EQ(codes.size(), 1);
    const QString code = codes[0][QStringLiteral("code")].toString();
    EXPECT_EQ(code.size(), 6);
    // The wrong code is "000000", or "111111" if that happens to be the real one. This failed
    // attempt does not use up the code, since the right one is accepted next.
    EXPECT_EQ(confirm(c, QStringLiteral("new@tiro.test"), code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"), 0).code(), -403);
    ASSERT_EQ(confirm(c, QStringLiteral("new@tiro.test"), code, 0).status, 200);
    EXPECT_EQ(users(c, QStringLiteral("info")).result()[QStringLiteral("email")].toString(), QStringLiteral("new@tiro.test"));
    EXPECT_EQ(send(c, QStringLiteral("other@tiro.test"), 0).code(), -401) << "already bound";

    // Changing the address (type 3).
    ASSERT_EQ(send(c, QStringLiteral("changed@tiro.test"), 3).status, 200);
    ASSERT_EQ(confirm(c, QStringLiteral("changed@tiro.test"), mailbox(QStringLiteral("changed@tiro.test"))[0][QStringLiteral("code")].toString(), 3).status, 200);
    EXPECT_EQ(users(c, QStringLiteral("info")).result()[QStringLiteral("email")].toString(), QStringLiteral("changed@tiro.test"));

    // Recovery (type 1) works without a session.
    Client anonymous = device(QStringLiteral("fp-mail-2"));
    const Params reset{{QStringLiteral("email"), QStringLiteral("changed@tiro.test")}, {QStringLiteral("new_password"), QStringLiteral("mailpass1")}};
    EXPECT_EQ(send(anonymous, QStringLiteral("nobody@tiro.test"), 1).code(), -401);
    EXPECT_EQ(users(anonymous, QStringLiteral("reset_password_by_email"),
                    {{QStringLiteral("email"), QStringLiteral("nobody@tiro.test")}, {QStringLiteral("new_password"), QStringLiteral("mailpass1")}})
                  .code(),
              -404);
    // Knowing the address is not enough: the reset is refused with -403 until a code for it has
    // been confirmed.
    EXPECT_EQ(users(anonymous, QStringLiteral("reset_password_by_email"), reset).code(), -403) << "no confirmed code yet";
    // A client with neither session nor device id can ask for a recovery code and confirm it. The
    // reset is then made by `anonymous`, so the confirmation belongs to the address and not to the
    // client that gave it.
    Client bare = anonymous;
    bare.udid.clear();
    // This address got its type 3 code moments earlier, yet the type 1 code is sent without
    // waiting out the 60 s.
    ASSERT_EQ(send(bare, QStringLiteral("changed@tiro.test"), 1).status, 200);
    ASSERT_EQ(confirm(bare, QStringLiteral("changed@tiro.test"), mailbox(QStringLiteral("changed@tiro.test"))[0][QStringLiteral("code")].toString(), 1).status, 200);
    const Reply done = users(anonymous, QStringLiteral("reset_password_by_email"), reset);
    ASSERT_EQ(done.status, 200);
    // The reset answers with the id of the account that owns the address, the one registered at
    // the top of this test.
    EXPECT_EQ(done.result()[QStringLiteral("id")].toInteger(), c.id);
    EXPECT_EQ(users(anonymous, QStringLiteral("reset_password_by_email"), reset).code(), -403) << "a confirmation is used once";
}

TEST_F(DevServerApi, EveryMethodAnswersItsShapeForTheSeededUser)
{
    // The seeded user has plans, devices, orders, coupons and tickets, so the lists below have
    // entries to check.
    Client c = loggedIn(QStringLiteral("10000001"), QStringLiteral("secret123"), QStringLiteral("fp-shapes"));
    // Calls a method, expects status 200 and returns the result. A failure names the module and
    // method and does not stop the others from being checked.
    auto call = [&](const char *version, const char *module, const char *method, const Params &params = {}) {
        const Reply r = c.call(QLatin1String(version), QLatin1String(module), QLatin1String(method), params);
        EXPECT_EQ(r.status, 200) << module << "/" << method << ": " << QJsonDocument(r.body).toJson().toStdString();
        return r.result();
    };
    // An empty list is a failure here: without an item the loop would check nothing and the shape
    // would pass unseen.
    auto eachHas = [](const QJsonValue &list, std::initializer_list<Member> members) {
        EXPECT_TRUE(list.isArray());
        EXPECT_FALSE(list.toArray().isEmpty());
        for (const QJsonValue &item : list.toArray())
            EXPECT_TRUE(hasShape(item, members));
    };

    EXPECT_TRUE(hasShape(call("v1", "users", "info"), {{"username", Kind::Text}, {"email", Kind::Text}, {"inviteCode", Kind::Text},
                                                       {"inviterCode", Kind::Text}, {"passwordSet", Kind::Bool}, {"level", Kind::Int},
                                                       {"plans", Kind::List}}));
    const QJsonValue plans = call("v2", "users", "plans");
    eachHas(plans, {{"type", Kind::Int}, {"duration", Kind::Int}, {"dataQuota", Kind::Number}, {"dataUsed", Kind::Number},
                    {"maxDevices", Kind::Int}, {"state", Kind::Int}});
    EXPECT_EQ(plans[0][QStringLiteral("state")].toInt(), 0) << "the plan in force comes first";
    EXPECT_TRUE(QDateTime::fromString(plans[0][QStringLiteral("expiresAt")].toString(), Qt::ISODate).isValid());

    // upgradeInfo is keyed by the type of the plan the user has, written as text: "1" holds the
    // offers for a PRO plan.
    const QJsonObject upgrade = call("v2", "users", "upgrade").toObject()[QStringLiteral("upgradeInfo")].toObject();
    ASSERT_TRUE(upgrade.contains(QStringLiteral("1"))) << "a PRO plan can be upgraded";
    eachHas(upgrade[QStringLiteral("1")], {{"type", Kind::Int}, {"amount", Kind::Int}});

    const QJsonValue devices = call("v1", "users", "devices");
    eachHas(devices, {{"id", Kind::Int}, {"name", Kind::Text}, {"platform", Kind::Int}, {"current", Kind::Bool}, {"updatedAt", Kind::Text}});
    // Counts the devices flagged as current. Exactly one must be, the device this client logged in
    // from.
    int current = 0;
    for (const QJsonValue &d : devices.toArray())
        current += d[QStringLiteral("current")].toBool() ? 1 : 0;
    EXPECT_EQ(current, 1);

    const QJsonValue groups = call("v2", "nodes", "list");
    eachHas(groups, {{"name", Kind::Text}, {"items", Kind::List}});
    // The union of node types over all groups. The seed has to cover 0 to 3, and at least one
    // group without nodes, so that a client meets each of these cases.
    QSet<int> types;
    bool emptyGroup = false;
    for (const QJsonValue &g : groups.toArray()) {
        emptyGroup |= g[QStringLiteral("items")].toArray().isEmpty();
        for (const QJsonValue &n : g[QStringLiteral("items")].toArray()) {
            EXPECT_TRUE(hasShape(n, {{"id", Kind::Int}, {"type", Kind::Int}, {"name", Kind::Text}, {"region", Kind::Text},
                                     {"nodeId", Kind::Int}, {"features", Kind::Text}, {"iconUri", Kind::TextOrNull}}));
            types.insert(n[QStringLiteral("type")].toInt());
        }
    }
    EXPECT_EQ(types, (QSet<int>{0, 1, 2, 3}));
    EXPECT_TRUE(emptyGroup);
    EXPECT_TRUE(hasShape(call("v2", "nodes", "recommended"), {{"id", Kind::Int}, {"nodeId", Kind::Int}, {"name", Kind::Text}}));

    eachHas(call("v2", "plans", "list"), {{"id", Kind::Int}, {"type", Kind::Int}, {"name", Kind::Text}, {"dataQuota", Kind::Int},
                                          {"maxDevices", Kind::Int}, {"validity", Kind::Int}, {"price", Kind::Int},
                                          {"listPrice", Kind::Int}, {"label", Kind::TextOrNull}, {"recommended", Kind::Bool}});
    // The comparison is a table without member names, so the only thing to check is that every row
    // has four cells.
    for (const QJsonValue &row : call("v2", "plans", "compare").toArray())
        EXPECT_EQ(row.toArray().size(), 4);
    const QJsonValue orders = call("v2", "orders", "list");
    eachHas(orders, {{"id", Kind::Int}, {"type", Kind::Int}, {"paymentChannel", Kind::Text}, {"name", Kind::Text}, {"amount", Kind::Int},
                     {"createdAt", Kind::Text}, {"state", Kind::Int}});
    // Text is not enough for a date: it has to parse as ISO 8601, as the plan's expiry does above.
    for (const QJsonValue &o : orders.toArray())
        EXPECT_TRUE(QDateTime::fromString(o[QStringLiteral("createdAt")].toString(), Qt::ISODate).isValid());
    eachHas(call("v1", "coupons", "list", {{QStringLiteral("unfilter"), 1}}),
            {{"id", Kind::Int}, {"type", Kind::Int}, {"state", Kind::Int}, {"title", Kind::Text}, {"discount", Kind::Text},
             {"updatedAt", Kind::Text}, {"expiresAt", Kind::Text}, {"amount", Kind::Int}});
    // A coupon id of 0 is accepted and still gives the full shape, a list of coupons and an id.
    EXPECT_TRUE(hasShape(call("v1", "coupons", "check", {{QStringLiteral("coupon_id"), 0}}), {{"coupons", Kind::List}, {"id", Kind::Int}}));
    eachHas(call("v1", "tickets", "tickets_list"), {{"ticketId", Kind::Int}, {"title", Kind::Text}, {"content", Kind::Text},
                                                    {"state", Kind::Int}, {"createdAt", Kind::Text}, {"updatedAt", Kind::Text}});
    EXPECT_TRUE(hasShape(call("v1", "share", "info", {{QStringLiteral("invite_code"), QStringLiteral("DEMO01")}}),
                         {{"url", Kind::Text}, {"message", Kind::Text}, {"rules", Kind::Text}, {"inviteUsers", Kind::Int}, {"rewards", Kind::Int}}));
    EXPECT_TRUE(hasShape(call("v1", "system", "config"), {{"apis", Kind::Text}, {"secure_urls", Kind::Text}, {"ncPingUrl", Kind::Text},
                                                          {"ncDownloadUrl1", Kind::Text}, {"ncDownloadUrl2", Kind::Text},
                                                          {"officialUrl", Kind::Text}, {"websiteEnabled", Kind::Bool}, {"whiteUser", Kind::Bool}}));
    EXPECT_TRUE(hasShape(call("v1", "system", "support"), {{"officialUrl", Kind::Text}, {"groupUrl", Kind::Text}, {"email", Kind::Text},
                                                           {"onlineEnabled", Kind::Bool}}));
    eachHas(call("v1", "system", "ads"), {{"id", Kind::Int}, {"imageUri", Kind::Text}, {"uri", Kind::Text}});
    eachHas(call("v1", "system", "websites"), {{"id", Kind::Int}, {"name", Kind::Text}, {"nodes", Kind::List}, {"imageUri", Kind::Text}, {"uri", Kind::Text}});
    eachHas(call("v1", "system", "helps"), {{"q", Kind::Text}, {"a", Kind::Text}});
    eachHas(call("v1", "system", "versions"), {{"name", Kind::Text}, {"notes", Kind::Text}, {"createdAt", Kind::Text}});
    EXPECT_TRUE(hasShape(call("v1", "system", "check_version", {{QStringLiteral("source"), true}}),
                         {{"name", Kind::Text}, {"notes", Kind::Text}, {"type", Kind::Int}, {"level", Kind::Int}, {"force", Kind::Bool}, {"uri", Kind::Text}}));
    // The channels come as plain strings. Further ones may be added without breaking this test, as
    // long as these two are there.
    const QJsonArray channels = call("v1", "system", "payment_channels").toArray();
    EXPECT_TRUE(channels.contains(QStringLiteral("alipay")) && channels.contains(QStringLiteral("wechatpay")));
}

TEST_F(DevServerApi, NodeProfilesFollowThePlan)
{
    // Three accounts on different plans, PRO, LITE and one that has run out, ask for the same
    // nodes so that the answers can be compared.
    Client pro = loggedIn(QStringLiteral("10000001"), QStringLiteral("secret123"), QStringLiteral("fp-nodes-pro"));
    Client lite = loggedIn(QStringLiteral("10000002"), QStringLiteral("lite1234"), QStringLiteral("fp-nodes-lite"));
    Client expired = loggedIn(QStringLiteral("10000003"), QStringLiteral("expired123"), QStringLiteral("fp-nodes-exp"));
    auto acquire = [](const Client &c, int id, int inode) {
        return c.call(QStringLiteral("v2"), QStringLiteral("nodes"), QStringLiteral("acquire"),
                      {{QStringLiteral("node_id"), id}, {QStringLiteral("inode_id"), inode}});
    };

    const Reply jp = acquire(pro, 2, 102);
    ASSERT_EQ(jp.status, 200);
    EXPECT_TRUE(hasShape(jp.result(), {{"uri", Kind::Text}, {"udp", Kind::Bool}, {"allowPing", Kind::Bool}}));
    const QString uri = jp.result()[QStringLiteral("uri")].toString();
    ASSERT_TRUE(uri.startsWith(QLatin1String("ssr://")));
    const QString body = decodeBlock(uri.mid(6));
    // The split must give exactly two halves. The encoded values cannot add a slash, because their
    // alphabet has none.
    const QStringList halves = body.split(QLatin1Char('/'));
    ASSERT_EQ(halves.size(), 2) << body.toStdString();
    const QStringList fields = halves[0].split(QLatin1Char(':'));
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fields[1].toUInt(), fakeNodePort(2));
    EXPECT_EQ(fields[2], QStringLiteral("origin"));
    EXPECT_EQ(fields[3], QStringLiteral("chacha20-ietf"));
    EXPECT_EQ(fields[4], QStringLiteral("plain"));
    // The password is encoded a second time inside the body, so that a colon or slash in it could
    // not break the fields apart.
    EXPECT_EQ(decodeBlock(fields[5]), QStringLiteral("jp01-dev-pass"));
    // mid(1) drops the "?" that is left at the start of the second half. The parameter values are
    // encoded like the password, so the duration needs decoding as well.
    const QUrlQuery query(halves[1].mid(1));
    EXPECT_EQ(decodeBlock(query.queryItemValue(QStringLiteral("duration"))), QStringLiteral("3600"));

    struct Case {
        const Client *who;
        int node;
        int inode;
        int code;
    };
    // -403 means the plan does not allow the node and -404 that it cannot be had. LITE gets node 1
    // but not 2 or 5, PRO gets 3 but not 5, and the expired account is refused even node 1. Node 2
    // with inode 999 is -404, so the two ids must belong together.
    for (const Case &k : {Case{&lite, 2, 102, -403}, Case{&lite, 5, 201, -403}, Case{&lite, 1, 101, 0}, Case{&pro, 5, 201, -403},
                          Case{&pro, 3, 103, 0}, Case{&expired, 1, 101, -403}, Case{&pro, 99, 0, -404}, Case{&pro, 2, 999, -404},
                          Case{&pro, 4, 104, -404} /* offline */, Case{&pro, 6, 202, -404} /* no ss-server */}) {
        EXPECT_EQ(acquire(*k.who, k.node, k.inode).code(), k.code) << "node " << k.node << " for user " << k.who->id;
    }
    // Without a valid plan there is no node to recommend, and the result is an empty object, which
    // callers must expect.
    EXPECT_TRUE(expired.call(QStringLiteral("v2"), QStringLiteral("nodes"), QStringLiteral("recommended")).result().toObject().isEmpty());

    // The latency endpoint answers "pong" and closes.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->pingPort);
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write("ping");
    QByteArray answer;
    // Reads until the peer closes or 3 s pass without data. The readAll after the loop picks up
    // bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    EXPECT_EQ(answer, QByteArray("pong"));
}

TEST_F(DevServerApi, OrdersArePaidOnTheirPaymentPage)
{
    Client c = loggedIn(QStringLiteral("10000001"), QStringLiteral("secret123"), QStringLiteral("fp-orders"));
    auto orders = [&](const char *method, const Params &params) { return c.call(QStringLiteral("v1"), QStringLiteral("orders"), QLatin1String(method), params); };
    auto create = [&](qint64 plan, qint64 coupon, const char *channel) {
        return orders("create", {{QStringLiteral("plan_id"), plan}, {QStringLiteral("user_coupon_id"), coupon},
                                 {QStringLiteral("payment_channel"), QLatin1String(channel)}});
    };
    // Each refusal has one cause: an unsupported channel, an unknown plan, and then three coupons
    // that cannot be applied to the plan asked for.
    EXPECT_EQ(create(31, 0, "unionpay").code(), -400);
    EXPECT_EQ(create(999, 0, "alipay").code(), -404);
    EXPECT_EQ(create(31, 504, "alipay").code(), -404) << "a used coupon";
    EXPECT_EQ(create(31, 505, "alipay").code(), -404) << "an expired coupon";
    EXPECT_EQ(create(11, 502, "alipay").code(), -404) << "below the coupon's minimum price";

    // Coupon 502 failed with plan 11 just above and is accepted here, so the refused attempt did
    // not use it up. Amounts are whole hundredths: 6000 * 85 / 100 = 5100.
    const Reply order = create(31, 502, "wechatpay"); // PREMIUM 60.00 with 85 % -> 51.00
    ASSERT_EQ(order.status, 200);
    const QJsonValue pay = order.result();
    ASSERT_TRUE(hasShape(pay, {{"amount", Kind::Int}, {"paymentChannel", Kind::Text}, {"paymentType", Kind::Text}, {"outTradeNo", Kind::Text},
                               {"data", Kind::Text}, {"qrData", Kind::Text}}));
    EXPECT_EQ(pay[QStringLiteral("amount")].toInt(), 5100);
    const QString no = pay[QStringLiteral("outTradeNo")].toString();
    // Asks the server anew at each use, so the same lambda shows 1 before the payment and 2 after
    // it.
    auto state = [&] { return orders("query", {{QStringLiteral("out_trade_no"), no}, {QStringLiteral("force"), true}}).result()[QStringLiteral("state")].toInt(); };
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(orders("query", {{QStringLiteral("out_trade_no"), QStringLiteral("T-none")}, {QStringLiteral("force"), false}}).code(), -404);
    // Besides checking the type for this channel, this leaves a second order that is never paid.
    // The repay checks at the end need one in that state.
    EXPECT_EQ(create(11, 0, "alipay").result()[QStringLiteral("paymentType")].toString(), QStringLiteral("h5"));

    // The payment page (path of "data") pays the order when its form is posted.
    const QString page = QUrl(pay[QStringLiteral("data")].toString()).path();
    int status = 0;
    // Opening the page shows the order number and must not pay. Posting the form, even with no
    // fields, does.
    EXPECT_TRUE(c.getRaw(page, nullptr, &status).contains(no.toUtf8()));
    EXPECT_EQ(status, 200);
    ASSERT_EQ(c.post(page, {}, {}).status, 200);
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(c.call(QStringLiteral("v2"), QStringLiteral("users"), QStringLiteral("plans")).result()[0][QStringLiteral("type")].toInt(), 2)
        << "the PREMIUM plan is now in force";
    // Paying also marks the coupon as used: entry 502 has to show state 1 in the unfiltered list.
    bool couponUsed = false;
    for (const QJsonValue &coupon : c.call(QStringLiteral("v1"), QStringLiteral("coupons"), QStringLiteral("list"), {{QStringLiteral("unfilter"), 1}}).result().toArray())
        couponUsed |= coupon[QStringLiteral("id")].toInt() == 502 && coupon[QStringLiteral("state")].toInt() == 1;
    EXPECT_TRUE(couponUsed);

    // Finds one paid order (state 2) and one still unpaid (state 1). If none is found the id stays
    // 0 and the expectations below fail.
    qint64 paidId = 0;
    qint64 payingId = 0;
    for (const QJsonValue &o : c.call(QStringLiteral("v2"), QStringLiteral("orders"), QStringLiteral("list")).result().toArray()) {
        if (o[QStringLiteral("state")].toInt() == 2)
            paidId = o[QStringLiteral("id")].toInteger();
        if (o[QStringLiteral("state")].toInt() == 1)
            payingId = o[QStringLiteral("id")].toInteger();
    }
    // A paid order cannot be paid again (-403), an unknown one is -404, and an open one can be
    // taken up once more.
    EXPECT_EQ(orders("repay", {{QStringLiteral("order_id"), paidId}}).code(), -403);
    EXPECT_EQ(orders("repay", {{QStringLiteral("order_id"), 987654}}).code(), -404);
    EXPECT_EQ(orders("repay", {{QStringLiteral("order_id"), payingId}}).status, 200);
}

TEST_F(DevServerApi, UpgradeChangesThePlanInForce)
{
    Client c = loggedIn(QStringLiteral("10000002"), QStringLiteral("lite1234"), QStringLiteral("fp-upgrade"));
    // "5" is the type of the LITE plan this user has. The offers are read from the server, so the
    // test does not fix their prices.
    const QJsonArray offers = c.call(QStringLiteral("v2"), QStringLiteral("users"), QStringLiteral("upgrade")).result()
                                  [QStringLiteral("upgradeInfo")][QStringLiteral("5")].toArray();
    ASSERT_EQ(offers.size(), 2) << "LITE upgrades to PRO and PREMIUM";
    const int target = offers[0][QStringLiteral("type")].toInt();
    const qint64 amount = offers[0][QStringLiteral("amount")].toInteger();
    // Sends the current type, the target type and the price together. The server compares all of
    // them with its own offer, so the price from the client is not simply taken over.
    auto upgrade = [&](int type, int to, qint64 price) {
        return c.call(QStringLiteral("v1"), QStringLiteral("orders"), QStringLiteral("create_upgrade"),
                      {{QStringLiteral("type"), type}, {QStringLiteral("upgrade_type"), to}, {QStringLiteral("amount"), price},
                       {QStringLiteral("payment_channel"), QStringLiteral("alipay")}});
    };
    // Both refusals come before the real order and must not change the plan, or the correct
    // request after them would fail.
    EXPECT_EQ(upgrade(1, 2, amount).code(), -404) << "not the plan in force";
    EXPECT_EQ(upgrade(5, target, amount + 1).code(), -404) << "not the offered price";
    const Reply order = upgrade(5, target, amount);
    ASSERT_EQ(order.status, 200);
    EXPECT_EQ(order.result()[QStringLiteral("amount")].toInteger(), amount);
    // The development endpoint pays the order at once, without going through the payment page.
    ASSERT_TRUE(c.get(QStringLiteral("/__dev/pay?out_trade_no=") + order.result()[QStringLiteral("outTradeNo")].toString()).body[QStringLiteral("paid")].toBool());
    // The level follows the plan that was bought: 1 for type 1, otherwise 2.
    EXPECT_EQ(c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("info")).result()[QStringLiteral("level")].toInt(), target == 1 ? 1 : 2);
}

TEST_F(DevServerApi, RedeemCodesAndInviters)
{
    Client c = registered(QStringLiteral("fp-redeem"));
    auto redeem = [&](const char *code) {
        return c.call(QStringLiteral("v2"), QStringLiteral("users"), QStringLiteral("redeem_code"), {{QStringLiteral("redeem_code"), QLatin1String(code)}});
    };
    // Three reasons, three codes: unknown -404, already used -409 and expired -410. Each comes
    // with a message. "usedcode" in small letters is still recognised.
    for (const auto &[code, expected] : std::vector<std::pair<const char *, int>>{{"NOSUCHCODE", -404}, {"usedcode", -409}, {"OLDCODE1", -410}}) {
        const Reply r = redeem(code);
        EXPECT_EQ(r.code(), expected) << code;
        EXPECT_FALSE(r.body[QStringLiteral("error")][QStringLiteral("message")].toString().isEmpty()) << code;
    }
    // Typed in small letters and accepted. The same code in capitals is then reported as used, so
    // case makes no difference.
    const Reply ok = redeem("pro7days");
    ASSERT_EQ(ok.status, 200);
    EXPECT_TRUE(hasShape(ok.result(), {{"success_msg", Kind::Text}, {"uri", Kind::Text}}));
    EXPECT_EQ(c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("info")).result()[QStringLiteral("level")].toInt(), 1);
    EXPECT_EQ(redeem("PRO7DAYS").code(), -409);
    // A different, unused code from the same batch: the refusal is -403, not the -409 of a used
    // code.
    EXPECT_EQ(redeem("PRO7MORE").code(), -403) << "one code of a batch per account";

    auto bind = [&](const char *code) {
        return c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("bind_inviter"), {{QStringLiteral("inviter_code"), QLatin1String(code)}});
    };
    // The account's own invite code, read so that the test can try to bind the account to itself.
    const QString own = c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("info")).result()[QStringLiteral("inviteCode")].toString();
    // The refused codes are tried while nothing is bound yet. After a successful bind, -403 could
    // also mean that an inviter is already set.
    EXPECT_EQ(bind("NOPE99").code(), -404);
    EXPECT_EQ(bind(own.toLatin1().constData()).code(), -403);
    EXPECT_EQ(bind("demo01").status, 200);
    EXPECT_EQ(bind("LITE02").code(), -403) << "bound once only";
    // Sent as "demo01" and stored in capitals, the form in which the code was issued.
    EXPECT_EQ(c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("info")).result()[QStringLiteral("inviterCode")].toString(), QStringLiteral("DEMO01"));
}

TEST_F(DevServerApi, TicketsAndDevices)
{
    Client c = registered(QStringLiteral("fp-tickets"));
    auto tickets = [&](const char *method, const Params &params = {}) { return c.call(QStringLiteral("v1"), QStringLiteral("tickets"), QLatin1String(method), params); };
    // Blanks, "&", "+", "%", a line break and Chinese text all have a meaning or need escaping in
    // a form body. Reading the ticket back unchanged, below, shows that both sides encode them
    // alike.
    const Params ticket{{QStringLiteral("type"), 1}, {QStringLiteral("title"), QStringLiteral("線路 很慢 & 斷線")}, {QStringLiteral("content"), QStringLiteral("第一行\n第二行 +100%")}};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(tickets("create", ticket).status, 200);
    // Three open tickets are the limit. The fourth is refused, and the list below still holds
    // three.
    EXPECT_EQ(tickets("create", ticket).code(), -401) << "too many open tickets";
    const QJsonArray list = tickets("tickets_list").result().toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0][QStringLiteral("title")].toString(), QStringLiteral("線路 很慢 & 斷線"));
    EXPECT_EQ(list[0][QStringLiteral("content")].toString(), QStringLiteral("第一行\n第二行 +100%"));
    const qint64 id = list[0][QStringLiteral("ticketId")].toInteger();

    // Answers the ticket as support would. Its state goes from 0 to 1, back to 0 when the user
    // replies, and to 2 when it is closed.
    ASSERT_EQ(c.get(QStringLiteral("/__dev/ticket_reply?ticket_id=%1&content=ok").arg(id)).status, 200);
    const QJsonValue detail = tickets("tickets_detail", {{QStringLiteral("ticket_id"), id}}).result();
    EXPECT_EQ(detail[QStringLiteral("ticket")][QStringLiteral("state")].toInt(), 1);
    ASSERT_EQ(detail[QStringLiteral("ticket_resps")].toArray().size(), 1);
    EXPECT_TRUE(hasShape(detail[QStringLiteral("ticket_resps")][0], {{"id", Kind::Int}, {"type", Kind::Int}, {"content", Kind::Text}, {"createdAt", Kind::Text}}));
    // The call returns the whole conversation, not just the new entry: the answer from support
    // plus this reply make 2.
    const QJsonArray replies = tickets("reply", {{QStringLiteral("ticket_id"), id}, {QStringLiteral("content"), QStringLiteral("still slow")}}).result().toArray();
    EXPECT_EQ(replies.size(), 2);
    EXPECT_EQ(tickets("tickets_detail", {{QStringLiteral("ticket_id"), id}}).result()[QStringLiteral("ticket")][QStringLiteral("state")].toInt(), 0);
    ASSERT_EQ(tickets("close", {{QStringLiteral("ticket_id"), id}}).status, 200);
    EXPECT_EQ(tickets("tickets_detail", {{QStringLiteral("ticket_id"), id}}).result()[QStringLiteral("ticket")][QStringLiteral("state")].toInt(), 2);
    EXPECT_EQ(tickets("create", ticket).status, 200) << "a closed ticket makes room";
    // The ticket exists but belongs to another account, and the code is the one for not found, so
    // the answer does not reveal it.
    EXPECT_EQ(tickets("tickets_detail", {{QStringLiteral("ticket_id"), 1}}).code(), -404) << "someone else's ticket";

    // Devices: a second sign-in adds a device that the first one can remove.
    Client pro = loggedIn(QStringLiteral("10000001"), QStringLiteral("secret123"), QStringLiteral("fp-dev-a"));
    Client other = loggedIn(QStringLiteral("10000001"), QStringLiteral("secret123"), QStringLiteral("fp-dev-b"));
    qint64 otherDevice = 0;
    qint64 ownDevice = 0;
    // Each client asks for the list itself, because "current" marks the device of the session that
    // asks.
    for (const QJsonValue &d : other.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("devices")).result().toArray()) {
        if (d[QStringLiteral("current")].toBool())
            otherDevice = d[QStringLiteral("id")].toInteger();
    }
    for (const QJsonValue &d : pro.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("devices")).result().toArray()) {
        if (d[QStringLiteral("current")].toBool())
            ownDevice = d[QStringLiteral("id")].toInteger();
    }
    auto remove = [&](qint64 device) { return pro.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("delete_device"), {{QStringLiteral("device_id"), device}}); };
    // A device cannot remove itself, which is -403, and an unknown id is -404. Only then is the
    // other device removed.
    EXPECT_EQ(remove(ownDevice).code(), -403);
    EXPECT_EQ(remove(123456).code(), -404);
    ASSERT_EQ(remove(otherDevice).status, 200);
    // Removing a device also ends its session, while the client that removed it stays logged in.
    EXPECT_EQ(other.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("info")).code(), -401) << "the removed device is logged out";
}

TEST_F(DevServerApi, DohAnswersInTheJsonFlavour)
{
    const Client c = server->client();
    QByteArray type;
    // The name is asked with capitals and the answers carry it in small letters with a closing
    // dot. The raw call is used because the content type has to be checked as well.
    const QJsonObject chain = QJsonDocument::fromJson(c.getRaw(QStringLiteral("/dns-query?name=API3.tiro.test&type=A"), &type)).object();
    EXPECT_EQ(type, QByteArray("application/dns-json"));
    EXPECT_EQ(chain[QStringLiteral("Status")].toInt(), 0);
    const QJsonArray answers = chain[QStringLiteral("Answer")].toArray();
    // An alias chain: the first record is a CNAME (type 5) for the name that was asked, the last
    // an A record (type 1) with the address. A reader has to follow the chain and not look for the
    // asked name on the address.
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[0][QStringLiteral("name")].toString(), QStringLiteral("api3.tiro.test."));
    EXPECT_EQ(answers[0][QStringLiteral("type")].toInt(), 5);
    EXPECT_EQ(answers[2][QStringLiteral("type")].toInt(), 1);
    EXPECT_EQ(answers[2][QStringLiteral("data")].toString(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(answers[2][QStringLiteral("name")].toString(), QStringLiteral("api3.tiro.test.")) << "the address belongs to the canonical name";

    // The second path takes the same question in other forms: a closing dot on the name and the
    // type as a number. This name has an address of its own, so there is one record and no chain.
    const QJsonObject direct = c.get(QStringLiteral("/resolve?name=api1.tiro.test.&type=1")).body;
    ASSERT_EQ(direct[QStringLiteral("Answer")].toArray().size(), 1);
    EXPECT_EQ(direct[QStringLiteral("Answer")][0][QStringLiteral("name")].toString(), QStringLiteral("api1.tiro.test."));
    EXPECT_TRUE(hasShape(direct[QStringLiteral("Answer")][0], {{"TTL", Kind::Int}, {"data", Kind::Text}}));

    const QJsonObject missing = c.get(QStringLiteral("/dns-query?name=nowhere.tiro.test&type=A")).body;
    // Status 3 is the DNS code for a name that does not exist. There is then no Answer member at
    // all, not an empty list.
    EXPECT_EQ(missing[QStringLiteral("Status")].toInt(), 3);
    EXPECT_FALSE(missing.contains(QStringLiteral("Answer")));
    // A name that exists but has no record of the asked type also comes without an Answer member.
    EXPECT_FALSE(c.get(QStringLiteral("/dns-query?name=api1.tiro.test&type=AAAA")).body.contains(QStringLiteral("Answer")));
}

// Outside the fixture because it stops and starts a server of its own, which would end the
// sessions and calls of a shared one.
TEST(DevServerRestart, StateSurvivesARestart)
{
    // Emptied once, here. Both processes use the same directory, and that is the only thing that
    // links them.
    const QString dir = test::freshDir(QStringLiteral("devserver-restart"));
    DevServerProcess first(dir);
    ASSERT_TRUE(first.start());
    Client c = first.client();
    c.udid = c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("udid"), {{QStringLiteral("fingerprint"), QStringLiteral("fp-restart")}}, false)
                 .result().toString();
    // The session taken over here is the one tried again after the restart.
    c.adopt(c.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("register"), {{QStringLiteral("ex"), QStringLiteral("0")}}));
    ASSERT_EQ(c.call(QStringLiteral("v1"), QStringLiteral("tickets"), QStringLiteral("create"),
                     {{QStringLiteral("type"), 0}, {QStringLiteral("title"), QStringLiteral("kept")}, {QStringLiteral("content"), QStringLiteral("x")}}).status,
              200);
    // The first process is stopped before the second opens the same directory, so the two never
    // work on the data at once.
    first.stop();

    DevServerProcess second(dir);
    ASSERT_TRUE(second.start());
    // A new client for the new process, given the old device id, user id and token. No log-in
    // follows, so the calls below work only if the session was kept.
    Client again = second.client();
    again.udid = c.udid;
    again.id = c.id;
    again.token = c.token;
    // The fingerprint still leads to the same device id, so the devices were kept too.
    EXPECT_EQ(again.call(QStringLiteral("v1"), QStringLiteral("users"), QStringLiteral("udid"), {{QStringLiteral("fingerprint"), QStringLiteral("fp-restart")}}, false)
                  .result().toString(),
              c.udid);
    const QJsonArray list = again.call(QStringLiteral("v1"), QStringLiteral("tickets"), QStringLiteral("tickets_list")).result().toArray();
    ASSERT_EQ(list.size(), 1) << "the session and the ticket are still there";
    EXPECT_EQ(list[0][QStringLiteral("title")].toString(), QStringLiteral("kept"));
    // Starting on existing data must not add the seed again: seven plans, where a second seeding
    // would give more.
    EXPECT_EQ(again.call(QStringLiteral("v2"), QStringLiteral("plans"), QStringLiteral("list")).result().toArray().size(), 7) << "seeded once, not twice";
}

} // namespace
