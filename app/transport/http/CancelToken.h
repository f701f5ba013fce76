#pragma once

#include <QObject>
#include <QString>

#include <memory>

// A cancellation handle shared by a caller and the requests it starts. Cancel
// once with a reason; every request that holds it fails with a cancelled
// TransportError carrying that reason. A used-up handle cancels new requests
// at once.
class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    void cancel(const QString &reason = {})
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_reason = reason;
        Q_EMIT cancelled(reason);
    }
    bool isCancelled() const { return m_cancelled; }
    QString reason() const { return m_reason; }

Q_SIGNALS:
    void cancelled(const QString &reason);

private:
    bool m_cancelled = false;
    QString m_reason;
};
