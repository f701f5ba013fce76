/*
 * Carries a backend failure as a code and an optional message, with the text for what() built once
 * at construction.
 */
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// A failure the backend reported (or a non-success status without details).
class JrpcError : public std::exception {
public:
    explicit JrpcError(qint64 code, std::optional<QString> message = std::nullopt)
        : m_code(code), m_message(std::move(message)), m_what(toString().toStdString()) {}

    qint64 code() const noexcept { return m_code; }
    const std::optional<QString> &message() const noexcept { return m_message; }

    QString toString() const
    {
        const QString head = QStringLiteral("JrpcError [%1]").arg(m_code);
        return m_message ? head + QStringLiteral(": ") + *m_message : head;
    }

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    // Keep this order: m_what is initialised from toString(), which reads the two members above
    // it. Code -401 without a message gives "JrpcError [-401]".
    qint64 m_code;
    std::optional<QString> m_message;
    std::string m_what;
};
