#pragma once

#include <string>
#include <utility>
#include <vector>

// KDE Plasma's desktop proxy settings (group "Proxy Settings" of kioslaverc),
// written through kwriteconfig5 and announced to running programs over D-Bus.
namespace kde {

// Whether XDG_CURRENT_DESKTOP names KDE.
bool isCurrentDesktop();
// Whether KDE's configuration tools are installed.
bool available();

// Keys and values to write; the proxy type goes last so that the proxies it
// switches on are in place by then.
using Values = std::vector<std::pair<std::string, std::string>>;
Values offValues();
Values globalValues(int socksPort, int httpPort);
Values automaticValues(const std::string &pacUrl);

// Writes the values, reads them back, and tells running programs to read them
// again. Returns false (after a line on standard error) when a value did not
// reach the file.
bool write(const Values &values);

} // namespace kde
