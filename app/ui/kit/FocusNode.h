#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A focus handle that several fields may share; a request gives the focus
// to the first field attached to it.
class FocusNode : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    Q_INVOKABLE void requestFocus() { Q_EMIT focusRequested(); }

Q_SIGNALS:
    void focusRequested();
};
