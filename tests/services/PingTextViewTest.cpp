// The latency text as a node tile shows it, measured against a loopback peer.
#include "kit/Navigator.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "settings/PreferencesStore.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "support/Peer.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

TEST(PingTextView, ShowsTheMeasuredLatencyInColour)
{
    // Puts the process-wide AppInfo back to its defaults first, so that start-up does not run on
    // values an earlier test left there.
    AppInfo::_instance() = AppInfo();
    test::await(Startup::main());

    QTcpServer peer;
    // Port 0 lets the system pick a free port, which the tile then gets through peer.serverPort().
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&peer, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = peer.nextPendingConnection();
        // The socket is both sender and context, so this connection ends with it. It is captured
        // by value because the outer lambda's local is gone by the time data arrives.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("pong");
            // Closes only after the pending "pong" has been written out, so the reply is not cut
            // off.
            socket->disconnectFromHost();
        });
    });

    std::unique_ptr<QObject> tile(Navigator::instance().createFromQml(
        QStringLiteral("kit/PingText.qml"), {{QStringLiteral("address"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), peer.serverPort()}}));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(test::waitUntil([&] { return !tile->property("text").toString().isEmpty(); }));
    EXPECT_TRUE(tile->property("text").toString().endsWith(QStringLiteral(" ms"))) << tile->property("text").toString().toStdString();
    EXPECT_EQ(tile->property("color").value<QColor>(), QColor(QStringLiteral("#4caf50")));
    EXPECT_EQ(tile->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_TRUE(tile->property("font").value<QFont>().bold());

    // A node without a latency endpoint shows nothing at all. A tile made
    // after it is measured after it started: once that one shows its value,
    // the first had its turn.
    std::unique_ptr<QObject> none(Navigator::instance().createFromQml(
        QStringLiteral("kit/PingText.qml"), {{QStringLiteral("address"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), 0}}));
    ASSERT_TRUE(none);
    std::unique_ptr<QObject> after(Navigator::instance().createFromQml(
        QStringLiteral("kit/PingText.qml"), {{QStringLiteral("address"), QStringLiteral("127.0.0.1")}, {QStringLiteral("port"), peer.serverPort()}}));
    ASSERT_TRUE(after);
    ASSERT_TRUE(test::waitUntil([&] { return !after->property("text").toString().isEmpty(); }));
    EXPECT_TRUE(none->property("text").toString().isEmpty());
    // Alpha 0 means fully transparent, so the unmeasured tile would paint nothing even if it had a
    // text.
    EXPECT_EQ(none->property("color").value<QColor>().alpha(), 0);

    // The tiles go before the app stops and the registry is cleared. Left to their unique_ptrs
    // they would live until the end of the scope, after the services were gone.
    tile.reset();
    none.reset();
    after.reset();
    TiroApp::stop();
    ServiceRegistry::instance().clear();
    Presenter::install(nullptr);
    QFile::remove(PreferencesStore::defaultPath());
}
