// On a display whose OpenGL is emulated (Xvfb's Mesa, as on a machine
// without a graphics processor) the window draws with the software renderer
// and no shared OpenGL context is made at start; the payment page's web view
// gets one when it opens and draws its page in the window.
#include "RendererChoice.h"
#include "WebViewWindow.h"
#include "kit/WebViewContext.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

TEST(SoftwareRenderer, EmulatedOpenGLGetsTheSoftwareRendererAndAWebViewDraws)
{
    ASSERT_TRUE(RendererChoice::openGLIsEmulated()) << "Xvfb offers no hardware OpenGL";

    QQmlApplicationEngine engine;
    engine.loadData(webview::kWindow);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

    EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    WebViewContext::ensure();
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    QQmlComponent page(&engine);
    page.setData(webview::kWebView, QUrl());
    std::unique_ptr<QObject> view(page.createWithInitialProperties({{"parent", QVariant::fromValue(window->contentItem())}}));
    ASSERT_NE(view, nullptr) << qPrintable(page.errorString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return webview::showsPage(window); }, 60000)) << "the web view never drew its page";
}

// Without the OpenGL renderer's multisampling, the kit's drawn arcs keep
// their full stroke with soft edges: as much ink as the ring's area, and
// pixels between the stroke's colour and the background along its edges.
TEST(SoftwareRenderer, DrawnArcsKeepTheirStrokeAndSoftEdges)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(R"(
import QtQuick
import Tiro
Window {
    width: 80
    height: 80
    visible: true
    color: "white"
    Arc { x: 10; y: 10; size: 60; strokeWidth: 4; start: 0; sweep: 2 * Math.PI; color: "black" }
}
)");
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    double ink = 0;
    int soft = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage picture = window->grabWindow();
        ink = 0;
        soft = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int grey = qGray(picture.pixel(x, y));
                ink += (255 - grey) / 255.0;
                soft += grey >= 32 && grey < 224;
            }
        }
        return ink > 0;
    }, 10000)) << "the arc was not drawn";
    // The ring between radii 28 and 32.
    const double area = M_PI * (32 * 32 - 28 * 28);
    EXPECT_NEAR(ink, area, 0.1 * area);
    EXPECT_GT(soft, 100);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // As the host, before any window.
    RendererChoice::apply();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
