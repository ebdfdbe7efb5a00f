// Library items and attachments: conversions from rows and their fallbacks,
// file locations (also for rows that try to point elsewhere), primary
// attachment, symbols, equality and the reference record's year.

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemList.h"
#include "library/model/CSLItemJson.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vesk;

namespace {

// Both keys are eight upper-case letters and digits. The location tests depend on that form: the
// same attachment key in lower case gets no path at all.
constexpr auto kItemKey = "AB12CD34";
constexpr auto kAttachmentKey = "ZZ99YY88";

// Gives a complete row with the raw strings a catalog row holds, so that a test can spoil one
// field and leave the rest readable. sourceURL stays unset until a test fills it.
AttachmentRecord attachmentRow(const QString &contentType = QStringLiteral("pdf"),
                               const QString &linkMode = QStringLiteral("importedFile"),
                               const QString &fileName = QStringLiteral("paper.pdf"))
{
    AttachmentRecord row;
    // Upper case and without braces. The same id in braces is refused further down, so adding
    // braces here would give the parsed attachments random ids.
    row.id = QStringLiteral("3F2A9C1E-0B7D-4E5F-9A8B-1C2D3E4F5A6B");
    row.itemId = QStringLiteral("11111111-2222-3333-4444-555555555555");
    row.storageKey = QString::fromLatin1(kAttachmentKey);
    row.fileName = fileName;
    row.contentType = contentType;
    row.linkMode = linkMode;
    row.fileSize = 1234;
    row.pageCount = 7;
    row.isPrimary = true;
    row.createdAt = row.updatedAt = QStringLiteral("2024-01-02T03:04:05.678Z");
    return row;
}

// Each call makes a new id but reuses the same two storage keys, so tests tell these attachments
// apart by id and not by folder.
Attachment attachment(ContentType type, bool primary = false, qint64 size = 0)
{
    Attachment a;
    a.id = QUuid::createUuid();
    a.storageKey = QString::fromLatin1(kAttachmentKey);
    a.itemStorageKey = QString::fromLatin1(kItemKey);
    a.fileName = QStringLiteral("file");
    a.contentType = type;
    a.isPrimary = primary;
    a.fileSize = size;
    return a;
}

// --- Attachment rows

struct AttachmentRowCase
{
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits or underscores.
    const char *name;
    QString contentType;
    QString linkMode;
    // Unset stands for a row without a value, while a set but empty string is a value with no
    // text. Both are expected to give no URL.
    std::optional<QString> sourceURL;
    ContentType expectedType;
    LinkMode expectedMode;
    std::optional<QUrl> expectedURL;
};

class AttachmentFromRow : public testing::TestWithParam<AttachmentRowCase>
{
};

// Reads one row per case and checks the converted fields together, so a fallback in one field must
// not disturb its neighbours. A row with an unknown type, for example, still keeps its size of
// 1234 and its 7 pages.
TEST_P(AttachmentFromRow, ReadsOrFallsBack)
{
    const AttachmentRowCase &c = GetParam();
    AttachmentRecord row = attachmentRow(c.contentType, c.linkMode);
    row.sourceURL = c.sourceURL;
    const Attachment a = Attachment::fromRecord(row, QStringLiteral("ITEMKEY1"));
    EXPECT_EQ(a.contentType, c.expectedType);
    EXPECT_EQ(a.linkMode, c.expectedMode);
    EXPECT_EQ(a.sourceURL, c.expectedURL);
    EXPECT_EQ(a.id, QUuid::fromString(row.id));
    // The item's key comes from the argument. The row itself knows its item by itemId, a UUID,
    // which is no use for building a folder path.
    EXPECT_EQ(a.itemStorageKey, "ITEMKEY1");
    EXPECT_EQ(a.storageKey, row.storageKey);
    EXPECT_EQ(a.fileName, row.fileName);
    EXPECT_EQ(a.fileSize, 1234);
    EXPECT_EQ(a.pageCount, 7);
    EXPECT_TRUE(a.isPrimary);
}

// An unknown content type such as "video" falls back to pdf and an unknown link mode such as
// "linked_url" to importedFile, each without touching the other. Text that is no URL gives no URL,
// but the row stays a link with mode linkedURL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentFromRow,
    testing::Values(
        AttachmentRowCase{"KnownValues", "html", "linkedURL", QStringLiteral("https://example.org/a?b=1"),
                          ContentType::html, LinkMode::linkedURL, QUrl(QStringLiteral("https://example.org/a?b=1"))},
        AttachmentRowCase{"FormerVideoType", "video", "importedURL", std::nullopt, ContentType::pdf,
                          LinkMode::importedURL, std::nullopt},
        AttachmentRowCase{"PdfInCapitals", "PDF", "importedFile", std::nullopt, ContentType::pdf,
                          LinkMode::importedFile, std::nullopt},
        AttachmentRowCase{"UnknownLinkMode", "markdown", "linked_url", std::nullopt, ContentType::markdown,
                          LinkMode::importedFile, std::nullopt},
        AttachmentRowCase{"InvalidURL", "link", "linkedURL", QStringLiteral("not a url"), ContentType::link,
                          LinkMode::linkedURL, std::nullopt},
        AttachmentRowCase{"EmptyURL", "audio", "importedFile", QString(), ContentType::audio,
                          LinkMode::importedFile, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// A row whose id can't be read still gives a usable attachment, but with a new id at each read.
// Such an id must not be kept to find the same attachment again after a reload.
TEST(AttachmentFromRow, UnparsableIdIsFreshAtEveryRead)
{
    // The third id is a valid UUID in braces. QUuid::fromString would accept it, so fromRecord is
    // stricter than Qt about the form of the text.
    for (const char *bad : {"not-a-uuid", "", "{3F2A9C1E-0B7D-4E5F-9A8B-1C2D3E4F5A6B}"}) {
        AttachmentRecord row = attachmentRow();
        row.id = QString::fromLatin1(bad);
        const Attachment first = Attachment::fromRecord(row, QString::fromLatin1(kItemKey));
        const Attachment second = Attachment::fromRecord(row, QString::fromLatin1(kItemKey));
        EXPECT_FALSE(first.id.isNull()) << bad;
        EXPECT_NE(first.id, second.id) << bad;
    }
}

// The replacement for an unreadable id is random and would not match the parsed value, so equality
// here shows that the lower-case text was really read.
TEST(AttachmentFromRow, LowerCaseIdParses)
{
    AttachmentRecord row = attachmentRow();
    row.id = row.id.toLower();
    EXPECT_EQ(Attachment::fromRecord(row, QString()).id, QUuid::fromString(row.id));
}

// --- File locations

struct LocationCase
{
    // Cases fill these members by position. The two keys have defaults but stand before the
    // expected name, so a case that gives an expected name has to write both keys as well.
    const char *name;
    ContentType type;
    LinkMode mode;
    QString fileName;
    // Decides the result for a PDF, which uses its named file if that exists and document.pdf
    // otherwise. The other types take no notice of it.
    bool namedFileExists;
    QString itemKey = QString::fromLatin1(kItemKey);
    QString attachmentKey = QString::fromLatin1(kAttachmentKey);
    // Relative to the attachment folder; nothing when no location may be given.
    std::optional<QString> expected;
};

class AttachmentLocation : public testing::TestWithParam<LocationCase>
{
protected:
    // A member, so that it is in place before the test body asks for the first folder and goes
    // away with the fixture.
    test::TempHome home;
};

TEST_P(AttachmentLocation, ResolvesInsideTheAttachmentFolder)
{
    const LocationCase &c = GetParam();
    // Built from the two good keys even when the case has a bad one. The folder therefore exists
    // in all cases, and a missing location can't be put down to a missing folder.
    const QString folder = CatalogDatabase::attachmentDirectory(QString::fromLatin1(kItemKey),
                                                                QString::fromLatin1(kAttachmentKey));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.namedFileExists) {
        // Also a file where an escaping name would lead, to show it is not used.
        QFile named(QDir(folder).filePath(c.fileName));
        // Opening for writing creates the file, and it stays empty because its existence is all
        // that counts. For "../escape.pdf" it lands in the parent of the attachment folder.
        ASSERT_TRUE(named.open(QIODevice::WriteOnly)) << qPrintable(named.fileName());
    }

    // Filled by hand and not through fromRecord, so the check on keys and names is shown to happen
    // when the path is asked for, whatever way the fields were set.
    Attachment a;
    a.itemStorageKey = c.itemKey;
    a.storageKey = c.attachmentKey;
    a.fileName = c.fileName;
    a.contentType = c.type;
    a.linkMode = c.mode;

    // Path and URL have to agree: where filePath() gives nothing, fileURL() is an empty URL and
    // not one made from a partial path.
    if (!c.expected) {
        EXPECT_EQ(a.filePath(), std::nullopt);
        EXPECT_TRUE(a.fileURL().isEmpty());
        return;
    }
    // Compared as plain text, so filePath() must return the folder, one slash and the name, with
    // no other spelling of the same place.
    const QString expected = folder + QLatin1Char('/') + *c.expected;
    EXPECT_EQ(a.filePath(), expected);
    EXPECT_EQ(a.fileURL(), QUrl::fromLocalFile(expected));
}

// A link, or a web page in linkedURL mode, lives in metadata.json even if a file with the row's
// name exists. An imported page, markdown and audio use the row's name without looking for the
// file. A name that leads out of the folder, or a markdown file's empty one, can't be used: a PDF
// then still has document.pdf to fall back on, while markdown and audio get no location. A bad
// item or attachment key leaves no folder to fall back to, so there even a PDF gets nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentLocation,
    testing::Values(
        LocationCase{"PdfNamedFileExists", ContentType::pdf, LinkMode::importedFile, "paper.pdf", true, kItemKey,
                     kAttachmentKey, QStringLiteral("paper.pdf")},
        LocationCase{"PdfNamedFileMissing", ContentType::pdf, LinkMode::importedFile, "paper.pdf", false, kItemKey,
                     kAttachmentKey, QStringLiteral("document.pdf")},
        LocationCase{"PdfWithLinkedMode", ContentType::pdf, LinkMode::linkedURL, "paper.pdf", true, kItemKey,
                     kAttachmentKey, QStringLiteral("paper.pdf")},
        LocationCase{"LinkWithFileName", ContentType::link, LinkMode::linkedURL, "page.html", true, kItemKey,
                     kAttachmentKey, QStringLiteral("metadata.json")},
        LocationCase{"HtmlLinked", ContentType::html, LinkMode::linkedURL, "page.html", true, kItemKey,
                     kAttachmentKey, QStringLiteral("metadata.json")},
        LocationCase{"HtmlImportedURL", ContentType::html, LinkMode::importedURL, "page.html", false, kItemKey,
                     kAttachmentKey, QStringLiteral("page.html")},
        LocationCase{"HtmlImportedFile", ContentType::html, LinkMode::importedFile, "page.html", false, kItemKey,
                     kAttachmentKey, QStringLiteral("page.html")},
        LocationCase{"Markdown", ContentType::markdown, LinkMode::importedFile, "notes.md", false, kItemKey,
                     kAttachmentKey, QStringLiteral("notes.md")},
        LocationCase{"Audio", ContentType::audio, LinkMode::importedFile, "talk.m4a", false, kItemKey,
                     kAttachmentKey, QStringLiteral("talk.m4a")},
        // Rows that try to lead out of the folder.
        LocationCase{"PdfEscapingNameFallsBack", ContentType::pdf, LinkMode::importedFile, "../escape.pdf", true,
                     kItemKey, kAttachmentKey, QStringLiteral("document.pdf")},
        LocationCase{"MarkdownEscapingName", ContentType::markdown, LinkMode::importedFile, "../../../.bashrc",
                     false, kItemKey, kAttachmentKey, std::nullopt},
        LocationCase{"MarkdownEmptyName", ContentType::markdown, LinkMode::importedFile, "", false, kItemKey,
                     kAttachmentKey, std::nullopt},
        LocationCase{"AudioParentName", ContentType::audio, LinkMode::importedFile, "..", false, kItemKey,
                     kAttachmentKey, std::nullopt},
        LocationCase{"ItemKeyEscapes", ContentType::markdown, LinkMode::importedFile, "notes.md", false, "../..",
                     kAttachmentKey, std::nullopt},
        LocationCase{"AttachmentKeyEscapes", ContentType::link, LinkMode::linkedURL, "x", false, kItemKey,
                     "../../x", std::nullopt},
        LocationCase{"PdfLowerCaseKey", ContentType::pdf, LinkMode::importedFile, "paper.pdf", false, kItemKey,
                     "zz99yy88", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Primary attachment and item locations

TEST(LibraryItemPrimary, FirstMarkedElseFirst)
{
    LibraryItem item;
    item.storageKey = QString::fromLatin1(kItemKey);
    // Without attachments the result is a null pointer, which callers have to test before they use
    // it.
    EXPECT_EQ(item.primaryAttachment(), nullptr);

    // The marked PDF stands second, so returning the first attachment would fail here.
    item.attachments = {attachment(ContentType::html), attachment(ContentType::pdf, true)};
    EXPECT_EQ(item.primaryAttachment()->id, item.attachments[1].id);

    // Nothing stops two attachments from being marked. The first marked one in list order wins,
    // here index 1 and not index 2.
    item.attachments = {attachment(ContentType::html), attachment(ContentType::pdf, true),
                        attachment(ContentType::audio, true)};
    EXPECT_EQ(item.primaryAttachment()->id, item.attachments[1].id);

    // With no mark at all the first attachment stands in, so an item that has attachments has a
    // primary one too.
    item.attachments = {attachment(ContentType::audio), attachment(ContentType::pdf)};
    EXPECT_EQ(item.primaryAttachment()->id, item.attachments[0].id);
}

// Follows primaryFilePath() through its three outcomes: the storage folder when there are no
// attachments, the primary attachment's file when there is one, and nothing when the item's key
// can't name a folder.
TEST(LibraryItemPrimary, FileOfPrimaryOrStorageFolder)
{
    test::TempHome home;
    LibraryItem item;
    item.storageKey = QString::fromLatin1(kItemKey);
    EXPECT_EQ(item.primaryFilePath(), CatalogDatabase::storageDirectory(QString::fromLatin1(kItemKey)));
    EXPECT_EQ(item.primaryFileURL(), QUrl::fromLocalFile(CatalogDatabase::storageDirectory(item.storageKey)));
    // The cover belongs to an attachment's folder, so there is no storage folder fallback for it
    // as there is for the file.
    EXPECT_EQ(item.coverFilePath(), std::nullopt);

    // Both attachments have the same storage key and so the same folder. The file name shows which
    // was chosen: the link gives metadata.json, the markdown one would give "file".
    item.attachments = {attachment(ContentType::markdown), attachment(ContentType::link, true)};
    const QString folder = CatalogDatabase::attachmentDirectory(item.storageKey, QString::fromLatin1(kAttachmentKey));
    EXPECT_EQ(item.primaryFilePath(), folder + "/metadata.json");
    // The test creates no cover.webp, so a returned path is no promise that the file exists.
    EXPECT_EQ(item.coverFilePath(), folder + "/cover.webp");

    // The attachments have to go first, because the storage folder is used for an item that has
    // none. The key then climbs out of the storage root and is refused for path and URL alike.
    item.attachments.clear();
    item.storageKey = QStringLiteral("../../..");
    EXPECT_EQ(item.primaryFilePath(), std::nullopt);
    EXPECT_TRUE(item.primaryFileURL().isEmpty());
}

// --- Symbols

struct AttachmentIconCase
{
    const char *name;
    ContentType type;
    LinkMode mode;
    // Text and not QUrl, so the cases stay short. When unset, the attachment keeps no URL at all,
    // which is a case of its own for a linked attachment.
    std::optional<QString> url;
    QString expected;
};

class AttachmentIcon : public testing::TestWithParam<AttachmentIconCase>
{
};

// The rules overlap, so their order is what counts. A linked PDF on a video site fits both the PDF
// rule and the video rule, and must come out as "globe" because the PDF rule is asked first.
TEST_P(AttachmentIcon, FirstRuleThatApplies)
{
    const AttachmentIconCase &c = GetParam();
    Attachment a = attachment(c.type);
    a.linkMode = c.mode;
    if (c.url)
        a.sourceURL = QUrl(*c.url);
    EXPECT_EQ(a.iconName(), c.expected);
}

// A PDF from the web, linked or downloaded, is a globe. Other linked attachments go by host: a
// video site gives play.rectangle in any letter case, another host gives link. Without a host, as
// in a file URL, or without a URL, the content type decides, so linked audio shows headphones. The
// host is not asked for an imported page, which is why the one from youtube.com is still a globe.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentIcon,
    testing::Values(
        AttachmentIconCase{"DownloadedPdf", ContentType::pdf, LinkMode::importedURL, "https://arxiv.org/a.pdf",
                           "globe"},
        AttachmentIconCase{"LinkedPdfToVideoSite", ContentType::pdf, LinkMode::linkedURL,
                           "https://www.youtube.com/watch?v=1", "globe"},
        AttachmentIconCase{"VideoHostInCapitals", ContentType::link, LinkMode::linkedURL,
                           "https://WWW.YOUTUBE.COM/watch?v=1", "play.rectangle"},
        AttachmentIconCase{"VideoShortLink", ContentType::html, LinkMode::linkedURL, "https://youtu.be/x",
                           "play.rectangle"},
        AttachmentIconCase{"OtherHost", ContentType::html, LinkMode::linkedURL, "https://example.org/", "link"},
        AttachmentIconCase{"LinkedWithoutHost", ContentType::html, LinkMode::linkedURL, "file:///tmp/a.html",
                           "globe"},
        AttachmentIconCase{"LinkedWithoutURL", ContentType::audio, LinkMode::linkedURL, std::nullopt,
                           "headphones"},
        AttachmentIconCase{"PlainPdf", ContentType::pdf, LinkMode::importedFile, std::nullopt, "doc.fill"},
        AttachmentIconCase{"ImportedWebPage", ContentType::html, LinkMode::importedURL, "https://youtube.com/x",
                           "globe"},
        AttachmentIconCase{"Markdown", ContentType::markdown, LinkMode::importedFile, std::nullopt, "doc.text"},
        AttachmentIconCase{"Link", ContentType::link, LinkMode::importedFile, std::nullopt, "link"}),
    [](const auto &info) { return std::string(info.param.name); });

// Walks down the same item from the weakest source to the strongest: no information at all, then
// the primary attachment, then the type in the reference record.
TEST(LibraryItemIcon, ReferenceTypeThenPrimaryContent)
{
    LibraryItem item;
    EXPECT_EQ(item.iconName(), "doc.fill");
    // The audio file is second but marked, so the symbol comes from the primary attachment and not
    // from the first.
    item.attachments = {attachment(ContentType::pdf), attachment(ContentType::audio, true)};
    EXPECT_EQ(item.iconName(), "headphones");

    // A record whose type is unknown must not hide the attachment's symbol, so the result stays
    // headphones.
    item.referenceMetadata = ReferenceMetadata{CSLItem(QStringLiteral("not-a-type"))};
    EXPECT_EQ(item.iconName(), "headphones");

    item.referenceMetadata = ReferenceMetadata{CSLItem(QStringLiteral("book"))};
    EXPECT_EQ(item.iconName(), symbolName(CSLItemType::book));
    // The reference type needs no attachment, so the symbol stays when the last one is gone.
    item.attachments.clear();
    EXPECT_EQ(item.iconName(), symbolName(CSLItemType::book));
}

// --- Equality

TEST(LibraryItemEquality, OnlyTheListedFieldsCount)
{
    LibraryItem a;
    a.id = QUuid::createUuid();
    a.title = QStringLiteral("Deep Learning");
    a.author = QStringLiteral("Goodfellow");
    a.citeKey = QStringLiteral("goodfellow2016");

    // The copy keeps id, title, author and cite key. The five fields changed below don't count, so
    // two items can compare equal while their attachments differ; code that must notice such a
    // change can't rely on ==.
    LibraryItem b = a;
    b.lastOpenedAt = QDateTime::currentDateTimeUtc();
    b.attachments = {attachment(ContentType::pdf)};
    b.storageKey = QStringLiteral("OTHERKEY");
    b.referenceMetadata = ReferenceMetadata{CSLItem(QStringLiteral("book"))};
    b.extra = QStringLiteral("x");
    EXPECT_EQ(a, b);
    // Equal items must have equal hashes or QHash and QSet would miss them, so a field that ==
    // ignores must stay out of the hash too.
    EXPECT_EQ(qHash(a), qHash(b));

    // Starts from a new copy of a for each change, so one difference at a time has to be enough to
    // make the items unequal.
    const auto differs = [&](auto change) {
        LibraryItem c = a;
        change(c);
        return !(a == c);
    };
    // Just the case of one letter changes, so titles are compared exactly and not as the title
    // sort order compares them.
    EXPECT_TRUE(differs([](LibraryItem &c) { c.title = QStringLiteral("Deep learning"); }));
    EXPECT_TRUE(differs([](LibraryItem &c) { c.author.clear(); }));
    EXPECT_TRUE(differs([](LibraryItem &c) { c.citeKey.reset(); }));
    EXPECT_TRUE(differs([](LibraryItem &c) { c.processingStatus = ProcessingStatus::failed; }));
    EXPECT_TRUE(differs([](LibraryItem &c) { c.propertyValues.append(PropertyValue{}); }));
    EXPECT_TRUE(differs([](LibraryItem &c) { c.collections.append(PDFCollection{}); }));
    // Still the same hash: it is the id's alone.
    LibraryItem renamed = a;
    renamed.title = QStringLiteral("Other");
    EXPECT_EQ(qHash(renamed), qHash(a));
}

// Copies of an item share its reference record; a change through one copy
// gives that copy a record of its own and leaves the others as they were.
TEST(SharedRecord, CopiesShareAndAChangeDetaches)
{
    LibraryItem item;
    CSLItem record(QStringLiteral("book"));
    record.setField(QStringLiteral("Quiet Rivers"), CSLFieldKey::title);
    // The record is copied in, because the same one is used again below to build an equal but
    // separate record.
    item.referenceMetadata = ReferenceMetadata{record};
    LibraryItem copy = item;
    ASSERT_TRUE(copy.referenceMetadata.has_value());
    // Comparing addresses shows that there is one record and not two equal ones. Both sides are
    // read as const, since access through a non-const item may detach and would then give two
    // addresses.
    EXPECT_EQ(&*std::as_const(copy).referenceMetadata, &*std::as_const(item).referenceMetadata);

    // The non-const arrow is where the copy gets its own record, before setField changes the
    // title. Without that step the original would become "Loud Rivers" too.
    copy.referenceMetadata->cslItem.setField(QStringLiteral("Loud Rivers"), CSLFieldKey::title);
    EXPECT_EQ(item.referenceMetadata->cslItem.title(), QStringLiteral("Quiet Rivers"));
    EXPECT_EQ(copy.referenceMetadata->cslItem.title(), QStringLiteral("Loud Rivers"));
    EXPECT_FALSE(item.referenceMetadata == copy.referenceMetadata);

    // Equal records compare equal whether or not they are shared; none is
    // none, and converts to an empty std::optional.
    LibraryItem same;
    // Built separately from the same record, so it shares nothing with item and equality has to
    // compare the contents.
    same.referenceMetadata = ReferenceMetadata{record};
    EXPECT_TRUE(same.referenceMetadata == item.referenceMetadata);
    copy.referenceMetadata = std::nullopt;
    EXPECT_TRUE(copy.referenceMetadata == std::nullopt);
    EXPECT_FALSE(std::optional<ReferenceMetadata>(copy.referenceMetadata).has_value());
    // Behaves as std::optional does: value() on an empty one throws and does not return a default
    // record.
    EXPECT_THROW((void)std::as_const(copy).referenceMetadata.value(), std::bad_optional_access);
    EXPECT_TRUE(item.referenceMetadata.has_value()) << "clearing one copy leaves the other";
}

namespace {
// Each item gets its own id, so two items with the same title can still be told apart. To compare
// a table with a plain list, the same item has to go into both.
LibraryItem titled(const QString &title)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    return item;
}
// Goes through the table by iterator, so it checks another path than at() or toList().
QStringList titlesOf(const LibraryItemTable &table)
{
    QStringList titles;
    for (const LibraryItem &item : table)
        titles << item.title;
    return titles;
}
} // namespace

// A list of positions shows the table's own items, in the order given,
// and stays what it was when the store changes its table afterwards.
TEST(LibraryItemListPositions, ReadsThroughTheTableAndKeepsItsState)
{
    QList<LibraryItem> source;
    for (const char *title : {"a", "b", "c", "d"})
        source.append(titled(QString::fromLatin1(title)));
    auto table = std::make_shared<LibraryItemTable>(source);
    // Positions are indexes into the table and need not be sorted: 3, 0, 2 reads d, a, c. The list
    // holds on to the table it was given, so it stays readable when the variable moves on to
    // another.
    const LibraryItemList list(table, {3, 0, 2});
    ASSERT_EQ(list.size(), 3);
    QStringList titles;
    for (const LibraryItem &item : list)
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"d", "a", "c"}));
    // Position 1 of the list is row 0 of the table, and the equal addresses prove that it is the
    // same object.
    EXPECT_EQ(&list.at(1), &table->at(0)) << "no item copied";
    EXPECT_EQ(list.toList().size(), 3);
    EXPECT_EQ(list.toList().front().title, QStringLiteral("d"));

    // The store's change: a table of its own first, as LibraryStore does.
    table = std::make_shared<LibraryItemTable>(*table);
    // Works on the new table. Had the old one been changed in place, the list's position 3 would
    // now point past the end of three rows.
    table->removeAt(3);
    table->replace(0, titled(QStringLiteral("changed")));
    EXPECT_EQ(list.front().title, QStringLiteral("d"));
    EXPECT_EQ(list.at(1).title, QStringLiteral("a"));
    EXPECT_EQ(titlesOf(*table), (QStringList{"changed", "b", "c"}));

    // A list made from plain items shows all of them in their own order, with no positions given.
    const LibraryItemList whole(source);
    EXPECT_EQ(whole.size(), 4);
    EXPECT_EQ(whole.at(3).title, QStringLiteral("d"));
    EXPECT_TRUE(LibraryItemList().isEmpty());
}

// A changed copy of a long table copies the run it changed and shares the
// rest, and the original reads as before.
TEST(LibraryItemTableSharing, AChangeCopiesOneRunAndLeavesTheOriginal)
{
    QList<LibraryItem> items;
    // Long enough to need several runs. The checks below count on rows 5 and 6 being in one run
    // and row 900 in another, which matters to anyone who changes the run length.
    for (int i = 0; i < 1000; ++i)
        items.append(titled(QString::number(i)));
    const LibraryItemTable original(items);
    LibraryItemTable changed = original;
    changed.replace(5, titled(QStringLiteral("five")));
    EXPECT_EQ(original.at(5).title, QStringLiteral("5"));
    EXPECT_EQ(changed.at(5).title, QStringLiteral("five"));
    // Row 6 was not replaced, yet its address differs, because a run is copied as a whole.
    // References into a table don't carry over to its changed copy.
    EXPECT_NE(&changed.at(6), &original.at(6)) << "the changed run is the copy's own";
    EXPECT_EQ(&changed.at(900), &original.at(900)) << "other runs stay shared";
    EXPECT_EQ(original.toList(), items);
}

// Inserts and removals anywhere (runs splitting and emptying) keep the
// order a plain list would have, by index and by iteration alike.
TEST(LibraryItemTableOrder, InsertsAndRemovalsMatchAPlainList)
{
    QList<LibraryItem> expected;
    for (int i = 0; i < 300; ++i)
        expected.append(titled(QString::number(i)));
    // The plain list is the model: from here on it gets the same changes as the table, and the two
    // must never drift apart.
    LibraryItemTable table(expected);
    for (int i = 0; i < 700; ++i) {
        // Steps of 37 spread the inserts over the whole table. The + 1 allows the position after
        // the last row: for i = 10 the list has 310 items and 370 % 311 gives row 59.
        const qsizetype at = (i * 37) % (expected.size() + 1);
        const LibraryItem item = titled(QStringLiteral("new %1").arg(i));
        expected.insert(at, item);
        table.insert(at, item);
    }
    // Inserting at size() appends. The item is then read back from the table, so both sides hold
    // the same id.
    table.insert(table.size(), titled(QStringLiteral("last")));
    expected.append(table.at(table.size() - 1));
    for (int i = 0; i < 900; ++i) {
        // No + 1 here, since there is nothing to remove after the last row. The 900 removals start
        // from 1001 items and leave 101, so the divisor can't reach zero.
        const qsizetype at = (i * 53) % expected.size();
        expected.removeAt(at);
        table.removeAt(at);
    }
    // Stops the test when the sizes differ, because the loop below would otherwise read past the
    // end of the table.
    ASSERT_EQ(table.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(table.at(i).id, expected.at(i).id) << i;
    EXPECT_EQ(table.toList(), expected);
    QStringList titles;
    for (const LibraryItem &item : expected)
        titles << item.title;
    EXPECT_EQ(titlesOf(table), titles);
    // Removing from the front until nothing is left empties the runs one by one. An empty table
    // must have begin() equal to end() and still take an insert at 0.
    while (!table.isEmpty())
        table.removeAt(0);
    EXPECT_EQ(table.begin(), table.end());
    table.insert(0, titled(QStringLiteral("again")));
    EXPECT_EQ(titlesOf(table), QStringList{QStringLiteral("again")});
}

// Unlike an item, an attachment compares by its details as well as its id. b is reset to a before
// each further change, so the differences don't add up and hide one another.
TEST(AttachmentEquality, EveryFieldCounts)
{
    const Attachment a = attachment(ContentType::pdf, true, 10);
    EXPECT_EQ(a, a);
    // Hashes a copy, so the hash has to depend on the values and not on where the attachment is
    // stored.
    EXPECT_EQ(qHash(a), qHash(Attachment(a)));
    Attachment b = a;
    b.itemStorageKey = QStringLiteral("OTHERKEY");
    EXPECT_NE(a, b);
    b = a;
    b.sourceURL = QUrl(QStringLiteral("https://example.org"));
    EXPECT_NE(a, b);
    b = a;
    b.pageCount = 1;
    EXPECT_NE(a, b);
}

// --- Item from its row

TEST(LibraryItemFromRow, FieldsAndFallbacks)
{
    ItemRecord row;
    // Not a UUID, so the item gets a new id at each read, as an attachment does. The second read
    // below checks that the two differ.
    row.id = QStringLiteral("garbage");
    row.storageKey = QString::fromLatin1(kItemKey);
    row.title = QStringLiteral("T");
    row.author = QStringLiteral("A");
    // Month 13 has the right shape but is no date, so the form of the text alone is not enough.
    // dateAdded then takes the read time passed in.
    row.createdAt = QStringLiteral("2024-13-01T00:00:00.000Z");
    row.lastOpenedAt = QStringLiteral("2024-05-01T10:00:00Z"); // no milliseconds: not a stored date
    row.deletedAt = QStringLiteral("2024-05-02T10:00:00.500Z");
    // The capital S matters: status words are matched exactly, and an unknown one counts as local.
    row.syncStatus = QStringLiteral("Synced");
    row.processingStatus = QStringLiteral("transcribed");
    row.citeKey = QStringLiteral("key");
    row.lastPosition = 0.5;
    // Handed to fromRecord as an argument, so the fallback for dateAdded can be compared exactly
    // and does not depend on the clock.
    const QDateTime readTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);

    AttachmentRecord att = attachmentRow();
    const LibraryItem item = LibraryItem::fromRecord(row, {att}, {}, {}, std::nullopt, readTime);
    EXPECT_FALSE(item.id.isNull());
    EXPECT_EQ(item.dateAdded, readTime);
    // An optional date that can't be read becomes none. It does not take the read time, which
    // would make the item look as if it had just been opened.
    EXPECT_EQ(item.lastOpenedAt, std::nullopt);
    EXPECT_EQ(item.deletedAt, QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(item.syncStatus, SyncStatus::local);
    EXPECT_EQ(item.processingStatus, ProcessingStatus::transcribed);
    EXPECT_EQ(item.citeKey, "key");
    EXPECT_EQ(item.lastPosition, 0.5);
    ASSERT_EQ(item.attachments.size(), 1);
    // The item passes its own storage key on to its attachments, so they can build their file
    // paths without the item.
    EXPECT_EQ(item.attachments[0].itemStorageKey, kItemKey);
    EXPECT_NE(LibraryItem::fromRecord(row, {}, {}, {}, {}, readTime).id, item.id);

    // An unknown processing status becomes none, while "transcribed" above was read as it stands.
    row.processingStatus = QStringLiteral("done");
    EXPECT_EQ(LibraryItem::fromRecord(row, {}, {}, {}, {}, readTime).processingStatus, ProcessingStatus::none);
}

// --- Reference record

TEST(ReferenceMetadataYear, FirstNumberOfFirstDatePart)
{
    // Returns -1 when the JSON does not decode, so a broken test string can't pass for a record
    // that simply has no year.
    const auto yearOf = [](const char *json) {
        const auto metadata = ReferenceMetadata::fromCSLJSON(QString::fromUtf8(json));
        return metadata ? metadata->year() : std::optional<qint64>(-1);
    };
    EXPECT_EQ(yearOf(R"({"type":"book","issued":{"date-parts":[[2019,5,1]]}})"), 2019);
    // A year written as text counts the same as a number.
    EXPECT_EQ(yearOf(R"({"type":"book","issued":{"date-parts":[["2018"]]}})"), 2018);
    // Both levels of the array may be empty. Neither may be indexed without a check, and both mean
    // no year.
    EXPECT_EQ(yearOf(R"({"type":"book","issued":{"date-parts":[[]]}})"), std::nullopt);
    EXPECT_EQ(yearOf(R"({"type":"book","issued":{"date-parts":[]}})"), std::nullopt);
    // The year is not searched for in free text, even though 2020 is there to be read.
    EXPECT_EQ(yearOf(R"({"type":"book","issued":{"raw":"spring 2020"}})"), std::nullopt);
    EXPECT_EQ(yearOf(R"({"type":"book"})"), std::nullopt);
}

// An array with one valid object is refused as well: a list is not unwrapped, and the caller gets
// none in place of an empty record.
TEST(ReferenceMetadataFromJson, OnlyOneObjectDecodes)
{
    for (const char *bad : {"", "[]", "[{\"type\":\"book\"}]", "\"book\"", "{\"type\":", "null"})
        EXPECT_EQ(ReferenceMetadata::fromCSLJSON(QString::fromUtf8(bad)), std::nullopt) << bad;
    const auto metadata = ReferenceMetadata::fromCSLJSON(QStringLiteral(R"({"type":"book","title":"T","PMID":"1"})"));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->cslItem.title(), "T");
    // Writes the record and reads it back. The result has to equal the first one, so what
    // encodeCSLJson writes must be readable by fromCSLJSON without loss.
    const auto again = ReferenceMetadata::fromCSLJSON(QString::fromUtf8(encodeCSLJson(metadata->cslItem,
                                                                                      CSLJsonLayout::compact)));
    EXPECT_EQ(again, metadata);
    EXPECT_EQ(qHash(*again), qHash(*metadata));
}

} // namespace
