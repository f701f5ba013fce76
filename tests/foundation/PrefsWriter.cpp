// Writes rounds of values to a preferences store as fast as it can, until it
// is killed. Every round writes all keys with the round number.
#include "settings/PreferencesStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto store = PreferencesStore::open(QString::fromLocal8Bit(argv[1]));
    qint64 round = 0;
    std::function<void()> next = [&] {
        ++round;
        for (int k = 0; k < 50; ++k) {
            const QString key = QStringLiteral("k%1").arg(k);
            if (k % 3 == 0)
                store->set(key, QStringLiteral("round-%1-%2").arg(round).arg(QString(200, QLatin1Char('x'))));
            else if (k % 3 == 1)
                store->set(key, round);
            else
                store->set(key, round % 2 == 0);
        }
        if (round == 3) {
            std::puts("writing");
            std::fflush(stdout);
        }
        QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    return app.exec();
}
