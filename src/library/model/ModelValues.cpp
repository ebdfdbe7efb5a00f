/*
 * Turns stored text into ids and URLs, answering bad text with nothing or, in uuidOrRandom(), with
 * a random id.
 */
#include "library/model/ModelValues.h"

namespace vesk::model {

std::optional<QUuid> parseUuid(const QString &text)
{
    // QUuid also reads the braced form; stored ids never have it.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString() gives the null id for text it cannot read, so a null result counts only for the
    // all-zero text itself.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

QUuid uuidOrRandom(const QString &text)
{
    if (const auto id = parseUuid(text))
        return *id;
    return QUuid::createUuid();
}

std::optional<QUrl> parseUrl(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace vesk::model
