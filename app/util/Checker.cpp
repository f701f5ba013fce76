/*
 * Completes the environment check at once with an empty string.
 */
#include "util/Checker.h"

Checker &Checker::instance()
{
    static Checker checker;
    return checker;
}

QCoro::Task<QString> Checker::check()
{
    co_return QString();
}
