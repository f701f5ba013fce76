// The update checker against the development services: the check and its
// dialog, the installer download with its progress dialog, the signature
// check and the opening of a verified installer; the about screen, version
// history and agreements in the real window.
#include "HomeFixture.h"

#include "support/DevStack.h"
#include "support/ScreenItems.h"
#include "support/ScreenWaits.h"

#include "controllers/HomeController.h"
#include "controllers/InstallerDownload.h"
#include "controllers/InstallerOpener.h"
#include "controllers/Version.h"
#include "kit/LoaderState.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "models/ProtocolItem.h"
#include "runtime/PlatformChannelService.h"
#include "services/UserService.h"
#include "util/InstallerSignature.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sodium.h>

namespace {

using test::MessageLog;

// The files the checker handed to the desktop.
struct OpenedFiles {
    QStringList paths;
    OpenedFiles()
    {
        // Stands in for the desktop while this object lives, so that no test really opens an
        // installer; returning true reports success. The handler holds this, which is why the
        // destructor has to remove it.
        InstallerOpener::setHandler([this](const QString &path) {
            paths.append(path);
            return true;
        });
    }
    ~OpenedFiles() { InstallerOpener::setHandler(nullptr); }
};

// One development server serves the whole suite, while the application is set up again for each
// test. What the server offers outlives a test, so a test states its release through offer() and
// TearDown() resets it.
class Update : public test::AppFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(server.start(QStringLiteral("about-devserver"))) << server.output().toStdString(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        // The process is pointed at the test server before the base fixture sets up the
        // application.
        server.useFromThisProcess();
        test::AppFixture::SetUp();
        // The start-up screen replaces the stack once: screens go on top after that.
        ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().currentRouteName() == QLatin1String("/welcome"); }, 6000));
        // Clears what an earlier test or run may have left: the installer has a fixed path in the
        // temporary directory, and the new-version mark sits in a singleton.
        QFile::remove(installerPath());
        UserService::instance().setNewVersion(false);
    }
    void TearDown() override
    {
        // The server is shared, so a release still on offer would turn up in the next test's
        // check.
        offer({{QStringLiteral("reset"), QStringLiteral("1")}});
        test::AppFixture::TearDown();
    }

    // What "check_version" answers from now on.
    static void offer(const QList<QPair<QString, QString>> &items)
    {
        // The notes contain a line break and Chinese text, hence the query object and the full
        // encoding.
        QUrlQuery query;
        query.setQueryItems(items);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(server.client().get(QStringLiteral("/__dev/version?") + query.toString(QUrl::FullyEncoded)).status, 200);
    }
    // The tests use type 1 for an installer to download and type 2 for a page to visit. Level 0
    // keeps an automatic check to the mark alone, higher levels open the dialog, and force makes
    // it impossible to dismiss. The address may be relative, as installer() returns it.
    static void offerRelease(const QString &uri, int type, int level, bool force)
    {
        offer({{QStringLiteral("name"), QStringLiteral("1.2.0")},
               {QStringLiteral("notes"), QStringLiteral("1. 新增更新檢查\n2. 修正已知問題")},
               {QStringLiteral("uri"), uri},
               {QStringLiteral("type"), QString::number(type)},
               {QStringLiteral("level"), QString::number(level)},
               {QStringLiteral("force"), force ? QStringLiteral("1") : QStringLiteral("0")}});
    }
    // Downloads are saved as "app" plus the extension of the address, so every .deb offered here
    // ends up at this one path.
    static QString installerPath() { return QDir::tempPath() + QStringLiteral("/app.deb"); }

    // Looks only at the top of the stack: while the download dialog covers the upgrade dialog,
    // this is false for the upgrade dialog.
    static bool dialogOpen(const QString &name)
    {
        const auto &stack = Navigator::instance().stack();
        return !stack.empty() && stack.back().dialog && stack.back().name == name;
    }
    // The version must match the name that offerRelease() sends, or no test finds the dialog.
    static QString upgradeTitle() { return QString::fromUtf8(Version::kTitle) + QStringLiteral("1.2.0"); }
    // Labels of the topmost dialog, in the order of the indexes answerDialog() takes: 0 cancels, 1
    // confirms.
    static QStringList buttonLabels()
    {
        return Navigator::instance().stack().back().object->property("buttonLabels").toStringList();
    }
    // Starts a check and waits for it to end or for its dialog to show.
    static std::shared_ptr<bool> startCheck(Version &checker, bool manual)
    {
        // The call returns when the coroutine first suspends; the tests then wait for the dialog
        // themselves and, once it is answered, for this flag. It is shared because the coroutine
        // and the test both hold on to it.
        auto done = std::make_shared<bool>(false);
        // Everything is passed as a parameter because parameters are copied into the coroutine's
        // frame. Captures would belong to the temporary lambda, which is gone while the coroutine
        // is still suspended.
        [](QPointer<Version> v, bool m, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await v->checkVersion(m);
            *flag = true;
        }(&checker, manual, done);
        return done;
    }
    static void shoot(const QString &name)
    {
        // Without this variable the window is still settled and grabbed, so each call checks at
        // least that the screen renders; only the file is not written.
        const QString dir = qEnvironmentVariable("TIRO_SCREENSHOT_DIR");
        ASSERT_TRUE(test::waitUntilSettled());
        const QImage image = Navigator::instance().window()->grabWindow();
        EXPECT_FALSE(image.isNull());
        if (!dir.isEmpty())
            image.save(dir + QLatin1Char('/') + name + (Theme::instance().dark() ? QStringLiteral("-dark.png")
                                                                                 : QStringLiteral("-light.png")));
    }

    // Static because the suite's set-up and tear-down run without a fixture object.
    static inline test::DevServices server;
};

using test::named;

// The development services' installers.
constexpr char kSigned[] = "tiro-1.2.0.deb";
// Its signature does not match, so the download must end as failed.
constexpr char kTampered[] = "tiro-1.2.0-tampered.deb";

// A held installer is sent in part only, until /__dev/release_installers is requested. That gives
// a test time to act on a running download.
QString installer(const char *name, bool held = false)
{
    return QStringLiteral("installers/") + (held ? QStringLiteral("held/") : QString()) + QLatin1String(name);
}

} // namespace

TEST(InstallerSignature, AcceptsOnlyTheWholeFileSignedWithTheKey)
{
    // sodium_init() returns 1 when the library is already initialised, which is fine here; only -1
    // is a failure.
    ASSERT_GE(sodium_init(), 0);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()), reinterpret_cast<unsigned char *>(secretKey.data()));
    QByteArray otherKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray otherSecret(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherKey.data()), reinterpret_cast<unsigned char *>(otherSecret.data()));
    // Makes a detached signature, 64 bytes kept apart from the data, always with the first secret
    // key. The second pair lends only its public key.
    const auto sign = [&](const QByteArray &data) {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    };

    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &data) {
        QFile file(dir.filePath(name));
        // ASSERT cannot be used in a lambda that returns a value, hence EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The file is closed as the lambda returns, so its content is written out before verify()
        // reads it.
        return file.fileName();
    };
    // These are 100,003 bytes, so a check that looked only at the start of the file would accept
    // the copy without its last byte.
    const QByteArray content = QByteArray(100000, 'x') + "end";
    const QString whole = write(QStringLiteral("whole"), content);
    const QString changed = write(QStringLiteral("changed"), QByteArray(content).replace(500, 1, "y"));
    const QString cut = write(QStringLiteral("cut"), content.left(content.size() - 1));
    const QString empty = write(QStringLiteral("empty"), QByteArray());

    // Each refused case departs from the first one in a single point, so a failure shows which
    // check is missing. A signature has 64 bytes and a public key 32; left(63) and left(31) each
    // fall one byte short.
    struct Case {
        const char *what;
        QString file;
        QByteArray signature;
        QByteArray key;
        bool valid;
    } cases[] = {
        {"the signed file", whole, sign(content), publicKey, true},
        {"an empty file signed as such", empty, sign(QByteArray()), publicKey, true},
        {"one byte changed", changed, sign(content), publicKey, false},
        {"the last byte missing", cut, sign(content), publicKey, false},
        {"another key", whole, sign(content), otherKey, false},
        {"a cut signature", whole, sign(content).left(63), publicKey, false},
        {"no signature", whole, QByteArray(), publicKey, false},
        {"a key of the wrong size", whole, sign(content), publicKey.left(31), false},
        {"a missing file", dir.filePath(QStringLiteral("none")), sign(content), publicKey, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstallerSignature::verify(c.file, c.signature, c.key), c.valid) << c.what;
    // The build's key is a whole Ed25519 public key.
    EXPECT_EQ(InstallerSignature::releaseKey().size(), qsizetype(crypto_sign_PUBLICKEYBYTES));
}

TEST(InstallerAddress, SavedAsAppWithTheExtensionAndTakenOnlyOverHttpsOrLoopback)
{
    const QString temp = QDir::tempPath();
    // The extension follows the last dot of the path: "Tiro-1.2.0.dmg" gives "dmg" in spite of its
    // earlier dots, and the dot in the query "token=a.b" does not count.
    EXPECT_EQ(InstallerDownload::targetPathFor(QStringLiteral("https://dl.tiro.test/r/Tiro-1.2.0.dmg")), temp + "/app.dmg");
    EXPECT_EQ(InstallerDownload::targetPathFor(QStringLiteral("https://dl.tiro.test/r/tiro.deb?token=a.b")), temp + "/app.deb");
    // No dot: the whole path follows "app.".
    EXPECT_EQ(InstallerDownload::targetPathFor(QStringLiteral("https://dl.tiro.test/latest")), temp + "/app./latest");

    // The suffix goes on the path, ahead of the query, so the token is sent with the request for
    // the signature as well.
    EXPECT_EQ(InstallerDownload::signatureAddress(QStringLiteral("https://dl.tiro.test/r/tiro.deb?token=a")),
              QStringLiteral("https://dl.tiro.test/r/tiro.deb.sig?token=a"));

    struct Case {
        const char *uri;
        bool allowed;
    } cases[] = {
        {"https://dl.tiro.test/tiro.deb", true},
        {"http://127.0.0.1:8080/installers/tiro.deb", true},
        {"http://[::1]:8080/tiro.deb", true},
        {"http://localhost/tiro.deb", true},
        {"http://dl.tiro.test/tiro.deb", false},
        {"http://10.0.0.1/tiro.deb", false},
        {"ftp://dl.tiro.test/tiro.deb", false},
        {"file:///tmp/tiro.deb", false},
        {"https:///tiro.deb", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(InstallerDownload::isAllowedAddress(QString::fromUtf8(c.uri)), c.allowed) << c.uri;
}

TEST(Agreements, BothTextsHaveTitledSections)
{
    for (const char *asset : {"assets/text/protocol-service.json", "assets/text/protocol-private.json"}) {
        const QList<ProtocolItem> items = ProtocolItem::readAsset(QString::fromUtf8(asset));
        // Also keeps the loop below from passing on an empty list.
        ASSERT_GE(items.size(), 3) << asset;
        for (const ProtocolItem &item : items)
            EXPECT_TRUE(!item.title.isEmpty() && !item.content.isEmpty()) << asset;
    }
    // A missing text must be an error, not an agreement without sections.
    EXPECT_THROW(ProtocolItem::readAsset(QStringLiteral("assets/text/none.json")), std::runtime_error);
}

TEST_F(Update, NoNewerVersionIsToldOnlyWhenTheUserAsked)
{
    offer({{QStringLiteral("none"), QStringLiteral("1")}});
    Version checker;
    MessageLog log;
    const QString latest = QString::fromUtf8(Version::kLatest);
    // The automatic check has to come first: the log keeps its messages, so after the manual check
    // the text would be there in either case.
    test::await(checker.checkVersion(false));
    EXPECT_FALSE(log.texts.contains(latest));
    test::await(checker.checkVersion(true));
    EXPECT_TRUE(log.texts.contains(latest));
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());
    EXPECT_FALSE(UserService::instance().newVersion());
    EXPECT_FALSE(checker.checking());
}

TEST_F(Update, OptionalReleaseMarksTheBadgeAndItsDialogCancelsAway)
{
    offerRelease(installer(kSigned), 1, 0, false);
    Version checker;
    // Automatic with level 0: the mark only.
    test::await(checker.checkVersion(false));
    EXPECT_TRUE(UserService::instance().newVersion());
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());

    // The same level 0 release does open the dialog when the user asks. The check counts as
    // running until the dialog is answered.
    auto done = startCheck(checker, true);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    EXPECT_TRUE(checker.checking());
    EXPECT_EQ(buttonLabels(), QStringList({"取消", "升級"}));
    // Dismissible: Escape and a tap outside close it.
    EXPECT_NE(Navigator::instance().stack().back().object->property("closePolicy").toInt(), 0);
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
    EXPECT_FALSE(Navigator::instance().isCurrentDialog());
    EXPECT_FALSE(checker.checking());

    // An automatic check of a release with a level shows the dialog too; a
    // web release offers to go there.
    offerRelease(QStringLiteral("download"), 2, 1, false);
    done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    EXPECT_EQ(buttonLabels(), QStringList({"取消", "前往"}));
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
}

TEST_F(Update, ForcedReleaseCannotBeDismissedAndItsCancelEndsTheApplication)
{
    offerRelease(installer(kSigned), 1, 2, true);
    Version checker;
    // Watches the request to terminate, since the test process itself has to go on.
    QSignalSpy terminating(&PlatformChannelService::instance(), &PlatformChannelService::aboutToTerminate);
    auto done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    EXPECT_EQ(buttonLabels(), QStringList({"結束應用程式", "升級"}));
    // 0 is Qt Quick's NoAutoClose: neither Escape nor a tap outside closes the dialog.
    EXPECT_EQ(Navigator::instance().stack().back().object->property("closePolicy").toInt(), 0);
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return terminating.count() == 1; }));
    // Cancelling asks the application to end but does not finish the check. Closing the dialog
    // with back() does, so the coroutine is over before checker goes out of scope.
    EXPECT_FALSE(*done);
    Navigator::instance().back();
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
}

TEST_F(Update, VerifiedInstallerOpensOnceReopensOnConfirmAndGoesWithTheNextCheck)
{
    offerRelease(installer(kSigned), 1, 1, false);
    Version checker;
    OpenedFiles opened;
    QSignalSpy downloads(&checker, &Version::downloadStarted);
    auto done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(QString::fromUtf8(Version::kDownloadDialog)); }));
    InstallerDownload *download = checker.download();
    ASSERT_TRUE(download);
    QList<double> fractions;
    // Connected once the dialog is up, so the first steps of the progress may be missing from the
    // list.
    QObject::connect(download, &InstallerDownload::changed, [&] { fractions.append(download->fraction()); });
    ASSERT_TRUE(test::waitUntil([&] { return download->status() != InstallerDownload::Running; }, 15000));

    EXPECT_EQ(download->status(), InstallerDownload::Succeeded);
    EXPECT_EQ(download->title(), QStringLiteral("下載完成"));
    EXPECT_EQ(download->percentText(), QStringLiteral("100%"));
    // Progress may pause but not run backwards; equal neighbours pass.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // One entry after a single confirm: the finished download opens the installer without another
    // click.
    EXPECT_EQ(opened.paths, QStringList({installerPath()}));
    EXPECT_TRUE(QFile::exists(installerPath()));
    EXPECT_EQ(checker.installer(), installerPath());

    // The download dialog closes; the upgrade dialog under it stays, and its
    // confirm opens the saved installer without downloading again.
    Navigator::instance().back();
    ASSERT_TRUE(dialogOpen(upgradeTitle()));
    answerDialog(1);
    // Checked without waiting, because the saved file opens within the click itself.
    EXPECT_EQ(opened.paths, QStringList({installerPath(), installerPath()}));
    EXPECT_EQ(downloads.count(), 1);
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));

    // The next check deletes it.
    offer({{QStringLiteral("none"), QStringLiteral("1")}});
    // This check finds no release at all, and still the saved installer has to go.
    test::await(checker.checkVersion(false));
    EXPECT_FALSE(QFile::exists(installerPath()));
    EXPECT_FALSE(checker.installer());
}

TEST_F(Update, InstallerWithAForeignSignatureIsDeletedAndNeverOpened)
{
    offerRelease(installer(kTampered), 1, 1, false);
    Version checker;
    OpenedFiles opened;
    MessageLog log;
    auto done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    answerDialog(1);
    // The pointer is tested first because the wait may begin before the download object exists.
    ASSERT_TRUE(test::waitUntil([&] { return checker.download() && checker.download()->status() != InstallerDownload::Running; }, 15000));
    EXPECT_EQ(checker.download()->status(), InstallerDownload::Failed);
    EXPECT_EQ(checker.download()->title(), QStringLiteral("下載失敗"));
    EXPECT_TRUE(opened.paths.isEmpty());
    // Both the file and the checker's record of it must be gone; otherwise a later confirm in the
    // upgrade dialog would have a saved installer to open.
    EXPECT_FALSE(QFile::exists(installerPath()));
    EXPECT_FALSE(checker.installer());
    EXPECT_TRUE(log.texts.contains(QString::fromUtf8(InstallerDownload::kBadSignature)));
    // back() closes the download dialog and the answer cancels the upgrade dialog under it; only
    // then does the check end.
    Navigator::instance().back();
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
}

TEST_F(Update, RefusedAddressesDownloadNothing)
{
    Version checker;
    OpenedFiles opened;
    MessageLog log;
    // The top-level domain .invalid is reserved and does not resolve, so even a request made by
    // mistake would reach no host.
    offerRelease(QStringLiteral("http://dl.tiro.invalid/tiro-1.2.0.deb"), 1, 1, false);
    auto done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    answerDialog(1);
    // Checked without waiting: the address is refused within the click, before a download object
    // exists, and the upgrade dialog stays on top.
    EXPECT_TRUE(log.texts.contains(QString::fromUtf8(Version::kBadAddress)));
    EXPECT_FALSE(checker.download());
    EXPECT_TRUE(dialogOpen(upgradeTitle()));
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
}

TEST_F(Update, CancelledDownloadLeavesNoFileAndClosesItsDialog)
{
    offerRelease(installer(kSigned, /*held=*/true), 1, 1, false);
    Version checker;
    OpenedFiles opened;
    auto done = startCheck(checker, false);
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    answerDialog(1);
    // The server holds back the second half, so the progress stands still at 50% and the checks
    // and pictures below do not race with the transfer.
    ASSERT_TRUE(test::waitUntil([&] { return checker.download() && checker.download()->fraction() >= 0.5; }, 15000));
    InstallerDownload *download = checker.download();
    EXPECT_EQ(download->status(), InstallerDownload::Running);
    EXPECT_EQ(download->percentText(), QStringLiteral("50%"));
    EXPECT_EQ(download->buttonLabel(), QStringLiteral("取消"));
    ASSERT_TRUE(dialogOpen(QString::fromUtf8(Version::kDownloadDialog)));
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        shoot(QStringLiteral("upgrade-downloading"));
    }
    // The theme is a singleton; left dark, it would carry over into what runs next.
    Theme::instance().setDark(false);

    // The dialog's own button.
    QObject *dialog = Navigator::instance().stack().back().object;
    auto *button = dialog->findChild<QObject *>(QStringLiteral("downloadButton"));
    ASSERT_TRUE(button);
    // Emits the button's signal directly, so neither its position nor an animation of the dialog
    // matters.
    QMetaObject::invokeMethod(button, "clicked");
    // The dialog is gone at once, while the download reaches its cancelled state later; only the
    // latter needs a wait. The pointer taken above is still used for it after the dialog has
    // closed.
    EXPECT_TRUE(dialogOpen(upgradeTitle()));
    ASSERT_TRUE(test::waitUntil([&] { return download->status() == InstallerDownload::Cancelled; }, 15000));
    EXPECT_FALSE(QFile::exists(installerPath()));
    EXPECT_TRUE(opened.paths.isEmpty());
    // The held rest goes nowhere.
    server.client().get(QStringLiteral("/__dev/release_installers"));
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return *done; }));
}

TEST_F(Update, AboutScreenChecksAndLeadsToTheHistoryAndTheAgreements)
{
    offerRelease(installer(kSigned), 1, 0, false);
    auto &navigator = Navigator::instance();
    navigator.pushNamed(QStringLiteral("/about"));
    QObject *about = navigator.stack().back().object;
    ASSERT_TRUE(about);
    // Taken from the screen, so that the test follows the very checker its button drives.
    auto *checker = qvariant_cast<Version *>(about->property("checker"));
    ASSERT_TRUE(checker);
    const QList<QQuickItem *> checks = named(about, QStringLiteral("aboutCheck"));
    ASSERT_EQ(checks.size(), 1);
    QQuickItem *check = checks.first();
    // SetUp() cleared the mark, and a release on offer does not set it before a check has run.
    EXPECT_FALSE(check->property("alert").toBool());
    QMetaObject::invokeMethod(check, "activate");
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }));
    // The badge shows while the user service knows of a newer version.
    EXPECT_TRUE(check->property("alert").toBool());
    answerDialog(0);
    // The button started this check, so there is no flag from startCheck() to wait for.
    ASSERT_TRUE(test::waitUntil([&] { return !checker->checking(); }));
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        shoot(QStringLiteral("about"));
    }

    // The minimum catches a page that loads but shows nothing; 3 is also the least number of
    // sections the agreement texts must have.
    struct Screen {
        const char *route;
        const char *item;
        int atLeast;
        const char *shot;
    } screens[] = {
        {"/about/versions", "versionEntry", 2, "versions"},
        {"/protocols/service", "protocolSection", 3, "agreement-service"},
        {"/protocols/private", "protocolSection", 3, "agreement-private"},
    };
    for (const Screen &screen : screens) {
        navigator.pushNamed(QString::fromUtf8(screen.route));
        QObject *page = navigator.stack().back().object;
        ASSERT_TRUE(page);
        auto *loader = qvariant_cast<LoaderState *>(page->property("loadState"));
        ASSERT_TRUE(loader);
        ASSERT_TRUE(test::waitUntil([&] { return loader->status() == LoaderState::Done; }, 10000)) << screen.route;
        // Loaded data is not yet a finished screen: the items are counted and pictured only after
        // the window has settled as well.
        ASSERT_TRUE(test::waitUntilSettled());
        EXPECT_GE(named(page, QString::fromUtf8(screen.item)).size(), screen.atLeast) << screen.route;
        for (bool dark : {false, true}) {
            Theme::instance().setDark(dark);
            shoot(QString::fromUtf8(screen.shot));
        }
        Theme::instance().setDark(false);
        navigator.back();
    }
    // The three pushes and three back() calls must leave the about screen on top again.
    EXPECT_EQ(navigator.stack().back().object->property("title").toString(), QStringLiteral("關於產品"));
    EXPECT_EQ(navigator.currentRouteName(), QStringLiteral("/about"));
}

TEST_F(Update, HomeLoadWaitsForTheAutomaticCheckAndGoesOnAfterIt)
{
    offerRelease(QStringLiteral("download"), 2, 1, false);
    // Signing in comes before the switch to the home screen, whose load is what this test
    // observes.
    test::signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-about-home"));
    Navigator::instance().replaceAll(QStringLiteral("/home"));
    HomeController *home = HomeController::find();
    ASSERT_TRUE(home);
    // Nothing here calls checkVersion(): the dialog comes from the home load itself. Level 1 is
    // needed for that, since an automatic check of level 0 only sets the mark.
    ASSERT_TRUE(test::waitUntil([] { return dialogOpen(upgradeTitle()); }, 15000));
    EXPECT_TRUE(UserService::instance().newVersion());
    // The rest of the load waits for the dialog.
    EXPECT_TRUE(home->planCompare().isEmpty());
    // Declining an optional release is enough; it must not hold back the rest of the load.
    answerDialog(0);
    ASSERT_TRUE(test::waitUntil([&] { return !home->planCompare().isEmpty(); }, 15000));
}
