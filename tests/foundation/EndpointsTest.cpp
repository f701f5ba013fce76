/*
 * Checks how a JSON configuration file is laid over the built-in endpoints and how faulty files
 * are refused. Each test writes its own file and hands the path to Endpoints::fromFile(), which
 * returns the merged result or throws std::runtime_error.
 */
#include "support/TestSupport.h"
#include "util/Endpoints.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every call uses a fresh folder. The file is closed, and so flushed, when the QFile goes out of
// scope, before the caller gets the path.
QString writeConfig(const QByteArray &content)
{
    const QString path = test::freshDir(QStringLiteral("cfg")) + QStringLiteral("/config.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

TEST(Endpoints, FileOverridesOnlyWhatItNames)
{
    const auto builtIn = Endpoints::builtIn();
    EXPECT_FALSE(builtIn.apiBases.isEmpty());
    // An empty list counts as named: it replaces the built-in providers with none, while
    // netTestUrls, which is absent, keeps its built-in value.
    const auto e = Endpoints::fromFile(writeConfig(R"({"apiBases": ["https://127.0.0.1:1"], "dohProviders": []})"));
    EXPECT_EQ(e.apiBases, QStringList{QStringLiteral("https://127.0.0.1:1")});
    EXPECT_TRUE(e.dohProviders.isEmpty());
    EXPECT_EQ(e.netTestUrls, builtIn.netTestUrls);
}

TEST(Endpoints, BadFilesAreClearErrorsNamingTheFile)
{
    struct Case {
        const char *name;
        QByteArray content;
        const char *problem;
    } cases[] = {
        {"malformed", "{\"apiBases\": [", "not valid JSON"},
        {"not an object", "[1, 2]", "JSON object"},
        {"wrong member type", R"({"apiBases": "https://x"})", "\"apiBases\" must be a list"},
        {"wrong item type", R"({"apiBases": [1]})", "\"apiBases\" must be a list"},
        {"missing CA", R"({"extraCaFile": "/nonexistent/ca.pem"})", "missing file"},
    };
    for (const auto &c : cases) {
        const QString path = writeConfig(c.content);
        // ADD_FAILURE does not end the test, so the remaining cases still run after a file is
        // wrongly accepted.
        try {
            Endpoints::fromFile(path);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path)) << c.name;
            EXPECT_TRUE(message.contains(QLatin1String(c.problem))) << c.name << ": " << e.what();
        }
    }
    // A missing configuration file is an error too, with no silent return to the built-in
    // endpoints.
    EXPECT_THROW(Endpoints::fromFile(QStringLiteral("/nonexistent/config.json")), std::runtime_error);
}
