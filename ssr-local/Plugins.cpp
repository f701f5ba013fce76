/*
 * Matches names exactly and case-sensitively; anything but the pass-through plug-ins is refused.
 */
#include "Plugins.h"

namespace ssr {

bool protocolSupported(std::string_view name)
{
    return name.empty() || name == "origin";
}

bool obfsSupported(std::string_view name)
{
    return name.empty() || name == "plain";
}

} // namespace ssr
