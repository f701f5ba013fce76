// The Qt floor: a bare Qt Quick Controls window in the Material style with a
// few labels in the application's CJK font and window size, drawn by the
// renderer the application would choose on this display (RendererChoice), so
// that the two differ only in what the application adds. Prints the wall
// clock and its processor time at its first frame ("first-frame SECONDS
// CPU"), as the application's trace does, so that start-up can be compared.
#include "RendererChoice.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>

namespace {

const char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 420
    height: 760
    visible: true
    title: "Qt floor"

    Column {
        anchors.centerIn: parent
        spacing: 16
        Label { text: "連線"; font.pixelSize: 32 }
        Label { text: "智能線路"; font.pixelSize: 16 }
        Label { text: "按下按鈕即可連線，全局模式"; font.pixelSize: 14 }
    }
}
)";

double seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    RendererChoice::apply();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);

    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(kWindow));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::printf("first-frame %.6f %.6f\n", seconds(CLOCK_REALTIME), seconds(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    return app.exec();
}
