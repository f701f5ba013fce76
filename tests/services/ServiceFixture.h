#pragma once

#include "runtime/ServiceRegistry.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"

// The settings store and the session, registered once per test process on a
// private preferences file.
inline SettingService &ensureSettingsAndSession()
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.find<SettingService>()) {
        auto settings = test::await(SettingService::init(test::freshDir(QStringLiteral("prefs")) + QStringLiteral("/preferences.db")));
        SettingService *raw = registry.put(std::move(settings));
        registry.put(SessionService::init(*raw));
    }
    return registry.get<SettingService>();
}
