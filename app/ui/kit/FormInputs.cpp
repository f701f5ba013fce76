/*
 * Prepares a form's inputs and checks their text, reaching the QML items through dynamic
 * properties and methods. prepare() exchanges each validated text input for a copy bound to a
 * controller; allValid() reads the text from that controller and asks the input's messageFor()
 * about it.
 */
#include "kit/FormInputs.h"

#include <QMetaObject>

namespace {

QObject *objectOf(const QVariant &value)
{
    // An item can arrive wrapped in a QJSValue or as a plain object pointer; a value that is
    // neither ends as null.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toQObject();
    return value.value<QObject *>();
}

} // namespace

FormInputs *FormInputs::create(QQmlEngine *, QJSEngine *)
{
    return new FormInputs;
}

bool FormInputs::hasValidator(const QObject *input)
{
    const QVariant validator = input->property("validator");
    return validator.metaType() == QMetaType::fromType<QJSValue>() && validator.value<QJSValue>().isCallable();
}

QVariantList FormInputs::prepare(const QVariantList &inputs, const QJSValue &makeController, bool freshControllers) const
{
    QVariantList prepared;
    for (const QVariant &value : inputs) {
        QObject *input = objectOf(value);
        if (!input || !input->property("isTextInput").toBool())
            continue;
        if (!hasValidator(input)) {
            prepared << QVariant::fromValue(input);
            continue;
        }
        QObject *controller = freshControllers ? nullptr : input->property("controller").value<QObject *>();
        if (!controller)
            controller = QJSValue(makeController).call().toQObject();
        // Stays invalid when copyWith() cannot be called, and the input is then left out of the
        // result.
        QVariant copy;
        QMetaObject::invokeMethod(input, "copyWith", Q_RETURN_ARG(QVariant, copy),
                                  Q_ARG(QVariant, QVariant::fromValue(controller)), Q_ARG(QVariant, QVariant()));
        if (QObject *made = objectOf(copy))
            prepared << QVariant::fromValue(made);
    }
    return prepared;
}

bool FormInputs::allValid(const QVariantList &inputs) const
{
    for (const QVariant &value : inputs) {
        QObject *input = objectOf(value);
        if (!input || !hasValidator(input))
            continue;
        const QObject *controller = input->property("controller").value<QObject *>();
        const QString text = controller ? controller->property("text").toString() : input->property("text").toString();
        QVariant message;
        QMetaObject::invokeMethod(input, "messageFor", Q_RETURN_ARG(QVariant, message), Q_ARG(QVariant, text));
        // No message means the text is accepted; the first message ends the check, so later inputs
        // are not asked.
        if (!message.toString().isEmpty())
            return false;
    }
    return true;
}
