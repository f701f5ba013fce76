#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// One named route: the screen it shows and the controllers it registers.
struct Route {
    QString path;
    QString page;                 // QML type of the screen
    QStringList controllers;      // registered in this order when pushed
    bool permanentControllers = false;
    QVariantMap pageProperties;   // fixed properties given to the screen
};

namespace Routes {

inline constexpr char kStartup[] = "/startup";
inline constexpr char kWelcome[] = "/welcome";
inline constexpr char kHome[] = "/home";
inline constexpr char kDiagnose[] = "/diagnose";

// The route table, in order.
const std::vector<Route> &table();
// Development runs (a TIRO_CONFIG profile) add the kit gallery and check
// the table at start.
bool inDevelopment();
// The route for a name (the query part, if any, ignored); unknown names get the start-up route.
const Route &find(const QString &name);

} // namespace Routes
