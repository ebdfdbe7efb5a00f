/*
 * Runs whole imports of small Zotero libraries built on the spot and checks what ends up in the
 * catalog database and in the attachment folders on disk. A test fills the source through
 * zotero(), calls runImport() and reads the outcome back by the ids the builder returned: stored()
 * turns such an id into the item row, its single attachment and a listing of the folder. Where a
 * test compares the Zotero folder before and after, the first snapshot has to come after the last
 * change to the source and before the run. Error and log texts are compared literally, so
 * rewording a message in the importer means changing it here too.
 */
#include "ZoteroTestSupport.h"

#include "documents/MediaMetadata.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/model/ReferenceMetadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace zotero_item_import_test {

using namespace vesk;
using namespace vesk::test;

// Adds read-back helpers to the shared run fixture. They look at the database and the disk, not at
// the counters in the result, so a counter and the stored state are checked independently of each
// other.
class ZoteroItemImport : public ZoteroRunFixture
{
protected:
    // One imported item as the tests see it. When stored() gives up early the remaining members
    // keep their defaults, so a test that goes on sees an empty folder and file list beside the
    // failure already recorded.
    struct Stored
    {
        LibraryItem item;
        Attachment attachment;
        QString folder;
        QStringList files;
    };
    // Takes the Zotero item id, not the key or the catalog id. Problems are recorded with
    // ADD_FAILURE because the ASSERT macros need a function returning void. Exactly one attachment
    // is required, so the expectation that an item without files still gets a placeholder row is
    // enforced here for all callers.
    Stored stored(qint64 zoteroItem)
    {
        Stored out;
        const auto item = importedItem(zotero().keyOf(zoteroItem));
        if (!item) {
            ADD_FAILURE() << "not imported";
            return out;
        }
        out.item = *item;
        if (item->attachments.size() != 1) {
            ADD_FAILURE() << "attachments: " << item->attachments.size();
            return out;
        }
        out.attachment = item->attachments.first();
        // The folder is derived from two storage keys, the item's and the attachment's. The item
        // key alone would not lead to the files.
        out.folder = CatalogDatabase::attachmentDirectory(item->storageKey, out.attachment.storageKey);
        // Hidden entries are included so a leftover dot file shows up in the comparison. Sorting
        // by name gives the expected lists a fixed order, and the listing does not descend: a
        // subfolder counts as one entry.
        out.files = QDir(out.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // The cover image is dropped from the list, so whether one was produced has no influence
        // on the file comparisons.
        out.files.removeAll(QStringLiteral("cover.webp"));
        return out;
    }
    // Gives nullopt both when no JSON is stored for the item and when the stored text cannot be
    // parsed. Tests therefore assert has_value() before they dereference.
    std::optional<CSLItem> reference(const LibraryItem &item)
    {
        const auto json = scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"),
                                 {CatalogDatabase::uuidText(item.id)});
        if (!json)
            return std::nullopt;
        const auto metadata = ReferenceMetadata::fromCSLJSON(json->toString());
        return metadata ? std::optional<CSLItem>(metadata->cslItem) : std::nullopt;
    }
    // Meant for attachments stored as links, whose folder holds a metadata.json; a PDF's folder in
    // these tests has none.
    MediaMetadata metadataOf(const Stored &s)
    {
        return MediaMetadata::fromJSON(readFile(s.folder + QStringLiteral("/metadata.json")), QStringLiteral("metadata.json"));
    }
    // The fixed creator is where the expected "Lune, A." comes from: family name, then the initial
    // of "Ada". Since `more` is taken by value, putting the title in front changes this copy and
    // not the caller's list.
    qint64 paper(const QString &title, ZoteroLibraryBuilder::Fields more = {})
    {
        more.prepend({QStringLiteral("title"), title});
        return zotero().addItem(QStringLiteral("journalArticle"), more,
                                {{QStringLiteral("author"), QStringLiteral("Ada"), QStringLiteral("Lune"), 0}});
    }
    // Three pages on purpose: a page count of 3 cannot be confused with the one-page second.pdf or
    // with the 1 expected for a web page.
    QByteArray pdf = smallPDF(3);
};

// The web page is attached first and two PDFs follow, so the order of attachments alone would pick
// the wrong file. The expected choice is the first PDF, and the other two attachments leave
// neither a file nor a count behind.
TEST_F(ZoteroItemImport, PDFBeforeWebPageWithItsPagesReferenceAndRows)
{
    const qint64 item = paper(QStringLiteral("Paper"), {{QStringLiteral("date"), QStringLiteral("2021-03-04 March 4, 2021")},
                                                        {QStringLiteral("url"), QStringLiteral("https://example.org/paper")},
                                                        {QStringLiteral("extra"), QStringLiteral("PMID: 123")}});
    zotero().addAttachment(item, QStringLiteral("text/html"), QStringLiteral("storage:snap.html"), QByteArray("<p>x</p>"),
                           QStringLiteral("snap.html"));
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:first.pdf"), pdf,
                           QStringLiteral("first.pdf"));
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:second.pdf"), smallPDF(1),
                           QStringLiteral("second.pdf"));
    // Taken once the source is complete. The comparison at the end then proves that the import
    // itself left the Zotero folder as it was.
    const auto before = snapshotFolder(zoteroFolder());

    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 1);
    EXPECT_EQ(result.pdfCount, 1);
    EXPECT_EQ(result.htmlCount, 0);
    EXPECT_TRUE(result.errors.isEmpty());
    const Stored s = stored(item);
    EXPECT_EQ(s.files, QStringList{QStringLiteral("first.pdf")});
    EXPECT_EQ(readFile(s.folder + QStringLiteral("/first.pdf")), pdf);
    EXPECT_EQ(s.attachment.fileName, QStringLiteral("first.pdf"));
    EXPECT_EQ(toRawValue(s.attachment.contentType), QStringLiteral("pdf"));
    EXPECT_EQ(toRawValue(s.attachment.linkMode), QStringLiteral("importedFile"));
    EXPECT_EQ(s.attachment.fileSize, pdf.size());
    EXPECT_EQ(s.attachment.pageCount, 3);
    // The item's url field ends up on the attachment even though the file came from local storage.
    EXPECT_EQ(s.attachment.sourceURL, QUrl(QStringLiteral("https://example.org/paper")));
    EXPECT_EQ(s.item.title, QStringLiteral("Paper"));
    EXPECT_EQ(s.item.author, QStringLiteral("Lune, A."));
    EXPECT_EQ(s.item.extra, QStringLiteral("PMID: 123"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE source = 'zotero' AND user_id = 'local' "
                                   "AND sync_status = 'local' AND processing_status = 'none'")),
              1);
    const auto csl = reference(s.item);
    ASSERT_TRUE(csl.has_value());
    EXPECT_EQ(csl->type, QStringLiteral("article-journal"));
    ASSERT_TRUE(csl->issued.has_value());
    // CSL keeps a list of dates, each a list of numbers, hence the double nesting. "2021-03-04
    // March 4, 2021" gives one date with the parts 2021, 3 and 4.
    EXPECT_EQ(csl->issued->dateParts, (QList<QList<qint64>>{{2021, 3, 4}}));
    // The number is taken out of the "PMID: 123" line in extra, while the item keeps that line
    // unchanged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT pmid FROM citations"))->toString(), QStringLiteral("123"));
    // No staging left, and Zotero's folder as it was.
    EXPECT_TRUE(QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"))
                    .entryList(QStringList{QStringLiteral(".staging-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(snapshotFolder(zoteroFolder()), before);
}

// A recognised video address outranks an attached PDF. slides.pdf exists and could be copied, yet
// pdfCount stays 0 and metadata.json is the folder's sole content.
TEST_F(ZoteroItemImport, VideoLinkBecomesAnEmbedAndItsPDFStaysBehind)
{
    const qint64 item = paper(QStringLiteral("Talk"), {{QStringLiteral("url"), QStringLiteral("https://www.youtube.com/watch?v=abc")},
                                                       {QStringLiteral("date"), QStringLiteral("2020-05-00 May 2020")},
                                                       {QStringLiteral("abstractNote"), QStringLiteral("A talk")}});
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:slides.pdf"), pdf,
                           QStringLiteral("slides.pdf"));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 1);
    EXPECT_EQ(result.pdfCount, 0);
    const Stored s = stored(item);
    EXPECT_EQ(s.files, QStringList{QStringLiteral("metadata.json")});
    EXPECT_EQ(s.attachment.fileName, QStringLiteral("metadata.json"));
    EXPECT_EQ(toRawValue(s.attachment.contentType), QStringLiteral("link"));
    EXPECT_EQ(toRawValue(s.attachment.linkMode), QStringLiteral("linkedURL"));
    const MediaMetadata metadata = metadataOf(s);
    EXPECT_EQ(metadata.embedType, QStringLiteral("youtube"));
    // The stored date has day 00, meaning unknown. A timestamp needs a day, so 2020-05-00 becomes
    // the first of May at midnight UTC.
    EXPECT_EQ(metadata.publishedAt, QStringLiteral("2020-05-01T00:00:00Z"));
    EXPECT_EQ(metadata.description, QStringLiteral("A talk"));
    EXPECT_EQ(metadata.author, QStringLiteral("Lune, A."));
    EXPECT_EQ(metadata.sourceURL, QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc")));
}

// The host "notyoutube.com" ends in "youtube.com", so matching by bare suffix would take it for a
// video. The copied PDF shows that the host is compared more strictly than that.
TEST_F(ZoteroItemImport, LookalikeHostIsNotAnEmbedSoItsPDFIsCopied)
{
    const qint64 item = paper(QStringLiteral("Not video"), {{QStringLiteral("url"), QStringLiteral("https://notyoutube.com/p")}});
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:p.pdf"), pdf, QStringLiteral("p.pdf"));
    EXPECT_EQ(runImport().pdfCount, 1);
    EXPECT_EQ(stored(item).files, QStringList{QStringLiteral("p.pdf")});
}

// Three items without a usable file: one has a URL, one has nothing at all, and one names a web
// page that is not on disk. All three count as imported and none adds an error.
TEST_F(ZoteroItemImport, WithoutFilesAURLMakesALinkAndNothingMakesAPlaceholder)
{
    // The angle brackets in the query are there for the check on embed.html further down, where
    // "<c>" must not appear as raw markup.
    const qint64 link = paper(QStringLiteral("Linked"), {{QStringLiteral("url"), QStringLiteral("https://example.org/a?b=<c>")}});
    const qint64 bare = zotero().addItem(QStringLiteral("book"));
    const qint64 missingPage = paper(QStringLiteral("Gone page"));
    // The row names index.htm but no content is handed over. The placeholder is expected under the
    // name index.html, so the name in the row is not carried over.
    zotero().addAttachment(missingPage, QStringLiteral("text/html"), QStringLiteral("storage:index.htm"));

    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 3);
    EXPECT_TRUE(result.errors.isEmpty());

    const Stored l = stored(link);
    EXPECT_EQ(l.files, (QStringList{QStringLiteral("embed.html"), QStringLiteral("metadata.json")}));
    EXPECT_EQ(toRawValue(l.attachment.contentType), QStringLiteral("link"));
    EXPECT_EQ(metadataOf(l).embedType, QStringLiteral("link"));
    // No date field means no publishedAt at all, as opposed to an empty text.
    EXPECT_EQ(metadataOf(l).publishedAt, std::nullopt);
    const QString page = QString::fromUtf8(readFile(l.folder + QStringLiteral("/embed.html")));
    EXPECT_TRUE(page.contains(QStringLiteral("Linked")));
    EXPECT_FALSE(page.contains(QStringLiteral("<c>")));

    const Stored b = stored(bare);
    // The placeholder is a row without a file: size and page count are 0 and the folder is empty,
    // yet the row claims a document.pdf. Code that opens attachments has to cope with that state.
    EXPECT_TRUE(b.files.isEmpty());
    EXPECT_EQ(b.item.title, QStringLiteral("Untitled"));
    EXPECT_EQ(b.attachment.fileName, QStringLiteral("document.pdf"));
    EXPECT_EQ(toRawValue(b.attachment.contentType), QStringLiteral("pdf"));
    EXPECT_EQ(toRawValue(b.attachment.linkMode), QStringLiteral("importedFile"));
    EXPECT_EQ(b.attachment.fileSize, 0);
    EXPECT_EQ(b.attachment.pageCount, 0);

    const Stored m = stored(missingPage);
    EXPECT_TRUE(m.files.isEmpty());
    EXPECT_EQ(m.attachment.fileName, QStringLiteral("index.html"));
    EXPECT_EQ(toRawValue(m.attachment.contentType), QStringLiteral("html"));
    EXPECT_EQ(toRawValue(m.attachment.linkMode), QStringLiteral("importedURL"));
}

TEST_F(ZoteroItemImport, WebPageSnapshotBringsItsCompanionFilesAndMetaTags)
{
    const qint64 item = zotero().addItem(QStringLiteral("webpage"), {{QStringLiteral("title"), QStringLiteral("Snapshot")}});
    const qint64 attachment = zotero().addAttachment(
        item, QStringLiteral("text/html"), QStringLiteral("storage:page.html"),
        QByteArray(R"(<html><head><meta property="og:site_name" content="The Site"></head></html>)"),
        QStringLiteral("page.html"));
    // Storage folders go by the attachment's own key, not by the key of the item it belongs to.
    const QString folder = zotero().storageFolder(zotero().keyOf(attachment));
    writeFile(folder + QStringLiteral("/style.css"), "css");
    writeFile(folder + QStringLiteral("/img/a.png"), "png");
    writeFile(folder + QStringLiteral("/.zotero-ft-cache"), "text");
    // The link is created first and dangles until the next line writes its target. By the time of
    // the run it leads to a readable file outside the attachment's folder, so its absence from the
    // expected list is not due to a broken link.
    QFile::link(home.path() + QStringLiteral("/secret"), folder + QStringLiteral("/link"));
    writeFile(home.path() + QStringLiteral("/secret"), "secret");

    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.htmlCount, 1);
    const Stored s = stored(item);
    // The dot sorts before the letters, so the cache file comes first. "img" stands for the copied
    // subfolder, and "link" is missing because links are not followed or copied.
    EXPECT_EQ(s.files, (QStringList{QStringLiteral(".zotero-ft-cache"), QStringLiteral("img"), QStringLiteral("page.html"),
                                    QStringLiteral("style.css")}));
    EXPECT_EQ(s.attachment.pageCount, 1);
    EXPECT_EQ(toRawValue(s.attachment.contentType), QStringLiteral("html"));
    EXPECT_EQ(toRawValue(s.attachment.linkMode), QStringLiteral("importedURL"));
    const auto csl = reference(s.item);
    ASSERT_TRUE(csl.has_value());
    // The site name comes from the og:site_name tag inside the page; the Zotero item itself
    // carries nothing but a title.
    EXPECT_EQ(csl->containerTitle(), QStringLiteral("The Site"));
}

TEST_F(ZoteroItemImport, PathsLeadingOutAndFilesThatAreNotRegularAreNeverCopied)
{
    writeFile(home.path() + QStringLiteral("/.ssh/id_rsa"), "secret");
    const qint64 escape = paper(QStringLiteral("Escape"));
    zotero().addAttachment(escape, QStringLiteral("application/pdf"), QStringLiteral("storage:../../.ssh/id_rsa"));
    const qint64 device = paper(QStringLiteral("Device"), {{QStringLiteral("url"), QStringLiteral("https://example.org/d")}});
    // An absolute path without the "storage:" prefix. Reading /dev/zero never reaches an end, so a
    // copy that did not look at the file type first would not finish.
    zotero().addAttachment(device, QStringLiteral("application/pdf"), QStringLiteral("/dev/zero"));
    // The hex escape stops at "n", which is no hex digit, so the title holds the single control
    // character U+0001. The error list is expected to spell it out as <U+0001>.
    const qint64 fifo = paper(QStringLiteral("Pipe\x01name"));
    const qint64 fifoAttachment = zotero().addAttachment(fifo, QStringLiteral("application/pdf"), QStringLiteral("storage:pipe.pdf"));
    // mkfifo does not create parent folders, so the attachment's folder has to exist before the
    // next step.
    QDir().mkpath(zotero().storageFolder(zotero().keyOf(fifoAttachment)));
    // Opening a FIFO for reading normally blocks until a writer appears, so the type has to be
    // known before the file is opened. Without the pipe the test would prove nothing, hence
    // ASSERT.
    ASSERT_EQ(::mkfifo(QFile::encodeName(zotero().storageFolder(zotero().keyOf(fifoAttachment)) + QStringLiteral("/pipe.pdf")).constData(), 0600), 0);
    const qint64 folder = paper(QStringLiteral("Folder"));
    const qint64 folderAttachment = zotero().addAttachment(folder, QStringLiteral("application/pdf"), QStringLiteral("storage:sub"));
    QDir().mkpath(zotero().storageFolder(zotero().keyOf(folderAttachment)) + QStringLiteral("/sub"));
    const auto before = snapshotFolder(zoteroFolder());

    const ZoteroMigrationResult result = runImport();
    // A failed copy costs the file, not the item: all four are in the catalog although three of
    // them add an error.
    EXPECT_EQ(result.itemCount, 4);
    EXPECT_EQ(result.pdfCount, 0);
    // The device, the FIFO and the folder were there but could not be copied;
    // the path leading out named nothing.
    EXPECT_EQ(result.errors, (QStringList{QStringLiteral("File copy failed: Device"),
                                          QStringLiteral("File copy failed: Pipe<U+0001>name"),
                                          QStringLiteral("File copy failed: Folder")}));
    EXPECT_TRUE(stored(escape).files.isEmpty());
    EXPECT_EQ(stored(escape).attachment.fileName, QStringLiteral("document.pdf"));
    const Stored d = stored(device);
    EXPECT_EQ(toRawValue(d.attachment.contentType), QStringLiteral("link")); // it has a URL
    EXPECT_EQ(stored(fifo).attachment.fileName, QStringLiteral("pipe.pdf"));
    EXPECT_TRUE(stored(fifo).files.isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE file_size > 0")), 0);
    EXPECT_EQ(snapshotFolder(zoteroFolder()), before);
}

// Both paths end in "..", which cannot serve as a file name. The attachment rows have to fall back
// to document.pdf.
TEST_F(ZoteroItemImport, FileNameThatIsNotOneComponentIsReplaced)
{
    const qint64 item = paper(QStringLiteral("Odd name"));
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:.."));
    // ".." resolves to the storage folder itself: it leads out of the item's folder.
    const qint64 other = paper(QStringLiteral("Dots"));
    zotero().addAttachment(other, QStringLiteral("application/pdf"), QStringLiteral("storage:a/.."));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 2);
    EXPECT_EQ(stored(item).attachment.fileName, QStringLiteral("document.pdf"));
    EXPECT_EQ(stored(other).attachment.fileName, QStringLiteral("document.pdf"));
}

// The first run imports two items, one of them is then put in the trash, and the source gains
// memberships and tags before the second run. What the second run adds can then be told apart by
// item.
TEST_F(ZoteroItemImport, EarlierImportsAreSkippedAndOnlyLiveOnesReachedByLaterPhases)
{
    const qint64 live = paper(QStringLiteral("Live"));
    const qint64 binned = paper(QStringLiteral("Binned"));
    const qint64 collection = zotero().addCollection(QStringLiteral("Shelf"));
    ASSERT_EQ(runImport().itemCount, 2);
    // Fetched before the item goes to the trash, because its id is needed again for the last
    // query.
    const auto binnedItem = importedItem(zotero().keyOf(binned));
    ASSERT_TRUE(binnedItem.has_value());
    store().trashItems({*binnedItem});

    // Nothing was in a collection or tagged during the first run, so the link rows counted below
    // can only stem from the second.
    zotero().addToCollection(collection, live);
    zotero().addToCollection(collection, binned);
    zotero().addTag(live, QStringLiteral("later"));
    zotero().addTag(binned, QStringLiteral("later"));
    const qint64 items = count(QStringLiteral("SELECT COUNT(*) FROM items"));
    const ZoteroMigrationResult again = runImport();
    // The trashed item counts as a duplicate too: trashing it does not make a later import bring
    // it back. It gets no membership and no tag value either, which is why one row of each kind is
    // expected rather than two.
    EXPECT_EQ(again.skippedDuplicates, 2);
    EXPECT_EQ(again.itemCount, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), items);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ?"),
                    {CatalogDatabase::uuidText(importedItem(zotero().keyOf(live))->id)}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ?"),
                    {CatalogDatabase::uuidText(binnedItem->id)}),
              0);
}

TEST_F(ZoteroItemImport, FailedInsertLeavesNoFolderAndIsReported)
{
    // The trigger sits in the catalog, not in the Zotero database. RAISE(ABORT) undoes the insert
    // it interrupts, and the WHEN clause limits this to one title, so the second item shows that
    // the run continues.
    exec(QStringLiteral("CREATE TRIGGER refuse_item BEFORE INSERT ON items WHEN NEW.title = 'Refused' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint64 item = paper(QStringLiteral("Refused"));
    zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:r.pdf"), pdf, QStringLiteral("r.pdf"));
    paper(QStringLiteral("Fine"));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 1);
    // The PDF was there to copy, but it is counted only for an item whose row was written.
    EXPECT_EQ(result.pdfCount, 0);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("DB insert failed: Refused")});
    EXPECT_TRUE(zoteroLog->lines().contains(QStringLiteral("error: Failed to insert item 'Refused' into database")));
    // One item folder (Fine's), no staging folder, no copy of r.pdf anywhere.
    const QDir storage(CatalogDatabase::dataDirectory() + QStringLiteral("/storage"));
    // Staging folders start with a dot, so without the Hidden flag this check would pass no matter
    // what was left.
    EXPECT_EQ(storage.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".staging")).size(), 0);
    EXPECT_EQ(storage.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ZoteroItemImport, FolderThatCannotBeMadeSkipsTheItemWithAnError)
{
    // The library's storage folder is a file: no item folder can be made.
    const QString storage = CatalogDatabase::dataDirectory() + QStringLiteral("/storage");
    // The folder has to go first, since a file cannot be written under the name of an existing
    // directory.
    ASSERT_TRUE(QDir(storage).removeRecursively());
    writeFile(storage, "not a folder");
    paper(QStringLiteral("Homeless"));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 0);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Directory creation failed: Homeless")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
    // Matched by its beginning because the text after the colon is the reason, which can differ
    // between systems.
    EXPECT_FALSE(zoteroLog->lines().filter(QStringLiteral("error: Failed to create directories for item 'Homeless': ")).isEmpty());
}

TEST_F(ZoteroItemImport, VanishedFileWithoutURLIsAPlaceholder)
{
    const qint64 item = paper(QStringLiteral("Vanishing"));
    const qint64 attachment = zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:v.pdf"),
                                                     QByteArray("%PDF"), QStringLiteral("v.pdf"));
    // Readable by nobody: the copy fails the way a file gone mid-run does
    // (root reads anything, so there make it a dangling link instead).
    const QString file = zotero().storageFolder(zotero().keyOf(attachment)) + QStringLiteral("/v.pdf");
    QFile::remove(file);
    // The first argument is the target, the second the link's name. The folder still has an entry
    // v.pdf, but its target never exists, so opening it fails for any user, root included.
    QFile::link(zotero().storageFolder(zotero().keyOf(attachment)) + QStringLiteral("/gone.pdf"), file);
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 1);
    const Stored s = stored(item);
    EXPECT_TRUE(s.files.isEmpty());
    EXPECT_EQ(toRawValue(s.attachment.contentType), QStringLiteral("pdf"));
    // The four bytes written at first must not be remembered as the size; an attachment without a
    // copied file has size 0.
    EXPECT_EQ(s.attachment.fileSize, 0);
}

} // namespace zotero_item_import_test
