/*
 * Tests the form pages: when buttons are enabled, what a press does with the handler's answer, how
 * the verification code countdown runs and where the focus goes. Forms are built from QML text
 * whose handlers count their calls in properties, so a test reads from the form itself whether an
 * action ran. Answers may be plain values or asynchronous results, and their outcome shows in the
 * message bar. That bar is shared, so tests put "-" into it first when they must prove that
 * nothing was written.
 */
#include "KitFixture.h"

#include "kit/AsyncResult.h"
#include "kit/Messenger.h"
#include "kit/VcodeState.h"
#include "rpc/JrpcError.h"
#include "support/TestSupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace {

// %1 stands for the initial password. Six characters are the least the validator accepts, and the
// plain Text among the inputs is there to be dropped by the form.
const QByteArray kPasswordForm = R"(
    FormPage {
        width: 420; height: 760
        title: "變更密碼"
        primaryLabel: "確定"
        linkLabel: "忘記密碼？"
        secondaryLabel: "取消"
        property int links: 0
        property int secondaries: 0
        property int primaries: 0
        property var answer: "已變更"
        inputs: [
            AppTextInput { label: "密碼"; initialValue: "%1"
                           validator: function(t) { return t.length < 6 ? "至少6位" : null } },
            Text { text: "not an input" }
        ]
        onPrimary: function() { primaries += 1; return answer }
        onLink: function() { links += 1 }
        onSecondary: function() { secondaries += 1 }
    })";

QByteArray passwordForm(const char *initial, bool editable = true)
{
    QByteArray qml = QByteArray(kPasswordForm).replace("%1", initial);
    // The template has a single "title:", so the replacement puts the extra property in front of
    // it once.
    if (!editable)
        qml.replace("title:", "editable: false\n        title:");
    return qml;
}

// Returns the inner text field of the form's first kept input, or null if the form has prepared
// none.
QQuickItem *field(QObject *form)
{
    const QVariantList prepared = form->property("prepared").toList();
    if (prepared.isEmpty())
        return nullptr;
    auto *input = prepared.first().value<QQuickItem *>();
    return input ? input->findChild<QQuickItem *>(QStringLiteral("textField")) : nullptr;
}

// Fails as the backend does once the gate's timer has fired; *failed says
// it has.
QCoro::Task<QVariant> failWhenOpened(QTimer *gate, bool *failed)
{
    // Suspends until the timer fires, which takes a running event loop; the caller can therefore
    // finish its setup after creating the task.
    co_await *gate;
    *failed = true;
    // Thrown in the same step that sets the flag, so whoever sees the flag knows the task has
    // ended, though not that its failure has been handled.
    throw JrpcError(-500);
}

} // namespace

// The validator runs on the initial value as well as on later changes: "secret123" enables the
// button without any typing, while "abc" has to grow to six characters first.
TEST_F(Kit, FormEnablesItsPrimaryButtonFromTheInitialValues)
{
    QObject *valid = make(passwordForm("secret123"));
    ASSERT_NE(valid, nullptr);
    // Only text inputs are kept.
    EXPECT_EQ(valid->property("prepared").toList().size(), 1);
    EXPECT_TRUE(find(valid, QStringLiteral("primaryButton"))->isEnabled());

    QObject *invalid = make(passwordForm("abc"));
    auto *primary = find(invalid, QStringLiteral("primaryButton"));
    EXPECT_FALSE(primary->isEnabled());
    // Exactly six characters, the shortest text that passes.
    field(invalid)->setProperty("text", QStringLiteral("abcdef"));
    EXPECT_TRUE(primary->isEnabled());
    field(invalid)->setProperty("text", QStringLiteral("abc"));
    EXPECT_FALSE(primary->isEnabled());
}

TEST_F(Kit, DisabledFormIgnoresTaps)
{
    QObject *form = make(passwordForm("secret123", false));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(field(form)->isEnabled());
    EXPECT_FALSE(find(form, QStringLiteral("primaryButton"))->isEnabled());
    click(find(form, QStringLiteral("linkButton")));
    click(find(form, QStringLiteral("secondaryButton")));
    click(find(form, QStringLiteral("primaryButton")));
    // The same taps on a form that takes them arrive after these would have.
    form->setProperty("visible", false);
    QObject *enabled = make(passwordForm("secret123"));
    ASSERT_NE(enabled, nullptr);
    click(find(enabled, QStringLiteral("linkButton")));
    click(find(enabled, QStringLiteral("secondaryButton")));
    click(find(enabled, QStringLiteral("primaryButton")));
    // Once these later taps have all been counted, a tap on the disabled form would have been
    // counted too, so the zeros below mean something.
    ASSERT_TRUE(test::waitUntil([&] {
        return enabled->property("links").toInt() == 1 && enabled->property("secondaries").toInt() == 1
            && enabled->property("primaries").toInt() == 1;
    }));
    EXPECT_EQ(form->property("links").toInt(), 0);
    EXPECT_EQ(form->property("secondaries").toInt(), 0);
    EXPECT_EQ(form->property("primaries").toInt(), 0);
}

TEST_F(Kit, FormPrimaryActionOutcomes)
{
    // One way the primary handler can end, and the text that the message bar must show afterwards.
    struct Case {
        const char *name;
        const char *answer;   // QML expression
        const char *message;  // nullptr: the bar keeps "-"
    };
    // A text answer is shown as it is, and service and network failures get their fixed messages.
    // A success without a value and an internal failure leave the bar alone.
    const Case cases[] = {
        {"message", "\"密碼已變更\"", "密碼已變更"},
        {"success", "SampleResults.later(50, undefined)", nullptr},
        {"backend", "SampleResults.failure(\"service\", 50)", Messenger::kServiceError},
        {"network", "SampleResults.failure(\"network\", 50)", Messenger::kNetworkError},
        {"internal", "SampleResults.failure(\"other\", 50)", nullptr},
    };
    for (const auto &c : cases) {
        QObject *form = make(passwordForm("secret123"));
        ASSERT_NE(form, nullptr);
        // The answer is QML source, so it is evaluated in the form's context with the form as
        // scope object, where the bare name "answer" means the form's own property.
        QQmlExpression(qmlContext(form), form, QString::fromUtf8("answer = Qt.binding(function() { return %1 })")
                                                   .arg(QString::fromUtf8(c.answer)))
            .evaluate();
        Messenger::instance().show(QStringLiteral("-"));
        click(find(form, QStringLiteral("primaryButton")));
        EXPECT_EQ(form->property("primaries").toInt(), 1) << c.name;
        // Delayed answers take 50 ms, and the form counts as busy until the answer has been dealt
        // with; the message is settled only then.
        ASSERT_TRUE(test::waitUntil([&] { return !form->property("busy").toBool(); })) << c.name;
        EXPECT_EQ(Messenger::instance().text(), QString::fromUtf8(c.message ? c.message : "-")) << c.name;
        // Removed here so that the next case's form is the only one left to receive its click.
        delete form;
    }
}

TEST_F(Kit, FormValidatesBeforeItRuns)
{
    QObject *form = make(passwordForm("secret123"));
    field(form)->setProperty("text", QStringLiteral("abc"));
    // Calls the handler directly, because the button is disabled for "abc" and a click would not
    // get as far as the check.
    QMetaObject::invokeMethod(form, "primaryPressed");
    EXPECT_EQ(form->property("primaries").toInt(), 0);
    const QVariantList prepared = form->property("prepared").toList();
    EXPECT_EQ(prepared.first().value<QObject *>()->property("errorText").toString(), QStringLiteral("至少6位"));
}

// The countdown is driven by calling tick() by hand, so a minute passes without waiting. The three
// sends answer in turn with nothing, with a message and with a failure.
TEST_F(Kit, VerificationCodeCountdown)
{
    QObject *page = make(R"(
        VcodeFormPage {
            width: 420; height: 760
            title: "綁定電郵"
            primaryLabel: "綁定"
            helpText: "驗證碼沒收到？\n2、點擊這裡 "
            property var sendAnswer: undefined
            property int sends: 0
            inputs: [ AppTextInput { label: "郵箱"; initialValue: "demo@tiro.test"
                                     validator: function(t) { return t.indexOf("@") > 0 ? null : "郵箱格式不正確" } } ]
            codeInputs: [ AppTextInput { label: "驗證碼" } ]
            onSecondary: function() { sends += 1; return sendAnswer }
            onPrimary: function() { return undefined }
        })");
    ASSERT_NE(page, nullptr);
    auto *state = page->property("vcodeState").value<VcodeState *>();
    ASSERT_NE(state, nullptr);
    auto *link = find(page, QStringLiteral("sendLink"));
    EXPECT_EQ(state->linkText(), QStringLiteral("發送驗證碼"));
    EXPECT_TRUE(state->linkActive());

    // The undefined answer is a success, so the countdown starts at 60 and the link is inactive
    // while it runs.
    QMetaObject::invokeMethod(page, "sendPressed");
    EXPECT_EQ(page->property("sends").toInt(), 1);
    EXPECT_EQ(state->linkText(), QStringLiteral("60s"));
    EXPECT_TRUE(link->property("text").toString().contains(QLatin1String("60s")));
    EXPECT_FALSE(state->linkActive());
    state->tick();
    EXPECT_EQ(state->linkText(), QStringLiteral("59s"));
    // One tick has been used already; 59 more make 60 and bring the countdown to 0, where the link
    // offers another send.
    for (int i = 0; i < 59; ++i)
        state->tick();
    EXPECT_EQ(state->linkText(), QStringLiteral("再次發送"));
    EXPECT_TRUE(state->linkActive());

    // A send that answers with a message ends the countdown at once.
    page->setProperty("sendAnswer", QStringLiteral("發送太頻繁"));
    QMetaObject::invokeMethod(page, "sendPressed");
    ASSERT_TRUE(test::waitUntil([&] { return state->countdown() == 0; }));
    EXPECT_EQ(state->linkText(), QStringLiteral("再次發送"));
    EXPECT_EQ(Messenger::instance().text(), QStringLiteral("發送太頻繁"));

    // A failing send is ignored and the countdown goes on.
    QTimer gate;
    gate.setSingleShot(true);
    // A zero delay still needs the event loop, so the failure cannot come before the press below,
    // although the task is created first.
    gate.start(0);
    bool failed = false;
    page->setProperty("sendAnswer", QVariant::fromValue(AsyncResult(failWhenOpened(&gate, &failed))));
    Messenger::instance().show(QStringLiteral("-"));
    QMetaObject::invokeMethod(page, "sendPressed");
    ASSERT_TRUE(test::waitUntil([&] { return failed; }));
    // The flag is set before the page has seen the failure; this lets its handling run, so that a
    // wrong reset or message would show.
    ASSERT_TRUE(test::waitForQueuedWork());
    EXPECT_EQ(state->linkText(), QStringLiteral("60s"));
    EXPECT_EQ(Messenger::instance().text(), QStringLiteral("-"));

    // An invalid e-mail keeps the link inactive.
    for (int i = 0; i < 60; ++i)
        state->tick();
    const QVariantList leading = page->property("leading").toList();
    leading.first().value<QObject *>()->findChild<QObject *>(QStringLiteral("textField"))->setProperty("text", QStringLiteral("nobody"));
    // The 60 ticks above ended the countdown, so only the address without an "@" can hold the link
    // back now.
    EXPECT_FALSE(state->linkActive());
}

TEST_F(Kit, SendingMovesTheFocusToTheCodeField)
{
    QObject *page = make(R"(
        VcodeFormPage {
            width: 420; height: 760
            inputs: [ AppTextInput { label: "郵箱"; initialValue: "demo@tiro.test" } ]
            codeInputs: [ AppTextInput { label: "驗證碼" } ]
            onSecondary: function() { return undefined }
        })");
    ASSERT_NE(page, nullptr);
    window()->requestActivate();
    // An item has active focus only in an active window, so the check below needs this to have
    // happened first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto *code = page->property("codes").toList().first().value<QObject *>()->findChild<QQuickItem *>(QStringLiteral("textField"));
    ASSERT_NE(code, nullptr);
    // Makes sure the focus really moves, rather than having been on the code field from the start.
    EXPECT_FALSE(code->hasActiveFocus());
    QMetaObject::invokeMethod(page, "sendPressed");
    EXPECT_TRUE(test::waitUntil([&] { return code->hasActiveFocus(); }));
}

TEST_F(Kit, ShowHideIconNeverTakesTheFocus)
{
    QObject *input = make(R"(AppTextInput { width: 300; label: "密碼"; obscure: true; initialValue: "secret" })");
    ASSERT_NE(input, nullptr);
    window()->requestActivate();
    auto *text = find(input, QStringLiteral("textField"));
    text->forceActiveFocus();
    ASSERT_TRUE(text->hasActiveFocus());
    EXPECT_EQ(text->property("echoMode").toInt(), 2);  // TextInput.Password
    click(find(input, QStringLiteral("showHideButton")));
    EXPECT_TRUE(input->property("showText").toBool());
    EXPECT_EQ(text->property("echoMode").toInt(), 0);  // TextInput.Normal
    // The click changes how the text is shown but must leave the focus in the field, so that
    // typing can go on.
    EXPECT_TRUE(text->hasActiveFocus());
}
