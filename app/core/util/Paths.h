#pragma once

#include <QString>

// Where this platform keeps the application's files.
namespace Paths {

// Per-user application-support folder (rule files, the helper); created on demand.
QString applicationSupportDir();
// The host's resource folder: TIRO_RESOURCE_DIR, else <prefix>/share/tiro
// next to the running program.
QString resourceDir();
// Where the proxy-settings helper is installed.
QString helperPath();
QString temporaryDir();
// Per-user runtime folder of the application (locks, process records), 0700:
// under XDG_RUNTIME_DIR, so it is gone after a reboot, as the processes are.
QString runtimeDir();

} // namespace Paths
