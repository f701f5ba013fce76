/*
 * Fills a property map that QML reads by name with text sizes, a font family and the colours of
 * the current scheme. The sizes and font are inserted once; the colours are generated again from
 * the same seed on each change between light and dark.
 */
#include "kit/Theme.h"

#include "kit/QmlSingleton.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "util/ColorScheme.h"

#include <QColor>
#include <QJSEngine>

Theme::Theme()
    : QQmlPropertyMap(this, nullptr)
{
    // Text styles (sizes in logical pixels) of the design system.
    const std::pair<const char *, int> sizes[] = {
        {"displayLarge", 57}, {"displayMedium", 45}, {"displaySmall", 36},
        {"headlineLarge", 32}, {"headlineMedium", 28}, {"headlineSmall", 24},
        {"titleLarge", 22}, {"titleMedium", 16}, {"titleSmall", 14},
        {"bodyLarge", 16}, {"bodyMedium", 14}, {"bodySmall", 12},
        {"labelLarge", 14}, {"labelMedium", 12}, {"labelSmall", 11},
    };
    for (const auto &[name, size] : sizes)
        insert(QString::fromLatin1(name), size);
    insert(QStringLiteral("fontFamily"), QStringLiteral("Noto Sans CJK TC"));
    // setDark returns early when the value is unchanged, so the initial light scheme has to be
    // applied here.
    apply();
}

Theme &Theme::instance()
{
    return ServiceRegistry::instance().ensure<Theme>();
}

Theme *Theme::create(QQmlEngine *, QJSEngine *engine)
{
    return qmlSingleton<Theme>(engine);
}

void Theme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    // apply() reads m_dark, so the flag is set first, and darkChanged goes out once the new
    // colours are in place.
    m_dark = dark;
    apply();
    Q_EMIT darkChanged();
}

void Theme::loadFromSettings()
{
    const auto *settings = ServiceRegistry::instance().find<SettingService>();
    // Without a setting service or a stored value the scheme is light.
    setDark(settings && settings->getBool(QLatin1String(SettingKeys::kDarkTheme)).value_or(false));
}

void Theme::apply()
{
    const auto roles = ColorScheme::fromSeed(kSeed, m_dark);
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        insert(it.key(), QColor::fromRgba(it.value()));
    insert(QStringLiteral("isDark"), m_dark);
}
