#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// Sending a new ticket or a reply from its form screen: the sending flag for
// the submit button, the outcome as a message, and back to the screen before
// on success. The form stays filled after a failure.
class TicketSubmission : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
public:
    static constexpr char kSent[] = "提交成功";
    static constexpr char kTooManyTickets[] = "未處理問題太多，無法提交新問題";
    static constexpr char kTooManyReplies[] = "未處理留言太多，無法提交新留言";
    static constexpr int kTitleLength = 32;
    static constexpr int kContentLength = 500;

    using QObject::QObject;

    bool sending() const { return m_sending; }
    // Whether the text holds something other than white space.
    Q_INVOKABLE static bool hasText(const QString &text);

    // Texts are sent as typed, not trimmed.
    Q_INVOKABLE void create(int type, const QString &title, const QString &content);
    Q_INVOKABLE void respond(const QString &content);
    QCoro::Task<bool> _createTicket(qint64 type, QString title, QString content);
    QCoro::Task<bool> _responseTicket(QString content);

Q_SIGNALS:
    void sendingChanged();

private:
    // Runs the call with the sending flag set and tells the outcome; true
    // when it went through.
    QCoro::Task<bool> submit(std::function<QCoro::Task<void>()> call, std::function<QCoro::Task<void>()> after,
                             QString tooMany);
    void setSending(bool sending);

    bool m_sending = false;
};
