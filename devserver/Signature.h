#pragma once

#include <QMap>
#include <QString>

// The API call signature: MD5 over the sorted, non-empty parameters followed
// by a salt derived from the build-time salt text. Kept on its own so it can be
// compared line by line with the client's signer.
namespace Signature {

// First four and last four characters of the hexadecimal MD5 of the salt text.
QString salt();

// The text that is hashed: "k1=v1&k2=v2..." (keys in code-unit order, empty
// values left out) followed by the salt. `params` are the form body and
// `query` the query parameters; a query parameter replaces a param of the
// same name. A "sign" entry, if present, is not part of its own signature.
QString signedText(const QMap<QString, QString> &params, const QMap<QString, QString> &query);

// Lower-case hexadecimal MD5 of signedText.
QString sign(const QMap<QString, QString> &params, const QMap<QString, QString> &query);

bool verify(const QMap<QString, QString> &params, const QMap<QString, QString> &query, const QString &signature);

} // namespace Signature
