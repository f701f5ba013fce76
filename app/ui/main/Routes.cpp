/*
 * Holds the route table, which is built on the first call to table() and not changed afterwards,
 * so references returned by find() stay valid while the process runs. Lookup walks the vector and
 * takes the first exact match on the path. The first entry also serves as the answer for unknown
 * names, which makes its position part of the behaviour.
 */
#include "main/Routes.h"

#include "BuildConfig.h"

#include <QUrl>

namespace {

// Keeps the table rows short: left-out arguments mean no controllers, non-permanent ones and no
// fixed properties.
Route route(const char *path, const char *page, QStringList controllers = {}, bool permanent = false,
            QVariantMap properties = {})
{
    return Route{QString::fromUtf8(path), QString::fromUtf8(page), std::move(controllers), permanent,
                 std::move(properties)};
}

// /startup has to stay first, because find() falls back to the front entry. Page names must match
// the QML files under pages/, and controller names the ones in ControllerTable::define(). A path
// inherits nothing from its parent: /plans/coupons registers no controllers although /plans
// registers two. Several paths may share a page, as both protocol routes do, differing only in
// title and asset.
std::vector<Route> build()
{
    // Reads the literals as UTF-8, which the Chinese titles of the protocol routes depend on.
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    return {
        route("/startup", "StartupPage"),
        route("/welcome", "WelcomePage", {s("WelcomeController")}),
        route("/welcome/inviter_code", "InviterCodePage"),
        route("/login", "LoginPage"),
        route("/forgot", "ForgotPage"),
        route("/forgot/account_by_order", "OrderForgotAccountPage"),
        route("/forgot/password_by_order", "OrderForgotPasswordPage"),
        route("/forgot/password_by_email", "EmailForgotPasswordPage"),
        route("/forgot/new_password_by_email", "NewEmailForgotPasswordPage"),
        route("/home", "HomePage",
              {s("MainController"), s("SettingsController"), s("HomeController"), s("ConnectController")}, true),
        route("/nodes", "NodesPage", {s("NodesController")}),
        route("/plans", "PlansPage", {s("CouponsController"), s("PlansController")}),
        route("/plans/coupons", "SelectCouponPage"),
        route("/pay", "PayPage"),
        route("/web", "WebPage"),
        route("/share", "SharePage", {s("ShareController")}),
        route("/personal", "PersonalPage"),
        route("/personal/email", "EmailPage"),
        route("/personal/password", "PasswordPage"),
        route("/personal/plans", "UserPlansPage"),
        route("/personal/coupons", "CouponsPage", {s("CouponsController")}, true),
        route("/personal/redeem", "RedeemPage"),
        route("/personal/orders", "OrdersPage", {s("OrdersController")}),
        route("/personal/devices", "DevicesPage", {s("DevicesController")}),
        route("/personal/inviter_code", "InviterCodePage"),
        route("/settings", "SettingsPage"),
        route("/network_test", "NetworkTestPage", {s("NetworkTestController")}, true),
        route("/settings/http_port", "HttpPortPage"),
        route("/settings/socks_port", "SocksPortPage"),
        route("/settings/smart_url", "SmartUrlPage", {s("SmartUrlController")}),
        route("/settings/smart_url/edit", "EditSmartUrl"),
        route("/settings/smart_url/edit/strategy", "EditSmartUrlStrat"),
        route("/settings/proxy_app", "ProxyAppPage", {s("ProxyAppController")}),
        route("/support", "SupportPage", {s("SupportController")}),
        route("/about", "AboutPage"),
        route("/about/versions", "VersionsPage"),
        route("/support/qa", "QuestionPage"),
        route("/support/tickets", "TicketPage", {s("TicketsController")}, true),
        route("/support/tickets/create", "CreateTicketPage"),
        route("/support/tickets/detail", "TicketDetailPage", {s("TicketController")}, true),
        route("/support/tickets/detail/response", "ResponseTicketPage"),
        route("/protocols/service", "ProtocolPage", {}, false,
              {{s("title"), s("用戶協議")}, {s("asset"), s("assets/text/protocol-service.json")}}),
        route("/protocols/private", "ProtocolPage", {}, false,
              {{s("title"), s("隱私協議")}, {s("asset"), s("assets/text/protocol-private.json")}}),
        route("/diagnose", "DiagnosePage"),
    };
}

} // namespace

// Both conditions must hold. In a development build it is enough that the variable is set; its
// value is not looked at here.
bool Routes::inDevelopment()
{
    // A package (no development build) ignores the configuration override.
    return BuildConfig::kDevelopmentBuild && qEnvironmentVariableIsSet("TIRO_CONFIG");
}

const std::vector<Route> &Routes::table()
{
    // The initialiser runs once, even when several threads make the first call together. The
    // development check is therefore settled at that moment, and a later change of the environment
    // neither adds nor removes the gallery. Appending the gallery at the end keeps /startup in
    // front.
    static const std::vector<Route> routes = [] {
        auto all = build();
        // The kit gallery exists only where the development profile is in use.
        if (inDevelopment())
            all.push_back(route("/gallery", "GalleryPage"));
        return all;
    }();
    return routes;
}

const Route &Routes::find(const QString &name)
{
    // "/support/tickets/detail?id=7" is searched as "/support/tickets/detail"; a name without a
    // question mark is used whole.
    const QString path = name.section(QLatin1Char('?'), 0, 0);
    for (const Route &r : table()) {
        if (r.path == path)
            return r;
    }
    // Reached for any path that does not match exactly, so "/home/" with a trailing slash also
    // leads to /startup.
    return table().front();
}
