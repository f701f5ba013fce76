/*
 * Checks the tray service against the fully started application, on a desktop without a status
 * area. The tests drive the SystemTrayService singleton directly and read the effect from its
 * connection state and icon path, from the message bar and from the window's visibility. Hiding
 * also depends on a stored setting, which has to arrive before it counts.
 */
#include "HomeFixture.h"

#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "main/SystemTrayService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

namespace {

class Tray : public test::AppFixture {
protected:
    void SetUp() override
    {
        test::AppFixture::SetUp();
        // The window must be visible first, or a hide that did nothing could not be told from one
        // that worked.
        Navigator::instance().window()->show();
    }
};

} // namespace

// This desktop has no status area: the user is told once, and every
// operation on the icon does nothing instead of failing.
TEST_F(Tray, WithoutStatusAreaTellsTheUserAndKeepsWorking)
{
    auto &tray = SystemTrayService::instance();
    EXPECT_FALSE(tray.hasTray());
    ASSERT_TRUE(test::waitUntil([] {
        return Messenger::instance().text() == QString::fromUtf8(SystemTrayService::kTrayUnavailable);
    }));
    tray.destroyTray();
    tray.changeConnectColor(true);
    EXPECT_TRUE(tray.connected());
}

TEST_F(Tray, IconFollowsTheConnectionOnlyWhenItChanges)
{
    auto &tray = SystemTrayService::instance();
    QSignalSpy changed(&tray, &SystemTrayService::connectedChanged);
    EXPECT_EQ(tray.iconPath(), QStringLiteral(":/assets/images/app_icon_disc.png"));
    // Disconnected is the starting state, so this emits nothing; of the two calls with true below,
    // the first one alone counts.
    tray.changeConnectColor(false);
    EXPECT_EQ(changed.count(), 0);
    tray.changeConnectColor(true);
    tray.changeConnectColor(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(tray.iconPath(), QStringLiteral(":/assets/images/app_icon.png"));
    EXPECT_TRUE(QFile::exists(tray.iconPath()));
    tray.changeConnectColor(false);
    EXPECT_TRUE(QFile::exists(tray.iconPath()));
}

TEST_F(Tray, HidesTheWindowOnlyWhenTheUserChoseSo)
{
    auto &tray = SystemTrayService::instance();
    QWindow *window = Navigator::instance().window();
    tray.hideApp();
    EXPECT_TRUE(window->isVisible());

    tray.setHide(true);
    ASSERT_TRUE(test::waitUntil([] {
        return SettingService::instance().getBool(QLatin1String(SettingKeys::kHideApp)) == true;
    }));
    // The same call as above, now with the setting stored.
    tray.hideApp();
    EXPECT_FALSE(window->isVisible());
    tray.showApp();
    EXPECT_TRUE(window->isVisible());
}
