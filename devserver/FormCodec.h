#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// "application/x-www-form-urlencoded" decoding (also used for query strings):
// "+" is a space, percent escapes are UTF-8 bytes, a later duplicate wins.
QMap<QString, QString> decodeForm(const QByteArray &encoded);
