// DoH JSON answers from a resolver: parsed into records and written back.
#include "doh/DoHResponse.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    const auto response = DoHResponse::fromJson(doc.object());
    const auto again = DoHResponse::fromJson(response.toJson());
    if (again.answer.size() != response.answer.size())
        __builtin_trap();
    return 0;
}
