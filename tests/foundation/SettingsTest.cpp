/*
 * Checks the settings store from typed values in memory down to the database file on disk. Writes
 * take effect in memory at once and are persisted by a task that answers whether the disk took
 * them; destroying the service closes the store, so tests reopen the same path to see what was
 * really saved. Later tests damage, lock, fill or write-protect the store. Only a corrupt one may
 * be moved aside; a locked or unwritable one stays, and the application runs on.
 */
#include "settings/PreferencesStore.h"
#include "runtime/ServiceRegistry.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"

#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The permission bits of a file or folder, as the kernel has them.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    // The -1 for a failed stat matches no mode, so a missing file fails the comparison.
    return int(info.st_mode & 07777);
}

// The caller owns the service, and the store stays open as long as it lives. A bare
// openAt(path)->... opens and closes the store within one statement. A failure to open comes
// through as an exception.
std::unique_ptr<SettingService> openAt(const QString &path)
{
    return test::await(SettingService::init(path));
}

// Each call makes a new folder, so a test that reopens its store must keep the path.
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
    // No conversion takes place: the wrong type reads as none, just like a missing key.
    EXPECT_FALSE(settings->getString(QStringLiteral("id")));

    // Writing nullopt removes the key.
    EXPECT_TRUE(test::await(settings->setString(QStringLiteral("token"), std::nullopt)));
    EXPECT_TRUE(test::await(settings->setInt(QStringLiteral("id"), std::nullopt)));
    EXPECT_FALSE(settings->getString(QStringLiteral("token")));
    EXPECT_FALSE(settings->getInt(QStringLiteral("id")));
}

TEST(Settings, ReadAfterWriteSeesTheNewValueBeforeItIsPersisted)
{
    auto settings = openAt(storePath());
    // The task is held and not awaited yet, so the read below has to be answered from memory.
    auto write = settings->setString(QStringLiteral("email"), QStringLiteral("a@b.c"));
    EXPECT_EQ(settings->getString(QStringLiteral("email")), QStringLiteral("a@b.c"));
    EXPECT_TRUE(test::await(std::move(write)));
}

TEST(Settings, ValuesSurviveReopening)
{
    const QString path = storePath();
    {
        // The inner scope destroys the service, so the reads further down come from the file and
        // not from its memory.
        auto settings = openAt(path);
        settings->setString(QStringLiteral("username"), QStringLiteral("用戶"));
        settings->setInt(QStringLiteral("node_id"), -7);
        // The largest 64-bit number would not survive a detour through a double, which is exact
        // only up to 2^53.
        settings->setInt(QStringLiteral("big"), std::numeric_limits<qint64>::max());
        settings->setBool(QStringLiteral("passwordSet"), false);
        test::await(settings->setCryptString(QStringLiteral("node_icon_uri"), QStringLiteral("http://x/i.png")));
        // The last two writes are never awaited: closing must still persist them.
        settings->setString(QStringLiteral("unawaited"), QStringLiteral("yes"));
        settings->setString(QStringLiteral("username"), QStringLiteral("用戶2"));
    }
    auto settings = openAt(path);
    // The same key was written twice, so the queued writes must reach the disk in order.
    EXPECT_EQ(settings->getString(QStringLiteral("username")), QStringLiteral("用戶2"));
    EXPECT_EQ(settings->getInt(QStringLiteral("node_id")), -7);
    EXPECT_EQ(settings->getInt(QStringLiteral("big")), std::numeric_limits<qint64>::max());
    // Compares an optional: a missing key would be none, which is not equal to false.
    EXPECT_EQ(settings->getBool(QStringLiteral("passwordSet")), false);
    EXPECT_EQ(settings->getCryptString(QStringLiteral("node_icon_uri")), QStringLiteral("http://x/i.png"));
    EXPECT_EQ(settings->getString(QStringLiteral("unawaited")), QStringLiteral("yes"));
}

TEST(Settings, CryptValuesAreStoredEnciphered)
{
    auto settings = openAt(storePath());
    test::await(settings->setCryptString(QStringLiteral("stt_gr_url"), QStringLiteral("https://group.invalid")));
    // Enciphered values live under the key with "crp:" in front; the plain key stays unused, as
    // checked below.
    const auto stored = settings->getString(QStringLiteral("crp:stt_gr_url"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains(QStringLiteral("group")));
    EXPECT_FALSE(settings->getString(QStringLiteral("stt_gr_url")));

    test::await(settings->setCryptString(QStringLiteral("empty"), QString()));
    // Even an empty text is enciphered: 16 bytes of IV and one block of padding are 44 characters
    // in base64. It reads back as an empty text and not as none.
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
    // Without a stored id the prefix is 0.
    EXPECT_EQ(settings->_getUserKey(QStringLiteral("current_plan")), QStringLiteral("0:current_plan"));
    test::await(settings->setUserString(QStringLiteral("current_plan"), QStringLiteral("nobody's")));
    EXPECT_EQ(settings->getString(QStringLiteral("0:current_plan")), QStringLiteral("nobody's"));

    test::await(settings->setInt(QStringLiteral("id"), 1234));
    // The prefix is taken from the id stored at the moment of the call, so the value written under
    // 0 is no longer seen.
    EXPECT_FALSE(settings->getUserString(QStringLiteral("current_plan")));
    test::await(settings->setUserString(QStringLiteral("current_plan"), QStringLiteral("plan")));
    test::await(settings->setUserInt(QStringLiteral("latest_coupon"), 9));
    EXPECT_EQ(settings->getString(QStringLiteral("1234:current_plan")), QStringLiteral("plan"));
    EXPECT_EQ(settings->getInt(QStringLiteral("1234:latest_coupon")), 9);

    test::await(settings->setInt(QStringLiteral("id"), 99));
    // This now looks for 99:current_plan, which nobody has written, so user 1234's plan does not
    // show up for user 99.
    EXPECT_FALSE(settings->getUserString(QStringLiteral("current_plan")));
    EXPECT_FALSE(settings->getUserInt(QStringLiteral("latest_coupon")));
}

TEST(Settings, CorruptStoreIsMovedAsideAndAFreshOneUsed)
{
    const QString path = storePath();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header text, which these bytes do not have, so the
        // file cannot be opened as a database.
        file.write(QByteArray(8192, '\x5a'));
    }
    auto settings = openAt(path);
    EXPECT_TRUE(settings->preferences().keys().isEmpty());
    EXPECT_TRUE(test::await(settings->setString(QStringLiteral("token"), QStringLiteral("t"))));

    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("preferences.db.broken-*")});
    EXPECT_EQ(aside.size(), 1);
    // Closes the store first, so that the next line proves the fresh file was written and opens
    // normally, without being moved aside again.
    settings.reset();
    EXPECT_EQ(openAt(path)->getString(QStringLiteral("token")), QStringLiteral("t"));
}

namespace {

QStringList movedAside(const QString &path)
{
    return QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("preferences.db.broken-*")});
}

// Runs a shell script in a mount namespace of its own (root only): $1 is a
// folder, $2 the probe.
std::optional<QByteArray> inOwnMounts(const QString &script, const QString &folder)
{
    QProcess shell;
    // sh -c takes the first word after the script as $0, hence the second "sh"; the folder then
    // becomes $1 and the probe $2. The mounts vanish with the namespace when the shell ends.
    shell.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                            folder, qEnvironmentVariable("PREFS_PROBE")});
    // A timeout or a failing script gives none, with the script's errors in the log; an empty
    // output would still be a result.
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
        qWarning() << shell.readAllStandardError();
        return std::nullopt;
    }
    return shell.readAllStandardOutput();
}

} // namespace

TEST(Settings, UnusableLocationFailsLoudly)
{
    // The folder of the store is a plain file: nothing can be created there.
    const QString blocker = test::freshDir(QStringLiteral("blocked")) + QStringLiteral("/file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Unlike a corrupt file, this cannot be mended by starting afresh, so opening throws.
    EXPECT_THROW(openAt(blocker + QStringLiteral("/preferences.db")), std::runtime_error);
}

TEST(Settings, StoreLockedByAnotherProgramIsNotMovedAside)
{
    const QString path = storePath();
    // The temporary service lives until the end of the statement, through the wait, and then
    // closes the store. The next line makes sure that the value is on disk before the lock is
    // taken.
    test::await(openAt(path)->setString(QStringLiteral("token"), QStringLiteral("kept")));
    ASSERT_EQ(openAt(path)->getString(QStringLiteral("token")), QStringLiteral("kept"));

    // Another program holds the file exclusively while the application starts.
    QProcess locker;
    locker.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(locker.waitForStarted());
    // In WAL mode BEGIN EXCLUSIVE alone keeps out writers but not readers, hence the locking mode
    // set before it. The commands run in order, so "locked" is printed only after the lock was
    // requested.
    locker.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    ASSERT_TRUE(test::waitUntil([&] { return locker.readAllStandardOutput().contains("locked"); }, 10000));
    {
        auto settings = openAt(path);
        // A lock is no sign of corruption, so the file has to stay where it is.
        EXPECT_TRUE(movedAside(path).isEmpty());
        // It runs on what it could read.
        EXPECT_EQ(settings->getString(QStringLiteral("token")), QStringLiteral("kept"));
        // The write cannot reach the disk, and the task says so with false and does not throw.
        EXPECT_FALSE(test::await(settings->setString(QStringLiteral("other"), QStringLiteral("o"))));
    }
    // Ending the transaction and the program releases the lock for the reopening below.
    locker.write("COMMIT;\n.quit\n");
    ASSERT_TRUE(locker.waitForFinished(10000));

    EXPECT_EQ(openAt(path)->getString(QStringLiteral("token")), QStringLiteral("kept"));
    EXPECT_TRUE(movedAside(path).isEmpty());
}

TEST(Settings, FullOrReadOnlyDiskKeepsTheStoreAndTheApplicationRunning)
{
    // Creating a mount namespace needs rights that not every machine grants. Any result but 0,
    // including a program that cannot be started, skips the test.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no mount namespaces here";
    struct Case {
        const char *name;
        const char *breakDisk;
        const char *expected;
    };
    const Case cases[] = {
        // Filled up to the last block: a big value does not fit, the file stays.
        {"full", "dd if=/dev/zero of=\"$1/filler\" bs=4k 2>/dev/null || true", "keys=1 saved=0 big=524288"},
        {"read-only", "mount -o remount,ro \"$1\"", "keys=1 saved=0 big=524288"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::freshDir(QStringLiteral("disk"));
        // The probe runs twice on a 1 MB disk: first to store the token, then, with the disk
        // broken, to store the big value. set -e ends the script at the first failing command,
        // which is why the dd that fills the disk ends in "|| true". The probe itself exits with 0
        // even when its value is not saved, so the script reaches ls.
        const QString script = QStringLiteral("set -e; mount -t tmpfs -o size=1m tmpfs \"$1\"; "
                                              "\"$2\" \"$1/preferences.db\" token kept; %1; "
                                              "\"$2\" \"$1/preferences.db\" big big; ls \"$1\"")
                                   .arg(QLatin1String(c.breakDisk));
        const std::optional<QByteArray> out = inOwnMounts(script, folder);
        ASSERT_TRUE(out);
        const QList<QByteArray> lines = out->split('\n');
        ASSERT_GE(lines.size(), 2) << out->constData();
        // The keys are counted before the write, hence 0, and 4 is the length of "kept". In the
        // second run the token makes it 1, and the big value has 512 * 1024 = 524288 characters.
        EXPECT_EQ(lines[0], QByteArray("keys=0 saved=1 token=4"));
        // The store was read, the write failed, the value is there in memory.
        EXPECT_EQ(lines[1], QByteArray(c.expected));
        EXPECT_FALSE(out->contains("broken")) << out->constData();
        // The line break matters: without it preferences.db-wal in the listing would match as
        // well.
        EXPECT_TRUE(out->contains("preferences.db\n")) << out->constData();
    }
}

// The store holds the session token: the user's alone, whatever the umask.
TEST(Settings, FoldersAndDatabaseFilesAreTheUsersAlone)
{
    // With this umask, files made with the usual defaults would be 0644 and folders 0755, so the
    // stricter modes below must come from the store. The umask belongs to the whole process and is
    // put back at the end.
    const mode_t previous = ::umask(022);
    const QString folder = test::freshDir(QStringLiteral("modes")) + QStringLiteral("/config/tiro");
    const QString path = folder + QStringLiteral("/preferences.db");
    {
        auto settings = openAt(path);
        // The write comes before the checks, and the store stays open during them, because SQLite
        // keeps the -wal and -shm files beside an open database and normally removes them on
        // closing.
        ASSERT_TRUE(test::await(settings->setString(QStringLiteral("token"), QStringLiteral("t"))));
        for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
        EXPECT_EQ(modeOf(folder), 0700);
    }

    // A store left readable by an older version, and a corrupt one moved aside.
    const QString older = test::freshDir(QStringLiteral("modes")) + QStringLiteral("/preferences.db");
    // Copied only after the store has closed, when SQLite has normally merged the -wal file into
    // the database.
    QFile::copy(path, older);
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Opening alone must narrow the mode from 0644; nothing is written.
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
    // The loop alone would not notice that nothing was moved aside, since it also checks the fresh
    // database.
    ASSERT_FALSE(aside.isEmpty());
    for (const QString &file : aside + QStringList{QStringLiteral("preferences.db")})
        EXPECT_EQ(modeOf(dir.filePath(file)), 0600) << file.toStdString();

    // A missing folder would give -1, so it has to exist as well.
    EXPECT_EQ(modeOf(Paths::applicationSupportDir()), 0700);
    ::umask(previous);
}
