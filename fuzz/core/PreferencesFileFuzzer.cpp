// A settings database of any bytes at start-up: the store opens (moving a
// file it cannot use aside) and reads back what it holds, or fails with an
// exception.
#include "settings/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;

    const QString path = dir.path() + QStringLiteral("/preferences.db");
    for (const QString &file : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(file));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        auto store = PreferencesStore::open(path);
        for (const QString &key : store->keys())
            (void)store->value(key);
        if (!store->flushNow())
            std::abort();
    } catch (const std::runtime_error &) {
    }
    return 0;
}
