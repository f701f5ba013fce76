#include "settings/PreferencesStore.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

// A writer killed with SIGKILL at random moments leaves a store that opens,
// with every key holding a whole value of its own type.
TEST(SettingsCrash, KilledWriterLeavesEveryKeyOldOrNew)
{
    const QString path = test::freshDir(QStringLiteral("crash")) + QStringLiteral("/preferences.db");
    const QString writer = qEnvironmentVariable("PREFS_WRITER");
    ASSERT_FALSE(writer.isEmpty());

    for (int run = 0; run < 5; ++run) {
        QProcess process;
        process.start(writer, {path});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(process.waitForReadyRead(10000));
        // Let it write for a varying while, then kill it mid-flight.
        QThread::msleep(30 + 37 * run);
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();

        auto store = PreferencesStore::open(path);
        const QStringList keys = store->keys();
        ASSERT_EQ(keys.size(), 50) << "run " << run;
        // Each round is written in one transaction, so all keys come from the same round.
        const qint64 round = std::get<qint64>(*store->value(QStringLiteral("k1")));
        static const QRegularExpression stringForm(QStringLiteral("^round-\\d+-x{200}$"));
        for (int k = 0; k < 50; ++k) {
            const auto value = store->value(QStringLiteral("k%1").arg(k));
            ASSERT_TRUE(value);
            if (k % 3 == 0) {
                const auto *s = std::get_if<QString>(&*value);
                ASSERT_TRUE(s);
                EXPECT_TRUE(stringForm.match(*s).hasMatch()) << s->left(40).toStdString();
                EXPECT_TRUE(s->startsWith(QStringLiteral("round-%1-").arg(round)));
            } else if (k % 3 == 1) {
                ASSERT_TRUE(std::holds_alternative<qint64>(*value));
                EXPECT_EQ(std::get<qint64>(*value), round);
            } else {
                ASSERT_TRUE(std::holds_alternative<bool>(*value));
                EXPECT_EQ(std::get<bool>(*value), round % 2 == 0);
            }
        }
    }
}
