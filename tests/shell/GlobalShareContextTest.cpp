// The shared OpenGL context the host makes off the main thread: nothing
// waits for it before the first window, the window's context shares with it,
// and a web view (what the payment page is) draws its page in that window.
#include "GlobalShareContext.h"
#include "WebViewWindow.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace {

TEST(GlobalShareContext, WindowsShareItAndAWebViewDrawsItsPage)
{
    GlobalShareContext shareContext;
    // Made in the background: the application does not wait for it here.
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);

    QQmlApplicationEngine engine;
    engine.loadData(webview::kWindow);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);

    // Showing the window handed it to Qt.
    QOpenGLContext *shared = qt_gl_global_share_context();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isValid());

    QQmlComponent page(&engine);
    page.setData(webview::kWebView, QUrl());
    std::unique_ptr<QObject> view(page.createWithInitialProperties({{"parent", QVariant::fromValue(window->contentItem())}}));
    ASSERT_NE(view, nullptr) << qPrintable(page.errorString());
    std::atomic<bool> rendered = false;
    std::atomic<bool> sharing = false;
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [&] {
            const QOpenGLContext *current = QOpenGLContext::currentContext();
            sharing = current && current->shareGroup() == shared->shareGroup();
            rendered = true;
        },
        Qt::DirectConnection);

    EXPECT_TRUE(QTest::qWaitFor([&] { return webview::showsPage(window); }, 60000)) << "the web view never drew its page";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendered.load(); }, 10000));
    EXPECT_TRUE(sharing);
}

} // namespace

int main(int argc, char **argv)
{
    // No attribute set here: the host no longer sets it before the application.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
