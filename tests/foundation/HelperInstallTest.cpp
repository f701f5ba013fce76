// The helper in the user's data folder follows the shipped one: installed
// when missing, replaced when it differs (an upgrade), left alone when equal,
// and a failed installation is reported as such.
#include "util/HelperInstall.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(HelperInstall, FollowsTheShippedHelper)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString resources = root.filePath(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources));
    ASSERT_TRUE(QFile::copy(test::sourceDir() + QStringLiteral("/helper/install_helper.sh"),
                            resources + QStringLiteral("/install_helper.sh")));
    const QString shipped = resources + QStringLiteral("/proxy_conf_helper");
    const QString target = root.filePath(QStringLiteral("data/tiro/proxy_conf_helper"));
    using Result = HelperInstall::Result;

    ASSERT_TRUE(writeFile(shipped, "#!/bin/sh\necho version 2\n"));
    EXPECT_EQ(HelperInstall::ensureCurrent(resources, target), Result::Installed);
    EXPECT_EQ(readFile(target), readFile(shipped));
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    EXPECT_EQ(HelperInstall::ensureCurrent(resources, target), Result::Current);

    // An older helper from an earlier version is replaced.
    ASSERT_TRUE(writeFile(target, "#!/bin/sh\necho version 1\n"));
    EXPECT_EQ(HelperInstall::ensureCurrent(resources, target), Result::Installed);
    EXPECT_EQ(readFile(target), readFile(shipped));

    // Nothing shipped: the installed one is kept as it is.
    ASSERT_TRUE(QFile::remove(shipped));
    EXPECT_EQ(HelperInstall::ensureCurrent(resources, target), Result::Current);
    EXPECT_EQ(readFile(target), QByteArray("#!/bin/sh\necho version 2\n"));

    // The installer cannot write where the helper belongs.
    ASSERT_TRUE(writeFile(shipped, "#!/bin/sh\necho version 3\n"));
    const QString blocked = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeFile(blocked, "not a folder", false));
    EXPECT_EQ(HelperInstall::ensureCurrent(resources, blocked + QStringLiteral("/tiro/proxy_conf_helper")), Result::Failed);
}
