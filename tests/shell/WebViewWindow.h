#pragma once

// A red window and a web view that paints its page green: the tests of how
// windows and the payment web view get their OpenGL context.
#include <QColor>
#include <QImage>
#include <QQuickWindow>

namespace webview {

inline const char kWindow[] = R"(
import QtQuick
Window {
    width: 200
    height: 120
    visible: true
    color: "red"
}
)";

// As the payment page: loaded once the window is up.
inline const char kWebView[] = R"(
import QtQuick
import QtWebEngine
WebEngineView {
    anchors.fill: parent
    url: "data:text/html,<body style='margin:0;background:rgb(0,200,0)'></body>"
}
)";

// True once the window shows the web view's page.
inline bool showsPage(QQuickWindow *window)
{
    const QImage picture = window->grabWindow();
    return !picture.isNull() && picture.pixelColor(picture.width() / 2, picture.height() / 2) == QColor(0, 200, 0);
}

} // namespace webview
