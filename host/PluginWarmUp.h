#pragma once

#include <thread>

// Loads, on a thread of its own, the Qt plugins the library's first steps
// reach for on the main thread: the TLS backend with OpenSSL (its first
// secure connection, made before the window) and the image format plugins
// (Qt Quick loads every one of them for the first picture it shows).
class PluginWarmUp {
public:
    // The application object must exist.
    PluginWarmUp();
    ~PluginWarmUp();

    PluginWarmUp(const PluginWarmUp &) = delete;
    PluginWarmUp &operator=(const PluginWarmUp &) = delete;

private:
    std::thread m_thread;
};
