#pragma once

#include "runtime/ChannelAbi.h"

#include <QLibrary>
#include <QString>

#include <thread>

// The library App, loaded and linked on a thread of its own from the
// program's first line on, while the application object is made.
class AppLibrary {
public:
    // Starts loading the library at this path, relative to the program's folder.
    explicit AppLibrary(const QString &relativePath);
    ~AppLibrary();

    AppLibrary(const AppLibrary &) = delete;
    AppLibrary &operator=(const AppLibrary &) = delete;

    // The library's entry, once it is loaded; null when it cannot be loaded.
    TiroAppMainFn entry();
    QString errorString() const { return m_library.errorString(); }

private:
    QLibrary m_library;
    std::thread m_loading;
};
