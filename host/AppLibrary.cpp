#include "AppLibrary.h"

#include <QDir>
#include <QFileInfo>

AppLibrary::AppLibrary(const QString &relativePath)
{
    m_loading = std::thread([this, relativePath] {
        // What QCoreApplication::applicationDirPath() reads, before there is one.
        const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        m_library.setFileName(QDir::cleanPath(QDir(programDir).filePath(relativePath)));
        m_library.load();
    });
}

AppLibrary::~AppLibrary()
{
    if (m_loading.joinable())
        m_loading.join();
}

TiroAppMainFn AppLibrary::entry()
{
    if (m_loading.joinable())
        m_loading.join();
    return reinterpret_cast<TiroAppMainFn>(m_library.resolve(TIRO_APP_MAIN_SYMBOL));
}
