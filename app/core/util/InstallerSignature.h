#pragma once

#include <QByteArray>
#include <QString>

// Checks a downloaded installer against its detached Ed25519 signature, the
// stand-in for the operating system's code-signature check.
namespace InstallerSignature {

// The release public key of this build (32 bytes).
QByteArray releaseKey();
// Whether signature (64 bytes) signs the whole file under publicKey (32
// bytes). A file that cannot be read, or a signature or key of the wrong
// size, fails.
bool verify(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey = releaseKey());

} // namespace InstallerSignature
