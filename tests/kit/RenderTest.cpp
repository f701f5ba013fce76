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
    const struct {
        const char *part;
        int waitMs;
    } parts[] = {{"", 400}, {"loader", 1000}, {"error", 900}, {"tabs", 1000}, {"tabpage", 300}, {"form", 300},
                 {"vcode", 300}};
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        for (const auto &p : parts) {
            const QString part = QString::fromLatin1(p.part);
            if (part.isEmpty())
                open(QStringLiteral("/gallery"));
            else
                ASSERT_NE(openGalleryPart(part), nullptr) << p.part;
            settle(p.waitMs);
            const QImage image = window()->grabWindow();
            ASSERT_FALSE(image.isNull());
            // The page is drawn on the scheme's surface colour.
            EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3).rgb(),
                      Theme::instance().value(QStringLiteral("surface")).value<QColor>().rgb())
                << p.part << (dark ? " dark" : " light");
            if (!dir.isEmpty()) {
                const QString name = (part.isEmpty() ? QStringLiteral("gallery") : part) +
                                     (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
                image.save(dir + QLatin1Char('/') + name);
            }
            Navigator::instance().back();
            settle(50);
        }
    }
}
