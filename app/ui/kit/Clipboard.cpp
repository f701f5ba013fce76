/*
 * Passes text between QML and the application's QClipboard, keeping no copy of its own in the
 * object.
 */
#include "kit/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

Clipboard *Clipboard::create(QQmlEngine *, QJSEngine *)
{
    return new Clipboard;
}

void Clipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString Clipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}
