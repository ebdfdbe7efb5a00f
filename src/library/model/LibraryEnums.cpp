/*
 * Maps the library's enums to their raw texts and back. For each enum, a switch in toRawValue()
 * holds the texts and allCases() lists the values; fromRawValue() has no table of its own but
 * searches those two through lookup(). The orDefault functions sit on top and replace a failed
 * search with a fixed value.
 */
#include "library/model/LibraryEnums.h"

namespace vesk {

namespace {

// Encodes each listed case and compares the result with the text. A value missing from allCases()
// could therefore be written but not read back, so a new enumerator needs both its switch branch
// and its place in the list. The match is exact: "pdf" is found, "PDF" is not.
template <typename E>
std::optional<E> lookup(const QString &raw)
{
    for (E e : allCases<E>()) {
        if (toRawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

} // namespace

QString toRawValue(ContentType value)
{
    // There is no default branch, so a compiler can warn about an unhandled enumerator. A number
    // outside the enum reaches the null string below.
    switch (value) {
    case ContentType::pdf: return QStringLiteral("pdf");
    case ContentType::html: return QStringLiteral("html");
    case ContentType::markdown: return QStringLiteral("markdown");
    case ContentType::audio: return QStringLiteral("audio");
    case ContentType::link: return QStringLiteral("link");
    }
    return {};
}

template <>
QList<ContentType> allCases<ContentType>()
{
    // The order here is both the search order of lookup() and the order callers of allCases() see.
    return {ContentType::pdf, ContentType::html, ContentType::markdown, ContentType::audio, ContentType::link};
}

template <>
std::optional<ContentType> fromRawValue<ContentType>(const QString &raw)
{
    return lookup<ContentType>(raw);
}

// These texts are stored, so changing one makes existing rows unreadable as that value;
// linkModeOrDefault() would then turn them into importedFile.
QString toRawValue(LinkMode value)
{
    switch (value) {
    case LinkMode::importedFile: return QStringLiteral("importedFile");
    case LinkMode::importedURL: return QStringLiteral("importedURL");
    case LinkMode::linkedURL: return QStringLiteral("linkedURL");
    }
    return {};
}

template <>
QList<LinkMode> allCases<LinkMode>()
{
    return {LinkMode::importedFile, LinkMode::importedURL, LinkMode::linkedURL};
}

template <>
std::optional<LinkMode> fromRawValue<LinkMode>(const QString &raw)
{
    return lookup<LinkMode>(raw);
}

// Unlike the other enums here, the texts differ from the enumerator names: "Date Added" decodes to
// dateAdded, but "dateAdded" decodes to nothing.
QString toRawValue(LibrarySortOrder value)
{
    switch (value) {
    case LibrarySortOrder::dateAdded: return QStringLiteral("Date Added");
    case LibrarySortOrder::dateOpened: return QStringLiteral("Last Opened");
    case LibrarySortOrder::title: return QStringLiteral("Title");
    case LibrarySortOrder::author: return QStringLiteral("Author");
    case LibrarySortOrder::fileSize: return QStringLiteral("File Size");
    }
    return {};
}

template <>
QList<LibrarySortOrder> allCases<LibrarySortOrder>()
{
    return {LibrarySortOrder::dateAdded, LibrarySortOrder::dateOpened, LibrarySortOrder::title,
            LibrarySortOrder::author, LibrarySortOrder::fileSize};
}

template <>
std::optional<LibrarySortOrder> fromRawValue<LibrarySortOrder>(const QString &raw)
{
    return lookup<LibrarySortOrder>(raw);
}

// A changed text would make rows stored under the old one read as local through
// syncStatusOrDefault().
QString toRawValue(SyncStatus value)
{
    switch (value) {
    case SyncStatus::local: return QStringLiteral("local");
    case SyncStatus::synced: return QStringLiteral("synced");
    case SyncStatus::pendingUpload: return QStringLiteral("pendingUpload");
    case SyncStatus::pendingDownload: return QStringLiteral("pendingDownload");
    case SyncStatus::conflict: return QStringLiteral("conflict");
    }
    return {};
}

template <>
QList<SyncStatus> allCases<SyncStatus>()
{
    return {SyncStatus::local, SyncStatus::synced, SyncStatus::pendingUpload, SyncStatus::pendingDownload,
            SyncStatus::conflict};
}

template <>
std::optional<SyncStatus> fromRawValue<SyncStatus>(const QString &raw)
{
    return lookup<SyncStatus>(raw);
}

// "none" is an ordinary raw text: decoding it gives the value none, whereas unknown text gives an
// empty optional.
QString toRawValue(ProcessingStatus value)
{
    switch (value) {
    case ProcessingStatus::none: return QStringLiteral("none");
    case ProcessingStatus::transcribing: return QStringLiteral("transcribing");
    case ProcessingStatus::transcribed: return QStringLiteral("transcribed");
    case ProcessingStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

template <>
QList<ProcessingStatus> allCases<ProcessingStatus>()
{
    return {ProcessingStatus::none, ProcessingStatus::transcribing, ProcessingStatus::transcribed,
            ProcessingStatus::failed};
}

template <>
std::optional<ProcessingStatus> fromRawValue<ProcessingStatus>(const QString &raw)
{
    return lookup<ProcessingStatus>(raw);
}

// "video" matches no case, so it becomes pdf. The result does not tell a real "pdf" from a
// fallback; call fromRawValue() where that matters.
ContentType contentTypeOrDefault(const QString &raw)
{
    return fromRawValue<ContentType>(raw).value_or(ContentType::pdf);
}

LinkMode linkModeOrDefault(const QString &raw)
{
    return fromRawValue<LinkMode>(raw).value_or(LinkMode::importedFile);
}

SyncStatus syncStatusOrDefault(const QString &raw)
{
    return fromRawValue<SyncStatus>(raw).value_or(SyncStatus::local);
}

// Unknown text counts as no processing at all, not as failed.
ProcessingStatus processingStatusOrDefault(const QString &raw)
{
    return fromRawValue<ProcessingStatus>(raw).value_or(ProcessingStatus::none);
}

} // namespace vesk
