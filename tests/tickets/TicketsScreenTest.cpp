// The support menu, the questions and the tickets in the real window against
// the development services: a ticket opened, answered by support through the
// development helper, replied to and closed; the list by state; the form
// rules; the contact channels kept for when the backend is down.
#include "HomeFixture.h"

#include "support/DevStack.h"
#include "support/ScreenItems.h"
#include "support/ScreenWaits.h"

#include "controllers/SupportController.h"
#include "controllers/TicketController.h"
#include "controllers/TicketSubmission.h"
#include "controllers/TicketsController.h"
#include "kit/LoaderState.h"
#include "kit/Messenger.h"
#include "kit/Theme.h"
#include "rpc/RpcSession.h"
#include "rpc/UserProxy.h"
#include "settings/SessionService.h"
#include "settings/SettingKeys.h"
#include "settings/SettingService.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace {

using test::MessageLog;

using test::named;
using test::one;

// Needs a stack with at least one entry. The object of that entry may still be null, which
// loaded() treats as a failure. Dialogs are stack entries too, so while one is open this returns
// the dialog and not the page under it.
QObject *topPage()
{
    return Navigator::instance().stack().back().object;
}

// Besides naming the current screen, this is how the tests see that a form was accepted: a sent
// form goes back by itself, so they wait for the route under it to return.
QString route()
{
    return Navigator::instance().currentRouteName();
}

// The screen on top has loaded (its loader, when it has one, is done).
bool loaded()
{
    // Read once, up front, so the wait stays with the screen that was on top at the call. The push
    // has to come before this call, or the old screen is checked.
    QObject *page = topPage();
    if (!page || !test::waitUntilSettled())
        return false;
    // A page without a loadState property gives an invalid QVariant, which casts to null. Such a
    // page counts as loaded as soon as it has settled.
    auto *loader = qvariant_cast<LoaderState *>(page->property("loadState"));
    // Only Done passes: a loader that ends in another state uses up the ten seconds and gives
    // false. The second settling wait covers movement started by the content that has just
    // arrived, so callers can look up and click items at once.
    return (!loader || test::waitUntil([loader] { return loader->status() == LoaderState::Done; }, 10000))
        && test::waitUntilSettled();
}

// Once the screen has settled: a moving stack takes no input.
void click(QQuickItem *item)
{
    // A failed assertion here returns from this helper only. The test is marked as failed but runs
    // on, so callers that depend on the effect of the click must check it themselves.
    ASSERT_TRUE(item);
    ASSERT_TRUE(test::waitUntilSettled());
    // Worked out after the wait, because an item on a moving page would be hit where it used to
    // be. An item of 100 by 40 whose corner is at (20, 60) in the scene is clicked at (70, 80).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types into a form field (one line or several).
void type(QObject *page, const char *field, const QString &text)
{
    // Two lookups: the form field by its own name, then the input inside it. Input names repeat
    // from field to field, so searching the whole page for "textField" could find the wrong one.
    QQuickItem *holder = one(page, QString::fromUtf8(field));
    ASSERT_TRUE(holder);
    QQuickItem *input = one(holder, QStringLiteral("textField"));
    // A holder may contain both inputs with one of them hidden. A missing or invisible single-line
    // input therefore means that the multi-line one is in use.
    if (!input || !input->isVisible())
        input = one(holder, QStringLiteral("textArea"));
    ASSERT_TRUE(input);
    // Sets the whole text instead of sending keys, so a second call replaces what the first one
    // wrote and no focus is needed. Bindings on the text still run, which is what updates the
    // submit button and the counter.
    input->setProperty("text", text);
}

QQuickItem *submitButton(QObject *page)
{
    return one(page, QStringLiteral("submitButton"));
}

// Needs the tickets list to have been opened, as the controller found here is dereferenced
// unchecked. Titles must match exactly, so a title typed with outer spaces has to be passed
// trimmed. The result is a copy and stays usable after the list reloads.
std::optional<Ticket> ticketTitled(const QString &title)
{
    for (const Ticket &ticket : TicketsController::find()->all())
        if (ticket.title == title)
            return ticket;
    return std::nullopt;
}

// The services are started once for the whole suite and shared by its tests, while the app is set
// up again for each test. What one test leaves in the backend is still there for the next, so
// tests that count tickets sign in with an account of their own.
class Tickets : public test::AppFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(server.start(QStringLiteral("tickets-devserver"))) << server.output().toStdString(); }
    static void TearDownTestSuite() { server.stop(); }

    void SetUp() override
    {
        // Comes before the base SetUp, so the process already points at the development services
        // when the fixture brings the app up and the start-up screen makes its first calls.
        server.useFromThisProcess();
        test::AppFixture::SetUp();
        // The start-up screen replaces the stack once: screens go on top after that.
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/welcome"); }, 6000));
    }

    // A fresh account of its own, so tickets of one test do not count in another.
    static void signInFresh(const QString &name)
    {
        // The device id is stored before registering, since register_ is not handed it as an
        // argument. Every name makes a different fingerprint, "flow" giving fp-tickets-flow, and
        // so a different device for the backend.
        AppInfo::_instance().udid = test::await(UserProxy::instance().udid(QStringLiteral("fp-tickets-") + name));
        // Reads from the inside out: the registration result is awaited first, then adopted as the
        // current session. Requests made after this line belong to the new account.
        test::await(RpcSession::adopt(test::await(UserProxy::instance().register_(QString(), false))));
    }

    static void openList()
    {
        // The controller must exist right after the push, before the tickets have arrived, while
        // the contents may be read only once loaded() has passed. Tests that call ticketTitled()
        // rely on this list staying on the stack.
        Navigator::instance().pushNamed(QStringLiteral("/support/tickets"));
        ASSERT_TRUE(TicketsController::find());
        ASSERT_TRUE(loaded());
    }

    // Creates a ticket through the form; back on the list once it is sent.
    static void createTicket(const QString &title, const QString &description, int kind = 1)
    {
        // Stops at the click and does not wait for the outcome, because the same helper serves
        // tickets that are accepted and tickets that are refused. The caller waits for the route
        // to go back to the list or for the error message.
        Navigator::instance().pushNamed(QStringLiteral("/support/tickets/create"));
        ASSERT_TRUE(loaded());
        QObject *form = topPage();
        // Kind 1 is the form's initial choice and needs no click. Kind 3, for example, clicks the
        // item named ticketType3.
        if (kind != 1)
            click(one(form, QStringLiteral("ticketType%1").arg(kind)));
        type(form, "ticketTitle", title);
        type(form, "ticketDescription", description);
        ASSERT_TRUE(submitButton(form)->isEnabled());
        click(submitButton(form));
    }

    static void shoot(const QString &name)
    {
        ASSERT_TRUE(test::shootBothThemes(name)) << name.toStdString();
    }

    static inline test::DevServices server;
};

} // namespace

// Takes one ticket through state 0 (awaiting a reply), 1 (replied) and 2 (closed), and compares
// the list with the detail screen on the way. Each stage starts from the state and the open pages
// that the one before left, so the blocks cannot be reordered.
TEST_F(Tickets, OpenedAnsweredRepliedAndClosedWithTheListFollowing)
{
    signInFresh(QStringLiteral("flow"));
    openList();
    TicketsController *list = TicketsController::find();
    EXPECT_TRUE(list->all().isEmpty());
    QObject *listPage = topPage();
    // Every tab empty: the empty view with its link.
    EXPECT_FALSE(named(listPage, QStringLiteral("submitTicketLink")).isEmpty());

    MessageLog log;
    // The two leading spaces are deliberate. They are typed into the form but are gone from the
    // stored title, which is why the lookups below use title.trimmed().
    const QString title = QStringLiteral("  無法連線");
    createTicket(title, QStringLiteral("選擇亞洲節點後一直顯示正在連線。"), 3);
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/support/tickets"); }, 10000));
    EXPECT_TRUE(log.texts.contains(QString::fromUtf8(TicketSubmission::kSent)));
    // Awaiting a reply (the backend keeps the title without its spaces).
    const std::optional<Ticket> created = ticketTitled(title.trimmed());
    // Must stop the test when empty: the ticket id taken from this copy is used for the support
    // reply and for the check of the detail screen.
    ASSERT_TRUE(created);
    EXPECT_EQ(created->state, 0);
    EXPECT_EQ(list->pendingTickets().size(), 1);
    ASSERT_TRUE(test::waitUntilSettled());
    shoot(QStringLiteral("tickets"));

    // Support answers; the list shows it after a reload.
    ASSERT_EQ(server.client().get(QStringLiteral("/__dev/ticket_reply?ticket_id=%1&content=%2")
                                      .arg(created->ticketId)
                                      .arg(QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("請切換到其他節點再試。")))))
                  .status,
              200);
    // The support reply was made behind the app's back, so the page is told to load again.
    // Functions declared in QML take their parameters as QVariant, hence the type in Q_ARG;
    // another type would not match and the call would fail.
    QMetaObject::invokeMethod(listPage, "update", Q_ARG(QVariant, true));
    // The first lookup guards the second: while the list is reloading the ticket may be absent,
    // and reading the state of an empty optional would be undefined.
    ASSERT_TRUE(test::waitUntil([&] { return ticketTitled(title.trimmed()) && ticketTitled(title.trimmed())->state == 1; }, 10000));
    EXPECT_EQ(list->repliedTickets().size(), 1);
    EXPECT_TRUE(list->pendingTickets().isEmpty());
    ASSERT_TRUE(test::waitUntilSettled());

    // The card opens the conversation: the support reply, replied state.
    QSignalSpy reloads(list, &TicketsController::ticketsChanged);
    const QList<QQuickItem *> cards = named(listPage, QStringLiteral("ticketCard"));
    ASSERT_FALSE(cards.isEmpty());
    click(cards.first());
    ASSERT_EQ(route(), QStringLiteral("/support/tickets/detail"));
    ASSERT_TRUE(loaded());
    TicketController *detail = TicketController::find();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->id(), QString::number(created->ticketId));
    EXPECT_EQ(detail->ticket().state, 1);
    // One response and not two: the description typed at creation is not among the responses. The
    // assertion also protects first() on the next line.
    ASSERT_EQ(detail->ticket().responses.size(), 1);
    EXPECT_NE(detail->ticket().responses.first().type, 0);
    QObject *detailPage = topPage();
    QQuickItem *badge = one(detailPage, QStringLiteral("ticketBadge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->property("text").toString(), QStringLiteral("已回復"));
    EXPECT_EQ(named(detailPage, QStringLiteral("ticketResponse")).size(), 1);

    // Leaving it unchanged does not reload the list.
    Navigator::instance().back();
    // A reload would be started by leaving the page. Waiting for the controller to be gone and
    // then for queued work gives it the chance to show up; without both waits the count of 0 could
    // be read too early and prove nothing.
    ASSERT_TRUE(test::waitUntil([] { return TicketController::find() == nullptr; }));
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_EQ(reloads.count(), 0);

    // Reply: the badge turns to awaiting without a reload.
    click(named(listPage, QStringLiteral("ticketCard")).first());
    ASSERT_TRUE(loaded());
    // Opening the card again made a new page, and the pointer from the first visit belongs to the
    // one that was left.
    detailPage = topPage();
    shoot(QStringLiteral("ticket-detail"));
    click(one(detailPage, QStringLiteral("replyButton")));
    ASSERT_EQ(route(), QStringLiteral("/support/tickets/detail/response"));
    QObject *replyPage = topPage();
    // Three spaces are text for the field but blank for the form, so the button stays disabled.
    // The next call replaces them with a real reply.
    type(replyPage, "responseText", QStringLiteral("   "));
    EXPECT_FALSE(submitButton(replyPage)->isEnabled());
    type(replyPage, "responseText", QStringLiteral("換了節點仍然一樣。"));
    ASSERT_TRUE(submitButton(replyPage)->isEnabled());
    click(submitButton(replyPage));
    ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/support/tickets/detail"); }, 10000));
    // Looked up again because the controller of the first visit was destroyed on leaving, as
    // waited for above.
    detail = TicketController::find();
    EXPECT_EQ(detail->ticket().state, 0);
    EXPECT_EQ(detail->ticket().responses.size(), 2);
    // This flag separates the two ways of leaving: it is set by the reply, and going back at the
    // end of the test then reloads the list, unlike the first visit.
    EXPECT_TRUE(detail->changed());
    ASSERT_TRUE(test::waitUntilSettled());
    EXPECT_EQ(one(detailPage, QStringLiteral("ticketBadge"))->property("text").toString(), QStringLiteral("待回復"));

    // Close, after the question.
    QQuickItem *closeButton = one(detailPage, QStringLiteral("closeTicketButton"));
    ASSERT_TRUE(closeButton && closeButton->isVisible());
    click(closeButton);
    ASSERT_TRUE(test::waitUntil([] { return Navigator::instance().isCurrentDialog(); }));
    // The dialog lies on the stack under its title as the name, so this shows that the close
    // question was asked and not some other one.
    EXPECT_EQ(Navigator::instance().stack().back().name, QString::fromUtf8(TicketController::kCloseTitle));
    answerDialog(1);
    ASSERT_TRUE(test::waitUntil([&] { return detail->ticket().state == 2; }, 10000));
    ASSERT_TRUE(test::waitUntilSettled());
    EXPECT_FALSE(closeButton->isVisible());

    // Leaving now reloads the list: the ticket is closed there.
    Navigator::instance().back();
    // Nothing asks the list to reload here. The ticket moves to the closed group only if leaving a
    // changed detail page triggers it, and the total of 1 below shows that it moved and was not
    // added twice.
    ASSERT_TRUE(test::waitUntil([&] { return list->closedTickets().size() == 1; }, 10000));
    EXPECT_TRUE(list->pendingTickets().isEmpty());
    EXPECT_TRUE(list->repliedTickets().isEmpty());
    EXPECT_EQ(list->tickets().size(), 1);
}

TEST_F(Tickets, FormRefusesBlankTextsAndAFullQueueWithoutLoggingOut)
{
    signInFresh(QStringLiteral("limits"));
    openList();
    Navigator::instance().pushNamed(QStringLiteral("/support/tickets/create"));
    ASSERT_TRUE(loaded());
    QObject *form = topPage();
    // The cases run on one form in turn, each overwriting both fields. Blank means only white
    // space, line breaks included: " \n " is refused as a description, while "  a" passes as a
    // title because a letter remains.
    struct Case {
        const char *title;
        const char *description;
        bool enabled;
    } cases[] = {
        {"", "", false},
        {"   ", "描述", false},
        {"標題", " \n ", false},
        {"  a", "描述", true},
    };
    for (const Case &c : cases) {
        type(form, "ticketTitle", QString::fromUtf8(c.title));
        type(form, "ticketDescription", QString::fromUtf8(c.description));
        EXPECT_EQ(submitButton(form)->isEnabled(), c.enabled) << c.title << "/" << c.description;
    }
    // The title field stops at 32 characters and counts them.
    type(form, "ticketTitle", QString(40, QLatin1Char('x')));
    QQuickItem *titleField = one(form, QStringLiteral("ticketTitle"));
    // The 40 characters were set through the text property and not typed, so the limit also holds
    // for text that does not come from the keyboard.
    EXPECT_EQ(titleField->property("text").toString().size(), 32);
    EXPECT_EQ(one(titleField, QStringLiteral("counter"))->property("text").toString(), QStringLiteral("32/32"));
    shoot(QStringLiteral("ticket-create"));
    Navigator::instance().back();

    // The backend takes three open tickets; the fourth is refused with its
    // own message, and the session goes on.
    for (int i = 1; i <= 3; ++i) {
        // Waiting for the list after each ticket keeps the next form from being pushed over one
        // that is still sending. The count starts at zero only because the account is fresh.
        createTicket(QStringLiteral("問題 %1").arg(i), QStringLiteral("描述"));
        ASSERT_TRUE(test::waitUntil([] { return route() == QLatin1String("/support/tickets"); }, 10000));
    }
    MessageLog log;
    createTicket(QStringLiteral("問題 4"), QStringLiteral("描述"));
    // A refusal leaves the form open, so there is no change of route to wait for and the message
    // is the sign that the answer has come.
    ASSERT_TRUE(test::waitUntil([&] { return log.texts.contains(QString::fromUtf8(TicketSubmission::kTooManyTickets)); }, 10000));
    EXPECT_EQ(route(), QStringLiteral("/support/tickets/create"));
    // The refusal is an error reply to a signed-in request, and it must not be handled like a
    // session that has ended.
    EXPECT_TRUE(SessionService::instance().isLogged());
    // Still filled for another try.
    EXPECT_EQ(one(topPage(), QStringLiteral("ticketTitle"))->property("text").toString(), QStringLiteral("問題 4"));
}

TEST_F(Tickets, SupportMenuAndQuestions)
{
    test::signIn(QStringLiteral("demo@tiro.test"), QStringLiteral("secret123"), QStringLiteral("fp-tickets-demo"));
    Navigator::instance().pushNamed(QStringLiteral("/support"));
    ASSERT_TRUE(loaded());
    QObject *menu = topPage();
    SupportController *support = SupportController::find();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->email(), QStringLiteral("support@tiro.test"));
    QQuickItem *mail = one(menu, QStringLiteral("supportEmail"));
    ASSERT_TRUE(mail && mail->isVisible());
    EXPECT_EQ(mail->property("address").toString(), QStringLiteral("mailto:support@tiro.test"));
    EXPECT_EQ(mail->property("value").toString(), QStringLiteral("support@tiro.test"));
    for (const char *entry : {"supportQuestions", "supportOfficial", "supportGroup", "supportOnline", "supportTickets"})
        EXPECT_TRUE(one(menu, QString::fromUtf8(entry))->isVisible()) << entry;
    // Kept for when the backend cannot be reached; the group address enciphered.
    const auto &settings = SettingService::instance();
    EXPECT_EQ(settings.getString(QLatin1String(SettingKeys::kSupportEmail)), QStringLiteral("support@tiro.test"));
    // Read back through deciphering and compared with what the controller shows, so the stored and
    // the displayed address have to agree whatever the backend sent.
    EXPECT_EQ(settings.getCryptString(QLatin1String(SettingKeys::kGroupUrl)), support->groupUrl());
    EXPECT_EQ(settings.getBool(QLatin1String(SettingKeys::kOnlineSupportEnabled)), true);
    shoot(QStringLiteral("support"));

    click(one(menu, QStringLiteral("supportQuestions")));
    ASSERT_EQ(route(), QStringLiteral("/support/qa"));
    ASSERT_TRUE(loaded());
    const QList<QQuickItem *> questions = named(topPage(), QStringLiteral("questionEntry"));
    ASSERT_EQ(questions.size(), 4);
    EXPECT_EQ(questions[0]->property("title").toString(), QStringLiteral("1、如何連線？"));
    // Gives the positions of all open entries, so comparing with a list of one also proves that
    // the others are closed.
    const auto openOnes = [&] {
        QList<int> open;
        for (int i = 0; i < questions.size(); ++i)
            if (questions[i]->property("open").toBool())
                open.append(i);
        return open;
    };
    EXPECT_EQ(openOnes(), QList<int>({0}));
    // Opening another closes the first; tapping the open one closes it.
    QMetaObject::invokeMethod(questions[2], "toggled");
    EXPECT_EQ(openOnes(), QList<int>({2}));
    QMetaObject::invokeMethod(questions[2], "toggled");
    EXPECT_TRUE(openOnes().isEmpty());
}

// The stored values differ from those the services send: help@ instead of support@, and online
// support off instead of on. A menu filled from a live answer would therefore fail here.
TEST_F(Tickets, SupportMenuShowsTheStoredChannelsWhenTheBackendIsDown)
{
    auto &settings = SettingService::instance();
    test::await(settings.setString(QLatin1String(SettingKeys::kOfficialUrl), QStringLiteral("https://tiro.test/")));
    test::await(settings.setCryptString(QLatin1String(SettingKeys::kGroupUrl), QStringLiteral("https://group.tiro.test/")));
    test::await(settings.setString(QLatin1String(SettingKeys::kSupportEmail), QStringLiteral("help@tiro.test")));
    test::await(settings.setBool(QLatin1String(SettingKeys::kOnlineSupportEnabled), false));
    // Stopped only after the fixture has reached the welcome screen and the settings are written,
    // so the support page is the part that meets the dead backend.
    server.stop();
    Navigator::instance().pushNamed(QStringLiteral("/support"));
    // Kept in a variable and asserted after the restart. An assertion here would leave the test
    // with the services down, and tests that run after it would fail too.
    const bool shown = loaded();
    ASSERT_TRUE(server.start(QStringLiteral("tickets-devserver"))) << server.output().toStdString();
    ASSERT_TRUE(shown);
    SupportController *support = SupportController::find();
    EXPECT_EQ(support->officialUrl(), QStringLiteral("https://tiro.test/"));
    EXPECT_EQ(support->groupUrl(), QStringLiteral("https://group.tiro.test/"));
    EXPECT_EQ(support->email(), QStringLiteral("help@tiro.test"));
    EXPECT_FALSE(support->onlineEnabled());
    QObject *menu = topPage();
    EXPECT_TRUE(one(menu, QStringLiteral("supportEmail"))->isVisible());
    // The stored false hides this entry although the other channels are shown, so the switch is
    // honoured offline as well.
    EXPECT_FALSE(one(menu, QStringLiteral("supportOnline"))->isVisible());
}
