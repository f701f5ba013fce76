#pragma once

// Finding, pressing and reading the items of the screen on top of the
// application window. Link Qt6::QuickTest.

#include "kit/LoaderState.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "support/ScreenWaits.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

namespace test {

// Every message the bar showed while alive (a repeat of the last one once).
struct MessageLog {
    QStringList texts;
    QMetaObject::Connection connection;
    MessageLog()
    {
        connection = QObject::connect(&Messenger::instance(), &Messenger::changed, [this] {
            const Messenger &bar = Messenger::instance();
            if (bar.showing() && (texts.isEmpty() || texts.last() != bar.text()))
                texts.append(bar.text());
        });
    }
    ~MessageLog() { QObject::disconnect(connection); }
};

// The items below root (itself included) with that object name, in tree order.
inline QList<QQuickItem *> named(QObject *root, const QString &name)
{
    QList<QQuickItem *> found;
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return found;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        found += named(child, name);
    return found;
}

inline QQuickItem *one(QObject *root, const QString &name)
{
    const QList<QQuickItem *> found = named(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The screen on top, under any dialogs.
inline QObject *topScreen()
{
    const auto &stack = Navigator::instance().stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!it->dialog)
            return it->object;
    }
    return nullptr;
}

// The screen on top has loaded (its loader, when it has one, is done) and settled.
inline bool screenLoaded()
{
    QObject *page = topScreen();
    if (!page || !waitUntilSettled())
        return false;
    auto *loader = qvariant_cast<LoaderState *>(page->property("loadState"));
    if (!loader) {
        if (QQuickItem *inner = one(page, QStringLiteral("pageLoader")))
            loader = qvariant_cast<LoaderState *>(inner->property("state"));
    }
    return (!loader || waitUntil([loader] { return loader->status() == LoaderState::Done; }, 10000)) && waitUntilSettled();
}

// A mouse click in the middle of the item, once the screen has settled (a
// moving stack takes no input) and no other modal popup covers it. False
// when there is no such item to click.
inline bool click(QQuickItem *item)
{
    if (!item || !item->isVisible() || !waitUntilSettled() || !waitUntilNoModalPopup(item))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The QR codes zbarimg reads in a picture.
inline QStringList decodeQr(const QImage &image)
{
    const QString file = freshDir(QStringLiteral("qr")) + QStringLiteral("/screen.png");
    image.save(file);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The QR codes read from the window once it shows the expected ones: a code
// item may paint a frame after the screen has settled. The last reading
// when it never does.
inline QStringList windowQrCodes(const QStringList &expected)
{
    QStringList codes;
    waitUntil([&] {
        codes = decodeQr(Navigator::instance().window()->grabWindow());
        return codes == expected;
    }, 15000);
    return codes;
}

} // namespace test
