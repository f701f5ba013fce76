// The shared OpenGL context the host makes off the main thread: nothing
// waits for it before the first window, the window's context shares with it,
// and a web view (what the payment page is) draws its page in that window.
#include "GlobalShareContext.h"

#include <QGuiApplication>
#include <QImage>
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

const char kWindow[] = R"(
import QtQuick
Window {
    width: 200
    height: 120
    visible: true
    color: "red"
}
)";

// As the payment page: loaded once the window is up.
const char kWebView[] = R"(
import QtQuick
import QtWebEngine
WebEngineView {
    anchors.fill: parent
    url: "data:text/html,<body style='margin:0;background:rgb(0,200,0)'></body>"
}
)";

TEST(GlobalShareContext, WindowsShareItAndAWebViewDrawsItsPage)
{
    GlobalShareContext shareContext;
    // Made in the background: the application does not wait for it here.
    EXPECT_EQ(qt_gl_global_share_context(), nullptr);

    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);

    // Showing the window handed it to Qt.
    QOpenGLContext *shared = qt_gl_global_share_context();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->isValid());

    QQmlComponent page(&engine);
    page.setData(kWebView, QUrl());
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

    const auto pageShown = [&] {
        const QImage picture = window->grabWindow();
        return !picture.isNull() && picture.pixelColor(picture.width() / 2, picture.height() / 2) == QColor(0, 200, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor(pageShown, 60000)) << "the web view never drew its page";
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
