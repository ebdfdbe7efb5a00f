// The browser's pure logic: rows and their id maps, menu dispatch and
// contents, link parsing, statistics, texts and citation export.

#include "browser/BrowserTexts.h"
#include "browser/CitationExport.h"
#include "browser/CollectionStatistics.h"
#include "browser/ItemMenus.h"
#include "browser/LibraryRows.h"
#include "browser/LinkParsing.h"
#include "browser/Transcription.h"
#include "library/model/CSLItemJson.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>

#include <unistd.h>

namespace browser_logic_test {

using namespace vesk;

// Ids are fresh on each call but the storage keys are fixed, so tests tell attachments apart by
// id, file name or index, not by key. An attachment is not primary unless the caller says so.
Attachment attachment(const QString &fileName, bool primary = false, ContentType type = ContentType::pdf,
                      qint64 size = 0, qint64 pages = 0, std::optional<QUrl> source = std::nullopt)
{
    Attachment a;
    a.id = QUuid::createUuid();
    a.storageKey = QStringLiteral("ATTACH01");
    a.itemStorageKey = QStringLiteral("ITEMKEY1");
    a.fileName = fileName;
    a.isPrimary = primary;
    a.contentType = type;
    a.fileSize = size;
    a.pageCount = pages;
    a.sourceURL = source;
    return a;
}

// The fixed default date keeps results independent of the day the tests run. All items share one
// storage key, so only the id identifies an item.
LibraryItem item(const QString &title, QList<Attachment> attachments = {},
                 QDateTime added = QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC))
{
    LibraryItem i;
    i.id = QUuid::createUuid();
    i.storageKey = QStringLiteral("ITEMKEY1");
    i.title = title;
    i.dateAdded = added;
    i.attachments = std::move(attachments);
    return i;
}

// Works on a copy and returns it with the same id, so the caller must keep the result. The title
// goes into the reference only; the item's own title stays as it was.
LibraryItem withReference(LibraryItem i, const QString &title)
{
    CSLItem csl;
    csl.type = QStringLiteral("article-journal");
    csl.setField(title, CSLFieldKey::title);
    i.referenceMetadata = ReferenceMetadata{csl};
    return i;
}

// A row holds an index into the item's attachments and not a name, so `i` must have the same
// attachment order as the item the group was built from.
QStringList childNames(const LibraryRowGroup &group, const LibraryItem &i)
{
    QStringList out;
    for (const LibraryRow &row : group.children)
        out << i.attachments.at(row.attachmentIndex).fileName;
    return out;
}

// --- rows -------------------------------------------------------------------

TEST(LibraryRowsTest, ChildrenOnlyFromTwoAttachmentsPrimaryFirstThenNaturalOrder)
{
    const LibraryItem none = item(QStringLiteral("none"));
    const LibraryItem one = item(QStringLiteral("one"), {attachment(QStringLiteral("a.pdf"), true)});
    // The stored order is scan10, scan2, Zeta, same, same. Zeta comes first only because it is
    // primary, and natural order puts scan2 before scan10, where a plain character comparison
    // would turn them round.
    const LibraryItem many = item(QStringLiteral("many"), {attachment(QStringLiteral("scan10.pdf")), attachment(QStringLiteral("scan2.pdf")),
                                                           attachment(QStringLiteral("Zeta.pdf"), true), attachment(QStringLiteral("same.pdf")),
                                                           attachment(QStringLiteral("same.pdf"))});
    const auto groups = buildRows({none, one, many});
    // An assertion that ends the test, because the lines below index the groups directly.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups[0].children.isEmpty());
    EXPECT_TRUE(groups[1].children.isEmpty()) << "one attachment shows no disclosure";
    EXPECT_EQ(childNames(groups[2], many),
              (QStringList{"Zeta.pdf", "same.pdf", "same.pdf", "scan2.pdf", "scan10.pdf"}));
    // Equal names keep their stored order.
    EXPECT_EQ(groups[2].children[1].attachmentIndex, 3);
    // The two files named same.pdf can be told apart only by their indexes, 3 and 4, which must
    // stay in that order after sorting.
    EXPECT_EQ(groups[2].children[2].attachmentIndex, 4);
    for (const LibraryRow &row : groups[2].children) {
        EXPECT_EQ(row.parentItemId, many.id);
        EXPECT_EQ(row.kind, LibraryRow::Kind::attachment);
    }
    // An item's row names itself as its parent, so parentItemId leads to the item from either kind
    // of row.
    EXPECT_EQ(groups[2].itemRow.id, many.id);
    EXPECT_EQ(groups[2].itemRow.parentItemId, many.id);
}

// Covers the three shapes that matter for row ids: an item with two attachments, one with a single
// attachment and one with none. googletest builds a new fixture for each test, so ids differ
// between tests.
class RowIndexTest : public ::testing::Test
{
protected:
    LibraryItem a = item(QStringLiteral("A"), {attachment(QStringLiteral("a1.pdf"), true), attachment(QStringLiteral("a2.pdf"))});
    LibraryItem b = item(QStringLiteral("B"), {attachment(QStringLiteral("b.pdf"), true)});
    LibraryItem c = item(QStringLiteral("C"));
    // Must stay below a, b and c: members are initialised in the order of their declaration, and
    // the index is built from copies of the three items.
    RowIndex index{QList<LibraryItem>{a, b, c}};
};

TEST_F(RowIndexTest, ResolvesRowIdsToItemIds)
{
    const QUuid stranger = QUuid::createUuid();
    struct Case { const char *name; QSet<QUuid> rows; QSet<QUuid> items; };
    // Selections are sets of row ids in which item and attachment ids may be mixed. In the last
    // case four rows give three items: the attachment turns into its parent, and the stranger
    // disappears.
    const Case cases[] = {
        {"empty", {}, {}},
        {"attachment alone gives its parent", {a.attachments[1].id}, {a.id}},
        {"item and its own attachment count once", {a.id, a.attachments[0].id}, {a.id}},
        {"unknown ids are dropped", {stranger}, {}},
        {"mixed", {b.id, a.attachments[1].id, stranger, c.id}, {a.id, b.id, c.id}},
    };
    for (const Case &t : cases)
        EXPECT_EQ(index.resolveItemIds(t.rows), t.items) << t.name;
    EXPECT_EQ(index.resolveItems({c.id, a.attachments[0].id}).size(), 2);
    // The selection is an unordered set, so the order of the result has to come from the list the
    // index was built with: A before C, although C is named first.
    EXPECT_EQ(index.resolveItems({c.id, a.attachments[0].id}).front().id, a.id) << "list order";
}

TEST_F(RowIndexTest, ChoosesTheMenuByTheClickedRows)
{
    using K = RowIndex::MenuKind;
    // No rows at all and only unknown rows are different cases: the first gives the empty area's
    // menu, the second, at the end of this test, gives no menu.
    EXPECT_EQ(index.menuTarget({}).kind, K::emptyArea);
    const auto single = index.menuTarget({a.attachments[1].id});
    EXPECT_EQ(single.kind, K::attachment);
    ASSERT_TRUE(single.attachment);
    EXPECT_EQ(single.attachment->parent.id, a.id);
    EXPECT_EQ(single.attachment->attachment.fileName, QStringLiteral("a2.pdf"));
    // Apart from a lone attachment row, the choice depends on how many items the rows resolve to.
    // An attachment of A together with B makes two items; an attachment of A together with A
    // itself makes one.
    EXPECT_EQ(index.menuTarget({a.attachments[1].id, b.id}).kind, K::multipleItems);
    EXPECT_EQ(index.menuTarget({a.attachments[1].id, a.id}).kind, K::singleItem);
    EXPECT_EQ(index.menuTarget({a.attachments[0].id, a.attachments[1].id}).kind, K::singleItem)
        << "two attachment rows of one item resolve to that item";
    EXPECT_EQ(index.menuTarget({QUuid::createUuid()}).kind, K::none);
}

TEST_F(RowIndexTest, ItemForRowAndSharing)
{
    EXPECT_EQ(index.itemForRow(a.attachments[1].id)->id, a.id) << "an attachment row opens its owner";
    EXPECT_FALSE(index.itemForRow(QUuid::createUuid()));
    // The three items stand for the three sources of a shared address, in order of preference: the
    // attachment's web source, the attachment's local file, and the storage folder when there is
    // no attachment.
    LibraryItem web = item(QStringLiteral("web"), {attachment(QStringLiteral("p.html"), true, ContentType::html, 0, 0,
                                                              QUrl(QStringLiteral("https://example.org/p")))});
    const QList<QUrl> urls = shareURLs({web, b, c});
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0], QUrl(QStringLiteral("https://example.org/p")));
    EXPECT_TRUE(urls[1].isLocalFile());
    EXPECT_TRUE(urls[2].toLocalFile().endsWith(QStringLiteral("storage/ITEMKEY1"))) << "no attachment: the storage folder";
}

TEST(LibraryRowsTest, LabelsAndPayload)
{
    EXPECT_EQ(itemTypeLabel(item(QStringLiteral("x"))), QStringLiteral("Document"));
    // An item without attachments is labelled as a PDF here, just as the content type breakdown
    // counts it.
    EXPECT_EQ(kindLabel(item(QStringLiteral("x"))), QStringLiteral("PDF"));
    // Indexed by the numeric value of ContentType, so the list must follow the order of the enum.
    // A new or moved content type needs the same change here.
    const QStringList labels{"PDF", "Web", "Note", "Audio", "Bookmark"};
    for (ContentType type : allCases<ContentType>())
        EXPECT_EQ(typeLabel(type), labels.at(int(type)));
    const LibraryItem i = item(QStringLiteral("x"));
    // QUuid::toString writes lower-case digits, so the upper-case form has to be made explicitly.
    EXPECT_EQ(dragPayload(i), i.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(LibraryRowsTest, OnlyWebAddressesOpenInTheBrowser)
{
    struct Case { const char *url; bool ok; };
    const Case cases[] = {{"https://example.org/a", true}, {"HTTP://example.org", true}, {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false}, {"ftp://example.org/x", false}, {"https://", false},
                          {"x-vesklore://open", false}};
    for (const Case &t : cases)
        EXPECT_EQ(isBrowsableSourceURL(QUrl(QString::fromUtf8(t.url))), t.ok) << t.url;
    EXPECT_FALSE(isBrowsableSourceURL(std::nullopt));
}

// --- links --------------------------------------------------------------------

struct LinkCase
{
    // Becomes part of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores; a space would make googletest reject it.
    const char *name;
    QString text;
    QStringList links;
};

class LinkParsingTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkParsingTest, FindsTheLinks)
{
    QStringList got;
    // Compared as text and in order, so both the completed scheme and the position of each link
    // count.
    for (const QUrl &url : parseLinks(GetParam().text))
        got << url.toString();
    EXPECT_EQ(got, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkParsingTest,
    ::testing::Values(
        LinkCase{"empty", QString(), {}},
        LinkCase{"words_without_dots", QStringLiteral("hello world"), {}},
        LinkCase{"scheme_completed", QStringLiteral("example.org/paper"), {"https://example.org/paper"}},
        LinkCase{"other_schemes_ignored", QStringLiteral("ftp://example.org/x file:///etc/hosts"), {}},
        LinkCase{"separators", QStringLiteral("https://a.org,https://b.org https://c.org\nhttps://d.org\thttps://e.org"),
                 {"https://a.org", "https://b.org", "https://c.org", "https://d.org", "https://e.org"}},
        LinkCase{"duplicates_and_brackets_once", QStringLiteral("<https://a.org/x> \"https://a.org/x\" (https://a.org/x)"),
                 {"https://a.org/x"}},
        LinkCase{"idn_host", QStringLiteral("https://b\u00FCcher.example/path"), {"https://xn--bcher-kva.example/path"}},
        LinkCase{"trailing_brackets_trimmed", QStringLiteral("[https://example.org/a_(b)]"), {"https://example.org/a_(b"}},
        LinkCase{"http_prefix_but_not_http", QStringLiteral("httpx://example.org"), {}}),
    [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST(LinkLimitTest, KeepsTheFirstFiftyAndStaysLinearOnAMegabyte)
{
    QString text;
    // Makes the addresses 0 to 59. With a limit of 50 the ones kept are 0 to 49, so a last link
    // ending in /49 shows that the surplus is cut from the end.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("https://example.org/%1 ").arg(i);
    const QList<QUrl> links = parsedLinks(text);
    ASSERT_EQ(links.size(), 50);
    EXPECT_EQ(links.last().toString(), QStringLiteral("https://example.org/49"));
    EXPECT_EQ(linkCounterText(links.size()), QStringLiteral("50/50"));

    QString big;
    big.reserve(1 << 20);
    // Fills a mebibyte of characters with words that hold no link, then puts the one address at
    // the very end, so the parser has to go through the whole text. No time is asserted; a scan of
    // quadratic cost would show as a very long run.
    while (big.size() < (1 << 20))
        big += QStringLiteral("words without dots and ");
    big += QStringLiteral(" example.com");
    EXPECT_EQ(parsedLinks(big).size(), 1);
}

// --- statistics -----------------------------------------------------------------

TEST(StatisticsTest, TotalsUseThePrimaryAttachmentOnly)
{
    // No attachment of the first item is marked primary, so its first one stands in: 10 + 1 = 11
    // pages and 2000 + 500 = 2500 bytes. Counting the second attachment as well would change both
    // sums plainly.
    const QList<LibraryItem> items{
        item(QStringLiteral("a"), {attachment(QStringLiteral("a.pdf"), false, ContentType::pdf, 2000, 10),
                                   attachment(QStringLiteral("b.pdf"), false, ContentType::pdf, 999999, 99)}),
        item(QStringLiteral("b"), {attachment(QStringLiteral("p.html"), true, ContentType::html, 500, 1)}),
        item(QStringLiteral("none"))};
    EXPECT_EQ(totalPages(items), 11);
    EXPECT_EQ(totalFileSize(items), 2500);
    const QList<ContentTypeCount> breakdown = contentTypeBreakdown(items);
    ASSERT_EQ(breakdown.size(), 2);
    EXPECT_EQ(breakdown[0], (ContentTypeCount{ContentType::pdf, 2})) << "no attachment counts as PDF";
    EXPECT_EQ(breakdown[1], (ContentTypeCount{ContentType::html, 1}));
}

TEST(StatisticsTest, BreakdownTiesFollowTypeOrder)
{
    // Each type occurs once, so the counts cannot decide the order. The items arrive as audio,
    // markdown, link, and the result must follow the enum instead: markdown, audio, link.
    const QList<LibraryItem> items{item(QStringLiteral("a"), {attachment(QStringLiteral("a.mp3"), true, ContentType::audio)}),
                                   item(QStringLiteral("b"), {attachment(QStringLiteral("b.md"), true, ContentType::markdown)}),
                                   item(QStringLiteral("c"), {attachment(QStringLiteral("c"), true, ContentType::link)})};
    const QList<ContentTypeCount> breakdown = contentTypeBreakdown(items);
    ASSERT_EQ(breakdown.size(), 3);
    EXPECT_EQ(breakdown[0].type, ContentType::markdown);
    EXPECT_EQ(breakdown[1].type, ContentType::audio);
    EXPECT_EQ(breakdown[2].type, ContentType::link);
    EXPECT_TRUE(contentTypeBreakdown({}).isEmpty());
}

TEST(StatisticsTest, DateRangeTextAndSubtitle)
{
    // A fixed locale, because month names and their short forms would otherwise depend on the
    // machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Noon on the 15th is far from either end of the month, so no local time zone can move the
    // date into a neighbouring month.
    const auto at = [](int y, int m) { return QDateTime(QDate(y, m, 15), QTime(12, 0), Qt::UTC); };
    // Two dates in the same month collapse into one label instead of a range from a month to
    // itself.
    EXPECT_EQ(dateRangeText({item(QStringLiteral("a"), {}, at(2025, 3)), item(QStringLiteral("b"), {}, at(2025, 3))}, english),
              QStringLiteral("Mar 25"));
    // The later date is given first, so the range has to come from the earliest and latest dates
    // and not from the order of the list.
    EXPECT_EQ(dateRangeText({item(QStringLiteral("a"), {}, at(2026, 1)), item(QStringLiteral("b"), {}, at(2024, 11))}, english),
              QStringLiteral("Nov 24 \u2013 Jan 26"));
    EXPECT_EQ(dateRangeText({}, english), QString());
    EXPECT_EQ(itemCountSubtitle(1), QStringLiteral("1 items"));
    EXPECT_EQ(itemCountSubtitle(0), QStringLiteral("0 items"));
}

TEST(StatisticsTest, ByteCountsInDecimalUnits)
{
    struct Case { qint64 bytes; const char *text; };
    // The unit is chosen after rounding: 999999 bytes are 999.999 KB, which round to 1000 KB and
    // so appear as 1 MB. Precision grows with the unit: 1499 bytes show as 1 KB without decimals,
    // while larger units keep "1.5" and "2.34".
    const Case cases[] = {{0, "Zero KB"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1 KB"}, {1499, "1 KB"},
                          {999999, "1 MB"}, {1500000, "1.5 MB"}, {2340000000LL, "2.34 GB"}};
    for (const Case &t : cases)
        EXPECT_EQ(formatByteCount(t.bytes), QString::fromUtf8(t.text)) << t.bytes;
}

// --- texts ------------------------------------------------------------------------

TEST(BrowserTextsTest, ConfirmationsCountAndQuote)
{
    const LibraryItem notes = item(QStringLiteral("Notes"));
    EXPECT_EQ(moveToBinConfirmation({notes}).message, QStringLiteral("'Notes' will be moved to the Bin. You can restore it later."));
    // The count is the length of the list, not the number of different items: the same item given
    // three times counts as three. A single item is quoted by its title instead.
    EXPECT_EQ(moveToBinConfirmation({notes, notes, notes}).message,
              QStringLiteral("3 items will be moved to the Bin. You can restore them later."));
    EXPECT_EQ(deletePermanentlyConfirmation({notes}).message,
              QStringLiteral("'Notes' will be permanently deleted. This cannot be undone."));
    EXPECT_EQ(deletePermanentlyConfirmation({notes, notes}).title, QStringLiteral("Delete Permanently?"));
    EXPECT_EQ(emptyBinConfirmation().message,
              QStringLiteral("All items in the Bin will be permanently deleted. This cannot be undone."));
    EXPECT_EQ(moveToBinConfirmation({notes}).destructiveButton, QStringLiteral("Move to Bin"));
}

// --- menus ---------------------------------------------------------------------------

QStringList labels(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &e : entries)
        out << (e.kind == MenuEntry::Kind::divider ? QStringLiteral("-") : e.label);
    return out;
}

// Looks at the given level only, so an entry inside a submenu has to be searched for in that
// entry's children. The result points into `entries` and is valid only as long as that list
// exists; nullptr means no such label.
const MenuEntry *find(const QList<MenuEntry> &entries, const QString &label)
{
    for (const MenuEntry &e : entries)
        if (e.label == label)
            return &e;
    return nullptr;
}

TEST(ItemMenusTest, SingleItemMenuOutsideAndInsideTheBin)
{
    const LibraryItem pdf = item(QStringLiteral("p"), {attachment(QStringLiteral("p.pdf"), true)});
    MenuContext context;
    EXPECT_EQ(labels(singleItemMenu(pdf, context)),
              (QStringList{"Open", "-", "Add to Chat", "-", "Show in File Manager", "Share...", "-", "Move to Bin"}));
    // Only this flag changes between the two menus, so the difference, Restore and Delete
    // Permanently in place of Move to Bin, comes from the Bin alone.
    context.isBinSelected = true;
    EXPECT_EQ(labels(singleItemMenu(pdf, context)),
              (QStringList{"Open", "-", "Add to Chat", "-", "Show in File Manager", "Share...", "-", "Restore",
                           "Delete Permanently"}));
    EXPECT_TRUE(find(singleItemMenu(pdf, context), QStringLiteral("Delete Permanently"))->destructive);
}

TEST(ItemMenusTest, TranscribeEntryPerState)
{
    LibraryItem audio = item(QStringLiteral("rec"), {attachment(QStringLiteral("r.m4a"), true, ContentType::audio)});
    struct Case { const char *name; bool key; ProcessingStatus status; bool running; bool enabled; };
    // The entry is enabled only with a key, with a status that is neither transcribed nor
    // transcribing, and with no run in progress. A failed run does not block a new one.
    const Case cases[] = {
        {"ready", true, ProcessingStatus::none, false, true},
        {"failed can run again", true, ProcessingStatus::failed, false, true},
        {"no key", false, ProcessingStatus::none, false, false},
        {"already transcribed", true, ProcessingStatus::transcribed, false, false},
        {"transcribing", true, ProcessingStatus::transcribing, false, false},
        {"another run from this table", true, ProcessingStatus::none, true, false},
    };
    for (const Case &t : cases) {
        audio.processingStatus = t.status;
        MenuContext context;
        context.hasTranscriptionKey = t.key;
        if (t.running)
            context.transcribingItemId = QUuid::createUuid();
        const MenuEntry *entry = find(singleItemMenu(audio, context), QStringLiteral("Transcribe"));
        ASSERT_NE(entry, nullptr) << t.name;
        EXPECT_EQ(entry->enabled, t.enabled) << t.name;
    }
    // For a PDF, and for an item with no attachment, the entry is absent and not merely disabled.
    EXPECT_EQ(find(singleItemMenu(item(QStringLiteral("p"), {attachment(QStringLiteral("p.pdf"), true)}), {}),
                   QStringLiteral("Transcribe")),
              nullptr);
    EXPECT_EQ(find(singleItemMenu(item(QStringLiteral("bare")), {}), QStringLiteral("Transcribe")), nullptr);
}

TEST(ItemMenusTest, SourceCitationAndPropertyEntries)
{
    LibraryItem web = item(QStringLiteral("w"), {attachment(QStringLiteral("w.html"), true, ContentType::html, 0, 0,
                                                            QUrl(QStringLiteral("https://example.org/w")))});
    // Differs from the web item in two ways: its source is a file address, and it never receives a
    // reference. Each accounts for one of the entries found missing at the end of this test.
    LibraryItem local = item(QStringLiteral("l"), {attachment(QStringLiteral("l.html"), true, ContentType::html, 0, 0,
                                                              QUrl(QStringLiteral("file:///etc/hosts")))});
    web = withReference(web, QStringLiteral("W"));
    PropertyDefinition tags{PropertyDefinition::tagsId, QStringLiteral("Tags"), PropertyType::multiSelect, {}, 0, true, {}};
    // A number has no options to pick from, so unlike the multi-select property it gets no
    // submenu.
    PropertyDefinition rating{PropertyDefinition::ratingId, QStringLiteral("Rating"), PropertyType::number, {}, 1, true, {}};
    MenuContext context;
    context.properties = {tags, rating};
    const QList<MenuEntry> menu = singleItemMenu(web, context);
    ASSERT_NE(find(menu, QStringLiteral("View Source in Browser")), nullptr);
    const MenuEntry *tagsMenu = find(menu, QStringLiteral("Tags"));
    ASSERT_NE(tagsMenu, nullptr) << "a select property without options still gets its submenu";
    EXPECT_TRUE(tagsMenu->children.isEmpty());
    EXPECT_EQ(find(menu, QStringLiteral("Rating")), nullptr);
    const MenuEntry *cite = find(menu, QStringLiteral("Copy Citation"));
    ASSERT_NE(cite, nullptr);
    // A single item offers the data formats beside the written styles. The menu for several items
    // keeps only the three styles under this label and has a separate export entry.
    EXPECT_EQ(labels(cite->children), (QStringList{"APA 7th edition", "MLA 9th edition", "Chicago 17th edition (note)",
                                                   "BibTeX", "RIS", "CSL JSON"}));
    EXPECT_EQ(find(singleItemMenu(local, context), QStringLiteral("View Source in Browser")), nullptr)
        << "a source address that is not a web address is not offered";
    EXPECT_EQ(find(singleItemMenu(local, context), QStringLiteral("Copy Citation")), nullptr);
}

TEST(ItemMenusTest, MultiItemMenuCountsAndExportsOnlyCitedItems)
{
    QList<LibraryItem> items;
    for (int i = 0; i < 5; ++i)
        items << item(QStringLiteral("i%1").arg(i));
    // One cited item among five separates the two kinds of count: Open, Share and Move speak of 5
    // items, while the citation actions carry just this one.
    items[2] = withReference(items[2], QStringLiteral("Cited"));
    MenuContext context;
    const QList<MenuEntry> menu = multiItemMenu(items, context);
    EXPECT_EQ(labels(menu), (QStringList{"Open 5 Items", "-", "Copy Citation", "Export Citations", "Share 5 Links", "-",
                                         "Move 5 Items to Bin"}));
    // Copying several items offers the formatted styles, for the cited items
    // in the order given.
    const MenuEntry *copy = find(menu, QStringLiteral("Copy Citation"));
    ASSERT_TRUE(copy);
    QStringList copyStyles;
    for (const MenuEntry &e : copy->children) {
        copyStyles << e.label;
        EXPECT_EQ(e.action.kind, MenuActionKind::copyCitation);
        // Ends the test if the list is empty, since the next line reads its first element.
        ASSERT_EQ(e.action.items.size(), 1);
        EXPECT_EQ(e.action.items[0].id, items[2].id);
    }
    EXPECT_EQ(copyStyles, (QStringList{"APA 7th edition", "MLA 9th edition", "Chicago 17th edition (note)"}));
    const MenuEntry *exports = find(menu, QStringLiteral("Export Citations"));
    ASSERT_EQ(exports->children.size(), 3);
    EXPECT_EQ(exports->children[0].action.items.size(), 1);
    EXPECT_EQ(exports->children[0].action.items[0].id, items[2].id);
    // None of these items has an attachment or web source, yet there are five addresses, because
    // sharing falls back to the storage folder.
    EXPECT_EQ(find(menu, QStringLiteral("Share 5 Links"))->action.urls.size(), 5);
    context.isBinSelected = true;
    // Skips the first three labels and compares only the end of the menu, where the Bin changes
    // it. Neither of these two items has a reference, so the export entry is missing as well.
    EXPECT_EQ(labels(multiItemMenu(items.mid(0, 2), context)).mid(3),
              (QStringList{"-", "Restore 2 Items", "Delete 2 Items Permanently"}));
    EXPECT_EQ(find(multiItemMenu(items.mid(0, 2), context), QStringLiteral("Export Citations")), nullptr);
}

TEST(ItemMenusTest, CollectionTreeSortedWithoutSmartChildren)
{
    // The sort order is passed separately from the name, and the collections below are handed over
    // as 2, 0, 1, so the order Zero, One, Two can come only from sortOrder.
    const auto collection = [](const QString &name, qint64 order, bool smart = false) {
        PDFCollection c;
        c.id = QUuid::createUuid();
        c.name = name;
        c.sortOrder = order;
        c.isSmart = smart;
        return c;
    };
    PDFCollection onlySmartKids = collection(QStringLiteral("Two"), 2);
    onlySmartKids.subcollections = {collection(QStringLiteral("smart"), 0, true)};
    PDFCollection withKid = collection(QStringLiteral("Zero"), 0);
    withKid.subcollections = {collection(QStringLiteral("Kid"), 0)};
    const QList<MenuEntry> entries =
        collectionEntries({onlySmartKids, withKid, collection(QStringLiteral("One"), 1)}, {item(QStringLiteral("x"))});
    EXPECT_EQ(labels(entries), (QStringList{"Zero", "One", "Two"}));
    EXPECT_EQ(entries[0].kind, MenuEntry::Kind::submenu);
    // The collection appears again as the first entry of its own submenu, above a divider, so that
    // an item can be added to it and not only to its children.
    EXPECT_EQ(labels(entries[0].children), (QStringList{"Zero", "-", "Kid"}));
    EXPECT_EQ(entries[0].children[0].action.collectionId, withKid.id) << "the first entry adds to the collection itself";
    EXPECT_EQ(entries[2].kind, MenuEntry::Kind::button) << "only smart children: a plain button";
    EXPECT_EQ(entries[2].symbol, QStringLiteral("folder.fill"));
    // The default context holds no collections, and then the whole Add to Collection entry is left
    // out.
    MenuContext none;
    EXPECT_EQ(find(singleItemMenu(item(QStringLiteral("x")), none), QStringLiteral("Add to Collection")), nullptr);
}

TEST(ItemMenusTest, PropertyOptionTree)
{
    // Each option gets its own colour, so an entry's tint shows which option it was taken from.
    const auto option = [](const QString &name, const QString &hex) {
        return PropertyOption{QUuid::createUuid(), PropertyDefinition::tagsId, name, hex, 0};
    };
    // A slash in a name makes a level: "A/B" and "A/c" go below "A". "Topics" exists only as a
    // prefix and has no option of its own. The name " / /" holds nothing but blank parts and gives
    // no entry.
    PropertyDefinition tags{PropertyDefinition::tagsId, QStringLiteral("Tags"), PropertyType::multiSelect, {}, 0, true,
                            {option(QStringLiteral("A/c"), QStringLiteral("111111")), option(QStringLiteral("A"), QStringLiteral("222222")),
                             option(QStringLiteral("A/B"), QStringLiteral("333333")), option(QStringLiteral("Topics/ML"), QStringLiteral("444444")),
                             option(QStringLiteral("Topics/AI"), QStringLiteral("555555")), option(QStringLiteral(" / /"), QStringLiteral("666666"))}};
    LibraryItem i = item(QStringLiteral("x"));
    PropertyValue held;
    held.propertyId = tags.id;
    // Held by the item, so its entry is checked and choosing it removes the option; options that
    // are not held get an action that sets them.
    held.option = tags.options[1]; // "A"
    i.propertyValues = {held};
    const QList<MenuEntry> entries = propertyOptionEntries(i, tags);
    ASSERT_EQ(labels(entries), (QStringList{"A", "Topics"}));
    EXPECT_EQ(entries[0].symbol, QStringLiteral("circle.fill")) << "a submenu title never shows the check";
    EXPECT_EQ(labels(entries[0].children), (QStringList{"A", "-", "B", "c"}));
    EXPECT_EQ(entries[0].children[0].symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(entries[0].children[0].action.kind, MenuActionKind::removeOption);
    EXPECT_EQ(entries[0].children[2].action.kind, MenuActionKind::setOption);
    EXPECT_EQ(labels(entries[1].children), (QStringList{"AI", "ML"})) << "no own entry, no divider";
    // Topics has no option to take a colour from, so it borrows one. ML comes first in the
    // definition, but AI comes first by name, and its 555555 is used.
    EXPECT_EQ(entries[1].tintHex, QStringLiteral("555555")) << "the first descendant in name order";
}

TEST(ItemMenusTest, EmptyAreaMenu)
{
    MenuContext context;
    EXPECT_EQ(labels(emptyAreaMenu(context)), (QStringList{"Add Note", "Import File..."}));
    context.isBinSelected = true;
    // The entry stays visible but disabled while the Bin is empty. The default context starts with
    // binHasItems off, so the flag has to be set for the check below.
    EXPECT_FALSE(emptyAreaMenu(context).front().enabled) << "an empty Bin";
    context.binHasItems = true;
    EXPECT_TRUE(emptyAreaMenu(context).front().enabled);
}

TEST(ItemMenusTest, AttachmentMenu)
{
    LibraryItem parent = item(QStringLiteral("p"), {attachment(QStringLiteral("a.pdf"), true),
                                                    attachment(QStringLiteral("b.html"), false, ContentType::html, 0, 0,
                                                               QUrl(QStringLiteral("https://example.org/b")))});
    // Made for the second attachment, the one with a web source. The first has none, so its menu
    // further down lacks View Source in Browser.
    const QList<MenuEntry> menu = attachmentMenu(parent.attachments[1], parent);
    EXPECT_EQ(labels(menu), (QStringList{"Open", "-", "View Source in Browser", "Show in File Manager", "Share..."}));
    // Opening an attachment goes through its item, so the action carries the parent.
    EXPECT_EQ(menu[0].action.items[0].id, parent.id);
    // As with items, the web source takes precedence over the local file when sharing.
    EXPECT_EQ(find(menu, QStringLiteral("Share..."))->action.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/b"))});
    EXPECT_EQ(labels(attachmentMenu(parent.attachments[0], parent)),
              (QStringList{"Open", "-", "Show in File Manager", "Share..."}));
}

// --- citations ----------------------------------------------------------------------

TEST(CitationExportTest, TextsSkipItemsWithoutReferences)
{
    const LibraryItem a = withReference(item(QStringLiteral("a")), QStringLiteral("First"));
    const LibraryItem b = withReference(item(QStringLiteral("b")), QStringLiteral("Second"));
    const LibraryItem bare = item(QStringLiteral("bare"));
    // No reference means no citation at all, which the result reports as a missing value and not
    // as an empty text.
    EXPECT_FALSE(citationText(bare, CitationStyle::apa));
    ASSERT_TRUE(citationText(a, CitationStyle::bibtex));
    EXPECT_TRUE(citationText(a, CitationStyle::bibtex)->startsWith(QLatin1Char('@'))) << "no cite key still gives an entry";
    // The item without a reference stands between the other two, so skipping it must not leave a
    // second empty line where it was.
    const QString bib = exportText({a, bare, b}, ExportFormat::bibTeX);
    // Each BibTeX entry opens with "@" and neither title contains one, so the count of that
    // character is the count of entries.
    EXPECT_EQ(bib.count(QLatin1Char('@')), 2);
    EXPECT_TRUE(bib.contains(QStringLiteral("}\n\n@"))) << "entries separated by one empty line";
    const QString ris = exportText({a, b}, ExportFormat::ris);
    EXPECT_EQ(ris.count(QStringLiteral("TY  - ")), 2);
    EXPECT_FALSE(ris.contains(QStringLiteral("\n\n\n")));
    EXPECT_EQ(proposedExportFileName(ExportFormat::cslJSON), QStringLiteral("references.json"));
    // With nothing to export, CSL JSON must still be a valid document: an empty array, not an
    // empty text.
    const QJsonDocument none = QJsonDocument::fromJson(exportText({bare}, ExportFormat::cslJSON).toUtf8());
    EXPECT_TRUE(none.isArray() && none.array().isEmpty());
}

TEST(CitationExportTest, WriteIsAtomicAndReportsAReadOnlyFolder)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("references.bib"));
    // The function returns the failure text, so a false result here means the file was written.
    EXPECT_FALSE(writeExportFile(target, QStringLiteral("@article{a,\n}\n")));
    QFile read(target);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray("@article{a,\n}\n"));
    read.close();

    // A plain file where the folder should be stops every writer.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path that runs through a regular file cannot be created by any user, root included, so
    // this failure does not depend on permissions as the one below does.
    const QString inside = blocker.fileName() + QStringLiteral("/references.ris");
    const auto failure = writeExportFile(inside, QStringLiteral("TY  - JOUR\n"));
    ASSERT_TRUE(failure);
    const ExportFailureAlert alert = exportFailureAlert(inside, *failure);
    EXPECT_TRUE(alert.message.contains(QStringLiteral("references.ris")));
    EXPECT_TRUE(alert.message.contains(*failure));

    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Read and execute without write: the folder can still be entered and listed, but no file can
    // be created in it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto refused = writeExportFile(locked + QStringLiteral("/references.ris"), QStringLiteral("TY  - JOUR\n"));
    // Write access comes back before any check or early return, so the temporary folder can be
    // cleaned up whatever the outcome.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0)
        return; // root writes into read-only folders
    EXPECT_TRUE(refused);
    // Hidden files are listed too, so a temporary file with a leading dot left behind by the
    // failed write would also be found.
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing half-written";
}

} // namespace browser_logic_test
