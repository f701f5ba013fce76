// Sends small POSTs over one HTTP/2 connection of the transport, CONCURRENCY
// at a time (1: one after another), after a short warm-up that opens the
// connection. Prints one line for the measured part:
//   REQUESTS WALL_SECONDS CPU_SECONDS
//   zodevad_bench URL COUNT CONCURRENCY
#include "zodevad/Http2Transport.h"
#include "http/HttpClient.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// CPU time used by all threads of this process, without the time spent waiting.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QCoro::Task<int> post(HttpClient &client, const QString &url, int count, int *failures)
{
    for (int i = 0; i < count; ++i) {
        // Built and handed over as an API call does.
        RequestOptions options;
        options.form({{QStringLiteral("id"), QString::number(i)},
                      {QStringLiteral("token"), QStringLiteral("0123456789abcdef")},
                      {QStringLiteral("name"), QStringLiteral("bench")}});
        try {
            co_await client.post(url, std::move(options));
        } catch (const std::exception &e) {
            if ((*failures)++ == 0)
                std::fprintf(stderr, "request failed: %s\n", e.what());
        }
    }
    co_return count;
}

// Takes the URL by value, so the coroutine's frame keeps it across suspensions. It ends the event
// loop itself through exit().
QCoro::Task<void> run(QString url, int count, int concurrency)
{
    ClientOptions options;
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 10000;
    HttpClient client(options);
    secureDio(client, std::nullopt);
    int failures = 0;

    // Awaited before the clocks start, so opening the connection is not measured; failures here
    // still affect the exit code.
    co_await post(client, url, 20, &failures);   // warm-up: connection, TLS, windows

    const double cpuStart = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // A QCoro task starts running when it is called, so all lanes are under way before the first
    // one is awaited below.
    std::vector<QCoro::Task<int>> lanes;
    for (int i = 0; i < concurrency; ++i)
        lanes.push_back(post(client, url, count / concurrency, &failures));
    for (auto &lane : lanes)
        co_await std::move(lane);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The division drops the remainder: 1000 requests in 16 lanes are 62 each, so 992 are sent and
    // reported.
    const int done = (count / concurrency) * concurrency;
    std::printf("%d %.6f %.6f\n", done, wall, cpuSeconds() - cpuStart);
    if (failures > 0)
        std::fprintf(stderr, "failures: %d\n", failures);
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A concurrency below 1 is refused, since run divides by it.
    if (args.size() != 4 || args[3].toInt() < 1) {
        std::fprintf(stderr, "usage: zodevad_bench URL COUNT CONCURRENCY\n");
        return 2;
    }
    run(args[1], args[2].toInt(), args[3].toInt());
    return app.exec();
}
