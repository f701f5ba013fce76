#pragma once

#include "StreamStage.h"

#include <memory>
#include <string>
#include <string_view>

namespace ssr {

// What a plug-in learns about the connection it serves.
struct PluginContext {
    std::string param; // the "-G" or "-g" value
    std::string host;  // server host and port, as given
    std::uint16_t port = 0;
};

// The protocol plug-in of this name, or nullptr when it is not supported.
// An empty name means "origin".
std::unique_ptr<StreamStage> makeProtocol(std::string_view name, const PluginContext &context);
bool protocolSupported(std::string_view name);

// The obfuscation plug-in of this name, or nullptr when it is not supported.
// An empty name means "plain".
std::unique_ptr<StreamStage> makeObfs(std::string_view name, const PluginContext &context);
bool obfsSupported(std::string_view name);

} // namespace ssr
