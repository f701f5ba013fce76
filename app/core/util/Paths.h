#pragma once

#include <QString>

// Where this platform keeps the application's files.
namespace Paths {

// Per-user application-support folder (rule files, the helper); created on demand.
QString applicationSupportDir();
// The host's resource folder (the programs the client starts and the helper's
// installer): TIRO_RESOURCE_DIR, else <prefix>/libexec/tiro beside the running
// program's <prefix>/bin.
QString resourceDir();
// Where the proxy-settings helper is installed.
QString helperPath();
QString temporaryDir();
// Per-user runtime folder of the application (locks, process records), 0700:
// under XDG_RUNTIME_DIR, so it is gone after a reboot, as the processes are.
QString runtimeDir();

} // namespace Paths
