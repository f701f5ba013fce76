#pragma once

#include "SettingsKeeper.h"

#include <string>

#include <sys/types.h>

// Outlives the client application: waits for the process to end, by any
// cause, then puts the user's proxy settings back (only if they still name
// the client's listener) and ends the local clients listed in the client
// record ("PID STARTTIME" lines). SIGTERM ends the watch without doing either.
// The settings store must not have been opened before: it is read as it is
// at the client's death.
int watchClient(pid_t client, const std::string &clientRecord, SettingsKeeper &keeper);
