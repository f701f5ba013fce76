// Sends small POSTs over one HTTP/2 connection of the transport and prints
// requests per second: first one at a time, then with many in flight.
//   zodevad_bench URL COUNT CONCURRENCY
#include "zodevad/Http2Transport.h"
#include "http/HttpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<int> post(HttpClient &client, const QString &url, int count, int *failures)
{
    for (int i = 0; i < count; ++i) {
        RequestOptions options;
        options.form({{"id", QString::number(i)}, {"token", "0123456789abcdef"}, {"name", "bench"}});
        try {
            co_await client.post(url, options);
        } catch (const std::exception &e) {
            if ((*failures)++ == 0)
                std::fprintf(stderr, "request failed: %s\n", e.what());
        }
    }
    co_return count;
}

QCoro::Task<void> run(QString url, int count, int concurrency)
{
    ClientOptions options;
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 10000;
    HttpClient client(options);
    secureDio(client, std::nullopt);
    int failures = 0;

    co_await post(client, url, 20, &failures);   // warm-up: connection, TLS, windows

    QElapsedTimer timer;
    timer.start();
    co_await post(client, url, count, &failures);
    const double sequential = count * 1000.0 / std::max<qint64>(1, timer.elapsed());
    std::printf("sequential: %d requests in %lld ms, %.1f req/s\n", count, timer.elapsed(), sequential);

    timer.restart();
    std::vector<QCoro::Task<int>> lanes;
    for (int i = 0; i < concurrency; ++i)
        lanes.push_back(post(client, url, count / concurrency, &failures));
    for (auto &lane : lanes)
        co_await std::move(lane);
    const int done = (count / concurrency) * concurrency;
    const double concurrent = done * 1000.0 / std::max<qint64>(1, timer.elapsed());
    std::printf("concurrent(%d): %d requests in %lld ms, %.1f req/s\n", concurrency, done, timer.elapsed(), concurrent);
    std::printf("failures: %d\n", failures);
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: zodevad_bench URL COUNT CONCURRENCY\n");
        return 2;
    }
    run(args[1], args[2].toInt(), args[3].toInt());
    return app.exec();
}
