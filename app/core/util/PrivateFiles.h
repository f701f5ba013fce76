#pragma once

#include <QString>

// The application's folders and databases hold the session token and other
// secrets, so they are the user's alone whatever the umask says.
namespace PrivateFiles {

// Creates the folder (and missing parents) and makes it 0700; false when it
// cannot be created.
bool makeFolder(const QString &path);

// Makes a database file 0600 before it is opened: created empty when missing,
// so that SQLite, which gives its -wal and -shm files the database's mode,
// never makes a readable one; an existing file, its -wal and -shm files and
// copies moved aside next to it (path + ".*") are narrowed as well.
void prepareDatabase(const QString &path);

} // namespace PrivateFiles
