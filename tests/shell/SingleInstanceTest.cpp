// One application per user: a later launch finds the first one's lock, asks it
// to come forward and ends; the lock of an instance that died is taken over.
#include "SingleInstance.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(SingleInstance, LaterLaunchAsksTheFirstOneToComeForward)
{
    const QString folder = test::freshDir(QStringLiteral("runtime"));
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    for (int launch = 1; launch <= 2; ++launch) {
        SingleInstance later(folder);
        EXPECT_FALSE(later.claim());
        EXPECT_TRUE(test::waitUntil([&] { return activations == launch; }));
    }
}

TEST(SingleInstance, LockOfADeadInstanceIsTakenOver)
{
    const QString folder = test::freshDir(QStringLiteral("runtime"));
    // What an instance killed outright leaves: its lock file and its socket.
    for (const QString &name : {QStringLiteral("app.lock"), QStringLiteral("app.socket")}) {
        QFile left(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("12345\n");
    }
    SingleInstance next(folder);
    ASSERT_TRUE(next.claim());
    int activations = 0;
    QObject::connect(&next, &SingleInstance::activationRequested, [&] { ++activations; });
    SingleInstance later(folder);
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }));
}
