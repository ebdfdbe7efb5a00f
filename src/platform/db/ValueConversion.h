#pragma once

// The typed readers' conversions of one read value (null, qint64, double,
// QString or QByteArray), shared by Row and RowReader so both read alike:
// null gives the empty value, another storage class converts the way SQLite
// would. Inline: Row's readers run them for every value they read.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace vesk::db::conversion {

// SQLite's own text-to-number rule is lenient (leading number, else 0); this
// is close enough for values that were stored as text by mistake.
inline qint64 textToInt64(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return i;
    const double d = t.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

inline double textToReal(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

[[nodiscard]] inline QString toText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

[[nodiscard]] inline qint64 toInt64(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return qint64(v.toDouble()); // truncates, as CAST(x AS INTEGER) does
    case QMetaType::QString:
        return textToInt64(v.toString());
    case QMetaType::QByteArray:
        return textToInt64(QString::fromUtf8(v.toByteArray()));
    default:
        return v.isNull() ? 0 : v.toLongLong();
    }
}

[[nodiscard]] inline double toReal(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return double(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        return textToReal(v.toString());
    case QMetaType::QByteArray:
        return textToReal(QString::fromUtf8(v.toByteArray()));
    default:
        return v.isNull() ? 0.0 : v.toDouble();
    }
}

[[nodiscard]] inline QByteArray toBlob(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

} // namespace vesk::db::conversion
