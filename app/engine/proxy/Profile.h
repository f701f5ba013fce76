#pragma once

#include <QElapsedTimer>
#include <QString>

#include <optional>

// A node's connection parameters as handed out in the ssr:// form, plus the
// clock that tells how long they stay valid.
//
//   ssr://BASE64( host:port:protocol:method:obfs:BASE64(password)/?key=BASE64(value)&... )
//
// Every Base64 block may come unpadded and in either alphabet. Decoded bytes
// become characters one per byte (no UTF-8), since the local client receives
// them back as the same bytes.
class Profile {
public:
    // Nothing unless the whole text is well formed; never a partial profile.
    static std::optional<Profile> parse(const QString &text);

    // Decodes one Base64 block as described above; nothing when it is not Base64.
    static std::optional<QString> _decode(const QString &block);

    QString uri;
    QString host;
    QString port;
    QString protocol;
    QString method;
    QString obfs;
    QString password;
    QString protoparam;
    QString obfsparam;
    // Seconds of validity from parsing; 0 means unlimited.
    qint64 lifetime = 0;

    // Remaining validity in seconds: -1 for an unlimited profile, never below 0 otherwise.
    qint64 duration() const;
    // Whether the profile should be renewed now: long-lived profiles in their last 29 seconds.
    bool reconnect() const;

    // The same two values after the given time on the clock (microseconds);
    // the members above use the running clock.
    qint64 durationAfter(qint64 elapsedMicros) const;
    bool reconnectAfter(qint64 elapsedMicros) const;

    bool clockRunning() const { return m_clock.isValid(); }

private:
    // Monotonic; started at construction only when lifetime > 0.
    QElapsedTimer m_clock;
};
