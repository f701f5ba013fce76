#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

struct Coupon;

// An alert dialog as the services ask for one: a text (rich text allowed)
// with a title and the two button labels.
struct AlertRequest {
    QString title;
    QString text;
    QString okLabel;
    QString cancelLabel;
    // Coupons the window shows as coupon cards in place of the text.
    std::shared_ptr<const QList<Coupon>> coupons;
};

// How the services reach the user: messages, dialogs and navigation. The
// services build without a window; the window installs its presenter at
// start-up. Without one (tiroctl, core tests) messages go to the log and
// dialogs are answered with none.
class Presenter {
public:
    static constexpr char kServiceError[] = "服務錯誤，請稍候再試";
    static constexpr char kNetworkError[] = "網路錯誤, 請檢查網路或稍候再試";
    static constexpr char kDiagnose[] = "診斷";

    virtual ~Presenter();

    // The installed presenter, or the window-less one.
    static Presenter &instance();
    // Installs a presenter (none restores the window-less one).
    static void install(std::unique_ptr<Presenter> presenter);

    virtual void showMessage(const QString &text);
    // "服務錯誤，請稍候再試"
    virtual void showServiceError();
    // "網路錯誤, 請檢查網路或稍候再試" with the action "診斷" opening "/diagnose".
    virtual void showNetworkError();
    // True for OK, false for cancel, none when closed otherwise (or no window).
    virtual QCoro::Task<std::optional<bool>> alert(AlertRequest request);
    // Pushes a route ("/plans?level=" carries route parameters).
    virtual void pushNamed(const QString &route, const QVariantMap &arguments = {});
    // Replaces the whole navigation stack with the route.
    virtual void replaceAll(const QString &route);
};
