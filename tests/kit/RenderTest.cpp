#include "KitFixture.h"

#include "kit/Navigator.h"
#include "kit/Theme.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

// Every kit screen renders in both themes; with TIRO_SCREENSHOT_DIR set (and
// a real display) the pictures are kept for a look.
TEST_F(Kit, GalleryRendersInBothThemes)
{
    const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
    const char *const parts[] = {"", "loader", "error", "tabs", "tabpage", "form", "vcode"};
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        for (const char *p : parts) {
            const QString part = QString::fromLatin1(p);
            QQuickItem *page = part.isEmpty() ? open(QStringLiteral("/gallery")) : openGalleryPart(part);
            ASSERT_NE(page, nullptr) << p;
            // The picture once the screen has what it loads.
            ASSERT_TRUE(waitUntilLoaded(Navigator::instance().stack().back().object)) << p;
            ASSERT_TRUE(waitUntilSettled()) << p;
            const QImage image = window()->grabWindow();
            ASSERT_FALSE(image.isNull());
            // The page is drawn on the scheme's surface colour.
            EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3).rgb(),
                      Theme::instance().value(QStringLiteral("surface")).value<QColor>().rgb())
                << p << (dark ? " dark" : " light");
            if (!dir.isEmpty()) {
                const QString name = (part.isEmpty() ? QStringLiteral("gallery") : part) +
                                     (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
                image.save(dir + QLatin1Char('/') + name);
            }
            Navigator::instance().back();
            ASSERT_TRUE(waitUntilSettled()) << p;
        }
    }
}
