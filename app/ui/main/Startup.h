#pragma once

#include <QCoro/QCoroTask>

// Bringing the library up: the long-lived services in their fixed order,
// then the root view.
namespace Startup {

QCoro::Task<void> initServices();
// Removes three settings of older versions that nothing reads any more.
QCoro::Task<void> cleanCachedSP();
// The whole start: services, API client, root view. Throws when a service
// cannot start; the root view is then never shown.
QCoro::Task<void> main();

} // namespace Startup
