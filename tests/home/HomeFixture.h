#pragma once

#include "kit/Navigator.h"
#include "main/Startup.h"
#include "main/TiroApp.h"
#include "rpc/CallsInFlight.h"
#include "runtime/ServiceRegistry.h"
#include "settings/AppInfo.h"
#include "settings/PreferencesStore.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace test {

// The application as the host starts it: services, window, start-up route.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppInfo::_instance() = AppInfo();
        test::await(Startup::main());
        ASSERT_TRUE(Navigator::instance().window());
    }
    void TearDown() override
    {
        // Let calls in flight land while their services still exist, so that
        // nothing of this test writes into the next one's settings.
        EXPECT_TRUE(test::waitUntil([] { return Jrpc::callsInFlight() == 0; }));
        TiroApp::stop();
        ServiceRegistry::instance().clear();
        QFile::remove(PreferencesStore::defaultPath());
        QCoreApplication::processEvents();
    }

    // Presses a button of the dialog on top: 0 is the cancel button, 1 the confirm one.
    static void answerDialog(int button)
    {
        QObject *popup = Navigator::instance().stack().back().object;
        ASSERT_TRUE(popup);
        auto *actions = qvariant_cast<QObject *>(popup->property("actions"));
        ASSERT_TRUE(actions);
        QMetaObject::invokeMethod(actions, "trigger", Q_ARG(int, button));
    }
};

} // namespace test
