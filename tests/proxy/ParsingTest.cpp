// The pure parts of the proxy: first-chunk classification, request heads and
// the SOCKS5 wire format.
#include "proxy/server/FirstChunk.h"
#include "proxy/server/HttpRequestHead.h"
#include "proxy/server/SocksProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks, with literal inputs and no sockets, how the first bytes from a client are classified,
// how request heads are parsed and rewritten, and how SOCKS5 messages are built and judged. Most
// tests walk a table of inputs and expected results and print the failing input, so a new case is
// usually one more row. The binary rows are built by this helper, which appends values one at a
// time: a zero byte stays in the array instead of ending it, and 0xff becomes a single byte. The
// tests share no state and can run in any order.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(FirstChunk, ClassifiesTheWholeChunk)
{
    // A greeting is matched as a whole chunk, so one byte too few or too many changes the result:
    // 5,1,0 is Socks, while 5,1,0,5 is Unknown even though it starts the same way.
    const struct {
        QByteArray chunk;
        RequestKind kind;
    } cases[] = {
        {bytes({5, 1, 0}), RequestKind::Socks},
        {bytes({5, 2, 0, 1}), RequestKind::Socks},
        {bytes({5, 2, 0, 2}), RequestKind::Socks},
        // Only the exact greetings: split, password-only or followed by more bytes.
        {bytes({5}), RequestKind::Unknown},
        {bytes({5, 1, 2}), RequestKind::Unknown},
        {bytes({5, 1, 0, 5}), RequestKind::Unknown},
        {bytes({5, 2, 0, 3}), RequestKind::Unknown},
        {"CONNECT example.com:443 HTTP/1.1\r\n", RequestKind::Https},
        {"GET http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"HEAD http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"POST http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"PUT http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"DELETE http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"OPTIONS http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"TRACE http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"PATCH http://a/ HTTP/1.1\r\n", RequestKind::Http},
        {"get http://a/ HTTP/1.1\r\n", RequestKind::Unknown},
        {"PROPFIND /a HTTP/1.1\r\n", RequestKind::Unknown},
        {"\x16\x03\x01\x02\x00", RequestKind::Unknown}, // a TLS hello sent to the wrong port
        {"", RequestKind::Unknown},
    };
    // Methods are matched in upper case and from a fixed set, which is why "get" and "PROPFIND"
    // come out as Unknown although they have the shape of a request. The hex dump in the message
    // keeps binary chunks readable when a row fails.
    for (const auto &c : cases)
        EXPECT_EQ(classifyFirstChunk(c.chunk), c.kind) << c.chunk.toHex().constData();
}

TEST(HttpRequestHead, ConnectTarget)
{
    const auto target = HttpRequestHead::connectTarget("CONNECT example.com:443 HTTP/1.1\r\nHost: x\r\n\r\n");
    // The result is tested as a condition first because the next lines dereference it; the fatal
    // assertion ends the test before that can happen.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, QStringLiteral("example.com"));
    EXPECT_EQ(target->port, 443);

    // Each line breaks the host:port form or the request line in one way: no port, a bracketed
    // IPv6 host, a second colon, a port that is not a number, no HTTP version, two spaces after
    // the method, an empty host. All must yield no target rather than a partly filled one.
    for (const char *bad : {"CONNECT example.com HTTP/1.1\r\n", "CONNECT [::1]:443 HTTP/1.1\r\n",
                            "CONNECT a:b:443 HTTP/1.1\r\n", "CONNECT example.com:https HTTP/1.1\r\n",
                            "CONNECT example.com:443\r\n", "CONNECT  example.com:443 HTTP/1.1\r\n",
                            "CONNECT :443 HTTP/1.1\r\n"})
        EXPECT_FALSE(HttpRequestHead::connectTarget(bad)) << bad;
}

TEST(HttpRequestHead, HttpTarget)
{
    // The port comes from the URL when it is written there (8080) and otherwise from the scheme:
    // 80 for http, 443 for https. The last row has no path at all and must still give a host.
    const struct {
        const char *head;
        const char *host;
        int port;
    } good[] = {
        {"GET http://example.com/a?b=1 HTTP/1.1\r\n", "example.com", 80},
        {"GET https://example.com/ HTTP/1.1\r\n", "example.com", 443},
        {"POST http://127.0.0.1:8080/x HTTP/1.1\r\n", "127.0.0.1", 8080},
        {"GET http://example.com HTTP/1.1\r\n", "example.com", 80},
    };
    for (const auto &c : good) {
        const auto target = HttpRequestHead::httpTarget(c.head);
        ASSERT_TRUE(target) << c.head;
        EXPECT_EQ(target->host, QLatin1String(c.host)) << c.head;
        EXPECT_EQ(target->port, c.port) << c.head;
    }
    // Refused here are a target without scheme and host, a request line without its version, a
    // scheme other than http and https, and a host holding a byte outside ASCII.
    for (const char *bad : {"GET /relative HTTP/1.1\r\n", "GET http://example.com/\r\n",
                            "GET ftp://example.com/ HTTP/1.1\r\n", "GET http://exa\xff.com/ HTTP/1.1\r\n"})
        EXPECT_FALSE(HttpRequestHead::httpTarget(bad)) << bad;

    // A binary body in the same chunk does not fail the request.
    QByteArray withBody("POST http://example.com/up HTTP/1.1\r\nContent-Length: 2\r\n\r\n");
    // These two bytes are not valid UTF-8. The same kind of byte inside the host fails a request
    // above, so the check must stay limited to the request line and not run over the whole chunk.
    withBody.append("\xff\xfe", 2);
    EXPECT_TRUE(HttpRequestHead::httpTarget(withBody));
}

TEST(HttpRequestHead, OriginForm)
{
    // Scheme, user, host and port are cut away, and an empty path becomes "/", also in front of a
    // query. A fragment and a bare "?" disappear, while %20 must stay encoded as the client sent
    // it. Targets that are already in origin form, and "*", come back unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"http://example.com/a?b=1", "/a?b=1"},
        {"http://example.com/a?", "/a"},
        {"http://example.com/a#frag", "/a"},
        {"http://example.com", "/"},
        {"http://example.com?q=1", "/?q=1"},
        {"http://user@example.com:8080/p/q?x=%20y", "/p/q?x=%20y"},
        {"/already/origin?x", "/already/origin?x"},
        {"*", "*"},
    };
    for (const auto &[target, expected] : cases)
        EXPECT_EQ(HttpRequestHead::originForm(QLatin1String(target)), QLatin1String(expected)) << target;
}

TEST(HttpRequestHead, RewriteHeader)
{
    // A Connection or Proxy-Connection line, in any letter case, is replaced where it stands by
    // "Connection: close"; with neither present the line is added after the last header. Lines are
    // replaced one for one, so the last row, which has both, ends up with two. The HTTP version is
    // left as sent.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"GET http://example.com/a?b=1 HTTP/1.1\r\nHost: example.com\r\n\r\n",
         "GET /a?b=1 HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
        {"GET http://example.com/ HTTP/1.1\r\nProxy-Connection: keep-alive\r\nHost: example.com\r\n\r\n",
         "GET / HTTP/1.1\r\nConnection: close\r\nHost: example.com\r\n\r\n"},
        {"GET http://example.com/ HTTP/1.1\r\nconnection: Upgrade\r\n\r\n",
         "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"},
        {"POST http://example.com/form HTTP/1.0\r\nPROXY-CONNECTION: keep-alive\r\nConnection: keep-alive\r\n\r\n",
         "POST /form HTTP/1.0\r\nConnection: close\r\nConnection: close\r\n\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HttpRequestHead::rewriteHeader(c.in), QByteArray(c.out)) << c.in;

    // The result is the offset just past the blank line: 14 bytes of request line plus 4 for the
    // two line ends make 18, where "body" starts. With the final line feed still to come the
    // answer is -1, so a caller knows to wait for more.
    EXPECT_EQ(HttpRequestHead::headerEnd("GET / HTTP/1.1\r\n\r\nbody"), 18);
    EXPECT_EQ(HttpRequestHead::headerEnd("GET / HTTP/1.1\r\n\r"), -1);
}

// How much of what follows a head is its body; what comes after must not go
// to the first request's server. -1: refused (ambiguous or malformed).
TEST(HttpRequestHead, BodyFraming)
{
    // Equal repeated lengths ("2, 2") count as one, while differing lengths, a signed length, a
    // length next to chunked, or a coding other than chunked leave the end of the body in doubt
    // and are refused.
    const struct {
        const char *what;
        const char *head;
        // The cuts are part of the test. In the split case a line end is divided between two
        // reads, and so is the size "10", hex for 16. The body is 8 + 7 + 38 = 53 bytes, with
        // extension, trailer and closing blank line included, and the GET that follows adds
        // nothing.
        std::vector<const char *> chunks;   // after the head, as read
        qsizetype body;                     // bytes of them that are the body
    } cases[] = {
        {"no body", "GET http://a/ HTTP/1.1\r\n\r\n", {"GET http://b/ HTTP/1.1\r\n\r\n"}, 0},
        {"length", "POST http://a/ HTTP/1.1\r\nContent-Length: 3\r\n\r\n", {"ab", "cGET http://b/"}, 3},
        {"same length twice", "POST http://a/ HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\n", {"abGET"}, 2},
        {"lengths differ", "POST http://a/ HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", {"abc"}, -1},
        {"signed length", "POST http://a/ HTTP/1.1\r\nContent-Length: +3\r\n\r\n", {"abc"}, -1},
        {"length and chunked", "POST http://a/ HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"abc"}, -1},
        {"unknown coding", "POST http://a/ HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", {"abc"}, -1},
        {"chunked, split anywhere", "POST http://a/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"3;ext=1\r", "\nabc\r\n1", "0\r\n0123456789abcdef\r\n0\r\nTrailer: x\r\n\r\n", "GET http://b/"}, 53},
        {"chunk without its line end", "POST http://a/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         {"3\r\nabcX\r\n"}, -1},
        {"chunk size not hex", "POST http://a/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", {"zz\r\n"}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Conflicts within the headers show up here, before any body byte is seen; broken chunk
        // syntax shows up later, in take().
        auto framing = HttpRequestHead::BodyFraming::of(c.head);
        qsizetype body = 0;
        if (!framing) {
            body = -1;
        } else {
            for (const char *chunk : c.chunks) {
                const qsizetype taken = framing->take(chunk);
                if (taken < 0) {
                    body = -1;
                    // Leaving the loop keeps -1 as the result; a later chunk would otherwise be
                    // added to it and hide the refusal.
                    break;
                }
                body += taken;
            }
            // An accepted row supplies its complete body, so the framing must also know that it
            // has finished, even when the body is 0 bytes long.
            if (body >= 0) {
                EXPECT_TRUE(framing->done());
            }
        }
        EXPECT_EQ(body, c.body);
    }
}

TEST(SocksProtocol, ConnectRequestSendsEveryHostAsAName)
{
    EXPECT_EQ(SocksProtocol::greeting(), bytes({5, 1, 0}));
    // After the fixed bytes 5, 1, 0 and the name type 3 come a length byte, the name and the port
    // with its high byte first: 443 is 0x01, 0xbb.
    EXPECT_EQ(SocksProtocol::connectRequest(QStringLiteral("a.io"), 443),
              bytes({5, 1, 0, 3, 4, 'a', '.', 'i', 'o', 0x01, 0xbb}));
    // An IPv4 address in text goes as a name (type 03) too.
    EXPECT_EQ(SocksProtocol::connectRequest(QStringLiteral("1.2.3.4"), 80),
              bytes({5, 1, 0, 3, 7, '1', '.', '2', '.', '3', '.', '4', 0, 80}));
    // The length counts UTF-8 bytes, not characters.
    EXPECT_EQ(SocksProtocol::connectRequest(QString::fromUtf8("\xc3\xa9.fr"), 1).at(4), char(5));

    // The name length travels in one byte and the port in two, so 255 bytes and port 65535 are the
    // largest values that fit. An empty message means the request can be expressed.
    EXPECT_TRUE(SocksProtocol::requestError(QString(255, QLatin1Char('a')), 65535).isEmpty());
    EXPECT_FALSE(SocksProtocol::requestError(QString(256, QLatin1Char('a')), 80).isEmpty());
    // U+00E9 takes two bytes in UTF-8, so 128 characters already exceed the limit; a check on the
    // character count would let them through.
    EXPECT_FALSE(SocksProtocol::requestError(QString(128, QChar(0xe9)), 80).isEmpty()); // 256 bytes
    EXPECT_FALSE(SocksProtocol::requestError(QStringLiteral("a.io"), 65536).isEmpty());
    EXPECT_FALSE(SocksProtocol::requestError(QStringLiteral("a.io"), -1).isEmpty());
}

TEST(SocksProtocol, RepliesAndTheirMessages)
{
    // A method choice is exactly two bytes, so 5,0,0 fails although it begins like a good one. The
    // version is judged next, then the method: anything but 0 is turned down, including 2, since
    // the greeting offers method 0 alone.
    const struct {
        QByteArray reply;
        const char *methodError;
    } methods[] = {
        {bytes({5, 0}), ""},
        {bytes({5}), "Invalid protocol"},
        {bytes({5, 0, 0}), "Invalid protocol"},
        {bytes({4, 0}), "Invalid protocol version"},
        {bytes({5, 0xff}), "No auth methods acceptable"},
        {bytes({5, 2}), "No auth methods acceptable"},
    };
    for (const auto &c : methods)
        EXPECT_EQ(SocksProtocol::checkMethodChoice(c.reply), QLatin1String(c.methodError)) << c.reply.toHex().constData();

    // Four leading bytes plus 18 (a 16-byte address and a 2-byte port) make 22, the full size of a
    // reply carrying an IPv6 address.
    QByteArray ipv6Reply = bytes({5, 0, 0, 4});
    ipv6Reply.append(QByteArray(18, '\0'));
    // A reply is accepted at exactly 10 bytes: four leading bytes, four of address, two of port.
    // One byte less or more is an error, so data arriving glued to the reply fails the connect.
    // The rows of the right length each spoil one field: version, reply code or address type.
    const struct {
        QByteArray reply;
        const char *error;
    } replies[] = {
        {bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1f, 0x90}), ""},
        {bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1f}), "Unsupported protocol"},
        {bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1f, 0x90, 'H'}), "Unsupported protocol"}, // reply plus data
        {ipv6Reply, "Unsupported protocol"},                                            // length is checked first
        {bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}), "Invalid protocol version"},
        {bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), "Connect failed. reply = 5"},
        {bytes({5, 1, 0, 1, 0, 0, 0, 0, 0, 0}), "Connect failed. reply = 1"},
        {bytes({5, 0, 0, 3, 0, 0, 0, 0, 0, 0}), "Unsupported address type. type = 3"},
    };
    for (const auto &c : replies)
        EXPECT_EQ(SocksProtocol::checkConnectReply(c.reply), QLatin1String(c.error)) << c.reply.toHex().constData();
}

} // namespace
