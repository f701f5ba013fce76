/*
 * Gives services a presenter that works without a window: messages, dialogs and routes are only
 * logged. The registry holds a single presenter under the base type, so install() can swap in any
 * derived class and instance() still finds it.
 */
#include "runtime/Presenter.h"

#include "runtime/ServiceRegistry.h"
#include "util/Logging.h"

Presenter::~Presenter() = default;

Presenter &Presenter::instance()
{
    // The window-less one until a window installs its own.
    return ServiceRegistry::instance().ensure<Presenter>();
}

void Presenter::install(std::unique_ptr<Presenter> presenter)
{
    auto &registry = ServiceRegistry::instance();
    // Has to come first, as put() keeps an instance that is already there, and forced, as
    // presenters are permanent. The old one is deleted at once, so a reference from instance()
    // must not be kept across install().
    registry.remove<Presenter>(/*force=*/true);
    if (presenter)
        registry.put<Presenter>(std::move(presenter), /*permanent=*/true);
}

void Presenter::showMessage(const QString &text)
{
    qCInfo(lcApp).noquote() << "message:" << text;
}

void Presenter::showServiceError()
{
    // Goes through the virtual showMessage(), so overriding that alone also redirects this error.
    showMessage(QString::fromUtf8(kServiceError));
}

void Presenter::showNetworkError()
{
    showMessage(QString::fromUtf8(kNetworkError));
}

QCoro::Task<std::optional<bool>> Presenter::alert(AlertRequest request)
{
    qCInfo(lcApp).noquote() << "dialog:" << request.title << "-" << request.text;
    co_return std::nullopt;
}

void Presenter::pushNamed(const QString &route, const QVariantMap &)
{
    qCInfo(lcApp).noquote() << "route:" << route;
}

void Presenter::replaceAll(const QString &route)
{
    qCInfo(lcApp).noquote() << "route (whole stack):" << route;
}
