#pragma once

#include <QString>

#include <optional>

// Address tests shared by the link handling and the API address lists.
// Internal links have the scheme "tiro" and name a route: "tiro:///plans".

inline constexpr char kRouteScheme[] = "tiro";

// Parses and has the "tiro" scheme.
bool isRouteUrl(const QString &url);
// The route an internal link opens, with its query ("/plans?id=3"); none
// for anything else.
std::optional<QString> routeOfUrl(const QString &url);
// Parses, is http or https, and has an authority.
bool isHttpUrl(const QString &url);
// Parses, has an authority and an absolute path.
bool isSecureUrl(const QString &url);
