#include "settings/PreferencesStore.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"

#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The permission bits of a file or folder, as the kernel has them.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

std::unique_ptr<SettingService> openAt(const QString &path)
{
    return test::await(SettingService::init(path));
}

QString storePath()
{
    return test::freshDir(QStringLiteral("settings")) + QStringLiteral("/preferences.db");
}

} // namespace

TEST(Settings, TypedValuesAndRemoval)
{
    auto settings = openAt(storePath());
    EXPECT_FALSE(settings->getString(QStringLiteral("token")));

    EXPECT_TRUE(test::await(settings->setString(QStringLiteral("token"), QStringLiteral("abc"))));
    EXPECT_TRUE(test::await(settings->setInt(QStringLiteral("id"), 1234)));
    EXPECT_TRUE(test::await(settings->setBool(QStringLiteral("dark_theme"), true)));
    EXPECT_EQ(settings->getString(QStringLiteral("token")), QStringLiteral("abc"));
    EXPECT_EQ(settings->getInt(QStringLiteral("id")), 1234);
    EXPECT_EQ(settings->getBool(QStringLiteral("dark_theme")), true);
    // A value is read only as the type it was written with.
    EXPECT_FALSE(settings->getInt(QStringLiteral("token")));
    EXPECT_FALSE(settings->getString(QStringLiteral("id")));

    EXPECT_TRUE(test::await(settings->setString(QStringLiteral("token"), std::nullopt)));
    EXPECT_TRUE(test::await(settings->setInt(QStringLiteral("id"), std::nullopt)));
    EXPECT_FALSE(settings->getString(QStringLiteral("token")));
    EXPECT_FALSE(settings->getInt(QStringLiteral("id")));
}

TEST(Settings, ReadAfterWriteSeesTheNewValueBeforeItIsPersisted)
{
    auto settings = openAt(storePath());
    auto write = settings->setString(QStringLiteral("email"), QStringLiteral("a@b.c"));
    EXPECT_EQ(settings->getString(QStringLiteral("email")), QStringLiteral("a@b.c"));
    EXPECT_TRUE(test::await(std::move(write)));
}

TEST(Settings, ValuesSurviveReopening)
{
    const QString path = storePath();
    {
        auto settings = openAt(path);
        settings->setString(QStringLiteral("username"), QStringLiteral("用戶"));
        settings->setInt(QStringLiteral("node_id"), -7);
        settings->setInt(QStringLiteral("big"), std::numeric_limits<qint64>::max());
        settings->setBool(QStringLiteral("passwordSet"), false);
        test::await(settings->setCryptString(QStringLiteral("node_icon_uri"), QStringLiteral("http://x/i.png")));
        // The last two writes are never awaited: closing must still persist them.
        settings->setString(QStringLiteral("unawaited"), QStringLiteral("yes"));
        settings->setString(QStringLiteral("username"), QStringLiteral("用戶2"));
    }
    auto settings = openAt(path);
    EXPECT_EQ(settings->getString(QStringLiteral("username")), QStringLiteral("用戶2"));
    EXPECT_EQ(settings->getInt(QStringLiteral("node_id")), -7);
    EXPECT_EQ(settings->getInt(QStringLiteral("big")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(settings->getBool(QStringLiteral("passwordSet")), false);
    EXPECT_EQ(settings->getCryptString(QStringLiteral("node_icon_uri")), QStringLiteral("http://x/i.png"));
    EXPECT_EQ(settings->getString(QStringLiteral("unawaited")), QStringLiteral("yes"));
}

TEST(Settings, CryptValuesAreStoredEnciphered)
{
    auto settings = openAt(storePath());
    test::await(settings->setCryptString(QStringLiteral("stt_gr_url"), QStringLiteral("https://group.invalid")));
    const auto stored = settings->getString(QStringLiteral("crp:stt_gr_url"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains(QStringLiteral("group")));
    EXPECT_FALSE(settings->getString(QStringLiteral("stt_gr_url")));

    test::await(settings->setCryptString(QStringLiteral("empty"), QString()));
    EXPECT_EQ(settings->getString(QStringLiteral("crp:empty"))->size(), 44);
    EXPECT_EQ(settings->getCryptString(QStringLiteral("empty")), QString());

    // Undecipherable text reads as none and stays until overwritten.
    test::await(settings->setString(QStringLiteral("crp:broken"), QStringLiteral("!!!")));
    EXPECT_FALSE(settings->getCryptString(QStringLiteral("broken")));
    EXPECT_EQ(settings->getString(QStringLiteral("crp:broken")), QStringLiteral("!!!"));

    test::await(settings->setCryptString(QStringLiteral("stt_gr_url"), std::nullopt));
    EXPECT_FALSE(settings->getString(QStringLiteral("crp:stt_gr_url")));
}

TEST(Settings, UserKeysFollowTheStoredId)
{
    auto settings = openAt(storePath());
    EXPECT_EQ(settings->_getUserKey(QStringLiteral("current_plan")), QStringLiteral("0:current_plan"));
    test::await(settings->setUserString(QStringLiteral("current_plan"), QStringLiteral("nobody's")));
    EXPECT_EQ(settings->getString(QStringLiteral("0:current_plan")), QStringLiteral("nobody's"));

    test::await(settings->setInt(QStringLiteral("id"), 1234));
    EXPECT_FALSE(settings->getUserString(QStringLiteral("current_plan")));
    test::await(settings->setUserString(QStringLiteral("current_plan"), QStringLiteral("plan")));
    test::await(settings->setUserInt(QStringLiteral("latest_coupon"), 9));
    EXPECT_EQ(settings->getString(QStringLiteral("1234:current_plan")), QStringLiteral("plan"));
    EXPECT_EQ(settings->getInt(QStringLiteral("1234:latest_coupon")), 9);

    test::await(settings->setInt(QStringLiteral("id"), 99));
    EXPECT_FALSE(settings->getUserString(QStringLiteral("current_plan")));
    EXPECT_FALSE(settings->getUserInt(QStringLiteral("latest_coupon")));
}

TEST(Settings, CorruptStoreIsMovedAsideAndAFreshOneUsed)
{
    const QString path = storePath();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    auto settings = openAt(path);
    EXPECT_TRUE(settings->preferences().keys().isEmpty());
    EXPECT_TRUE(test::await(settings->setString(QStringLiteral("token"), QStringLiteral("t"))));

    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("preferences.db.broken-*")});
    EXPECT_EQ(aside.size(), 1);
    settings.reset();
    EXPECT_EQ(openAt(path)->getString(QStringLiteral("token")), QStringLiteral("t"));
}

TEST(Settings, UnusableLocationFailsLoudly)
{
    // The folder of the store is a plain file: nothing can be created there.
    const QString blocker = test::freshDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(openAt(blocker + QStringLiteral("/preferences.db")), std::runtime_error);
}

// The store holds the session token: the user's alone, whatever the umask.
TEST(Settings, FoldersAndDatabaseFilesAreTheUsersAlone)
{
    const mode_t previous = ::umask(022);
    const QString folder = test::freshDir(QStringLiteral("modes")) + QStringLiteral("/config/tiro");
    const QString path = folder + QStringLiteral("/preferences.db");
    {
        auto settings = openAt(path);
        ASSERT_TRUE(test::await(settings->setString(QStringLiteral("token"), QStringLiteral("t"))));
        for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
        EXPECT_EQ(modeOf(folder), 0700);
    }

    // A store left readable by an older version, and a corrupt one moved aside.
    const QString older = test::freshDir(QStringLiteral("modes")) + QStringLiteral("/preferences.db");
    QFile::copy(path, older);
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    openAt(older);
    EXPECT_EQ(modeOf(older), 0600);

    const QString corrupt = test::freshDir(QStringLiteral("modes")) + QStringLiteral("/preferences.db");
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    openAt(corrupt);
    const QDir dir = QFileInfo(corrupt).absoluteDir();
    const QStringList aside = dir.entryList({QStringLiteral("preferences.db.broken-*")});
    ASSERT_FALSE(aside.isEmpty());
    for (const QString &file : aside + QStringList{QStringLiteral("preferences.db")})
        EXPECT_EQ(modeOf(dir.filePath(file)), 0600) << file.toStdString();

    EXPECT_EQ(modeOf(Paths::applicationSupportDir()), 0700);
    ::umask(previous);
}
