/*
 * Feeds byte sequences to the SOCKS5 parsers and compares the outcome with tables of expected
 * results. The parsers work on whatever has arrived so far: they ask for more, report how many
 * bytes they used, or fail. The remaining tests cover the text form of a target address and the
 * fixed-size reply.
 */
#include "SocksRequest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ssr::socks;
using Bytes = std::vector<std::uint8_t>;

TEST(SocksGreetingTest, Cases)
{
    struct Case {
        Bytes input;
        Parse status;
        std::size_t consumed;
        bool noAuth;
    };
    // A greeting is a version byte, a method count and that many methods, so consumed is 2 plus
    // the count: {5, 2, 2, 0, 9, 9} uses 4 bytes and leaves the two nines. Offering no usable
    // method is still Done, with noAuth false.
    const std::vector<Case> cases = {
        {{}, Parse::NeedMore, 0, false},
        {{5}, Parse::NeedMore, 0, false},
        {{5, 2, 0}, Parse::NeedMore, 0, false},
        {{5, 1, 0}, Parse::Done, 3, true},
        {{5, 2, 2, 0, 9, 9}, Parse::Done, 4, true}, // bytes after the greeting are left alone
        {{5, 1, 2}, Parse::Done, 3, false},         // only user/password offered
        {{5, 0}, Parse::Done, 2, false},
        {{4, 1, 0}, Parse::Fail, 0, false},
        {{'G', 'E', 'T', ' '}, Parse::Fail, 0, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto result = parseGreeting(cases[i].input);
        EXPECT_EQ(result.status, cases[i].status) << "case " << i;
        if (result.status == Parse::Done) {
            EXPECT_EQ(result.consumed, cases[i].consumed) << "case " << i;
            EXPECT_EQ(result.noAuthenticationOffered, cases[i].noAuth) << "case " << i;
        }
    }
}

TEST(SocksRequestTest, Cases)
{
    struct Case {
        Bytes input;
        Parse status;
        std::uint8_t failReply;
        Bytes address; // expected on Done
    };
    // The address is the request without its first three bytes, port included. The UDP ASSOCIATE
    // row stops after the address type and still fails, so a bad command is reported without
    // waiting for the rest. A failReply of 0 means that the client gets no answer.
    const std::vector<Case> cases = {
        {{}, Parse::NeedMore, 0, {}},
        {{5, 1, 0}, Parse::NeedMore, 0, {}},
        {{5, 1, 0, 1, 127, 0, 0}, Parse::NeedMore, 0, {}},
        {{5, 1, 0, 3}, Parse::NeedMore, 0, {}},
        {{5, 1, 0, 3, 3, 'a', 'b', 'c', 0}, Parse::NeedMore, 0, {}},
        {{5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}, Parse::Done, 0, {1, 127, 0, 0, 1, 0x1F, 0x90}},
        {{5, 1, 0, 3, 3, 'a', 'b', 'c', 0, 80, 'G', 'E'}, Parse::Done, 0, {3, 3, 'a', 'b', 'c', 0, 80}},
        {{5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 187},
         Parse::Done,
         0,
         {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 187}},
        {{5, 2, 0, 1, 127, 0, 0, 1, 0, 80}, Parse::Fail, CommandNotSupported, {}}, // BIND
        {{5, 3, 0, 1}, Parse::Fail, CommandNotSupported, {}},                      // UDP ASSOCIATE
        {{5, 1, 0, 2, 1, 2, 3}, Parse::Fail, AddressTypeNotSupported, {}},
        {{5, 1, 0, 3, 0, 0, 80}, Parse::Fail, GeneralFailure, {}}, // empty domain
        {{4, 1, 0, 80, 127, 0, 0, 1, 0}, Parse::Fail, 0, {}},      // SOCKS4: not answered
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto result = parseRequest(cases[i].input);
        EXPECT_EQ(result.status, cases[i].status) << "case " << i;
        if (result.status == Parse::Done) {
            EXPECT_EQ(Bytes(result.address.begin(), result.address.end()), cases[i].address) << "case " << i;
            EXPECT_EQ(result.consumed, 3 + cases[i].address.size()) << "case " << i;
        }
        // The reply code has a meaning for failures alone, so other outcomes do not compare it.
        if (result.status == Parse::Fail) {
            EXPECT_EQ(result.failReply, cases[i].failReply) << "case " << i;
        }
    }
}

TEST(SocksRequestTest, DescribesTargets)
{
    // Ports are big-endian: 0x1F, 0x90 is 31 * 256 + 144 = 8080, and 1, 187 is 443. The last
    // address claims a nine-byte name but holds fewer bytes, which yields "?".
    EXPECT_EQ(describeAddress(Bytes{1, 127, 0, 0, 1, 0x1F, 0x90}), "127.0.0.1:8080");
    EXPECT_EQ(describeAddress(Bytes{3, 3, 'a', 'b', 'c', 1, 187}), "abc:443");
    EXPECT_EQ(describeAddress(Bytes{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}), "[0:0:0:0:0:0:0:1]:80");
    EXPECT_EQ(describeAddress(Bytes{3, 9, 'a', 0, 80}), "?");
}

TEST(SocksRequestTest, RepliesInTheTenByteIpv4Form)
{
    auto bytes = [](const auto &reply) { return Bytes(reply.begin(), reply.end()); };
    EXPECT_EQ(bytes(reply(Succeeded)), (Bytes{5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(reply(CommandNotSupported)), (Bytes{5, 7, 0, 1, 0, 0, 0, 0, 0, 0}));
}
