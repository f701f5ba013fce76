/*
 * Checks who the application says it is: the login state and id kept by SessionService, and the
 * device fingerprint and udid kept by AppInfo. Both rest on a settings store that the fixture
 * creates afresh for each test and puts in the process-wide ServiceRegistry. The AppInfoPure tests
 * need no store, as they work on given values only.
 */
#include "runtime/ServiceRegistry.h"
#include "settings/SessionService.h"
#include "settings/SettingService.h"
#include "support/TestSupport.h"
#include "settings/AppInfo.h"

#include <QCryptographicHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class Identity : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto settings = test::await(SettingService::init(test::freshDir(QStringLiteral("id")) + QStringLiteral("/p.db")));
        // The registry owns the store from here on. m_settings only borrows it and is dangling
        // once TearDown() has run.
        m_settings = ServiceRegistry::instance().put(std::move(settings));
    }
    // Needed between tests: put() keeps an instance that is already registered, so the next test
    // would otherwise work on this one's store.
    void TearDown() override { ServiceRegistry::instance().clear(); }

    SettingService *m_settings = nullptr;
};

} // namespace

TEST_F(Identity, LoggedInOnlyWithAToken)
{
    // The id is stored before the session is created, because init() reads it from the settings.
    // An id alone does not count as logged in.
    test::await(m_settings->setInt(QStringLiteral("id"), 42));
    auto session = SessionService::init(*m_settings);
    EXPECT_EQ(session->id(), 42);
    EXPECT_FALSE(session->isLogged());

    // The spy has to be connected before setToken(), or it would miss the signal. Token and id
    // change together, yet tokenChanged comes once.
    QSignalSpy tokenSpy(session.get(), &SessionService::tokenChanged);
    test::await(session->setToken(QStringLiteral("tok"), 7));
    EXPECT_TRUE(session->isLogged());
    EXPECT_EQ(tokenSpy.count(), 1);
    EXPECT_EQ(m_settings->getInt(QStringLiteral("id")), 7);
    EXPECT_EQ(m_settings->getString(QStringLiteral("token")), QStringLiteral("tok"));

    // Without an id, only the token changes.
    test::await(session->setToken(QStringLiteral("tok2")));
    EXPECT_EQ(session->id(), 7);
}

TEST_F(Identity, ClearTokenKeepsTheIdAndStoresAnEmptyToken)
{
    auto session = SessionService::init(*m_settings);
    test::await(session->setToken(QStringLiteral("tok"), 1234));
    test::await(session->clearToken());
    EXPECT_FALSE(session->isLogged());
    EXPECT_EQ(session->id(), 1234);
    EXPECT_EQ(m_settings->getInt(QStringLiteral("id")), 1234);
    // getString() gives none for a missing key, so this tells a stored empty token from a removed
    // one.
    EXPECT_EQ(m_settings->getString(QStringLiteral("token")), QString(""));

    // A second session on the same settings sees only what was stored, not what the first one
    // holds in memory.
    auto reloaded = SessionService::init(*m_settings);
    EXPECT_EQ(reloaded->id(), 1234);
    EXPECT_FALSE(reloaded->isLogged());
}

TEST(AppInfoPure, ChecksumAndFingerprint)
{
    // The checksum adds up the hex digits and writes the sum as four hex digits: 32 times 15 is
    // 480, or 01e0. The digits 0 to f add up to 120, or 0078.
    EXPECT_EQ(AppInfo::_checksum(QString(32, QLatin1Char('f'))), QStringLiteral("01e0"));
    EXPECT_EQ(AppInfo::_checksum(QString(32, QLatin1Char('0'))), QStringLiteral("0000"));
    EXPECT_EQ(AppInfo::_checksum(QStringLiteral("0123456789abcdef")), QStringLiteral("0078"));

    AppInfo info;
    info.applyDeviceInfo({QStringLiteral("guid-1"), QStringLiteral("Vendor"), QStringLiteral("Model X"),
                          QStringLiteral("Version 14.2 (Build 23C64)")});
    EXPECT_EQ(info.osVersion, QStringLiteral("14.2"));
    // 32 hex digits of MD5 and the 4 digits of their checksum.
    ASSERT_EQ(info.fingerprint.size(), 36);
    EXPECT_EQ(info.fingerprint.right(4), AppInfo::_checksum(info.fingerprint.left(32)));
    // model:osVersion:systemGUID:vendor, MD5 in hex.
    const QByteArray joined = "Model X:14.2:guid-1:Vendor";
    EXPECT_EQ(info.fingerprint.left(32),
              QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Md5).toHex()));

    // Vendor, model and reduced version are the same as above, so only the GUID can make the
    // fingerprints differ.
    AppInfo other;
    other.applyDeviceInfo({QStringLiteral("guid-2"), QStringLiteral("Vendor"), QStringLiteral("Model X"),
                           QStringLiteral("14.2")});
    EXPECT_NE(other.fingerprint, info.fingerprint);
}

TEST(AppInfoPure, OsVersionReduction)
{
    // The version number is cut out of the text around it; a text without digits comes back
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"Version 14.2 (Build 23C64)", "14.2"},
        {"12 (bookworm)", "12"},
        {"no digits here", "no digits here"},
    };
    for (const auto &[release, expected] : cases)
        EXPECT_EQ(AppInfo::reduceOsVersion(QString::fromUtf8(release)), QString::fromUtf8(expected)) << release;
}

TEST(AppInfoPure, PickKeepsOnlyTheNamedKeys)
{
    const QMap<QString, QString> map{{QStringLiteral("systemGUID"), QStringLiteral("g")},
                                     {QStringLiteral("serial"), QStringLiteral("s")}};
    EXPECT_EQ(AppInfo::_pick(map, {QStringLiteral("systemGUID")}).keys(), QStringList{QStringLiteral("systemGUID")});
}

TEST_F(Identity, InitFillsOnceAndUdidRules)
{
    test::await(m_settings->setString(QStringLiteral("udid"), QStringLiteral("stored-udid")));
    AppInfo info;
    test::await(info.init());
    // init() describes the machine the test runs on, so only the length of the fingerprint can be
    // foreseen.
    EXPECT_EQ(info.fingerprint.size(), 36);
    EXPECT_EQ(info.udid, QStringLiteral("stored-udid"));
    EXPECT_EQ(info.os, QStringLiteral("linux"));
    EXPECT_EQ(info.channel, 1);
    EXPECT_EQ(info.channelType, 0);
    EXPECT_EQ(info.appName, QStringLiteral("Tiro"));

    // A second init does nothing, even though the stored id changed.
    test::await(m_settings->setString(QStringLiteral("udid"), QStringLiteral("other")));
    test::await(info.init());
    EXPECT_EQ(info.udid, QStringLiteral("stored-udid"));

    test::await(info.updateUdid(QStringLiteral("new-udid")));
    EXPECT_EQ(m_settings->getString(QStringLiteral("udid")), QStringLiteral("new-udid"));
    // An empty udid clears the field but leaves the stored value alone, so _loadUdid() can bring
    // it back afterwards.
    test::await(info.updateUdid(QString()));
    EXPECT_TRUE(info.udid.isEmpty());
    EXPECT_EQ(m_settings->getString(QStringLiteral("udid")), QStringLiteral("new-udid"));
    EXPECT_TRUE(test::await(info._loadUdid()));
    EXPECT_EQ(info.udid, QStringLiteral("new-udid"));
}
