#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// Environment check sent at registration; this platform has nothing to report.
class Checker {
public:
    static Checker &instance();
    QCoro::Task<QString> check();
};
