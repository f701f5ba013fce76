// The port rules of the proxy controller, on listings and user ports given
// by the test (no lsof, no settings store).
#include "proxy/PortChooser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Ports = PortChooser::Ports;
using Outcome = PortChooser::Outcome;

// Takes the text by value so that the coroutine owns its copy and does not depend on the caller's
// string.
QCoro::Task<QString> listingOf(QString text)
{
    co_return text;
}

// lsof's "-Fn" lines for these listening ports.
QString listing(std::initializer_list<int> ports)
{
    // The process and descriptor lines are there even with no ports, so listing({}) is a listing
    // that found nothing. An empty QString is something else: it makes the chooser keep its ports.
    QString text = QStringLiteral("p1234\nf5\n");
    for (int port : ports)
        text += QStringLiteral("n127.0.0.1:%1\n").arg(port);
    return text;
}

// Every candidate port listed, but these.
QString allListedBut(std::initializer_list<int> free)
{
    QString text;
    for (int p = PortChooser::kFirstPort; p <= PortChooser::kLastPort; ++p) {
        if (std::find(free.begin(), free.end(), p) == free.end())
            text += QStringLiteral("n127.0.0.1:%1\n").arg(p);
    }
    return text;
}

} // namespace

// Both printers stay outside the unnamed namespace, because GoogleTest finds them through the
// namespace of the type they print.
void PrintTo(PortChooser::Outcome outcome, std::ostream *out)
{
    *out << (outcome == Outcome::kept ? "kept" : outcome == Outcome::chosen ? "chosen" : "exhausted");
}

void PrintTo(const PortChooser::Ports &ports, std::ostream *out)
{
    *out << ports.http << '/' << ports.pac << '/' << ports.socks;
}

TEST(PortChooser, ChoosesByTheRulesAndKeepsThePortsWhenItCannot)
{
    // None of these can come out of the candidate range, so ports that were kept are easy to tell
    // from chosen ones.
    const Ports previous{1111, 2222, 3333};
    struct Case {
        const char *name;
        QString listing;
        // 0 means that the user set no port for this slot.
        int userHttp;
        int userSocks;
        Outcome outcome;
        Ports ports;
    };
    // Free slots are filled in the order HTTP, PAC, SOCKS, going upwards. With 12343 and 12345 in
    // use, HTTP gets 12344, PAC skips to 12346 and SOCKS gets 12347. When the candidates run out,
    // all three previous ports stay, with no partial result. In the last two rows only PAC needs a
    // port: 20000 alone is not handed out, but 19999 is.
    const Case cases[] = {
        {"user HTTP port, 12343 in use", listing({12343}), 8080, 0, Outcome::chosen, {8080, 12344, 12345}},
        {"no user ports, none of ours in use", listing({22, 631}), 0, 0, Outcome::chosen, {12343, 12344, 12345}},
        {"user SOCKS port", listing({22}), 0, 1080, Outcome::chosen, {12343, 12344, 1080}},
        {"ports in use are skipped", listing({12343, 12345}), 0, 0, Outcome::chosen, {12344, 12346, 12347}},
        {"user ports are never handed to another slot", listing({}), 12344, 12343, Outcome::chosen, {12344, 12345, 12343}},
        {"user ports are taken even when listed", listing({8080, 1080}), 8080, 1080, Outcome::chosen, {8080, 12343, 1080}},
        {"empty listing keeps the previous ports, whatever the user set", QString(), 8080, 1080, Outcome::kept, previous},
        {"every candidate in use", allListedBut({}), 0, 0, Outcome::exhausted, previous},
        {"two free candidates for three slots", allListedBut({12400, 13000}), 0, 0, Outcome::exhausted, previous},
        {"the last one needed is 20000", allListedBut({20000}), 8080, 1080, Outcome::exhausted, previous},
        {"the last one needed is 19999", allListedBut({19999, 20000}), 8080, 1080, Outcome::chosen, {8080, 19999, 1080}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.listing;
        const std::pair<int, int> user{c.userHttp, c.userSocks};
        PortChooser chooser([text] { return listingOf(text); }, [user] { return user; });
        // Must come before fetch, since the kept and exhausted rows expect exactly these ports
        // afterwards.
        chooser.setPorts(previous);
        EXPECT_EQ(test::await(chooser.fetch()), c.outcome);
        EXPECT_EQ(chooser.ports(), c.ports);
    }
}

TEST(PortChooser, StartsFromTheDefaultPortsAndTakesTheListenersFallback)
{
    PortChooser chooser([] { return listingOf(QString()); }, [] { return std::pair<int, int>{0, 0}; });
    // Nothing is fetched in this test. The defaults equal what a choice with no port in use would
    // give, and setHttpPort changes one slot and leaves the other two.
    EXPECT_EQ(chooser.ports(), (Ports{12343, 12344, 12345}));
    chooser.setHttpPort(40000);
    EXPECT_EQ(chooser.ports(), (Ports{40000, 12344, 12345}));
}
