// Raw values of the library enumerations and their fallbacks for stored
// text outside them.

#include "library/model/LibraryEnums.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vesk;

namespace {

// Pins the stored spelling of the enumerators with literal lists, then converts values back from
// text and from JSON. raws() keeps the order of allCases<E>(), so a list comparison fails on a
// renamed, added, dropped or moved case alike. Strict lookups answer nullopt for text they don't
// know, while the OrDefault functions put a fixed case in its place.
template <typename E>
QStringList raws()
{
    QStringList out;
    for (E e : allCases<E>())
        out << toRawValue(e);
    return out;
}

// Two cases sharing one text would fail here, since a text can lead back to one case alone.
template <typename E>
void expectRoundTrips()
{
    for (E e : allCases<E>()) {
        EXPECT_EQ(fromRawValue<E>(toRawValue(e)), e);
        EXPECT_EQ(fromJson<E>(toJson(e)), e);
    }
}

TEST(LibraryEnums, RawValuesInDeclarationOrder)
{
    EXPECT_EQ(raws<ContentType>(), (QStringList{"pdf", "html", "markdown", "audio", "link"}));
    EXPECT_EQ(raws<LinkMode>(), (QStringList{"importedFile", "importedURL", "linkedURL"}));
    EXPECT_EQ(raws<LibrarySortOrder>(), (QStringList{"Date Added", "Last Opened", "Title", "Author", "File Size"}));
    EXPECT_EQ(raws<SyncStatus>(), (QStringList{"local", "synced", "pendingUpload", "pendingDownload", "conflict"}));
    EXPECT_EQ(raws<ProcessingStatus>(), (QStringList{"none", "transcribing", "transcribed", "failed"}));
    // The stored text need not resemble the enumerator: dateOpened is kept as "Last Opened".
    EXPECT_EQ(fromRawValue<LibrarySortOrder>("Last Opened"), LibrarySortOrder::dateOpened);
    expectRoundTrips<ContentType>();
    expectRoundTrips<LinkMode>();
    expectRoundTrips<SyncStatus>();
    expectRoundTrips<ProcessingStatus>();
}

TEST(LibraryEnums, MatchIsExactAndRemovedTypesAreGone)
{
    EXPECT_EQ(fromRawValue<ContentType>("pdf"), ContentType::pdf);
    // A lookup that folded case or trimmed blanks would accept some of these. The streamed text
    // tells which one failed.
    for (const char *bad : {"PDF", "Pdf", " pdf", "embed", "video", ""})
        EXPECT_EQ(fromRawValue<ContentType>(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(fromRawValue<LinkMode>("importedurl"), std::nullopt);
}

TEST(LibraryEnums, StoredTextOutsideTheEnumerationReadsAsTheDefault)
{
    EXPECT_EQ(contentTypeOrDefault("embed"), ContentType::pdf);
    // A known text has to pass through, which shows that the default isn't returned for
    // everything.
    EXPECT_EQ(contentTypeOrDefault("audio"), ContentType::audio);
    EXPECT_EQ(linkModeOrDefault("symlink"), LinkMode::importedFile);
    EXPECT_EQ(syncStatusOrDefault(""), SyncStatus::local);
    EXPECT_EQ(processingStatusOrDefault("queued"), ProcessingStatus::none);
}

TEST(LibraryEnums, JsonFormIsTheRawText)
{
    QJsonObject o{{"mode", toJson(LinkMode::importedURL)}};
    EXPECT_EQ(QJsonDocument(o).toJson(QJsonDocument::Compact), R"({"mode":"importedURL"})");
    EXPECT_EQ(fromJson<LinkMode>(QJsonValue("linked")), std::nullopt);
    // A number isn't taken as a position: 1 gives nullopt, not importedURL, the second case.
    EXPECT_EQ(fromJson<LinkMode>(QJsonValue(1)), std::nullopt);
}

} // namespace
