#pragma once

#include <QString>

#include <functional>

// Hands a downloaded installer to the desktop's default application for its
// type. Apart from the link opener on purpose: that one takes addresses of
// a few schemes only, this one local files whose signature has been checked.
namespace InstallerOpener {

using Handler = std::function<bool(const QString &path)>;

// Whether the handler took the file.
bool open(const QString &path);
// Replaces the desktop's handler (tests); an empty one restores it.
void setHandler(Handler handler);

} // namespace InstallerOpener
