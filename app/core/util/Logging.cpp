#include "util/Logging.h"

#include "BuildConfig.h"

namespace {
// Debug lines are for development; packages start at info.
constexpr QtMsgType kLowest = BuildConfig::kDevelopmentBuild ? QtDebugMsg : QtInfoMsg;
} // namespace

Q_LOGGING_CATEGORY(lcApp, "app", kLowest)
Q_LOGGING_CATEGORY(lcZodevad, "zodevad", kLowest)
Q_LOGGING_CATEGORY(lcDoh, "doh", kLowest)
Q_LOGGING_CATEGORY(lcProxy, "proxy", kLowest)
Q_LOGGING_CATEGORY(lcRpc, "rpc", kLowest)
