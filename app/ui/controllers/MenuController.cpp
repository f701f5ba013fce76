/*
 * Supplies the side menu with its entries and account texts, and acts on its account button. User
 * values are not cached: they are read from UserService through the registry each time, with a
 * fallback when the service is absent. The service's signals are passed on so that bound views
 * read again. Whether a password is set decides both the button's label and its action.
 */
#include "controllers/MenuController.h"

#include "kit/Navigator.h"
#include "rpc/Guards.h"
#include "runtime/ServiceRegistry.h"
#include "services/UserService.h"
#include "settings/AppInfo.h"

namespace {

// Builds one row; the icon name nodes becomes menu_nodes.svg. divider is set to false here so that
// a view can test the same key on every row.
QVariantMap entry(const char *icon, const char *label, const QString &link, bool isNew = false)
{
    return {{QStringLiteral("icon"), QStringLiteral("qrc:/assets/images/menu_%1.svg").arg(QLatin1String(icon))},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("link"), link},
            {QStringLiteral("isNew"), isNew},
            {QStringLiteral("divider"), false}};
}

UserService *user()
{
    return ServiceRegistry::instance().find<UserService>();
}

} // namespace

MenuController::MenuController(QObject *parent)
    : QObject(parent)
{
    if (UserService *service = user()) {
        connect(service, &UserService::userChanged, this, &MenuController::userChanged);
        // A new version changes only the isNew mark of the about row, so it refreshes the entries
        // and not the user texts.
        connect(service, &UserService::newVersionChanged, this, &MenuController::entriesChanged);
    }
}

void MenuController::setOfficialUrl(const QString &url)
{
    if (url == m_officialUrl)
        return;
    m_officialUrl = url;
    Q_EMIT entriesChanged();
}

QVariantList MenuController::entries() const
{
    const UserService *service = user();
    return entriesFor(m_officialUrl, service && service->newVersion());
}

QVariantList MenuController::entriesFor(const QString &officialUrl, bool newVersion)
{
    QVariantList list{
        entry("nodes", "線路列表", QStringLiteral("tiro:///nodes")),
        entry("plans", "購買套餐", QStringLiteral("tiro:///plans")),
        QVariantMap{{QStringLiteral("divider"), true}},
        entry("personal", "帳戶信息", QStringLiteral("tiro:///personal")),
        entry("share", "分享好友", QStringLiteral("tiro:///share")),
    };
    // Without a URL the website row is left out rather than shown with an empty link: eight rows
    // instead of nine, the divider included.
    if (!officialUrl.isEmpty())
        list.append(entry("website", "官方網站", officialUrl));
    list.append(entry("support", "支援服務", QStringLiteral("tiro:///support")));
    list.append(entry("settings", "應用設置", QStringLiteral("tiro:///settings")));
    list.append(entry("about", "关于產品", QStringLiteral("tiro:///about"), newVersion));
    return list;
}

QString MenuController::username() const
{
    const UserService *service = user();
    return service ? service->username() : QString();
}

QString MenuController::emailText() const
{
    const UserService *service = user();
    const QString email = service ? service->email() : QString();
    return email.isEmpty() ? QString::fromUtf8(kNoEmail) : email;
}

bool MenuController::canLogout() const
{
    const UserService *service = user();
    // Without the service this is false, so the button offers switching.
    return service && service->isPasswordSet();
}

QString MenuController::accountLabel() const
{
    return QString::fromUtf8(canLogout() ? kLogout : kSwitch);
}

QString MenuController::versionText() const
{
    return QStringLiteral("v") + AppInfo::_instance().version;
}

void MenuController::account()
{
    if (canLogout())
        _logout();
    else
        _switch();
}

void MenuController::_logout()
{
    api::logout();
}

void MenuController::_switch()
{
    Navigator::instance().pushNamed(QStringLiteral("/login"));
}
