#pragma once

#include <QString>
#include <QStringList>

// The user's own routing rules as the two rule files hold them: one rule per
// line, written as a double quote, the rule, a double quote, a comma and a
// line feed. "user_gfw_0.txt" holds the direct rules, "user_gfw_1.txt" the
// proxy rules, both in the application-support folder.
//
// A rule is a domain ("example.com", also "*.example.com" or ".example.com"),
// a domain followed by a path, query or fragment ("example.com/video?id=1"),
// or the host expression form "(^|\.)example\.com$". Nothing else is a rule:
// files are data, and a line that is none of these never reaches the PAC script.
namespace UserRules {

enum Strategy { direct = 0, proxy = 1 };

QString fileName(int strategy);
// In the application-support folder.
QString filePath(int strategy);

// The rule of a line: every double quote and comma removed, surrounding blanks too.
QString readLine(const QString &line);
// The line form of a rule.
QString writeLine(const QString &rule);

bool isRule(const QString &text);
// The host expression form, which starts with "(^|\.)".
bool isHostExpression(const QString &text);

// The rules of a file's text, in file order. A text whose first line carries
// neither a quote-comma pair nor "(^|\.)" has none; lines that are not rules
// are left out. What is ignored or left out is written to the log under the
// source's name.
QStringList parse(const QByteArray &text, const QString &source);
// The same for a file; a missing or unreadable file has none.
QStringList readFile(const QString &path);

} // namespace UserRules
