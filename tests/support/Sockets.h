#pragma once

// Loopback TCP connections whose two ends are both in this test process, as
// the kernel sees them: lets a test wait until the other end has read what
// was sent, instead of for a while.

#include <QtGlobal>

class QAbstractSocket;

namespace test {

// This process's descriptor of the other end of the socket's connection; -1
// while the listener has not accepted it, or once that end is closed.
int otherEnd(const QAbstractSocket &socket);
// This process's descriptor connected to that loopback port (the first
// found; -1 if none).
int descriptorTo(quint16 peerPort);
// Bytes written on a descriptor that the other end has not received (SIOCOUTQ).
int unsentBytes(qintptr descriptor);
// Bytes received on a descriptor that its owner has not read (FIONREAD).
int unreadBytes(qintptr descriptor);
// The receive window the other end of a descriptor advertises: 0 once it
// stops reading and its buffers are full.
quint32 peerWindow(qintptr descriptor);

// Flushes the socket and waits until the other end (in this process) has
// read everything written so far, or has closed.
bool waitUntilReadByOtherEnd(QAbstractSocket &socket, int timeoutMs = 5000);

} // namespace test
