#pragma once

#include <QString>
#include <QStringList>

// Every outside address the client may contact. Defaults come from the build;
// in development builds a JSON file named by TIRO_CONFIG overrides any of them:
//   { "apiBases": [...], "secureUris": [...], "dohProviders": [...],
//     "dohBackupProviders": [...], "netTestUrls": [...], "extraCaFile": "..." }
struct Endpoints {
    QStringList apiBases;
    QStringList secureUris;       // empty: the API client's built-in ones
    QStringList dohProviders;
    QStringList dohBackupProviders;
    QStringList netTestUrls;
    QString extraCaFile;          // development only: one more CA to trust

    static Endpoints builtIn();
    // builtIn() with the file's members applied; throws std::runtime_error
    // naming the file and the problem when it cannot be read or is malformed.
    static Endpoints fromFile(const QString &path);
    // The process-wide endpoints: loaded from TIRO_CONFIG on first use (or built-in).
    static const Endpoints &current();
    // Replaces the process-wide endpoints (tests, tools).
    static void setCurrent(const Endpoints &endpoints);
};
