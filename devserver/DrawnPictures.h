#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The pictures drawn for the development data (banners, website logos),
// kept beside the seed files; none when there is no such picture.
std::optional<QByteArray> drawnPicture(const QString &name);
