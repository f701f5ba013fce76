// The stored current plan of the signed-in user. Apart from the record itself
// so that the record builds without the settings store (its fuzz target).
#include "models/UserPlan.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

std::optional<UserPlan> UserPlan::fromStorage()
{
    const auto text = SettingService::instance().getUserString(QLatin1String(SettingKeys::kCurrentPlan));
    if (!text)
        return std::nullopt;
    return parseStored(*text);
}
