#pragma once

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The colour roles of the scheme generated from the seed colour, light or
// dark, plus the text sizes the screens use. QML reads Theme.primary,
// Theme.surfaceContainerHighest, Theme.displaySmall …
class Theme : public QQmlPropertyMap {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
public:
    static constexpr quint32 kSeed = 0xFF22795A;

    static Theme &instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return m_dark; }
    // Switches the scheme at once (the settings screen persists the choice).
    void setDark(bool dark);
    // Takes the choice from the "dark_theme" setting: dark only when it is true.
    Q_INVOKABLE void loadFromSettings();

Q_SIGNALS:
    void darkChanged();

private:
    // One instance only (QML would build its own from a public constructor).
    friend class ServiceRegistry;
    Theme();
    void apply();

    bool m_dark = false;
};
