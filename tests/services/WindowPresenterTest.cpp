// The services' messages, dialogs and navigation on the real window: the
// message bar, the alert dialog and the navigator.
#include "kit/Messenger.h"
#include "kit/Navigator.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "settings/PreferencesStore.h"
#include "runtime/Presenter.h"
#include "runtime/ServiceRegistry.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Starts the complete application for each test and takes it down again, so no test sees the
// screens or settings of the one before.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application data is one object for the whole process; without this reset a start
        // would find what an earlier test loaded.
        AppInfo::_instance() = AppInfo();
        test::await(Startup::main());
        ASSERT_TRUE(Navigator::instance().hasWindow());
    }
    void TearDown() override
    {
        // The order matters: the application stops while its services still exist, then services
        // and presenter go, and the preferences file is deleted after them so that the next start
        // finds no saved choice. The last line runs events the teardown left behind.
        TiroApp::stop();
        ServiceRegistry::instance().clear();
        Presenter::install(nullptr);
        QFile::remove(PreferencesStore::defaultPath());
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(Window, MessagesGoToTheMessageBar)
{
    Presenter &presenter = Presenter::instance();
    auto &messenger = Messenger::instance();
    presenter.showMessage(QStringLiteral("登錄已失效"));
    EXPECT_TRUE(messenger.showing());
    EXPECT_EQ(messenger.text(), QStringLiteral("登錄已失效"));
    // A plain message has no button; compare the network error below, which offers the diagnosis.
    EXPECT_TRUE(messenger.actionText().isEmpty());

    presenter.showServiceError();
    EXPECT_EQ(messenger.text(), QString::fromUtf8(Presenter::kServiceError));

    presenter.showNetworkError();
    EXPECT_EQ(messenger.text(), QString::fromUtf8(Presenter::kNetworkError));
    EXPECT_EQ(messenger.actionText(), QString::fromUtf8(Presenter::kDiagnose));
    // Pressing the button is done through the messenger, and the route shows that the action is
    // really connected to the navigator.
    messenger.triggerAction();
    EXPECT_EQ(Navigator::instance().currentRouteName(), QStringLiteral("/diagnose"));
}

TEST_F(Window, AlertsAreTheApplicationsDialogWithItsButtons)
{
    AlertRequest request;
    request.title = QStringLiteral("無法使用線路");
    request.text = QStringLiteral("請購買套餐以使用此線路");
    request.okLabel = QStringLiteral("購買套餐");
    auto pending = Presenter::instance().alert(request);
    // The dialog is on the stack as soon as alert() returns; only its answer is pending. This is a
    // reference into the stack, so it must not be used after back() has closed the dialog.
    const auto &top = Navigator::instance().stack().back();
    ASSERT_TRUE(top.dialog);
    EXPECT_EQ(top.name, request.title);
    EXPECT_EQ(top.object->property("title").toString(), request.title);
    EXPECT_EQ(top.object->property("bodyText").toString(), request.text);
    // No cancel label: the dialog's own.
    EXPECT_EQ(top.object->property("buttonLabels").toStringList(), (QStringList{QStringLiteral("取消"), QStringLiteral("購買套餐")}));
    // The value given to back() becomes the answer of the pending alert: true stands for the
    // confirm button, false for cancel.
    Navigator::instance().back(true);
    EXPECT_EQ(test::await(std::move(pending)), std::optional<bool>(true));

    request.cancelLabel = QStringLiteral("關閉");
    auto cancelled = Presenter::instance().alert(request);
    // The cancel label comes first in the list and the confirm label second, hence first() here.
    EXPECT_EQ(Navigator::instance().stack().back().object->property("buttonLabels").toStringList().first(), QStringLiteral("關閉"));
    Navigator::instance().back(false);
    EXPECT_EQ(test::await(std::move(cancelled)), std::optional<bool>(false));
}

TEST_F(Window, RoutesArePushedAndTheStackReplaced)
{
    Presenter::instance().pushNamed(QStringLiteral("/plans?level="));
    EXPECT_TRUE(Navigator::instance().currentRouteName().startsWith(QStringLiteral("/plans")));
    // Compared relative to the current depth, because the screens left by the start-up are already
    // on the stack.
    const int depth = Navigator::instance().depth();
    Presenter::instance().pushNamed(QStringLiteral("/plans?level="));
    EXPECT_EQ(Navigator::instance().depth(), depth + 1) << "the same route may be there twice";
    Presenter::instance().replaceAll(QStringLiteral("/welcome"));
    // Both plan screens and the start-up screens are gone, not just the top one.
    EXPECT_EQ(Navigator::instance().depth(), 1);
    EXPECT_EQ(Navigator::instance().currentRouteName(), QStringLiteral("/welcome"));
}
