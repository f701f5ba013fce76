#pragma once

#include <QString>

// A failure answered as {"error": {"code": code, "message": message}}. The
// HTTP status is the negated code for the usual -4xx/-5xx codes, else 400.
struct ApiError {
    int code;
    QString message;

    int httpStatus() const { return (code <= -400 && code >= -599) ? -code : 400; }
};
