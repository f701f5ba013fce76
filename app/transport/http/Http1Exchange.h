#pragma once

#include "http/HttpTypes.h"

#include <QSslSocket>

#include <QCoro/QCoroTask>

// One HTTP/1.1 request and its response over a socket that is already open
// (and encrypted, for https). The connection is not reused afterwards.
// absoluteForm writes the full address in the request line (plain http through a proxy).
QCoro::Task<void> exchangeHttp1(QSslSocket *socket, HttpRequest request, ResponseSink sink, bool absoluteForm = false);
