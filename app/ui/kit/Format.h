/*
 * Declares the object through which QML reaches the C++ formatters. Numbers are taken as double,
 * the number type of JavaScript, and results are texts or a list of texts.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The formatters for QML: Format.toHumanSize(used, total), Format.toHuman(ms) …
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Format *create(QQmlEngine *, QJSEngine *);

    // Without a second argument, totalBytes goes to the formatter as 0.
    Q_INVOKABLE QString toHumanSize(double bytes, double totalBytes = 0) const;
    Q_INVOKABLE QStringList toHumanParts(double milliseconds) const;
    Q_INVOKABLE QString toHuman(double milliseconds) const;
    Q_INVOKABLE QString toLocalString(const QDateTime &dateTime) const;
    Q_INVOKABLE QString toCurrency(double hundredths) const;
    Q_INVOKABLE QString s2Y(double hundredths) const;
    // A decimal text of hundredths, as whole units.
    Q_INVOKABLE QString s2YText(const QString &hundredths) const;
};
