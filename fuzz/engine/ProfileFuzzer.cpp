// Any text handed over as a profile: parsing either refuses it or gives a
// profile whose fields keep the promises the local client relies on.
#include "proxy/Profile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    Profile::_decode(text);
    const auto profile = Profile::parse(text);
    if (!profile)
        return 0;
    if (profile->uri != text || !text.startsWith(QLatin1String("ssr://")))
        std::abort();
    // The first piece splits into exactly six fields at ":" and holds no "/".
    for (const QString *field : {&profile->host, &profile->port, &profile->protocol, &profile->method, &profile->obfs}) {
        if (field->contains(QLatin1Char(':')) || field->contains(QLatin1Char('/')))
            std::abort();
    }
    // One character per byte.
    for (const QString *field : {&profile->password, &profile->protoparam, &profile->obfsparam}) {
        for (QChar c : *field) {
            if (c.unicode() > 0xff)
                std::abort();
        }
    }
    const qint64 left = profile->duration();
    if (profile->lifetime > 0 ? (left < 0 || left > profile->lifetime) : left != -1)
        std::abort();
    return 0;
}
