// Opens a preferences store, tells what it read, sets one value and tells
// whether that reached the disk:  prefs_probe PATH KEY VALUE
// prints "keys=N saved=0|1 KEY=LENGTH" (the length of the value it now answers).
#include "settings/PreferencesStore.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    auto store = PreferencesStore::open(QString::fromLocal8Bit(argv[1]));
    const qsizetype keys = store->keys().size();
    const QString key = QString::fromLocal8Bit(argv[2]);
    // "big": more than a small disk holds.
    const QString value = qstrcmp(argv[3], "big") == 0 ? QString(512 * 1024, QLatin1Char('x')) : QString::fromLocal8Bit(argv[3]);
    const bool saved = QCoro::waitFor(store->set(key, value));
    const auto now = store->value(key);
    std::printf("keys=%lld saved=%d %s=%lld\n", static_cast<long long>(keys), saved ? 1 : 0, argv[2],
                now ? static_cast<long long>(std::get<QString>(*now).size()) : -1LL);
    return 0;
}
