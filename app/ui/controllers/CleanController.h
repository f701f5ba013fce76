#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

// The permanent controllers of "/home" end only at logout and after every
// sign-in.
namespace ui {

// Removes MainController, SettingsController, HomeController and
// ConnectController (in this order) from the registry where registered.
void cleanController();
// The screens that own those four controllers say how each one is removed;
// name is one of the four type names above. Another call for the same name
// replaces the earlier function.
void registerControllerRemoval(const QString &name, std::function<void()> remove);
// cleanController() as the screens' logout step.
QCoro::Task<void> cleanControllerStep();

} // namespace ui
