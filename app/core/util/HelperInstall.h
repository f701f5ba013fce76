#pragma once

#include <QString>

// The proxy-settings helper lives in the user's data folder, copied there from
// the resource folder. Any difference from the shipped copy means an older (or
// damaged) helper, so it is replaced: an upgrade never keeps an old helper.
namespace HelperInstall {

enum class Result { Current, Installed, Failed };

// Installs the resource folder's helper at target when target is missing or
// differs from it, through the folder's install_helper.sh.
Result ensureCurrent(const QString &resourceDir, const QString &target);

} // namespace HelperInstall
