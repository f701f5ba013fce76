#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Preparing and checking the inputs of a form screen, for FormPage and
// VcodeFormPage.
class FormInputs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static FormInputs *create(QQmlEngine *, QJSEngine *);

    // Only text inputs are kept; one with a validator is replaced by its
    // copyWith() with its own controller, or with makeController() when it
    // has none (always when freshControllers).
    Q_INVOKABLE QVariantList prepare(const QVariantList &inputs, const QJSValue &makeController,
                                     bool freshControllers) const;
    // Every input has no validator or accepts its text.
    Q_INVOKABLE bool allValid(const QVariantList &inputs) const;

    static bool hasValidator(const QObject *input);
};
