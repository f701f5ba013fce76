#pragma once

#include <string_view>

namespace ssr {

// The protocol and obfuscation plug-ins this build supports. Both are the
// pass-through ones ("origin", "plain"; an empty name means the same), so a
// connection carries the cipher stream unchanged.
bool protocolSupported(std::string_view name);
bool obfsSupported(std::string_view name);

} // namespace ssr
