/*
 * Drives the rule edit form: open() picks the rule and sets the shared strategy, setText() follows
 * the typing, and confirm() runs submit() and emits closeRequested if that answers true. The
 * strategy is read from SmartUrlStrategy at submit time, so a choice made on another screen
 * counts. The coroutines hold a QPointer because the editor may be destroyed while they wait.
 */
#include "controllers/SmartUrlEditor.h"

#include "controllers/SmartUrlController.h"
#include "controllers/SmartUrlStrategy.h"
#include "kit/Messenger.h"
#include "proxy/server/UserRules.h"
#include "runtime/ServiceRegistry.h"
#include "services/VpnService.h"

#include <QRegularExpression>

void SmartUrlEditor::open(const QVariant &index)
{
    SmartUrlStrategy::instance().setValue(UserRules::proxy);
    m_index = -1;
    const SmartUrlController *rules = SmartUrlController::find();
    bool ok = false;
    // A missing or non-numeric index leaves ok false, and the form then stays on a new rule with
    // index -1.
    const int at = index.toInt(&ok);
    if (rules && ok && at >= 0 && at < rules->list().size()) {
        m_index = at;
        SmartUrlStrategy::instance().setValue(rules->list()[at].strategy);
        m_initialText = m_text = rules->list()[at].url;
    }
    Q_EMIT changed();
}

void SmartUrlEditor::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

bool SmartUrlEditor::isValidInput(const QString &text)
{
    // \z matches only at the very end; $ would also accept a trailing newline.
    static const QRegularExpression typed(QStringLiteral("^[a-zA-Z0-9-._~:/?&=#@]+\\z"));
    if (text.size() > kMaxLength || !UserRules::isRule(text))
        return false;
    return UserRules::isHostExpression(text) || typed.match(text).hasMatch();
}

QCoro::Task<bool> SmartUrlEditor::submit()
{
    QPointer<SmartUrlEditor> self(this);
    if (m_busy)
        co_return false;
    if (!isValidInput(m_text)) {
        Messenger::instance().show(QString::fromUtf8(kInvalid));
        co_return false;
    }
    if (SmartUrlController *rules = SmartUrlController::find())
        rules->modify(m_index, SmartUrlStrategy::instance().value(), m_text);
    // Until the reset finishes, a second submit answers false at the top.
    m_busy = true;
    Q_EMIT changed();
    if (auto *vpn = ServiceRegistry::instance().find<VpnService>())
        co_await vpn->resetSmartMode();
    if (self) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
    co_return true;
}

void SmartUrlEditor::confirm()
{
    confirmAndClose(QPointer<SmartUrlEditor>(this));
}

QCoro::Task<void> SmartUrlEditor::confirmAndClose(QPointer<SmartUrlEditor> self)
{
    const bool close = co_await self->submit();
    if (close && self)
        Q_EMIT self->closeRequested();
}
