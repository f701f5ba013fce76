#pragma once

#include <QString>
#include <optional>

// The process-wide cipher for "crp:" settings values.
namespace TiroAES {

std::optional<QString> encrypt(const QString &plaintext);
std::optional<QString> decrypt(const QString &stored);

} // namespace TiroAES
