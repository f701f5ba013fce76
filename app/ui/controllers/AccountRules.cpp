/*
 * Checks single form fields without any state: each check returns a message to show, or an empty
 * string when the text passes.
 */
#include "controllers/AccountRules.h"

#include <QRegularExpression>

AccountRules *AccountRules::create(QQmlEngine *, QJSEngine *)
{
    // The constructor is private, so the QML engine gets its singleton here and owns it.
    return new AccountRules;
}

QString AccountRules::inviterCode(const QString &text)
{
    // Not trimmed, so "ABC123" passes while " ABC123" fails.
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9]{6,}$"));
    return pattern.match(text).hasMatch() ? QString() : QStringLiteral("請輸入有效的邀請碼");
}

QString AccountRules::account(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("帳號不能為空") : QString();
}

QString AccountRules::loginPassword(const QString &text)
{
    // Blanks count here because a password is taken as typed: six spaces pass.
    return text.size() < 6 ? QStringLiteral("密碼不能少於6位") : QString();
}

QString AccountRules::orderNumber(const QString &text)
{
    return text.trimmed().size() < 6 ? QStringLiteral("請輸入有效的訂單號碼") : QString();
}

QString AccountRules::newPassword(const QString &text)
{
    return text.size() < 6 ? QStringLiteral("密碼至少為6位") : QString();
}

QString AccountRules::email(const QString &text)
{
    // One "@", a dotted domain, no blanks.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}$"));
    return pattern.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("請輸入有效的電郵地址");
}

QString AccountRules::vcode(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    return pattern.match(text.trimmed()).hasMatch() ? QString() : QStringLiteral("請輸入有效的驗證碼");
}
