// Any backend object and any stored text handed to the user plan record: it
// builds or refuses with the documented error, and a plan in force read back
// from its own stored text is the same plan.
#include "models/UserPlan.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        try {
            UserPlan plan = UserPlan::create(document.object());
            plan.state = 0;
            const QString text = plan.toString();
            const auto back = UserPlan::parseStored(text);
            // Dates outside the four-digit years are not kept in the text form.
            const auto plainYear = [](const std::optional<QDateTime> &d) { return !d || (d->date().year() >= 1000 && d->date().year() <= 9999); };
            if (plainYear(plan.dataNextResetAt) && plainYear(plan.expiresAt) && (!back || !(*back == plan)))
                std::abort();
        } catch (const std::runtime_error &) {
        }
    }

    try {
        const auto stored = UserPlan::parseStored(QString::fromUtf8(bytes));
        if (stored && stored->state != 0)
            std::abort();
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
