/*
 * Gives messages, dialogs and route changes a fallback that writes them to the log, so the same
 * calls work without a window. A presenter passed to install() is returned by instance() from then
 * on.
 */
#include "services/Presenter.h"

#include "util/Logging.h"

namespace {

std::unique_ptr<Presenter> &installed()
{
    static std::unique_ptr<Presenter> presenter;
    return presenter;
}

} // namespace

Presenter::~Presenter() = default;

Presenter &Presenter::instance()
{
    static Presenter windowless;
    auto &slot = installed();
    return slot ? *slot : windowless;
}

void Presenter::install(std::unique_ptr<Presenter> presenter)
{
    // Destroys the presenter installed before, so a reference from instance() must not be kept
    // across this call.
    installed() = std::move(presenter);
}

void Presenter::showMessage(const QString &text)
{
    qCInfo(lcApp).noquote() << "message:" << text;
}

void Presenter::showServiceError()
{
    showMessage(QString::fromUtf8(kServiceError));
}

void Presenter::showNetworkError()
{
    showMessage(QString::fromUtf8(kNetworkError));
}

QCoro::Task<std::optional<bool>> Presenter::alert(AlertRequest request)
{
    qCInfo(lcApp).noquote() << "dialog:" << request.title << "-" << request.text;
    // Nobody can answer here; nullopt tells the caller that neither true nor false was chosen.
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
