#pragma once

#include "Database.h"

#include <QString>

// Fills a fresh database from the readable seed files (users.json,
// nodes.json, plans.json, redeem_codes.json, content.json, dns.json).
// Times in the seed are relative to now: "+30d", "-2h", "+90m", "0".
namespace Seeder {

void seed(Database &db, const QString &seedDir);
// Seconds since the epoch for a relative time text; throws on a malformed one.
qint64 relativeTime(const QString &text, qint64 now);

} // namespace Seeder
