#pragma once

// The library's fixed vocabularies. ContentType, LinkMode, SyncStatus and
// ProcessingStatus are stored as their raw text (catalogue columns, JSON);
// LibrarySortOrder's raw values are its menu texts and are not stored.
// fromRawValue() is exact and case-sensitive (the former content types
// "embed" and "video" are no longer values); orDefault() gives the fixed
// fallback used when building models from rows.

#include "library/support/RawValue.h"

#include <QJsonValue>

namespace vesk {

enum class ContentType { pdf, html, markdown, audio, link };
enum class LinkMode { importedFile, importedURL, linkedURL };
enum class LibrarySortOrder { dateAdded, dateOpened, title, author, fileSize };
enum class SyncStatus { local, synced, pendingUpload, pendingDownload, conflict };
enum class ProcessingStatus { none, transcribing, transcribed, failed };

#define VESK_LIBRARY_ENUM(E)                                                     \
    [[nodiscard]] QString toRawValue(E value);                                   \
    template <>                                                                  \
    [[nodiscard]] std::optional<E> fromRawValue<E>(const QString &raw);          \
    template <>                                                                  \
    [[nodiscard]] QList<E> allCases<E>();

VESK_LIBRARY_ENUM(ContentType)
VESK_LIBRARY_ENUM(LinkMode)
VESK_LIBRARY_ENUM(LibrarySortOrder)
VESK_LIBRARY_ENUM(SyncStatus)
VESK_LIBRARY_ENUM(ProcessingStatus)

#undef VESK_LIBRARY_ENUM

// The fallback for stored text that is no raw value: pdf, importedFile,
// local, none.
[[nodiscard]] ContentType contentTypeOrDefault(const QString &raw);
[[nodiscard]] LinkMode linkModeOrDefault(const QString &raw);
[[nodiscard]] SyncStatus syncStatusOrDefault(const QString &raw);
[[nodiscard]] ProcessingStatus processingStatusOrDefault(const QString &raw);

// JSON form: the raw text. Decoding fails (nothing) for anything that is not
// a string holding a raw value.
template <typename E>
[[nodiscard]] QJsonValue toJson(E value)
{
    return QJsonValue(toRawValue(value));
}
template <typename E>
[[nodiscard]] std::optional<E> fromJson(const QJsonValue &json)
{
    if (!json.isString())
        return std::nullopt;
    return fromRawValue<E>(json.toString());
}

} // namespace vesk
