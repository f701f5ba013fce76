#pragma once

// How many API calls have been sent and not yet answered or failed; tests
// wait for none before they tear the services down.
namespace Jrpc {

int callsInFlight();

} // namespace Jrpc
