#include "RendererChoice.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QQuickWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

bool RendererChoice::openGLIsEmulated()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    constexpr std::array<const char *, 3> kHardware = {"DRI3", "DRI2", "NV-GLX"};
    // All questions first, then the answers: one round trip.
    std::array<xcb_query_extension_cookie_t, kHardware.size()> cookies{};
    for (std::size_t i = 0; i < kHardware.size(); ++i)
        cookies[i] = xcb_query_extension(connection, uint16_t(std::strlen(kHardware[i])), kHardware[i]);
    bool hardware = false;
    for (const auto cookie : cookies) {
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
        if (reply && reply->present)
            hardware = true;
        std::free(reply);
    }
    return !hardware;
}

bool RendererChoice::apply()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return qgetenv("QT_QUICK_BACKEND") == "software";
    if (qEnvironmentVariableIsSet("QSG_RHI_BACKEND") || !openGLIsEmulated())
        return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}
