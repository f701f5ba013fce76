// Any rule file text: what comes out are rules, one per line, that the line
// form writes and reads back unchanged.
#include "proxy/server/UserRules.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &rule : UserRules::parse(text, QStringLiteral("fuzz"))) {
        if (!UserRules::isRule(rule) || rule.contains(QLatin1Char('"')) || rule.contains(QLatin1Char('\n')))
            std::abort();
        for (const QChar c : rule) {
            if (c.unicode() < 0x21 || c.unicode() > 0x7e)
                std::abort();
        }
        if (UserRules::readLine(UserRules::writeLine(rule)) != rule)
            std::abort();
    }
    return 0;
}
