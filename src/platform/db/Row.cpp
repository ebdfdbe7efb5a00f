#include "platform/db/Row.h"

#include <QMetaType>

namespace vesk::db {

namespace {

// SQLite's own text-to-number rule is lenient (leading number, else 0); this
// is close enough for values that were stored as text by mistake.
qint64 textToInt64(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return i;
    const double d = t.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double textToReal(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

} // namespace

Row::Row(QStringList columns, std::vector<QVariant> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{
}

QVariant Row::value(int index) const
{
    if (index < 0 || index >= int(m_values.size()))
        return {};
    return m_values[size_t(index)];
}

QVariant Row::value(const QString &name) const
{
    return value(int(m_columns.indexOf(name)));
}

QString Row::text(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::optional<QString> Row::optText(const QString &name) const
{
    if (isNull(name))
        return std::nullopt;
    return text(name);
}

qint64 Row::int64(const QString &name) const
{
    const QVariant v = value(name);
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

std::optional<qint64> Row::optInt64(const QString &name) const
{
    if (isNull(name))
        return std::nullopt;
    return int64(name);
}

double Row::real(const QString &name) const
{
    const QVariant v = value(name);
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

std::optional<double> Row::optReal(const QString &name) const
{
    if (isNull(name))
        return std::nullopt;
    return real(name);
}

QByteArray Row::blob(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

} // namespace vesk::db
