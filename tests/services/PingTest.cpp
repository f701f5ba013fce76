// The latency probe against real loopback peers, the cache on a clock the
// test moves, and what a node tile shows.
#include "services/PingService.h"
#include "runtime/ServiceRegistry.h"
#include "support/Peer.h"
#include "support/TestSupport.h"
#include "util/Net.h"
#include "services/PingText.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A peer that answers every "ping" as told, then closes (or not).
class PingPeer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, which the tests read from serverPort(). The answer
    // goes out on whatever data arrives, without a look at its content, and an empty answer stands
    // for a peer that says nothing.
    PingPeer(QByteArray answer, bool closes) : m_answer(std::move(answer)), m_closes(closes)
    {
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!m_answer.isEmpty())
                        socket->write(m_answer);
                    // disconnectFromHost() sends what is still buffered before it closes, so the
                    // answer written above is not lost.
                    if (m_closes)
                        socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QByteArray m_answer;
    bool m_closes;
};

// Gives the probe two seconds and waits for its result, where -1 stands for a failure of any kind.
int probe(quint16 port)
{
    return test::await(Net::ping(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2)));
}

} // namespace

TEST(Ping, HalfRoundTripsAreAdjustedInTheirBands)
{
    struct Band {
        int half;
        int low;
        int high;
    };
    // Up to 40 the value is kept. From 41 to 100 it drops by 10 to 19, so 41 gives 22 to 31; above
    // 100 it drops by 20 to 39, so 101 gives 62 to 81. The rows sit on both sides of each border.
    const Band bands[] = {{0, 0, 0}, {40, 40, 40}, {41, 22, 31}, {100, 81, 90}, {101, 62, 81}, {150, 111, 130}};
    for (const Band &band : bands) {
        QSet<int> seen;
        for (int i = 0; i < 300; ++i) {
            const int value = Net::adjust(band.half);
            ASSERT_GE(value, band.low) << band.half;
            ASSERT_LE(value, band.high) << band.half;
            seen.insert(value);
        }
        // The random part really varies over its whole range.
        EXPECT_EQ(seen.size(), band.high - band.low + 1) << band.half;
    }
}

TEST(Ping, ProbeCountsOnlyAPongBeforeTheClose)
{
    PingPeer answering("pong", true);
    const int value = probe(answering.serverPort());
    // Zero is allowed, since a loopback round trip can take less than a millisecond.
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 1000);

    PingPeer silent({}, true);
    EXPECT_EQ(probe(silent.serverPort()), -1) << "closed without a pong";

    PingPeer wrong("pang", true);
    EXPECT_EQ(probe(wrong.serverPort()), -1);

    // Nobody listens on this port, so the connection is refused and the probe has no pong to
    // count.
    const quint16 closed = test::freePort();
    EXPECT_EQ(probe(closed), -1);
}

TEST(Ping, PeerThatNeverClosesStillGivesItsAnswer)
{
    // The wait for the close is bounded, so the probe ends with the pong it got.
    PingPeer lingering("pong", false);
    const int value = probe(lingering.serverPort());
    EXPECT_GE(value, 0);
}

namespace {

// Replaces the network and the clock of a PingService and counts the probes. The service's
// functions hold a pointer to this object, so it must outlive the service and stay where it is.
struct FakeProbes {
    qint64 now = 0;  // microseconds
    int answer = 0;
    int calls = 0;

    PingService service()
    {
        return PingService(
            [this](QString, int) -> QCoro::Task<int> {
                ++calls;
                co_return answer;
            },
            [this] { return now; });
    }
    void advanceSeconds(double seconds) { now += qint64(seconds * 1e6); }
};

int ping(PingService &service, int port = 8388)
{
    return test::await(service.ping(QStringLiteral("node.test"), port));
}

} // namespace

TEST(PingCache, FreshForTenSecondsShownForFiftyNine)
{
    FakeProbes probes;
    PingService service = probes.service();
    EXPECT_EQ(service.get(QStringLiteral("node.test"), 8388), 0) << "nothing yet";

    probes.answer = 85;
    EXPECT_EQ(ping(service), 85);
    probes.answer = 120;
    // The first answer was stored at 0 s. At 9.9 s its age counts as 9 whole seconds and 85 is
    // served again; at 10.0 s the endpoint is probed and 120 takes its place.
    probes.advanceSeconds(9.9);
    EXPECT_EQ(ping(service), 85) << "9 whole seconds old: cached";
    EXPECT_EQ(probes.calls, 1);
    probes.advanceSeconds(0.1);
    EXPECT_EQ(ping(service), 120) << "10 seconds old: probed again";
    EXPECT_EQ(probes.calls, 2);

    // Counted from the second probe: at 59.9 s the value is still shown, at 60.0 s get() falls
    // back to 0, its answer for nothing known.
    probes.advanceSeconds(59.9);
    EXPECT_EQ(service.get(QStringLiteral("node.test"), 8388), 120);
    probes.advanceSeconds(0.1);
    EXPECT_EQ(service.get(QStringLiteral("node.test"), 8388), 0);
    EXPECT_EQ(probes.calls, 2) << "get never probes";

    // Endpoints are cached apart.
    EXPECT_EQ(service.get(QStringLiteral("node.test"), 8389), 0);
    EXPECT_EQ(PingService::_makeKey(QStringLiteral("node.test"), 8389), QStringLiteral("node.test:8389"));
}

TEST(PingCache, ZeroIsStoredAsOneAndFailuresAreCachedToo)
{
    FakeProbes probes;
    PingService service = probes.service();
    // Since get() uses 0 for nothing known, a measured 0 has to be kept as 1 or it would look like
    // a missing entry.
    probes.answer = 0;
    EXPECT_EQ(ping(service, 1), 1);
    EXPECT_EQ(service.get(QStringLiteral("node.test"), 1), 1);

    probes.answer = -1;
    EXPECT_EQ(ping(service, 2), -1);
    probes.answer = 50;
    // The clock has not moved, so the failure is still fresh and the new answer of 50 is not asked
    // for. The two probes counted are one for port 1 and one for port 2.
    EXPECT_EQ(ping(service, 2), -1);
    EXPECT_EQ(probes.calls, 2);
}

TEST(PingCache, RealProbeOfAClosedPortIsATimeout)
{
    PingService service;
    EXPECT_EQ(test::await(service.ping(QStringLiteral("127.0.0.1"), test::freePort())), -1);
}

TEST(PingText, ShowsTheValueInItsColour)
{
    struct Shown {
        int value;
        QString text;
        QString color;
    };
    const QString red = QStringLiteral("#f44336"), green = QStringLiteral("#4caf50"), orange = QStringLiteral("#ff9800");
    // The rows sit on the borders: green from 1 to 299, orange from 300 to 599, red from 600 on
    // and for a timeout. Zero shows no text and no colour, so a tile without a measurement stays
    // blank.
    const Shown table[] = {
        {-1, QStringLiteral(" 超時"), red},          {0, QString(), QStringLiteral("transparent")},
        {1, QStringLiteral(" 1 ms"), green},          {85, QStringLiteral(" 85 ms"), green},
        {299, QStringLiteral(" 299 ms"), green},      {300, QStringLiteral(" 300 ms"), orange},
        {599, QStringLiteral(" 599 ms"), orange},     {600, QStringLiteral(" 600 ms"), red},
        {12345, QStringLiteral(" 12345 ms"), red},
    };
    for (const Shown &shown : table) {
        EXPECT_EQ(PingText::textFor(shown.value), shown.text) << shown.value;
        EXPECT_EQ(PingText::colorFor(shown.value), shown.color) << shown.value;
    }
}

TEST(PingText, MeasuresItsNodeAndShowsTheCachedValueOfANewOne)
{
    FakeProbes probes;
    auto &registry = ServiceRegistry::instance();
    // Tiles take their service from the registry, so the one with the fake probes has to be there
    // before the first tile is made.
    registry.put(std::make_unique<PingService>(probes.service()));

    {
        // A node without a latency endpoint is never measured. A tile made
        // after it starts measuring after it did: once that one was probed,
        // the first had its turn.
        PingText none;
        none.setAddress(QStringLiteral("node.test"));
        probes.answer = 33;
        PingText after;
        after.setAddress(QStringLiteral("after.test"));
        after.setPort(8388);
        ASSERT_TRUE(test::waitUntil([&] { return after.value() != 0; }));
        EXPECT_EQ(none.value(), 0);
        EXPECT_EQ(probes.calls, 1);
    }

    // Puts 77 in the cache for other.test:9000 before the tile turns to it. The fake clock stands
    // still, so the value stays fresh.
    probes.answer = 77;
    test::await(PingService::instance().ping(QStringLiteral("other.test"), 9000));
    probes.answer = 42;
    PingText tile;
    tile.setAddress(QStringLiteral("node.test"));
    tile.setPort(8388);
    ASSERT_TRUE(test::waitUntil([&] { return tile.value() == 42; }));
    EXPECT_EQ(tile.text(), QStringLiteral(" 42 ms"));

    // Another node on the same tile: its cached value at once, without a probe.
    const int calls = probes.calls;
    // Between the two setters the tile briefly points at other.test:8388, which has no cached
    // value. Only with the port set does it match the stored endpoint.
    tile.setAddress(QStringLiteral("other.test"));
    tile.setPort(9000);
    EXPECT_EQ(tile.value(), 77);
    EXPECT_EQ(probes.calls, calls);
    // The registered service points at the local probes, so it is removed before they go out of
    // scope.
    registry.remove<PingService>(true);
}
