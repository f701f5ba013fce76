#pragma once

#include "DevSwitches.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>
#include <optional>

// The TCP door in front of the TLS front (nghttpx) that the API base
// addresses name. It reads each connection's TLS ClientHello and relays the
// connection unchanged, except while API names are refused: then only the
// fronted server names pass and every other connection is closed at once,
// as a censored network would.
class SniGate : public QTcpServer {
    Q_OBJECT
public:
    SniGate(quint16 targetPort, QStringList openNames, std::shared_ptr<const DevSwitches> switches, QObject *parent = nullptr);

    // The server name of a complete ClientHello record ("" without one);
    // none while the record is incomplete or when it is no ClientHello.
    static std::optional<QString> serverName(const QByteArray &record, bool *complete);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_target;
    QStringList m_openNames;
    std::shared_ptr<const DevSwitches> m_switches;
};
