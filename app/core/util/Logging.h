#pragma once

#include <QLoggingCategory>

// One category per source, as the log texts are attributed to them.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcZodevad)
Q_DECLARE_LOGGING_CATEGORY(lcDoh)
Q_DECLARE_LOGGING_CATEGORY(lcProxy)
Q_DECLARE_LOGGING_CATEGORY(lcRpc)
