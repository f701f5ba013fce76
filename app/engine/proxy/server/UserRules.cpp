#include "proxy/server/UserRules.h"

#include "util/Logging.h"
#include "util/Paths.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr char kExpressionMarker[] = "(^|\\.)";

// Labels of letters, digits, "-" and "_" (starting with a letter or digit), joined by dots.
const QRegularExpression &domainRule()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:\*\.|\.)?[A-Za-z0-9][A-Za-z0-9_-]*(?:\.[A-Za-z0-9][A-Za-z0-9_-]*)*\.?(?::[0-9]{1,5})?(?:[/?#][A-Za-z0-9._~:/?&=#@-]*)?\z)"));
    return re;
}

// "(^|\.)" and a domain whose dots may be escaped, optionally anchored at the end.
const QRegularExpression &expressionRule()
{
    static const QRegularExpression re(QStringLiteral(R"(^\(\^\|\\\.\)[A-Za-z0-9][A-Za-z0-9_-]*(?:\\?\.[A-Za-z0-9][A-Za-z0-9_-]*)*\$?\z)"));
    return re;
}

} // namespace

QString UserRules::fileName(int strategy)
{
    return QStringLiteral("user_gfw_%1.txt").arg(strategy);
}

QString UserRules::filePath(int strategy)
{
    return Paths::applicationSupportDir() + QLatin1Char('/') + fileName(strategy);
}

QString UserRules::readLine(const QString &line)
{
    QString rule = line;
    rule.remove(QLatin1Char('"'));
    rule.remove(QLatin1Char(','));
    return rule.trimmed();
}

QString UserRules::writeLine(const QString &rule)
{
    return QLatin1Char('"') + rule + QStringLiteral("\",\n");
}

bool UserRules::isHostExpression(const QString &text)
{
    return text.startsWith(QLatin1String(kExpressionMarker));
}

bool UserRules::isRule(const QString &text)
{
    return (isHostExpression(text) ? expressionRule() : domainRule()).match(text).hasMatch();
}

QStringList UserRules::parse(const QByteArray &text, const QString &source)
{
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    const QString &first = lines.constFirst();
    if (!first.contains(QLatin1String("\",")) && !first.contains(QLatin1String(kExpressionMarker))) {
        if (!first.trimmed().isEmpty())
            qCWarning(lcProxy).noquote() << "rule file ignored, not in rule form:" << source;
        return {};
    }
    QStringList rules;
    int skipped = 0;
    for (const QString &line : lines) {
        const QString rule = readLine(line);
        if (rule.isEmpty())
            continue;
        if (isRule(rule))
            rules.append(rule);
        else
            ++skipped;
    }
    if (skipped > 0)
        qCWarning(lcProxy).noquote() << "rule file" << source << "has" << skipped << "lines that are not rules; left out";
    return rules;
}

QStringList UserRules::readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcProxy).noquote() << "rule file ignored:" << path << file.errorString();
        return {};
    }
    return parse(file.readAll(), path);
}
