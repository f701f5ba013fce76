#pragma once

#include <QtGlobal>

#include <optional>

// Who listens on a TCP port of this machine (IPv4 or IPv6, any address), as
// the kernel's socket tables and the process's open files say.
namespace ListenerOwner {

// None when nothing listens on the port; true when a listening socket there
// belongs to the process, false when only others' do.
std::optional<bool> ownedBy(quint16 port, qint64 pid);

} // namespace ListenerOwner
