// The SOCKS5 greeting and request parsers on arbitrary client bytes.
#include "SocksRequest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ssr::socks;
    const std::span<const std::uint8_t> input(data, size);
    const Greeting greeting = parseGreeting(input);
    if (greeting.status == Parse::Done && greeting.consumed > size)
        std::abort();
    // The request as it follows a greeting in the same read, and on its own.
    for (std::size_t skip : {greeting.status == Parse::Done ? greeting.consumed : std::size_t{0}, std::size_t{0}}) {
        const Request request = parseRequest(input.subspan(skip));
        if (request.status == Parse::Done) {
            if (request.consumed > size - skip || request.address.size() + 3 != request.consumed)
                std::abort();
            (void)describeAddress(request.address);
        }
        if (request.status == Parse::Fail && request.failReply != 0 && reply(request.failReply).size() != 10)
            std::abort();
    }
    (void)describeAddress(input);
    return 0;
}
