#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace vesk::fulltext {

// The inside of an "IN (...)" for a list of ids. Short lists get one "?"
// per id joined by ","; long ones (a content-type filter over a large
// library, a big collection) a single JSON array read by json_each, so
// SQLite's limit on bound variables is never reached.
struct SqlIdList
{
    QString placeholders; // goes between the parentheses
    QVariantList args;
};

inline constexpr qsizetype kMaxInlineIds = 500;

template <class Container, class ToJson, class ToVariant>
[[nodiscard]] SqlIdList makeSqlIdList(const Container &ids, ToJson toJson, ToVariant toVariant)
{
    SqlIdList out;
    if (qsizetype(ids.size()) <= kMaxInlineIds) {
        QStringList marks;
        marks.reserve(qsizetype(ids.size()));
        for (const auto &id : ids) {
            marks << QStringLiteral("?");
            out.args << toVariant(id);
        }
        out.placeholders = marks.join(QLatin1Char(','));
        return out;
    }
    QJsonArray array;
    for (const auto &id : ids)
        array.append(toJson(id));
    out.placeholders = QStringLiteral("SELECT value FROM json_each(?)");
    out.args << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    return out;
}

[[nodiscard]] inline SqlIdList sqlIdList(const QStringList &ids)
{
    return makeSqlIdList(
        ids, [](const QString &id) { return QJsonValue(id); }, [](const QString &id) { return QVariant(id); });
}

[[nodiscard]] inline SqlIdList sqlIdList(const std::vector<qint64> &ids)
{
    return makeSqlIdList(
        ids, [](qint64 id) { return QJsonValue(id); }, [](qint64 id) { return QVariant(id); });
}

} // namespace vesk::fulltext
