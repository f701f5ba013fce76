#pragma once

class QQmlApplicationEngine;

// The root view: window, theme, locale and the navigation stack.
namespace TiroApp {

// Loads the root view and shows the start-up route.
void start();
QQmlApplicationEngine *engine();
// Tears the view down (process end, tests).
void stop();

} // namespace TiroApp
