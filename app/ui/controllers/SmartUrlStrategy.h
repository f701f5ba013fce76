#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The strategy the rule edit screen and its strategy screen share, one for
// the whole program: 0 direct, 1 proxy (the start value).
class SmartUrlStrategy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString label READ label NOTIFY valueChanged)
public:
    static SmartUrlStrategy &instance();
    static SmartUrlStrategy *create(QQmlEngine *, QJSEngine *engine);

    int value() const { return m_value; }
    void setValue(int value);
    QString label() const;

Q_SIGNALS:
    void valueChanged();

private:
    // One instance only (QML would build its own from a public constructor).
    friend class ServiceRegistry;
    SmartUrlStrategy() = default;

    int m_value = 1;
};
