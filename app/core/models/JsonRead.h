#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// A backend result of the wrong shape: names the member (with its path inside
// lists, e.g. "[2].items[0].port") and what it should have been.
class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(QString member, QString expected);

    const QString &member() const noexcept { return m_member; }
    const QString &expected() const noexcept { return m_expected; }
    // The same failure one level further out ("[3]" or "items").
    JsonTypeError within(const QString &outer) const;

private:
    QString m_member;
    QString m_expected;
};

// Readers for record members. "required" members must be present with the
// given JSON type; the "Or" forms take the default when the member is absent
// or null, and still fail on a present value of the wrong type.
namespace JsonRead {

QJsonObject object(const QJsonValue &value, const QString &what = QStringLiteral("result"));
QJsonArray list(const QJsonValue &value, const QString &what = QStringLiteral("result"));

// JSON numbers that are whole and fit in 64 bits, kept exactly.
qint64 integer(const QJsonObject &object, const QString &name);
qint64 integerOr(const QJsonObject &object, const QString &name, qint64 fallback);
// Any JSON number; a fraction is cut off. Fails outside the 64-bit range.
qint64 number(const QJsonObject &object, const QString &name);
QString text(const QJsonObject &object, const QString &name);
QString textOr(const QJsonObject &object, const QString &name, const QString &fallback);
std::optional<QString> optionalText(const QJsonObject &object, const QString &name);
bool boolean(const QJsonObject &object, const QString &name);
bool booleanOr(const QJsonObject &object, const QString &name, bool fallback);
QJsonArray array(const QJsonObject &object, const QString &name);
// A date-time text that must parse ("" when absent, which does not).
QDateTime dateTime(const QJsonObject &object, const QString &name);
// A date-time text, or none when absent, not a text or not parseable.
std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &name);

// Lenient ISO-8601: "2026-12-16", "2026-12-16 08:00:00", "...T08:00:00.123456Z",
// "+08:00" offsets. Invalid QDateTime when it does not parse.
QDateTime parseDateTime(const QString &text);

bool isWholeNumber(const QJsonValue &value);

// Builds every element of a JSON list; a failing element fails the whole
// list, its error naming the element's index.
template <class Build>
auto mapList(const QJsonArray &array, Build build) -> QList<decltype(build(QJsonValue()))>
{
    QList<decltype(build(QJsonValue()))> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            out.append(build(array.at(i)));
        } catch (const JsonTypeError &error) {
            throw error.within(QStringLiteral("[%1]").arg(i));
        }
    }
    return out;
}

template <class Build>
auto mapList(const QJsonValue &value, Build build) -> QList<decltype(build(QJsonValue()))>
{
    return mapList(list(value), std::move(build));
}

} // namespace JsonRead
