// Records built from backend JSON: required members, defaults, members that
// are only checked, date-times, exact 64-bit numbers, and the error naming
// the member when the shape is wrong.
#include "models/Coupon.h"
#include "models/Device.h"
#include "models/HelpInfo.h"
#include "models/JsonRead.h"
#include "models/NodeGroup.h"
#include "models/Order.h"
#include "models/Plan.h"
#include "models/Ticket.h"
#include "models/Website.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wrapping the text in a list lets any JSON value be parsed, not just an object or a list, and the
// value is then taken back out. For invalid text the check is recorded as failed, but the function
// goes on and returns an undefined value.
QJsonValue parse(const char *text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    EXPECT_TRUE(doc.isArray()) << text;
    return doc.array().at(0);
}

// Unlike the nodes in the tests below, this one has all the optional members. "iconUri" is present
// but null.
const char *kNode = R"({"id":3,"type":1,"name":"Tokyo 1","region":"jp","nodeId":7,"features":"udp","iconUri":null,
                        "new":1,"planType":2,"address":"127.0.0.1","port":4001})";

TEST(Records, NodeKeepsEveryMemberAndTheGroupName)
{
    // The group name comes from the second argument, because the node's JSON does not contain it.
    const Node n = Node::fromJson(parse(kNode), QStringLiteral("Asia"));
    EXPECT_EQ(n.id, 3);
    EXPECT_EQ(n.type, 1);
    EXPECT_EQ(n.name, "Tokyo 1");
    EXPECT_EQ(n.group, "Asia");
    EXPECT_EQ(n.region, "jp");
    EXPECT_EQ(n.nodeId, 7);
    EXPECT_EQ(n.address, "127.0.0.1");
    EXPECT_EQ(n.port, 4001);
    EXPECT_EQ(n.features, "udp");
    // A JSON null gives no value, not an empty string.
    EXPECT_EQ(n.iconUri, std::nullopt);
    // The JSON member is called "new", a C++ keyword, so the field has another name.
    EXPECT_EQ(n.newFlag, 1);
    EXPECT_EQ(n.planType, 2);
}

TEST(Records, NodeDefaultsWhenOptionalMembersAreMissing)
{
    // Leaving out the second argument gives an empty group name. Missing text becomes empty and
    // missing numbers become 0.
    const Node n = Node::fromJson(parse(R"({"id":1,"type":0,"name":"a","region":"r","nodeId":1,"features":"",
                                            "iconUri":"http://127.0.0.1/i.png"})"));
    EXPECT_EQ(n.address, "");
    EXPECT_EQ(n.port, 0);
    EXPECT_EQ(n.newFlag, 0);
    EXPECT_EQ(n.planType, 0);
    EXPECT_EQ(n.group, "");
    EXPECT_EQ(n.iconUri, QStringLiteral("http://127.0.0.1/i.png"));
}

TEST(Records, GroupsCarryTheirNameIntoEveryNodeAndMayBeEmpty)
{
    // The pointer from constData() is valid here because the temporary QByteArray lives until the
    // whole expression, including parse(), has finished.
    const NodeGroup g = NodeGroup::fromJson(parse((QByteArray(R"({"name":"Asia","items":[)") + kNode + "]}").constData()));
    ASSERT_EQ(g.items.size(), 1);
    EXPECT_EQ(g.items.first().group, "Asia");
    const NodeGroup empty = NodeGroup::fromJson(parse(R"({"name":"Empty","items":[]})"));
    EXPECT_EQ(empty.name, "Empty");
    EXPECT_TRUE(empty.items.isEmpty());
}

TEST(Records, CouponDiscountGetsTwoDigits)
{
    // Only the discount varies; it is placed between the quotes of an otherwise complete coupon.
    auto coupon = [](const char *discount) {
        return Coupon::fromJson(parse((QByteArray(R"({"id":1,"type":1,"state":0,"title":"t","discount":")") + discount +
                                       R"(","updatedAt":"2026-01-01 00:00:00","expiresAt":"2026-02-01 00:00:00"})")
                                          .constData()));
    };
    // One digit gets a leading zero and two digits stay as they are. An empty discount stays empty
    // and is not padded.
    EXPECT_EQ(coupon("8").discount, "08");
    EXPECT_EQ(coupon("85").discount, "85");
    EXPECT_EQ(coupon("").discount, "");
    // "amount" is optional and defaults to 0.
    EXPECT_EQ(coupon("8").amount, 0);
}

TEST(Records, CheckedButNotKeptMembersStillFail)
{
    const Plan p = Plan::fromJson(parse(R"({"id":1,"type":1,"name":"PRO","dataQuota":107374182400,"maxDevices":3,"validity":30,
                                            "price":3000,"listPrice":4000,"recommended":true,"label":"熱門"})"));
    // 107374182400 does not fit in 32 bits, so the quota has to be read and stored as a 64-bit
    // integer.
    EXPECT_EQ(p.dataQuota, 107374182400LL);
    EXPECT_EQ(p.label, QStringLiteral("熱門"));
    // A missing label is no value at all, which callers can tell apart from an empty one.
    EXPECT_EQ(Plan::fromJson(parse(R"({"id":1,"type":1,"name":"n","dataQuota":1,"maxDevices":1,"validity":1,"price":1,
                                       "listPrice":1})")).label, std::nullopt);

    const TicketResp r = TicketResp::fromJson(parse(R"({"id":9,"type":1,"content":"hi","createdAt":"x"})"));
    EXPECT_EQ(r.content, "hi");
    const Website w = Website::fromJson(parse(R"({"id":2,"name":"Mail","nodes":[1,5],"imageUri":"i","uri":"u"})"));
    EXPECT_EQ(w.nodes, (QList<qint64>{1, 5}));
}

TEST(Records, DateTimesMustParseWhereRequired)
{
    const Order o = Order::fromJson(parse(R"({"id":1,"type":0,"paymentChannel":"alipay","name":"PRO","amount":3000,
                                              "createdAt":"2026-12-16T08:00:00Z","state":2})"));
    EXPECT_EQ(o.createdAt, QDateTime(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC));
    // This form uses a space instead of "T", a fraction of a second and an offset. 08:00:00.5 at
    // +08:00 is 00:00:00.500 UTC.
    const Device d = Device::fromJson(parse(R"({"id":4,"name":"Acme Box","platform":4,"updatedAt":"2026-12-16 08:00:00.5+08:00"})"));
    // "current" is missing from the JSON and defaults to false.
    EXPECT_FALSE(d.current);
    EXPECT_EQ(d.updatedAt.toUTC(), QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0, 500), Qt::UTC));
}

// Every wrong shape is a JsonTypeError that names the member.
TEST(Records, WrongShapesNameTheMember)
{
    // Each row is a complete record with one thing wrong, so the expected member is the only
    // possible culprit. The exception is the nested node, which has just an id: it expects
    // "items[0].type" and so depends on "type" being read next.
    struct Case {
        const char *what;
        // Wrapped in a function so that building happens inside the try block below, and so that
        // rows for different record types share one table. The built record is discarded.
        std::function<void()> build;
        // The expected path: "result" when the value itself has the wrong shape, otherwise the
        // route to the member. In "[1].q" the first list element was accepted and the second, at
        // index 1, failed.
        const char *member;
    } cases[] = {
        {"node id as text", [] { Node::fromJson(parse(R"({"id":"3","type":1,"name":"a","region":"r","nodeId":1,"features":""})")); }, "id"},
        {"node without features", [] { Node::fromJson(parse(R"({"id":3,"type":1,"name":"a","region":"r","nodeId":1})")); }, "features"},
        {"node port as text", [] { Node::fromJson(parse(R"({"id":3,"type":1,"name":"a","region":"r","nodeId":1,"features":"","port":"80"})")); }, "port"},
        {"fractional integer", [] { Node::fromJson(parse(R"({"id":3.5,"type":1,"name":"a","region":"r","nodeId":1,"features":""})")); }, "id"},
        {"node is a list", [] { Node::fromJson(parse(R"([])")); }, "result"},
        {"nested node member", [] { NodeGroup::fromJson(parse(R"({"name":"g","items":[{"id":1}]})")); }, "items[0].type"},
        {"group items not a list", [] { NodeGroup::fromJson(parse(R"({"name":"g","items":{}})")); }, "items"},
        {"plan listPrice missing", [] { Plan::fromJson(parse(R"({"id":1,"type":1,"name":"n","dataQuota":1,"maxDevices":1,"validity":1,"price":1})")); }, "listPrice"},
        {"plan recommended not boolean", [] { Plan::fromJson(parse(R"({"id":1,"type":1,"name":"n","dataQuota":1,"maxDevices":1,"validity":1,"price":1,"listPrice":1,"recommended":1})")); }, "recommended"},
        {"order createdAt absent", [] { Order::fromJson(parse(R"({"id":1,"type":0,"paymentChannel":"a","name":"n","amount":1,"state":1})")); }, "createdAt"},
        {"order createdAt garbage", [] { Order::fromJson(parse(R"({"id":1,"type":0,"paymentChannel":"a","name":"n","amount":1,"state":1,"createdAt":"yesterday"})")); }, "createdAt"},
        {"order type missing", [] { Order::fromJson(parse(R"({"id":1,"paymentChannel":"a","name":"n","amount":1,"state":1,"createdAt":"2026-01-01"})")); }, "type"},
        {"ticket response id missing", [] { TicketResp::fromJson(parse(R"({"type":1,"content":"c","createdAt":"x"})")); }, "id"},
        {"website node id as text", [] { Website::fromJson(parse(R"({"id":1,"name":"n","nodes":[1,"2"],"imageUri":"i","uri":"u"})")); }, "nodes[1]"},
        {"help answer missing", [] { HelpInfo::fromJson(parse(R"({"q":"?"})")); }, "a"},
        {"device updatedAt invalid", [] { Device::fromJson(parse(R"({"id":1,"name":"n","platform":1,"updatedAt":"2026-13-01"})")); }, "updatedAt"},
        {"list element", [] { JsonRead::mapList(parse(R"([{"q":"a","a":"b"},{"q":1,"a":"b"}])"), HelpInfo::fromJson); }, "[1].q"},
        {"list expected", [] { JsonRead::mapList(parse(R"({"q":"a","a":"b"})"), HelpInfo::fromJson); }, "result"},
    };
    for (const Case &c : cases) {
        try {
            c.build();
            // ADD_FAILURE() records the problem and carries on, unlike FAIL(), so one accepted row
            // does not hide the rows after it.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const JsonTypeError &e) {
            // The member is converted to std::string so that the characters are compared with the
            // table's C string and a mismatch prints readably.
            EXPECT_EQ(e.member().toStdString(), c.member) << c.what << ": " << e.what();
        }
    }
}

} // namespace
