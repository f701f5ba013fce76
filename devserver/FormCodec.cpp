/*
 * Pairs are cut at "&" and at their first "=" before decoding, so escaped separators survive.
 */
#include "FormCodec.h"

#include <QList>

QMap<QString, QString> decodeForm(const QByteArray &encoded)
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Must come before percent decoding, which turns %2B into a plus that has to stay.
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)), QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}
