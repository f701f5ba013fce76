// The rule list, the port screen's checks and the per-application list,
// driven through their controllers with the application's services.
#include "HomeFixture.h"

#include "controllers/PortScreen.h"
#include "controllers/ProxyAppController.h"
#include "controllers/SettingsController.h"
#include "controllers/SmartUrlController.h"
#include "controllers/SmartUrlEditor.h"
#include "controllers/SmartUrlStrategy.h"
#include "kit/Messenger.h"
#include "proxy/server/UserRules.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QFile>
#include <QTcpServer>

namespace {

using Fixture = test::AppFixture;

// A file that can't be opened gives "<missing>", which keeps it apart from one that exists and is
// empty; the tests expect an empty file after the last rule is deleted.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content, so a test can write a rule file again without removing the old one.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The result of the removal is ignored because a file that isn't there is just what is wanted.
void removeRuleFiles()
{
    QFile::remove(UserRules::filePath(UserRules::direct));
    QFile::remove(UserRules::filePath(UserRules::proxy));
}

// "url/strategy" per rule, in list order.
QStringList shown(const SmartUrlController &controller)
{
    QStringList list;
    // A rule's text may have slashes of its own: "a.com/video?id=1/1" is the rule a.com/video?id=1
    // with strategy 1. The number is what follows the last slash.
    for (const SmartUrl &rule : controller.list())
        list << rule.url + QLatin1Char('/') + QString::number(rule.strategy);
    return list;
}

// Takes the registered controller if there is one, so test and application work on the same
// object; otherwise it creates one that the registry owns.
SettingsController &settings()
{
    auto &registry = ServiceRegistry::instance();
    if (SettingsController *existing = registry.find<SettingsController>())
        return *existing;
    return *registry.put(std::make_unique<SettingsController>(), true);
}

} // namespace

TEST_F(Fixture, RulesStayGroupedByStrategyAndReachTheFiles)
{
    removeRuleFiles();
    SmartUrlController rules;
    // With neither file present there is nothing to load, and load() says so with false.
    EXPECT_FALSE(rules.load());

    struct Step {
        // Index -1 adds a rule and any other index changes the rule at that position. The flag is
        // both the expected return value and whether files must appear.
        int index, strategy;
        const char *url;
        bool changes;
        QStringList after;
    };
    // Each row works on the list the row before it left, so rows can't be moved or dropped alone.
    // Direct rules (0) stand before proxy rules (1): d.com, added fourth with strategy 0, lands
    // behind b.com at position 1 and pushes c.com and a.com back. The refused text with quotes and
    // a line break would have closed its entry in the file and opened another.
    const Step steps[] = {
        {-1, 0, "b.com", true, {"b.com/0"}},
        {-1, 1, "c.com", true, {"b.com/0", "c.com/1"}},
        {-1, 1, "a.com", true, {"b.com/0", "c.com/1", "a.com/1"}},
        {-1, 0, "d.com", true, {"b.com/0", "d.com/0", "c.com/1", "a.com/1"}},
        // The first direct rule turned into a proxy rule goes to the end.
        {0, 1, "b.com", true, {"d.com/0", "c.com/1", "a.com/1", "b.com/1"}},
        // Same group: changed in place.
        {2, 1, "a.com/video?id=1", true, {"d.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
        // Duplicates are allowed, also across groups.
        {-1, 0, "c.com", true, {"d.com/0", "c.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
        // Nothing happens: unchanged, past the end, not a rule, no such strategy.
        {1, 0, "c.com", false, {"d.com/0", "c.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
        {5, 0, "e.com", false, {"d.com/0", "c.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
        {-1, 1, "e.com\",\n\"x", false, {"d.com/0", "c.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
        {-1, 2, "e.com", false, {"d.com/0", "c.com/0", "c.com/1", "a.com/video?id=1/1", "b.com/1"}},
    };
    for (const Step &step : steps) {
        // A change writes the files; no change leaves them alone.
        removeRuleFiles();
        EXPECT_EQ(rules.modify(step.index, step.strategy, QString::fromUtf8(step.url)), step.changes) << step.url;
        EXPECT_EQ(shown(rules), step.after) << step.url;
        // Looking at the direct file is enough even for a proxy rule: the second row adds c.com
        // with strategy 1 and the direct file must still be written.
        EXPECT_EQ(QFile::exists(UserRules::filePath(UserRules::direct)), step.changes) << step.url;
    }
    // Needed because the last rows were refused after their files had been removed, so at this
    // point there are no files to read.
    rules.syncToFile();
    // One quoted rule with a comma per line, in the order of the list. The strategy isn't written
    // down; it follows from which of the two files holds the rule.
    EXPECT_EQ(fileText(UserRules::filePath(UserRules::direct)), QByteArray("\"d.com\",\n\"c.com\",\n"));
    EXPECT_EQ(fileText(UserRules::filePath(UserRules::proxy)), QByteArray("\"c.com\",\n\"a.com/video?id=1\",\n\"b.com\",\n"));

    // What was written loads back the same.
    SmartUrlController again;
    EXPECT_TRUE(again.load());
    EXPECT_EQ(again.list(), rules.list());

    // Deleting positions: highest first, each only once, past-the-end ones skipped.
    EXPECT_FALSE(again.deleteRules({9}));
    // From d.com/0, c.com/0, c.com/1, the video rule and b.com/1, position 2 goes first and
    // position 0 second. Starting at 0 would shift the rest, and position 2 would then hit the
    // video rule.
    EXPECT_TRUE(again.deleteRules({0, 2, 2, 9}));
    EXPECT_EQ(shown(again), QStringList({"c.com/0", "a.com/video?id=1/1", "b.com/1"}));
    EXPECT_EQ(fileText(UserRules::filePath(UserRules::direct)), QByteArray("\"c.com\",\n"));
    EXPECT_TRUE(again.deleteRules({0}));
    // The last direct rule is gone, and its file is emptied, not removed: "<missing>" would fail
    // here.
    EXPECT_EQ(fileText(UserRules::filePath(UserRules::direct)), QByteArray());
}

TEST_F(Fixture, RuleFilesLoadInTheirFormsOnly)
{
    removeRuleFiles();
    // A bare domain first: the file is ignored. The other file is in the expression form.
    writeText(UserRules::filePath(UserRules::direct), "example.com\n\"b.io\",\n");
    // The first line settles the form of the whole file, so the quoted line at the end is dropped
    // here. In the direct file the bare domain in front makes even the well-formed "b.io" be
    // ignored.
    writeText(UserRules::filePath(UserRules::proxy), "(^|\\.)example\\.com$\n(^|\\.)x\\.io$\n\"bad rule\",\n");
    SmartUrlController rules;
    EXPECT_TRUE(rules.load());
    // Expressions are kept as written, anchors and backslashes included, and not turned back into
    // domains.
    EXPECT_EQ(shown(rules), QStringList({"(^|\\.)example\\.com$/1", "(^|\\.)x\\.io$/1"}));

    // An unreadable file is passed over.
    writeText(UserRules::filePath(UserRules::direct), "\"a.io\",\n");
    QFile::setPermissions(UserRules::filePath(UserRules::direct), QFileDevice::Permissions());
    // A process running as root opens the file in spite of its permissions, so the check runs just
    // where opening really fails.
    if (!QFile(UserRules::filePath(UserRules::direct)).open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(rules.load());
        // Still the two rules of the proxy file: loading replaces the list, otherwise the second
        // load would have made four.
        EXPECT_EQ(rules.list().size(), 2);
    }
    QFile::setPermissions(UserRules::filePath(UserRules::direct), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    removeRuleFiles();
    // The controller still had rules from before; the result tells about the files, not about the
    // list in memory.
    EXPECT_FALSE(rules.load());
}

TEST_F(Fixture, SelectionDeletesTheChosenRules)
{
    removeRuleFiles();
    SmartUrlController rules;
    for (const char *url : {"a.com", "b.com", "c.com"})
        rules.modify(-1, 1, QString::fromLatin1(url));
    // Entering the mode selects the given position at once, so 0 is chosen without a toggle of its
    // own.
    rules.startSelection(0);
    EXPECT_TRUE(rules.selecting());
    rules.toggleSelected(2);
    rules.toggleSelected(1);
    rules.toggleSelected(1);
    // Position 1 was toggled twice and is out again, which leaves 0 and 2.
    EXPECT_EQ(rules.selection(), QList<int>({0, 2}));
    // The view reads its rows from this list of maps, so the selection has to show up there too.
    EXPECT_TRUE(rules.rulesVariant()[2].toMap().value(QStringLiteral("selected")).toBool());
    rules.deleteSelected();
    EXPECT_FALSE(rules.selecting());
    EXPECT_EQ(shown(rules), QStringList({"b.com/1"}));

    // Leaving the mode deletes nothing.
    rules.startSelection(0);
    rules.leaveSelection();
    rules.deleteSelected();
    // deleteSelected() was called after the mode was left and found nothing selected; position 0
    // would otherwise have been deleted.
    EXPECT_EQ(shown(rules), QStringList({"b.com/1"}));
}

TEST_F(Fixture, RuleInputIsCheckedBeforeItIsSaved)
{
    // A quote or line break would damage the rule file, where each rule is a quoted line. The
    // trailing newline has a row of its own because "$" in a Qt expression also matches in front
    // of a final newline. The last text has 40 characters and a first label of 36, which DNS would
    // allow (63), so that limit is the editor's own.
    const std::pair<const char *, bool> cases[] = {
        {"google.com", true},
        {"youtube.com/watch?v=1", true},
        {"a-b_c.example.org:8080/x#y", true},
        {"(^|\\.)example\\.com$", true},
        {"", false},
        {"has space.com", false},
        {"中文.com", false},
        {"*.example.com", false},
        {"a\"b.com", false},
        {"???", false},
        {"google.com\n", false},
        {"a-very-long-domain-name-that-exceeds.com", false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(SmartUrlEditor::isValidInput(QString::fromUtf8(text)), valid) << text;

    removeRuleFiles();
    // The editor stores its rule through the registered controller, so one has to be registered
    // before submit() is called.
    ServiceRegistry::instance().put(std::make_unique<SmartUrlController>());
    SmartUrlEditor editor;
    // No index means a new rule; an index opens the rule at that position.
    editor.open(QVariant());
    EXPECT_FALSE(editor.editing());
    editor.setText(QStringLiteral("bad domain"));
    EXPECT_FALSE(test::await(editor.submit()));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(SmartUrlEditor::kInvalid));
    // The refused text must not reach the list, besides showing its message.
    EXPECT_TRUE(SmartUrlController::find()->list().isEmpty());
    editor.setText(QStringLiteral("good.io"));
    EXPECT_TRUE(test::await(editor.submit()));
    ASSERT_EQ(SmartUrlController::find()->list().size(), 1);

    // Editing takes the rule's strategy and text; out-of-range indexes make a new rule.
    SmartUrlController::find()->modify(0, 0, QStringLiteral("good.io"));
    // The rule was just made a direct one, so opening it has to move the chosen strategy to 0.
    editor.open(0);
    EXPECT_TRUE(editor.editing());
    EXPECT_EQ(editor.initialText(), QStringLiteral("good.io"));
    EXPECT_EQ(SmartUrlStrategy::instance().value(), 0);
    editor.open(7);
    EXPECT_FALSE(editor.editing());
    // The strategy is one shared object and still held 0 from the edit before. A new rule has to
    // put it back to 1 and not inherit the last choice.
    EXPECT_EQ(SmartUrlStrategy::instance().value(), 1);
    // The registry would otherwise keep this controller and its rules for the tests that follow.
    ServiceRegistry::instance().remove<SmartUrlController>();
}

TEST_F(Fixture, PortInputChecks)
{
    struct Case {
        // The other port's value is 0 when it is automatic. An empty message means the input is
        // accepted.
        bool socks, automatic;
        const char *text;
        int other;
        const char *message;
    };
    // Automatic skips the text altogether, so even "junk" passes. For custom ports the range is
    // 1024 to 65535, both ends included. A conflict needs an equal custom value on the other side,
    // and its message depends on which port is being edited; with 0 on the other side 1080 is
    // accepted.
    const Case cases[] = {
        {false, true, "junk", 1080, ""},
        {false, false, "8080", 0, ""},
        {false, false, "1024", 0, ""},
        {false, false, "65535", 0, ""},
        {false, false, "1023", 0, PortScreen::kOutOfRange},
        {false, false, "65536", 0, PortScreen::kOutOfRange},
        {false, false, "abc", 0, PortScreen::kInvalid},
        {false, false, "", 0, PortScreen::kInvalid},
        {false, false, "1080", 1080, PortScreen::kHttpConflict},
        {true, false, "1080", 1080, PortScreen::kSocksConflict},
        {true, false, "1080", 0, ""},
    };
    // Calls the check alone, so no port is opened and whether a port is taken plays no part here.
    for (const Case &c : cases)
        EXPECT_EQ(PortScreen::_validate(c.socks, c.automatic, QString::fromLatin1(c.text), c.other), QString::fromUtf8(c.message))
            << c.text;
}

TEST_F(Fixture, PortScreenStoresOnlyChanges)
{
    auto &controller = settings();
    // HTTP automatic and SOCKS at 1080: the starting point for the conflict and for the unchanged
    // save below.
    test::await(controller.setHttpPort(0));
    test::await(controller.setSocksPort(1080));

    PortScreen http;
    EXPECT_TRUE(http.automatic());
    PortScreen socks;
    // A new screen edits the HTTP port; this call turns it to SOCKS and loads that port's value,
    // hence the custom 1080.
    socks.setSocks(true);
    EXPECT_FALSE(socks.automatic());
    EXPECT_EQ(socks.text(), QStringLiteral("1080"));

    // A conflict with the other port's custom value stays on the screen.
    http.setAutomatic(false);
    http.setText(QStringLiteral("1080"));
    EXPECT_FALSE(test::await(http.save()));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(PortScreen::kHttpConflict));
    EXPECT_EQ(controller.httpPort(), 0);

    // The same value closes without storing.
    test::await(SettingService::instance().setInt(QLatin1String(SettingKeys::kSocksPort), 4444));
    // The store was changed to 4444 past the controller, so it works as a marker: had saving the
    // unchanged 1080 written anything, 4444 would be gone.
    EXPECT_TRUE(test::await(socks.save()));
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kSocksPort)), 4444);

    // A port another program holds is refused.
    QTcpServer holder;
    // Port 0 lets the system pick a free port, which the server then holds until the end of the
    // test.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    http.setText(QString::number(holder.serverPort()));
    EXPECT_FALSE(test::await(http.save()));
    EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(PortScreen::kTaken));
    EXPECT_EQ(controller.httpPort(), 0);

    // Back to automatic stores 0.
    socks.setAutomatic(true);
    // This time the value differs from the controller's, 0 against 1080, so it is stored and the
    // marker is overwritten.
    EXPECT_TRUE(test::await(socks.save()));
    EXPECT_EQ(controller.socksPort(), 0);
    EXPECT_EQ(SettingService::instance().getInt(QLatin1String(SettingKeys::kSocksPort)), 0);
}

TEST_F(Fixture, ApplicationListFiltersAndItsFile)
{
    ProxyAppController apps;
    EXPECT_FALSE(apps.load());
    EXPECT_TRUE(apps.list().isEmpty());
    QFile::remove(ProxyAppController::filePath());
    // An empty list is not written at all, so no file appears.
    EXPECT_FALSE(test::await(apps.writeConfig(true)));
    EXPECT_FALSE(QFile::exists(ProxyAppController::filePath()));

    // Identifier and flag per entry. The flags differ, which is what the checks on the uniform
    // flag start from.
    apps.setList({{QStringLiteral("org.a"), false}, {QStringLiteral("org.b"), true}, {QStringLiteral("org.c"), false}});
    // Mixed flags.
    apps._checkFilter();
    EXPECT_FALSE(apps.uniformFlag());
    // Switching twice is no change.
    apps._switchFilter(1);
    apps._switchFilter(1);
    // Changes are counted against the starting flags, so an entry that is switched back drops out
    // of the set.
    EXPECT_TRUE(apps.changedEntries().isEmpty());
    // "All": every entry equal to the all-flag (false) switches; then all are true.
    apps.changeAllFilter();
    EXPECT_TRUE(apps.allFlag());
    EXPECT_TRUE(apps.uniformFlag());
    // The flags were false, true, false with the all-flag at false. Entries 0 and 2 equal it and
    // switch, entry 1 is true already and stays, so just 0 and 2 count as changed.
    EXPECT_EQ(apps.changedEntries(), QSet<int>({0, 2}));
    EXPECT_TRUE(test::await(apps.writeConfig(true)));
    EXPECT_EQ(fileText(ProxyAppController::filePath()), QByteArray("org.a\norg.b\norg.c\n"));
    apps.changeAllFilter();
    // Now each entry equals the all-flag true, so all three switch back to false together with it.
    EXPECT_FALSE(apps.allFlag());
    EXPECT_TRUE(test::await(apps.writeConfig(false)));
    // The file is left in place and empty, not removed.
    EXPECT_EQ(fileText(ProxyAppController::filePath()), QByteArray());
}
