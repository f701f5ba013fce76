#pragma once

class QQmlApplicationEngine;

// The root view: window, theme, locale and the navigation stack.
namespace TiroApp {

// Makes the QML engine and starts compiling the root view and the start-up
// screen in the background; start() does it when nobody did.
void preload();
// Hands the QML loader what it waits for from the main thread, so that the
// preloading goes on while start-up does other work.
void servePreload();
// Loads the root view and shows the start-up route.
void start();
QQmlApplicationEngine *engine();
// Tears the view down (process end, tests).
void stop();

} // namespace TiroApp
