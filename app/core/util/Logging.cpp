#include "util/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "app")
Q_LOGGING_CATEGORY(lcZodevad, "zodevad")
Q_LOGGING_CATEGORY(lcDoh, "doh")
Q_LOGGING_CATEGORY(lcProxy, "proxy")
Q_LOGGING_CATEGORY(lcRpc, "rpc")
