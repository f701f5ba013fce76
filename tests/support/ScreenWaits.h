#pragma once

// Waits for what the application window shows to be final: a screen test
// looks (or takes its picture) once the change it made has been drawn, not
// after a while. Link Qt6::QuickTest.

#include "kit/Navigator.h"
#include "kit/Theme.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

namespace test {

// The navigation stack has ended its transition and the window has laid out
// (polished) what changed.
inline bool waitUntilSettled()
{
    QQuickWindow *window = Navigator::instance().window();
    if (!window)
        return false;
    auto *stack = window->findChild<QQuickItem *>(QStringLiteral("navigationStack"));
    return stack && waitUntil([stack] { return !stack->property("busy").toBool(); }) && QQuickTest::qWaitForPolish(window);
}

// The theme in use has reached the window (its colour is the scheme's
// surface), then the screen has settled in it.
inline bool waitUntilThemed()
{
    QQuickWindow *window = Navigator::instance().window();
    return window && waitUntil([window] {
        return window->color() == Theme::instance().value(QStringLiteral("surface")).value<QColor>();
    }) && waitUntilSettled();
}

// The window in both themes, kept as NAME-light.png and NAME-dark.png when
// TIRO_SCREENSHOT_DIR is set; light again afterwards. False when a theme
// never reached the window or no picture could be taken.
inline bool shootBothThemes(const QString &name)
{
    const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
    QQuickWindow *window = Navigator::instance().window();
    bool taken = window != nullptr;
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        if (!taken || !waitUntilThemed())
            taken = false;
        const QImage image = taken ? window->grabWindow() : QImage();
        taken = taken && !image.isNull();
        if (taken && !dir.isEmpty())
            image.save(dir + QLatin1Char('/') + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
    }
    Theme::instance().setDark(false);
    return waitUntilThemed() && taken;
}

// A popup (Dialog, Drawer) has finished opening.
inline bool waitUntilOpened(QObject *popup)
{
    return popup && waitUntil([popup] { return popup->property("opened").toBool(); });
}

// A view scrolled by the application has stopped and been laid out there.
inline bool waitUntilStill(QQuickItem *view)
{
    return view && waitUntil([view] { return !view->property("moving").toBool(); }) && QQuickTest::qWaitForPolish(view->window());
}

// No modal popup other than the one holding ITEM (if given) covers the
// window: a dialog the application has closed takes clicks until its closing
// transition has ended.
inline bool waitUntilNoModalPopup(const QQuickItem *item = nullptr)
{
    QQuickWindow *window = Navigator::instance().window();
    if (!window)
        return false;
    QQuickItem *root = window->contentItem();
    return waitUntil([root, item] {
        for (QQuickItem *layer : root->childItems()) {
            if (!layer->inherits("QQuickOverlay"))
                continue;
            for (QQuickItem *popup : layer->childItems()) {
                if (popup->inherits("QQuickPopupItem") && popup->isVisible() && popup->parent()
                    && popup->parent()->property("modal").toBool() && !(item && popup->isAncestorOf(item)))
                    return false;
            }
        }
        return true;
    });
}

} // namespace test
