#include "KitFixture.h"

#include "kit/Navigator.h"
#include "kit/Theme.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <cstdlib>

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

// The connect button's glow is drawn as rings from just under the face; at
// rest, halfway and swollen it must look as the eight overlapping discs it
// stands for.
TEST_F(Kit, ConnectButtonGlowLooksAsItsEightDiscs)
{
    QObject *scene = make(R"(
Rectangle {
    width: 300; height: 560
    color: Theme.surface
    ConnectButtonBackground { objectName: "rings"; x: 40; y: 40 }
    Item {
        id: discs
        objectName: "discs"
        property real glow: 4
        x: 40; y: 320; width: 184; height: 184
        Repeater {
            model: 8
            Rectangle {
                required property int index
                anchors.centerIn: parent
                width: discs.width + discs.glow * (index + 1) / 2
                height: width
                radius: width / 2
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.09)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.onPrimary
            border.width: 5
            border.color: Theme.onPrimary
        }
    }
})");
    ASSERT_NE(scene, nullptr);
    auto *rings = find(scene, QStringLiteral("rings"));
    auto *discs = find(scene, QStringLiteral("discs"));
    ASSERT_TRUE(rings && discs);
    for (const double glow : {4.0, 6.5, 8.0}) {
        rings->setProperty("glow", glow);
        discs->setProperty("glow", glow);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window()));
        const QImage image = window()->grabWindow();
        // The swell, which starts after a rest, would move the rings on.
        ASSERT_EQ(rings->property("glow").toDouble(), glow);
        const QPoint a = rings->mapToScene({-20, -20}).toPoint();
        const QPoint b = discs->mapToScene({-20, -20}).toPoint();
        int worst = 0;
        for (int y = 0; y < 224; ++y) {
            for (int x = 0; x < 224; ++x) {
                const QColor p = image.pixelColor(a + QPoint(x, y));
                const QColor q = image.pixelColor(b + QPoint(x, y));
                worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                  std::abs(p.blue() - q.blue())});
            }
        }
        EXPECT_LE(worst, 2) << "glow " << glow;
    }
    delete scene;
}
