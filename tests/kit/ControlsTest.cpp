#include "KitFixture.h"

#include "kit/CachedImageSource.h"
#include "kit/ImageCache.h"
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "kit/UrlOpener.h"
#include "runtime/ServiceRegistry.h"
#include "zodevad/Zodevad.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Receives the links the desktop would open.
class DesktopLinks : public QObject {
    Q_OBJECT
public:
    // Stays empty as long as openUrl hands nothing to the desktop for the schemes registered on
    // this object.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// A one-picture HTTP server on loopback.
class PictureServer {
public:
    PictureServer()
    {
        // Larger than any box it is shown in: the decode size shows.
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                socket->disconnectFromHost();
            });
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/logo.png").arg(m_server.serverPort()); }
    void close() { m_server.close(); }
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_png;
};

// A wrap function that offers no other address, so the image has to use its own.
QCoro::Task<std::optional<QString>> noRelay(QString)
{
    co_return std::nullopt;
}

} // namespace

TEST_F(Kit, OpenUrlGoesToRoutesAndToTheDesktop)
{
    test::await(openUrl(QStringLiteral("tiro:///personal/coupons")));
    EXPECT_EQ(route(), QStringLiteral("/personal/coupons"));

    test::await(openUrl(QStringLiteral("tiro:///support/tickets/detail?id=7")));
    EXPECT_EQ(route(), QStringLiteral("/support/tickets/detail"));
    // A QML var property may reach C++ as a QJSValue, which has to be unpacked before it can be
    // read as a map.
    QVariant parameters = Navigator::instance().stack().back().object->property("parameters");
    if (parameters.metaType() == QMetaType::fromType<QJSValue>())
        parameters = parameters.value<QJSValue>().toVariant();
    EXPECT_EQ(parameters.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("7"));

    // Refused links must leave the page stack as it is, so its depth is compared after the loop.
    const int depth = Navigator::instance().depth();
    DesktopLinks desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &desktop, "open");
    // Backend data must not open local files or start programs by scheme.
    for (const char *scheme : {"file", "smb", "ssh"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    // The list covers a broken IPv6 host, text without a scheme, an empty string, and an
    // upper-case FILE, since schemes do not depend on case.
    for (const char *ignored : {"http://[::1", "no scheme here", "", "file:///etc/passwd", "FILE:///etc/passwd",
                                "smb://127.0.0.1/share", "ssh://127.0.0.1"})
        test::await(openUrl(QString::fromUtf8(ignored)));
    for (const char *scheme : {"file", "smb", "ssh"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_FALSE(test::await(canOpenUrl(QStringLiteral("http://[::1"))));
    EXPECT_FALSE(test::await(canOpenUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(test::await(canOpenUrl(QStringLiteral("mailto:help@tiro.invalid"))));
    EXPECT_TRUE(test::await(canOpenUrl(QStringLiteral("tiro:///plans"))));

    // The http handler is the same one as during the refused links, so this proves that it works
    // and that the empty list above was no accident.
    test::await(openUrl(QStringLiteral("http://127.0.0.1:9/help")));
    // The handler points to a local object and must be removed before that goes out of scope, also
    // when the assertion below ends the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first(), QUrl(QStringLiteral("http://127.0.0.1:9/help")));
}

TEST_F(Kit, MenuItemOpensRoutesAndCopiesWhatCannotBeOpened)
{
    QObject *item = make(R"(
        Column {
            width: 400
            AppMenuItem { objectName: "route"; width: 400; label: "優惠券"; address: "tiro:///personal/coupons" }
            AppMenuItem { objectName: "odd"; width: 400; label: "奇怪"; address: "tiro-unknown-scheme:abc" }
        })");
    ASSERT_NE(item, nullptr);
    auto *routeItem = find(item, QStringLiteral("route"));
    auto *odd = find(item, QStringLiteral("odd"));
    EXPECT_TRUE(find(routeItem, QStringLiteral("forwardArrow"))->isVisible());
    EXPECT_FALSE(find(odd, QStringLiteral("forwardArrow"))->isVisible());

    click(odd);
    // Copying is observed through the message bar, which confirms it.
    ASSERT_TRUE(test::waitUntil([] { return Messenger::instance().text() == QStringLiteral("已複製"); }));
    click(routeItem);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/personal/coupons"); }));
}

TEST_F(Kit, EmptyViewTexts)
{
    // A given text wins over the subject; a subject alone is put after "暫無", and with neither the
    // default text is used.
    const std::pair<const char *, const char *> cases[] = {
        {"EmptyView {}", "暫無數據"},
        {"EmptyView { subject: \"訂單\" }", "暫無訂單"},
        {"EmptyView { subject: \"訂單\"; text: \"沒有已完成的訂單\" }", "沒有已完成的訂單"},
    };
    for (const auto &[qml, text] : cases) {
        QObject *view = make(qml);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(find(view, QStringLiteral("emptyText"))->property("text").toString(), QString::fromUtf8(text)) << qml;
    }
}

// Pages make their empty and error views up front, hidden: their pictures
// (300 x 240 files) must cost nothing until shown, and then only their drawn size.
TEST_F(Kit, StatePicturesDecodeOnlyWhenShownAndAtTheDrawnSize)
{
    QObject *root = make(R"(
        Column {
            width: 400
            EmptyView { objectName: "empty"; visible: false }
            AppLoader { objectName: "loader"; width: 400; height: 400; result: SampleResults.failure("network", 300) }
        })");
    ASSERT_NE(root, nullptr);
    auto *empty = find(root, QStringLiteral("empty"));
    auto *error = find(find(root, QStringLiteral("loader")), QStringLiteral("errorWidget"));
    ASSERT_TRUE(empty && error);
    ASSERT_FALSE(error->isVisible()) << "shown before the load failed";
    auto *emptyPicture = find(empty, QStringLiteral("statePicture"));
    auto *errorPicture = find(error, QStringLiteral("statePicture"));
    EXPECT_EQ(emptyPicture->property("status").toInt(), 0) << "Image.Null while hidden";
    EXPECT_EQ(errorPicture->property("status").toInt(), 0) << "Image.Null while hidden";

    empty->setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return error->isVisible(); }));
    const double ratio = window()->devicePixelRatio();
    for (QQuickItem *picture : {emptyPicture, errorPicture}) {
        EXPECT_EQ(picture->property("status").toInt(), 1) << "Image.Ready once shown";
        EXPECT_EQ(picture->implicitWidth(), 150 * ratio);
        EXPECT_EQ(picture->implicitHeight(), 120 * ratio);
        EXPECT_EQ(picture->height(), 120);
    }
}

TEST_F(Kit, ConnectButtonSpinnerShowsOnlyWhileBusy)
{
    QObject *button = make("ButtonGraphic { phase: 0 }");
    ASSERT_NE(button, nullptr);
    auto *spinner = find(button, QStringLiteral("connectSpinner"));
    EXPECT_EQ(spinner->opacity(), 0.0);
    // Phase 1 is the busy one. The order covers leaving it for 2, staying hidden from 2 to 0, and
    // entering it again.
    for (int phase : {1, 2, 0, 1}) {
        button->setProperty("phase", phase);
        const double target = phase == 1 ? 1.0 : 0.0;
        // It fades over half a second.
        EXPECT_TRUE(test::waitUntil([&] { return spinner->opacity() == target; }, 3000)) << phase;
    }
}

TEST_F(Kit, ThreeArchedCircleFinishesItsCycleWhenSwitchedOff)
{
    QObject *circle = make("ThreeArchedCircle { size: 150 }");
    ASSERT_NE(circle, nullptr);
    // Waits for the middle of a cycle, so that switching off has a remainder to finish; near
    // either end the test would prove little.
    ASSERT_TRUE(test::waitUntil([&] {
        const double v = circle->property("value").toDouble();
        return v > 0.2 && v < 0.6;
    }));
    circle->setProperty("animating", false);
    // Still running right after the switch: the cycle is completed to 1.0 instead of stopping
    // where it was.
    EXPECT_TRUE(circle->property("running").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return !circle->property("running").toBool(); }, 3000));
    EXPECT_DOUBLE_EQ(circle->property("value").toDouble(), 1.0);
    // Nothing left running that could move it on.
    EXPECT_FALSE(animating(circle));
    // Switched on again it runs a new cycle.
    circle->setProperty("animating", true);
    EXPECT_TRUE(circle->property("running").toBool());
}

// The cache is a registry object that tests and the registry may end while a
// picture is still on its way.
TEST(ImageCacheLife, AFetchThatEndsAfterTheCacheIsGoneFailsWithoutTouchingIt)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket *held = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { held = server.nextPendingConnection(); });
    const QString address = QStringLiteral("http://127.0.0.1:%1/late.png").arg(server.serverPort());
    auto fetch = ImageCache::instance().localFile(address, address);
    // Bytes of the request have arrived, so the fetch is under way and waits for a reply that is
    // held back until the cache has been removed.
    ASSERT_TRUE(test::waitUntil([&] { return held && held->bytesAvailable() > 0; }, 5000));

    ServiceRegistry::instance().remove<ImageCache>(/*force=*/true);
    // The reply is complete, with the one byte it announces, so the server gives the transfer no
    // reason to fail.
    held->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    held->disconnectFromHost();
    EXPECT_THROW(test::await(std::move(fetch)), std::runtime_error);
}

TEST_F(Kit, CachedImageFallsBackToItsOwnAddressAndKeepsThePicture)
{
    ImageCache::instance().clear();
    CachedImageSource::setWrap(noRelay);
    PictureServer server;
    QObject *image = make(QByteArray("CachedImage { width: 40; height: 40; address: \"") + server.address().toUtf8() + "\" }");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return image->property("status").toInt() == CachedImageSource::Ready; }));
    EXPECT_EQ(image->property("chosenAddress").toString(), server.address());
    EXPECT_EQ(server.requests, 1);
    // Decoded at the box's size in the screen's pixels, not larger.
    auto *picture = find(image, QStringLiteral("cachedPicture"));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return picture->property("status").toInt() == 1; })); // Image.Ready
    EXPECT_EQ(picture->implicitWidth(), 40 * window()->devicePixelRatio());

    // Another view of the same picture takes it from the disk cache.
    const QString address = server.address();
    server.close();
    QObject *again = make(QByteArray("CachedImage { width: 40; height: 40; address: \"") + address.toUtf8() + "\" }");
    ASSERT_TRUE(test::waitUntil([&] { return again->property("status").toInt() == CachedImageSource::Ready; }));
    EXPECT_EQ(server.requests, 1);

    // A picture that cannot be fetched ends in the error view.
    QObject *missing = make("CachedImage { width: 40; height: 40; address: \"http://127.0.0.1:9/none.png\" }");
    ASSERT_TRUE(test::waitUntil([&] { return missing->property("status").toInt() == CachedImageSource::Failed; }));
    CachedImageSource::setWrap([](QString address) { return Zodevad::instance().wrap(std::move(address)); });
}

#include "ControlsTest.moc"
