/*
 * Decides whether two sets of transport options differ and fills the gaps in one.
 */
#include "zodevad/ZodevadOptions.h"

#include <QSet>

bool ZodevadOptions::operator==(const ZodevadOptions &other) const
{
    // As sets, {a, b} equals both {b, a} and {a, a, b}. The client options compare by pointer, so
    // equal timeouts in separate objects still count as a change.
    return QSet<QString>(baseUrls.begin(), baseUrls.end()) == QSet<QString>(other.baseUrls.begin(), other.baseUrls.end()) &&
           secureUri == other.secureUri && options == other.options && testOptions == other.testOptions &&
           durationMs == other.durationMs;
}

ZodevadOptions ZodevadOptions::withDefaults() const
{
    ZodevadOptions o = *this;
    if (!o.options) {
        ClientOptions c;
        c.connectTimeoutMs = 10000;
        c.receiveTimeoutMs = 30000;
        o.options = std::make_shared<const ClientOptions>(c);
    }
    // Works on a copy because the shared object is const. Test timeouts of 0 or less get defaults,
    // while given client options stay untouched.
    ClientOptions test = testOptions ? *testOptions : ClientOptions{};
    if (test.connectTimeoutMs <= 0)
        test.connectTimeoutMs = 2000;
    if (test.receiveTimeoutMs <= 0)
        test.receiveTimeoutMs = 3000;
    o.testOptions = std::make_shared<const ClientOptions>(test);
    if (!o.builder) {
        o.builder = [](const QString &baseUrl, const ClientOptions &options, bool) {
            ClientOptions c = options;
            c.baseUrl = baseUrl;
            return std::make_shared<HttpClient>(c);
        };
    }
    return o;
}
