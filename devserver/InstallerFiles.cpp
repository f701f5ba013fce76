/*
 * Builds one block of bytes at construction, signs it, and serves it from memory under two
 * installer names. Both names return the same content and differ only in their signature, one of
 * which does not verify. A held download sends its headers and first half at once, then waits in
 * m_held with its responder until release() writes the remainder.
 */
#include "InstallerFiles.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

#include <sodium.h>

#include <stdexcept>

namespace {

// The development release key's seed. Only this server signs with it.
constexpr char kDevelopmentSeed[] = "4364d25443c749eb0c60e7595d256cbe6e3918fd83304e0b3436f5eccf8513ec";
constexpr int kSize = 256 * 1024;

QByteArray signatureOf(const QByteArray &data, const QByteArray &secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

} // namespace

// Keeps the responder alive after the request handler has returned, so the response can be
// finished later. The QPointer turns null once the socket is deleted.
struct InstallerFiles::Held {
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    QByteArray rest;
};

InstallerFiles::InstallerFiles()
{
    // Has to run before the other libsodium calls. A repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium does not start");
    const QByteArray seed = QByteArray::fromHex(kDevelopmentSeed);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                             reinterpret_cast<unsigned char *>(secretKey.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
    // Bytes that differ all through, so a cut or a changed byte shows.
    m_content = QByteArray("TIRO-DEVELOPMENT-INSTALLER\n");
    m_content.reserve(kSize);
    // The generator only shifts and XORs, so a start of zero would give nothing but zeros. The
    // fixed start makes content and signatures the same on each run.
    quint32 state = 0x2545F491u;
    while (m_content.size() < kSize) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        m_content.append(char(state & 0xff));
    }
    m_signature = signatureOf(m_content, secretKey);
    QByteArray other = m_content;
    // One flipped bit in the middle is enough: the signature made over this copy is valid for the
    // copy but not for m_content, which is what gets served.
    other[other.size() / 2] = char(other[other.size() / 2] ^ 0x01);
    m_tamperedSignature = signatureOf(other, secretKey);
    sodium_memzero(secretKey.data(), size_t(secretKey.size()));
}

InstallerFiles::~InstallerFiles() = default;

std::optional<QByteArray> InstallerFiles::file(const QString &name) const
{
    if (name == QLatin1String(kSigned) || name == QLatin1String(kTampered))
        return m_content;
    if (name == QLatin1String(kSigned) + QStringLiteral(".sig"))
        return m_signature;
    if (name == QLatin1String(kTampered) + QStringLiteral(".sig"))
        return m_tamperedSignature;
    return std::nullopt;
}

bool InstallerFiles::serve(const QString &name, bool held, QHttpServerResponder &&responder, QTcpSocket *socket)
{
    const std::optional<QByteArray> body = file(name);
    if (!body)
        return false;
    const QByteArray type = name.endsWith(QLatin1String(".sig")) ? "application/octet-stream" : "application/vnd.debian.binary-package";
    // Signatures are sent whole even when held is asked for; only the installer body can stop
    // half-way.
    if (!held || name.endsWith(QLatin1String(".sig"))) {
        responder.write(*body, type);
        return true;
    }
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    // The full length, 262144 bytes, is announced although only 131072 follow now, so the client
    // keeps waiting for the rest.
    responder.writeHeaders({{"Content-Type", type}, {"Content-Length", QByteArray::number(body->size())}});
    const qsizetype half = body->size() / 2;
    responder.writeBody(body->left(half));
    m_held.push_back(std::unique_ptr<Held>(new Held{std::move(responder), socket, body->mid(half)}));
    return true;
}

int InstallerFiles::release()
{
    int released = 0;
    // Taking the list out first leaves m_held empty, so no download is finished twice. Entries
    // whose client has gone are dropped without being counted.
    for (auto &held : std::exchange(m_held, {})) {
        // A client that gave up has closed (and the server deleted) its socket.
        if (!held->socket || held->socket->state() != QAbstractSocket::ConnectedState)
            continue;
        held->responder.writeBody(held->rest);
        ++released;
    }
    return released;
}
