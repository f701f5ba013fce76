#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The rule edit screen: a new rule, or the rule at the "index" argument;
// checks the text, saves it through the rule controller and rebuilds a live
// smart-mode PAC file.
class SmartUrlEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString initialText READ initialText NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    static constexpr char kInvalid[] = "請輸入有效域名";
    static constexpr char kNewTitle[] = "新增自定義規則";
    static constexpr char kEditTitle[] = "編輯自定義規則";
    static constexpr int kMaxLength = 32;

    using QObject::QObject;

    // On opening: the shared strategy becomes 1; a valid index takes the
    // rule's strategy and text.
    Q_INVOKABLE void open(const QVariant &index);

    int index() const { return m_index; }
    bool editing() const { return m_index >= 0; }
    QString initialText() const { return m_initialText; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool busy() const { return m_busy; }

    // What the field may hold: a domain, a domain with a path or query, or
    // the "(^|\.)" host expression form.
    static bool isValidInput(const QString &text);

    // Refused text shows its message (false); otherwise saves, waits for the
    // PAC rebuild and answers true.
    QCoro::Task<bool> submit();
    // The button: submits, then asks to close.
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    static QCoro::Task<void> confirmAndClose(QPointer<SmartUrlEditor> self);

    int m_index = -1;
    QString m_initialText;
    QString m_text;
    bool m_busy = false;
};
