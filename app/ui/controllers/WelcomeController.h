#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The welcome screen: when its two buttons show, and the instant account.
class WelcomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the welcome route")
    Q_PROPERTY(bool buttonsShown READ buttonsShown NOTIFY buttonsShownChanged)
public:
    static constexpr char kLoading[] = "正在加載...";

    explicit WelcomeController(QObject *parent = nullptr);

    static WelcomeController *find();

    bool buttonsShown() const { return m_buttonsShown; }
    // Whether the last registration made a new account.
    bool isNew() const { return m_isNew; }

    // The guide reached its last page.
    Q_INVOKABLE void showButtons();
    // The screen is ready: someone who used the program before goes to the
    // log-in screen at once.
    Q_INVOKABLE void ready();
    // "立即體驗": starts register_().
    Q_INVOKABLE void registerAccount();

    // Registers behind the loading dialog, then opens the inviter-code screen
    // for a new account without an inviter, else home.
    QCoro::Task<void> register_();
    // True with a session stored, false when the device has no id.
    QCoro::Task<bool> _registerUser();

Q_SIGNALS:
    void buttonsShownChanged();

private:
    bool m_buttonsShown = false;
    bool m_isNew = false;
};
