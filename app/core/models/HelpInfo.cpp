/*
 * Reads a question and its answer; either one missing or mistyped throws JsonTypeError.
 */
#include "models/HelpInfo.h"

#include "models/JsonRead.h"

HelpInfo HelpInfo::fromJson(const QJsonValue &value)
{
    using namespace JsonRead;
    const QJsonObject o = object(value);
    return HelpInfo{text(o, QStringLiteral("q")), text(o, QStringLiteral("a"))};
}
