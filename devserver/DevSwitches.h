#pragma once

// Faults the development stack can be told to show (GET /__dev/switch), for
// the client's diagnosis: API host names refused at the TLS front while the
// fronted name still passes, and DNS-over-HTTPS answering with errors.
struct DevSwitches {
    bool refuseApiNames = false;
    bool dohDown = false;
};
