// What the module operations send and how they turn answers into records:
// the cases the development services never produce, and the parameter and
// authentication rules of single operations.
#include "Backend.h"

#include "models/JsonRead.h"
#include "rpc/CouponProxy.h"
#include "rpc/NodeProxy.h"
#include "rpc/OrderProxy.h"
#include "rpc/PlanProxy.h"
#include "rpc/SystemProxy.h"
#include "rpc/TicketProxy.h"
#include "rpc/UserProxy.h"
#include "settings/SessionService.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One scripted backend serves a whole test. A test sets the JSON with answer(), runs an operation
// and then inspects the returned record or the last request the backend saw.
class Modules : public ::testing::Test {
protected:
    void TearDown() override { rpctest::cleanUp(); }
    void SetUp() override
    {
        rpctest::freshInstall();
        // The lambda reads "result" when a request arrives, not when it is created, so answer()
        // takes effect for all later calls until it is called again.
        backend = std::make_unique<rpctest::ScriptedBackend>([this](const fx::MiniServer::Request &) {
            return rpctest::json(200, "{\"result\":" + result + "}");
        });
        rpctest::useBase(backend->url());
    }
    // The next answers' result, as JSON text.
    void answer(const QByteArray &json) { result = json; }
    // Looks at the most recent request only, so it must be checked before the next operation runs.
    QString path() const { return backend->last().url.path(); }
    // Searches the query string, where the identity parameters travel; form fields are not
    // considered.
    bool sent(const char *name) const { return backend->lastQuery().hasQueryItem(QLatin1String(name)); }

    std::unique_ptr<rpctest::ScriptedBackend> backend;
    // Until answer() is called, the backend replies {"result":null}.
    QByteArray result = "null";
};

// Holds the required members only, leaving out address, port, icon and the rest. "features" may be
// empty but has to be present.
const QByteArray kNode = R"({"id":3,"type":1,"name":"n","region":"r","nodeId":7,"features":""})";

TEST_F(Modules, RecommendedNodeOnlyForANonEmptyObject)
{
    // An empty object, null and even an empty list all mean that there is no recommendation; none
    // of them is an error.
    for (const QByteArray &none : {QByteArray("{}"), QByteArray("null"), QByteArray("[]")}) {
        answer(none);
        EXPECT_EQ(test::await(NodeProxy::instance().recommended()), std::nullopt) << none.constData();
    }
    answer(kNode);
    const auto node = test::await(NodeProxy::instance().recommended());
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->id, 3);
    // This node does not come from a group, so its group name stays empty.
    EXPECT_EQ(node->group, "");
    EXPECT_EQ(path(), "/api/v2/nodes/recommended");
}

TEST_F(Modules, NodeListGroupsWithAndWithoutNodes)
{
    answer("[{\"name\":\"Asia\",\"items\":[" + kNode + "]},{\"name\":\"Empty\",\"items\":[]}]");
    const QList<NodeGroup> groups = test::await(NodeProxy().list(true));
    ASSERT_EQ(groups.size(), 2);
    // The node's JSON has no group name; it is taken from the surrounding group.
    EXPECT_EQ(groups[0].items.first().group, "Asia");
    EXPECT_EQ(groups[0].items.first().address, "");
    EXPECT_EQ(groups[0].items.first().port, 0);
    EXPECT_TRUE(groups[1].items.isEmpty());
    EXPECT_EQ(path(), "/api/v2/nodes/list");

    answer("{\"name\":\"Asia\",\"items\":[]}");
    try {
        test::await(NodeProxy::instance().list(true));
        FAIL() << "an object where a list belongs was accepted";
    } catch (const JsonTypeError &e) {
        // When the answer as a whole has the wrong shape there is no member to name, so the error
        // says "result".
        EXPECT_EQ(e.member(), "result");
    }
    answer("[{\"name\":\"Asia\",\"items\":[{\"id\":3}]}]");
    try {
        test::await(NodeProxy::instance().list(true));
        FAIL() << "a node without members was accepted";
    } catch (const JsonTypeError &e) {
        // The node has an id, so reading gets past it and stops at "type". The path runs from the
        // outside in: first group, its first item, then the member.
        EXPECT_EQ(e.member(), "[0].items[0].type");
    }
}

TEST_F(Modules, OrderStateIsMinusOneWhenAbsent)
{
    // A null answer, an object without "state" and a null "state" are all reported as -1, so
    // callers need no separate case for an unknown state.
    struct Case {
        QByteArray result;
        qint64 state;
    } cases[] = {{"null", -1}, {"{}", -1}, {R"({"state":null})", -1}, {R"({"state":2})", 2}};
    for (const Case &c : cases) {
        answer(c.result);
        EXPECT_EQ(test::await(OrderProxy::instance().query(QStringLiteral("T1"), true)), c.state) << c.result.constData();
    }
    // Looks at the last request of the loop. The boolean is sent as the text "true".
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"out_trade_no", "T1"}, {"force", "true"}}));
    answer(R"({"state":"paid"})");
    // Only an absent or null state becomes -1. A state of the wrong type is still an error.
    EXPECT_THROW(test::await(OrderProxy::instance().query(QStringLiteral("T1"), false)), JsonTypeError);
}

TEST_F(Modules, PaymentChannelsAreFilteredAndDistinct)
{
    answer(R"(["wechatpay","unionpay","alipay","wechatpay"])");
    // "unionpay" is dropped, and the second "wechatpay" is removed while the first keeps its place
    // in the order.
    EXPECT_EQ(test::await(SystemProxy::instance().paymentChannels(true)), (QStringList{"wechatpay", "alipay"}));
    EXPECT_TRUE(backend->last().body.isEmpty()) << "an empty form";
    // The body is empty, yet the content type is sent, because the operation passes an empty set
    // of parameters instead of none.
    EXPECT_EQ(headerValue(backend->last().headers, "content-type"), "application/x-www-form-urlencoded");
}

TEST_F(Modules, CodeTypesDecideAuthentication)
{
    answer("true");
    test::await(UserProxy::instance().sendCode(QStringLiteral("a@b.test"), 1));
    // Type 1 is sent without authentication, so the session parameters must be absent, not "0".
    EXPECT_FALSE(sent("id"));
    EXPECT_FALSE(sent("token"));
    EXPECT_FALSE(sent("udid")) << "no device id yet";
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"email", "a@b.test"}, {"type", "1"}}));

    test::await(UserProxy::instance().confirmCode(QStringLiteral("a@b.test"), QStringLiteral("123456"), 2));
    EXPECT_FALSE(sent("token"));

    test::await(rpctest::session().setToken(QStringLiteral("tok"), 9));
    // Types 0 and 3 are authenticated. The device id is still unknown, and on authenticated calls
    // that is sent as "0" instead of being left out.
    for (int type : {0, 3}) {
        test::await(UserProxy::instance().sendCode(QStringLiteral("a@b.test"), type));
        EXPECT_EQ(backend->lastQuery().queryItemValue("token"), "tok") << type;
        EXPECT_EQ(backend->lastQuery().queryItemValue("udid"), "0") << type;
    }
    // The count is taken before the bad types, 4 and -1. An unchanged count afterwards shows that
    // the type is checked before a request goes out.
    const int calls = backend->calls();
    EXPECT_THROW(test::await(UserProxy::instance().sendCode(QStringLiteral("a@b.test"), 4)), std::invalid_argument);
    EXPECT_THROW(test::await(UserProxy::instance().confirmCode(QStringLiteral("a@b.test"), "1", -1)), std::invalid_argument);
    EXPECT_EQ(backend->calls(), calls) << "nothing sent for a bad type";
}

TEST_F(Modules, ChangePasswordSendsTheCurrentPasswordOnlyWhenGiven)
{
    answer(R"({"token":"t","id":1})");
    test::await(UserProxy::instance().changePassword(QStringLiteral("newpass1")));
    // Comparing the whole form also proves that no empty "password" field is sent when the
    // argument is omitted.
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"new_password", "newpass1"}}));
    test::await(UserProxy::instance().changePassword(QStringLiteral("newpass1"), QStringLiteral("old")));
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"new_password", "newpass1"}, {"password", "old"}}));
}

TEST_F(Modules, UpgradeOffersByPlanType)
{
    answer(R"({"upgradeInfo":{"1":[{"type":2,"amount":1500}],"5":[{"type":1,"amount":300},{"type":2,"amount":900}]}})");
    const auto offers = test::await(UserProxy::instance().upgradePlan());
    // The JSON keys are plan types written as text: "1" becomes the integer key 1. Each offer is a
    // pair of type and amount, kept in the order received.
    EXPECT_EQ(offers.value(1), (QList<UserProxy::Upgrade>{{2, 1500}}));
    EXPECT_EQ(offers.value(5), (QList<UserProxy::Upgrade>{{1, 300}, {2, 900}}));
    EXPECT_EQ(path(), "/api/v2/users/upgrade");

    for (const QByteArray &none : {QByteArray("{}"), QByteArray(R"({"upgradeInfo":{}})"), QByteArray(R"({"upgradeInfo":null})")}) {
        answer(none);
        EXPECT_TRUE(test::await(UserProxy::instance().upgradePlan()).isEmpty()) << none.constData();
    }
    answer(R"({"upgradeInfo":{"pro":[]}})");
    // A key such as "pro" that is not an integer is rejected, even though its list is empty.
    EXPECT_THROW(test::await(UserProxy::instance().upgradePlan()), JsonTypeError);
    answer(R"({"upgradeInfo":{"1":[{"type":2}]}})");
    try {
        test::await(UserProxy::instance().upgradePlan());
        FAIL() << "accepted";
    } catch (const JsonTypeError &e) {
        // The object key is joined with a dot and the list index goes in brackets, so the path
        // points at the first offer under "1".
        EXPECT_EQ(e.member(), "upgradeInfo.1[0].amount");
    }
}

TEST_F(Modules, TicketDetailAndReplies)
{
    const QByteArray ticket = R"({"ticketId":5,"title":"t","content":"c","state":0,"createdAt":"a","updatedAt":"b"})";
    const QByteArray resp = R"({"id":1,"type":1,"content":"hello","createdAt":"x"})";
    answer("{\"ticket\":" + ticket + "}");
    // "ticket_resps" may be missing; the conversation is then empty.
    EXPECT_TRUE(test::await(TicketProxy::instance().detail(5)).responses.isEmpty());
    answer("{\"ticket\":" + ticket + ",\"ticket_resps\":[" + resp + "]}");
    const Ticket withConversation = test::await(TicketProxy::instance().detail(5));
    ASSERT_EQ(withConversation.responses.size(), 1);
    EXPECT_EQ(withConversation.responses.first().content, "hello");
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"ticket_id", "5"}}));
    answer("{\"ticket\":{\"title\":\"t\"}}");
    // The ticket itself is stricter: this one lacks required members such as "ticketId", and the
    // call throws.
    EXPECT_THROW(test::await(TicketProxy::instance().detail(5)), JsonTypeError);

    // A reply may be acknowledged without any conversation. Even "true" gives an empty list here,
    // not a type error.
    for (const QByteArray &none : {QByteArray("true"), QByteArray("[]"), QByteArray("null")}) {
        answer(none);
        EXPECT_TRUE(test::await(TicketProxy::instance().response(5, QStringLiteral("more"))).isEmpty()) << none.constData();
    }
    answer("[" + resp + "," + resp + "]");
    // The same entry twice stays two entries; replies are not made distinct.
    EXPECT_EQ(test::await(TicketProxy::instance().response(5, QStringLiteral("more"))).size(), 2);
    EXPECT_EQ(path(), "/api/v1/tickets/reply");
}

TEST_F(Modules, CouponCheckAndComparisonCells)
{
    answer(R"({"coupons":[{"id":8,"type":1,"state":0,"title":"t","discount":"9","updatedAt":"u","expiresAt":"e"}],"id":8})");
    const CouponProxy::Check check = test::await(CouponProxy::instance().check(3));
    ASSERT_EQ(check.coupons.size(), 1);
    // The discount "9" is padded to two digits on its way into the record.
    EXPECT_EQ(check.coupons.first().discount, "09");
    EXPECT_EQ(check.latestId, 8);
    EXPECT_EQ(backend->lastForm(), (QMap<QString, QString>{{"coupon_id", "3"}}));

    answer(R"([["a",1,true,null,2.5]])");
    // Every cell becomes text, whatever its JSON type. Null turns into the word "null", so the
    // columns stay aligned.
    EXPECT_EQ(test::await(PlanProxy::instance().compare()), (QList<QStringList>{{"a", "1", "true", "null", "2.5"}}));
    EXPECT_EQ(path(), "/api/v2/plans/compare");
}

TEST_F(Modules, VersionsOfOperationsThatOverrideTheirModule)
{
    // An empty list satisfies the three list operations below. The answer changes to an empty
    // object before the two that follow them.
    answer("[]");
    test::await(OrderProxy::instance().list(true));
    EXPECT_EQ(path(), "/api/v2/orders/list");
    test::await(UserProxy::instance().plans());
    EXPECT_EQ(path(), "/api/v2/users/plans");
    test::await(UserProxy::instance().devices(true));
    // The version belongs to the operation, not the module: "plans" and "redeem_code" use v2 while
    // "devices" of the same module uses v1. Orders are split the same way between "list" and
    // "repay".
    EXPECT_EQ(path(), "/api/v1/users/devices");
    answer("{}");
    test::await(UserProxy::instance().redeem(QStringLiteral("CODE")));
    EXPECT_EQ(path(), "/api/v2/users/redeem_code");
    test::await(OrderProxy::instance().repay(4));
    EXPECT_EQ(path(), "/api/v1/orders/repay");
}

} // namespace
