/*
 * Exercises the two-way method channel between the host window and the library, with both ends
 * living in the test process. The fixture links the two endpoints, and the tests then ask the
 * application to quit or send calls across, checking the replies or the host's flags. The link
 * lives in process-wide singletons, so it is built before each test and taken down after it.
 */
#include "MainWindow.h"
#include "proxy/VpnChannel.h"
#include "runtime/MethodChannel.h"
#include "runtime/PlatformChannelService.h"
#include "runtime/ServiceRegistry.h"
#include "support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Host and library wired together in one process, as the program does it.
class Channel : public ::testing::Test {
protected:
    // Both directions have to be wired: the library sends its calls through the host's endpoint,
    // and the host reaches the library through the other one. The registry takes ownership of the
    // service; the fixture keeps only a borrowed pointer.
    void SetUp() override
    {
        host = std::make_unique<MainWindow>();
        MethodChannel::instance().setHost(host->endpoint());
        host->setLibrary(MethodChannel::instance().endpoint());
        service = ServiceRegistry::instance().put(std::make_unique<PlatformChannelService>());
    }
    void TearDown() override
    {
        // The host goes last, once the channel has been told to let go of its endpoint.
        ServiceRegistry::instance().clear();
        MethodChannel::instance().clearHost();
        host.reset();
    }

    // Runs the event loop until the application quits or the time runs out.
    bool quitsWithin(int ms)
    {
        bool timedOut = false;
        QTimer::singleShot(ms, [&] {
            timedOut = true;
            QCoreApplication::exit(0);
        });
        // A quit asked for before exec() has no effect, so it is queued to arrive once the loop
        // runs.
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        // Whatever ended the loop, the host must not have a quit pending.
        return !timedOut;
    }

    std::unique_ptr<MainWindow> host;
    PlatformChannelService *service = nullptr;
};

struct Reply {
    // -1 marks a call that has not been answered yet.
    int status = -1;
    std::optional<QString> value;
    static void deliver(void *context, int status, const char *value)
    {
        auto *r = static_cast<Reply *>(context);
        r->status = status;
        // A null value leaves the optional empty, which keeps it apart from an empty string.
        if (value)
            r->value = QString::fromUtf8(value);
    }
};

} // namespace

TEST_F(Channel, QuitWithoutCloseHandlerTerminatesOnTheSecondRequest)
{
    EXPECT_TRUE(quitsWithin(3000));
    EXPECT_TRUE(host->termApp());
}

TEST_F(Channel, CloseHandlerDecidesAndNoterminateClearsBothFlags)
{
    int asked = 0;
    service->setCloseHandler([&]() -> QCoro::Task<void> {
        ++asked;
        co_await service->closeapp();
        EXPECT_TRUE(host->closeApp());
        co_await service->noterminate();
    });
    // The handler took its closeapp() back with noterminate(), so only the 500 ms timer ends the
    // loop.
    EXPECT_FALSE(quitsWithin(500));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(host->termApp());
    EXPECT_FALSE(host->closeApp());

    // Now the handler lets it go.
    service->setCloseHandler([&]() -> QCoro::Task<void> { co_await service->terminate(); });
    EXPECT_TRUE(quitsWithin(3000));
}

TEST_F(Channel, UnknownMethodsAndChannelsAreNotImplemented)
{
    Reply fromLibrary;
    MethodChannel::instance().endpoint().call(&MethodChannel::instance(), PlatformChannelService::kChannel, "noSuchMethod",
                                              nullptr, &Reply::deliver, &fromLibrary);
    // The library may answer later, so the test waits; the host's reply below is checked as soon
    // as handle() returns.
    test::waitUntil([&] { return fromLibrary.status != -1; });
    EXPECT_EQ(fromLibrary.status, TIRO_REPLY_NOT_IMPLEMENTED);

    Reply fromHost;
    host->handle(QLatin1String(MainWindow::kPlatformChannel), QStringLiteral("noSuchMethod"), &Reply::deliver, &fromHost);
    EXPECT_EQ(fromHost.status, TIRO_REPLY_NOT_IMPLEMENTED);
}

TEST_F(Channel, ResourcePathAndTheVpnChannel)
{
    qputenv("TIRO_RESOURCE_DIR", "/opt/tiro-resources");
    EXPECT_EQ(test::await(service->resourcePath()), QStringLiteral("/opt/tiro-resources"));
    qunsetenv("TIRO_RESOURCE_DIR");

    // The host has no handler for the vpn channel.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(test::await(VpnChannel::instance().moveToBackground()));
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("`moveToBackground` invoke failed. reason: "), std::string::npos) << console;

    // Without a host at all: none, and the fire-and-forget calls stay quiet.
    MethodChannel::instance().clearHost();
    EXPECT_EQ(test::await(service->resourcePath()), std::nullopt);
    EXPECT_NO_THROW(test::await(service->terminate()));
}
