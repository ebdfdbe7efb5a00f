/*
 * Writes a backup's manifest as JSON text by hand and reads it back through Qt's JSON parser,
 * checking each required member before it is used. Decoding stops at the first problem and returns
 * a sentence that names it. The schema text is kept as written; turning it into a number is a
 * separate step for the caller.
 */
#include "backup/BackupManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace vesk {

namespace {

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArrayLiteral("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

QString missing(const char *key)
{
    return QStringLiteral("The member \"%1\" is missing.").arg(QLatin1String(key));
}

QString mistyped(const char *key, const char *type)
{
    return QStringLiteral("The member \"%1\" is not %2.").arg(QLatin1String(key), QLatin1String(type));
}

} // namespace

QByteArray BackupManifest::encode() const
{
    // Keys in code-point order.
    QByteArray out = "{\n  \"appVersion\" : ";
    appendJsonString(out, appVersion);
    out += ",\n  \"exportDate\" : ";
    appendJsonString(out, exportDate);
    out += ",\n  \"format\" : ";
    appendJsonString(out, format);
    out += ",\n  \"itemCount\" : ";
    out += QByteArray::number(itemCount);
    out += ",\n  \"schemaVersion\" : ";
    appendJsonString(out, schemaVersion);
    out += "\n}";
    return out;
}

Result<BackupManifest, QString> BackupManifest::decode(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("The data is not valid JSON (%1 at offset %2).")
            .arg(parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("The data is not a JSON object.");
    const QJsonObject object = document.object();

    BackupManifest manifest;
    // Pairs each key with the field it fills. The order decides which problem is reported when
    // several members are wrong.
    const struct
    {
        const char *key;
        QString BackupManifest::*field;
    } texts[] = {
        {"format", &BackupManifest::format},
        {"appVersion", &BackupManifest::appVersion},
        {"exportDate", &BackupManifest::exportDate},
        {"schemaVersion", &BackupManifest::schemaVersion},
    };
    for (const auto &[key, field] : texts) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return missing(key);
        if (!value.isString())
            return mistyped(key, "a string");
        manifest.*field = value.toString();
    }
    const QJsonValue count = object.value(QLatin1String("itemCount"));
    if (count.isUndefined())
        return missing("itemCount");
    // JSON numbers arrive as doubles: a whole number within 64 bits only.
    const double number = count.toDouble();
    // The bounds are -2^63 and 2^63. The lower one is a valid qint64 and passes; the upper one is
    // one too large, hence ">=". A number in quotes fails isDouble().
    if (!count.isDouble() || std::trunc(number) != number || number < -9.2233720368547758e18
        || number >= 9.2233720368547758e18)
        return mistyped("itemCount", "an integer");
    manifest.itemCount = count.toInteger(static_cast<qint64>(number)); // exact above 2^53
    return manifest;
}

// Gives 12 for "v12" and 3 for "-3", as the sign is skipped like other leading text. "12a" gives
// none, and so does "½3": the search stops at "½", which is numeric but no decimal digit.
std::optional<qint64> BackupManifest::schemaNumber(const QString &schemaVersion)
{
    const QList<uint> codePoints = schemaVersion.toUcs4();
    qsizetype start = 0;
    while (start < codePoints.size() && !QChar::isNumber(char32_t(codePoints[start])))
        ++start;
    if (start == codePoints.size())
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = start; i < codePoints.size(); ++i) {
        const uint c = codePoints[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = int(c - '0');
        // Tests before multiplying, so the value cannot overflow. With 922337203685477580 so far,
        // a digit 7 gives the largest qint64 and passes, while for 8 the limit drops to
        // 922337203685477579 and the text is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace vesk
