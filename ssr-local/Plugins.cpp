#include "Plugins.h"

namespace ssr {

bool protocolSupported(std::string_view name)
{
    return name.empty() || name == "origin";
}

std::unique_ptr<StreamStage> makeProtocol(std::string_view name, const PluginContext &)
{
    if (!protocolSupported(name))
        return nullptr;
    return std::make_unique<IdentityStage>();
}

bool obfsSupported(std::string_view name)
{
    return name.empty() || name == "plain";
}

std::unique_ptr<StreamStage> makeObfs(std::string_view name, const PluginContext &)
{
    if (!obfsSupported(name))
        return nullptr;
    return std::make_unique<IdentityStage>();
}

} // namespace ssr
