#pragma once

#include <QCoro/QCoroTask>

// What the commands that talk to the backend share: the long-lived services
// in their start-up order, the API client, a device id and a session (a new
// anonymous account when this home has none). Messages and dialogs of the
// services go to standard error.
namespace ApiSession {

QCoro::Task<void> start();
// Messages and dialogs of the services on standard error (start does this too).
void installConsolePresenter();

} // namespace ApiSession
