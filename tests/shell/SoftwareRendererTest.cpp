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

#include <memory>

namespace {

TEST(SoftwareRenderer, EmulatedOpenGLGetsTheSoftwareRendererAndAWebViewDraws)
{
    ASSERT_TRUE(RendererChoice::openGLIsEmulated()) << "Xvfb offers no hardware OpenGL";
    ASSERT_TRUE(RendererChoice::apply());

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
