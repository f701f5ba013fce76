#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;

// The development installers under /installers/: a small file signed with
// the development release key (its public half is the build's default key),
// and one whose signature belongs to other bytes. Each has its detached
// Ed25519 signature next to it ("<name>.sig"). Under /installers/held/ the
// same files stop half-way until released, so that a client can be watched
// (or cancelled) mid-download.
class InstallerFiles : public QObject {
    Q_OBJECT
public:
    static constexpr char kSigned[] = "tiro-1.2.0.deb";
    static constexpr char kTampered[] = "tiro-1.2.0-tampered.deb";

    InstallerFiles();
    ~InstallerFiles() override;

    // The body of /installers/<name>, or none for an unknown name.
    std::optional<QByteArray> file(const QString &name) const;
    // Answers /installers/[held/]<name>; false for an unknown name.
    bool serve(const QString &name, bool held, QHttpServerResponder &&responder, QTcpSocket *socket);
    // Sends the rest of every held download; the number released.
    int release();

private:
    struct Held;
    QByteArray m_content;
    QByteArray m_signature;
    QByteArray m_tamperedSignature;
    std::vector<std::unique_ptr<Held>> m_held;
};
