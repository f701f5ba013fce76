/*
 * Gives QML one shared object with a call for writing text and one for reading it, obtained
 * through create().
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The system clipboard for QML.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Clipboard *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
};
