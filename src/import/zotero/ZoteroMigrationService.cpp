/*
 * Runs a Zotero import as a coroutine: a worker reads the whole database, then collections, items,
 * tags, notes and collection memberships follow in that order. The order matters because the later
 * phases find their targets in maps from Zotero's ids that the collection and item phases fill.
 * Items go through in chunks: prepareItem stages the files and builds the rows, commitBatch writes
 * them, and run() counts the outcome and starts the covers. Heavy work happens on worker threads
 * while store calls, progress reports and totals stay in the coroutine, which checks the guarded
 * store again before using it after a wait. A failure in one item, tag or note is logged or listed
 * and the rest goes on.
 */
#include "import/zotero/ZoteroMigrationService.h"

#include "citations/ReferenceService.h"
#include "documents/MediaMetadata.h"
#include "import/ImportService.h"
#include "import/LibraryCoverService.h"
#include "import/zotero/NoteWriting.h"
#include "import/zotero/ZoteroCSLMapping.h"
#include "import/zotero/ZoteroContentHelpers.h"
#include "import/zotero/ZoteroSQLiteReader.h"
#include "library/catalog/StagedItemFolder.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/Files.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <QElapsedTimer>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>

namespace vesk {

using namespace zotero;

// The text doubles as the lookup key of zoteroMigrationPhaseFromRawValue, so it must stay
// different for each phase, and a reworded text no longer matches one kept from before.
QString toRawValue(ZoteroMigrationPhase phase)
{
    switch (phase) {
    case ZoteroMigrationPhase::reading:
        return QStringLiteral("Reading Zotero database...");
    case ZoteroMigrationPhase::collections:
        return QStringLiteral("Creating collections...");
    case ZoteroMigrationPhase::items:
        return QStringLiteral("Importing items...");
    case ZoteroMigrationPhase::attachments:
        return QStringLiteral("Copying files...");
    case ZoteroMigrationPhase::tags:
        return QStringLiteral("Importing tags...");
    case ZoteroMigrationPhase::notes:
        return QStringLiteral("Importing notes...");
    case ZoteroMigrationPhase::collectionAssignments:
        return QStringLiteral("Assigning items to collections...");
    case ZoteroMigrationPhase::done:
        return QStringLiteral("Done");
    }
    // Reached only by a value outside the enumeration, for instance one made by a cast; the switch
    // has no default.
    return QString();
}

std::optional<ZoteroMigrationPhase> zoteroMigrationPhaseFromRawValue(const QString &raw)
{
    // Tries each value by casting the counter, so it relies on the phases being numbered from 0
    // without gaps and on done being the last. The match is exact, including case and the trailing
    // dots.
    for (int i = 0; i <= int(ZoteroMigrationPhase::done); ++i) {
        if (toRawValue(ZoteroMigrationPhase(i)) == raw)
            return ZoteroMigrationPhase(i);
    }
    return std::nullopt;
}

// The tag phase picks from this list with a fixed modulus of 12, so the length of the list and
// that number have to change together.
const QStringList &zoteroTagColorPalette()
{
    static const QStringList palette{
        QStringLiteral("5FB236"), QStringLiteral("2EA8E5"), QStringLiteral("FF8C19"), QStringLiteral("A28AE5"),
        QStringLiteral("FF6666"), QStringLiteral("E5A02E"), QStringLiteral("36B5A0"), QStringLiteral("E56B9E"),
        QStringLiteral("7B9E3A"), QStringLiteral("3A7B9E"), QStringLiteral("9E3A7B"), QStringLiteral("B5A036"),
    };
    return palette;
}

ZoteroMigrationService::ZoteroMigrationService(LibraryStore &store, LibraryCoverService &coverService,
                                               const ReferenceService &referenceService, CatalogDatabase &notes)
    : m_store(store)
    , m_coverService(coverService)
    , m_referenceService(referenceService)
    , m_notes(notes)
    , m_busyTimeoutMs(ZoteroSQLiteReader::kDefaultBusyTimeoutMs)
{
}

std::optional<QString> ZoteroMigrationService::detectDataDirectory()
{
    const QString folder = QDir::homePath() + QStringLiteral("/Zotero");
    const QFileInfo database(folder + QStringLiteral("/zotero.sqlite"));
    // exists() follows links and is false for a dangling one, so the second test lets a link count
    // as a database even when its target is not there at the moment.
    if (database.exists() || database.isSymLink())
        return folder;
    return std::nullopt;
}

namespace {

// What the worker read.
struct ReadOutcome
{
    // Null when the database did not open; failure and error then say why, and library stays
    // empty. The outcome is held by shared pointer for the whole run because run() keeps a
    // reference into library and closes the reader at the end.
    std::shared_ptr<ZoteroSQLiteReader> reader;
    ZoteroSQLiteReader::OpenFailure failure = ZoteroSQLiteReader::OpenFailure::cannotOpen;
    QString error;
    ZoteroLibrary library;
};

// What prepareItem managed to store for the item. It decides the content type and link mode of the
// attachment row, whether the page's meta tags are read, and which cover is made.
enum class AttachmentKind { pdf, webPage, link, embed, placeholder };

// One item made ready off the main thread: its reference data, its staged
// folder with the files, and its two rows.
struct PreparedItem
{
    // When set, nothing was staged and the two records are blank; csl is filled only if
    // referenceMissing is set as well.
    bool duplicate = false;
    // A duplicate whose reference data a killed run did not save.
    bool referenceMissing = false;
    // Also ends the item: run() reports it and never puts it in a batch. A copyError, by contrast,
    // is reported and the item is still stored.
    bool folderFailed = false;
    QString folderError;
    std::optional<QString> copyError; // the copy failed (the item goes on)
    BuiltCSLItem csl;
    AttachmentKind kind = AttachmentKind::placeholder;
    std::shared_ptr<StagedItemFolder> staged;
    ItemRecord item;
    AttachmentRecord attachment;
};

// For names from Zotero's database that end up in the result's error list, where a line break or
// other control character would otherwise reach the reader as it stands.
QString displayed(const QString &outside)
{
    return text::escapeControlCharacters(outside);
}

// True on success, the reverse of the result it wraps. The callers here drop it, so a
// metadata.json or embed.html that cannot be written does not stop the item.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    return !files::writeFileAtomically(path, bytes);
}

// A count of 0 stands for a file that gives no document or throws while opening; the attachment is
// still kept as a PDF with that count.
qint64 pdfPageCount(const QString &path)
{
    try {
        const std::shared_ptr<pdf::PDFDocument> document = pdf::PDFDocument::open(path, pdf::PDFOpenMode::readOnly);
        return document ? document->pageCount() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

// Blocks: the duplicate query, then folders, the copy and the files the
// item's kind asks for.
PreparedItem prepareItem(db::DatabaseQueue &catalog, const ZoteroItem &zoteroItem, const QString &title,
                         const QList<ZoteroField> &fields, const QList<ZoteroCreator> &creators,
                         const QList<ZoteroAttachment> &attachments, const QString &dataDirectory)
{
    PreparedItem out;
    // Asked before anything is created, so an item found again costs no keys, folders or copies.
    // The check counts items in the Bin too, which keeps a deleted item from coming back.
    if (isAlreadyImported(catalog, QStringLiteral("zotero"), zoteroItem.key)) {
        out.duplicate = true;
        try {
            out.referenceMissing = catalog.read([&](db::Database &db) {
                // Counts live items with this key that have no row in citations. An item in the
                // Bin gives 0 here although it is a duplicate, so its reference data is left
                // alone.
                const std::optional<QVariant> n = db.fetchScalar(
                    QStringLiteral("SELECT COUNT(*) FROM items i WHERE i.source = 'zotero' AND i.source_key = ? "
                                   "AND i.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM citations c WHERE c.item_id = i.id)"),
                    {zoteroItem.key});
                return n && n->toLongLong() > 0;
            });
        } catch (const std::exception &) {
            // A failed read counts as nothing missing, so the run writes nothing on a guess; a
            // later run asks again.
            out.referenceMissing = false;
        }
        if (out.referenceMissing)
            out.csl = buildCSLItem(zoteroItem, fields, creators);
        return out;
    }
    out.csl = buildCSLItem(zoteroItem, fields, creators);
    const CSLItem &csl = out.csl.item;

    // Three separate identities: itemId joins the rows, storageKey names the item's folder and
    // attachmentKey the folder of the attachment inside it. All are fixed before the files are
    // written because both the paths and the rows use them.
    const QString itemId = CatalogDatabase::newIdText();
    const QString storageKey = CatalogDatabase::generateStorageKey();
    const QString attachmentKey = CatalogDatabase::generateStorageKey();
    const QString now = CatalogDatabase::nowText();

    // Staged, so a failed insert or a crash leaves no folder behind.
    out.staged = std::shared_ptr<StagedItemFolder>(StagedItemFolder::create(storageKey).release());
    // Empty when staging failed. The test below looks at staged first, so mkpath is not called
    // with that empty path.
    const QString folder = out.staged ? out.staged->attachmentDirectory(attachmentKey) : QString();
    if (!out.staged || !QDir().mkpath(folder)) {
        out.folderFailed = true;
        out.folderError = out.staged ? QStringLiteral("The folder “%1” could not be made.").arg(folder)
                                     : QStringLiteral("The item's folder could not be made.");
        // Dropped only after the error text is built, since the text depends on whether there was
        // a staged folder at all.
        out.staged.reset();
        return out;
    }

    const std::optional<QString> url = csl.url();
    // The title from the reference data wins; the caller's title, which may be the word Untitled,
    // is used only when that one is not set.
    const QString metadataTitle = isSet(csl.title()) ? *csl.title() : title;
    // Needs url to hold a value, as it is dereferenced without a test; both callers check it
    // first. It returns the metadata so that embed.html can be made from the same values as
    // metadata.json. A publication date is written for embeds only.
    const auto writeMetadata = [&](const QString &embedType) {
        MediaMetadata metadata;
        metadata.title = metadataTitle;
        metadata.author = out.csl.authorText;
        metadata.sourceURL = QUrl(*url);
        if (embedType == QLatin1String("youtube"))
            metadata.publishedAt = isoDateString(csl.issued);
        metadata.description = csl.abstract();
        metadata.embedType = embedType;
        (void)writeAtomically(folder + QStringLiteral("/metadata.json"), metadata.toJSON());
        return metadata;
    };

    // These defaults describe an item without any file. They stay in force for a placeholder
    // unless the attachment below changes the file name.
    QString fileName = QStringLiteral("document.pdf");
    qint64 fileSize = 0;
    qint64 pageCount = 0;
    bool webPage = false;
    // The video test comes before the attachments, so an item whose URL is on a video host becomes
    // an embed and its attachments are not looked at.
    if (url && isEmbedURL(*url)) {
        writeMetadata(QStringLiteral("youtube"));
        out.kind = AttachmentKind::embed;
        fileName = QStringLiteral("metadata.json");
    } else {
        const QList<ZoteroAttachment> ordered = orderAttachmentsPDFFirst(attachments);
        bool copied = false;
        if (!ordered.isEmpty()) {
            // Just one attachment is imported per item. With a snapshot and a PDF on the same
            // item, the ordering puts the PDF in front and the snapshot is not copied.
            const ZoteroAttachment &first = ordered.first();
            // Set before the copy is tried, because a placeholder needs to know later which kind
            // of file was expected. Whatever is not HTML takes the PDF path.
            webPage = isHTMLContentType(first.contentType);
            fileName = webPage ? QStringLiteral("index.html") : QStringLiteral("document.pdf");
            const std::optional<QString> source = attachmentFileURL(first, dataDirectory);
            // A dangling link passes this test on purpose of the second half: the copy is then
            // tried and its failure reported, whereas a file that is simply absent goes on to the
            // fallback without an error.
            if (source && (QFileInfo::exists(*source) || QFileInfo(*source).isSymLink())) {
                const QString name = QFileInfo(*source).fileName();
                // The original name is kept only if the catalogue accepts it; otherwise the file
                // is stored as index.html or document.pdf.
                if (CatalogDatabase::isValidAttachmentFileName(name))
                    fileName = name;
                const QString target = folder + QLatin1Char('/') + fileName;
                QString error;
                if (copyRegularFile(*source, target, &error)) {
                    copied = true;
                    // Measured on the copy, so the row describes the bytes that were stored even
                    // if the source changes meanwhile.
                    fileSize = QFileInfo(target).size();
                    if (webPage) {
                        // Runs after the page itself is in place and leaves its name out.
                        // Companion files that fail are passed over, so the page counts as
                        // imported without them.
                        copySupportingFiles(QFileInfo(*source).absolutePath(), folder, fileName);
                        pageCount = 1;
                        out.kind = AttachmentKind::webPage;
                    } else {
                        pageCount = pdfPageCount(target);
                        out.kind = AttachmentKind::pdf;
                    }
                } else {
                    out.copyError = error;
                }
            }
        }
        // Reached with no attachment, an absent file or a failed copy. A valid URL turns the item
        // into a link; without one it becomes a placeholder, so the reference is kept either way.
        if (!copied) {
            if (url && QUrl(*url).isValid()) {
                const MediaMetadata metadata = writeMetadata(QStringLiteral("link"));
                (void)writeAtomically(folder + QStringLiteral("/embed.html"),
                                      ImportService::makeEmbedHTML(metadata).toUtf8());
                out.kind = AttachmentKind::link;
                fileName = QStringLiteral("metadata.json");
            } else {
                // The row keeps the name of the file that was expected, with a size and page count
                // of 0.
                out.kind = AttachmentKind::placeholder;
            }
        }
    }

    // The records are only filled here; commitBatch inserts them. Source and source key are what
    // isAlreadyImported looks for, so without them a second run would import the item again.
    ItemRecord &item = out.item;
    item.id = itemId;
    item.userId = QStringLiteral("local");
    item.storageKey = storageKey;
    item.title = metadataTitle;
    item.author = out.csl.authorText;
    item.syncStatus = QStringLiteral("local");
    item.createdAt = now;
    item.updatedAt = now;
    item.source = QStringLiteral("zotero");
    item.sourceKey = zoteroItem.key;
    item.extra = out.csl.extra;
    item.processingStatus = QStringLiteral("none");

    AttachmentRecord &attachment = out.attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = itemId;
    attachment.storageKey = attachmentKey;
    attachment.fileName = fileName;
    attachment.sourceURL = url;
    attachment.fileSize = fileSize;
    attachment.pageCount = pageCount;
    attachment.isPrimary = true;
    attachment.createdAt = now;
    attachment.updatedAt = now;
    switch (out.kind) {
    case AttachmentKind::pdf:
        attachment.contentType = QStringLiteral("pdf");
        attachment.linkMode = QStringLiteral("importedFile");
        break;
    case AttachmentKind::webPage:
        attachment.contentType = QStringLiteral("html");
        attachment.linkMode = QStringLiteral("importedURL");
        break;
    case AttachmentKind::link:
    case AttachmentKind::embed:
        attachment.contentType = QStringLiteral("link");
        attachment.linkMode = QStringLiteral("linkedURL");
        break;
    case AttachmentKind::placeholder:
        // With nothing copied, the type follows the attachment that was expected: html for a
        // snapshot, pdf for everything else, including an item with no attachment.
        attachment.contentType = webPage ? QStringLiteral("html") : QStringLiteral("pdf");
        attachment.linkMode = webPage ? QStringLiteral("importedURL") : QStringLiteral("importedFile");
        break;
    }
    return out;
}

// The longest the run holds the main thread between two chances for the
// window's events: phases that only write through the store (one write
// each, on the main thread) pause for a turn of the event loop after it.
constexpr qint64 kSliceMs = 15;

// Returns without suspending until the slice is used up. Called at 9 ms it does nothing; at 16 ms
// it waits for a timer of 0 ms, which gives the event loop a turn, and starts a new slice. Objects
// may be destroyed during that turn, so callers must test the store again afterwards.
QCoro::Task<> letEventsIn(QElapsedTimer &slice)
{
    if (slice.elapsed() < kSliceMs)
        co_return;
    QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await pause;
    slice.restart();
}

struct ConvertedNote
{
    QString markdown;
    QString title;
};


// Items are committed this many at a time: every commit of the catalogue
// syncs the disk, and one per item made the import's cost grow with it.
constexpr qsizetype kBatchSize = 200;

// Pairs a prepared item with its fate. commitBatch fills the last two fields: inserted ends up
// true only when the rows were written and the folder moved into place, and citationError can be
// set on an item that was imported.
struct BatchItem
{
    qint64 zoteroItemID = 0;
    QString title;
    std::shared_ptr<PreparedItem> prepared;
    bool inserted = false;
    std::optional<QString> citationError;
};

// Blocks (catalogue and disk; a worker): the rows of every item of the
// batch in one transaction, each item its own step so one that fails
// leaves the others; then each staged folder moves into place (an item
// whose folder cannot is taken out again); then the reference data in one
// more write. A kill between the commits leaves rows whose folders the
// next start moves into place, and items without reference data, which
// the next run saves when it finds them again.
void commitBatch(db::DatabaseQueue &catalog, const ReferenceService &references, std::vector<BatchItem> &batch,
                 const std::function<void(const QString &)> &onStep)
{
    try {
        catalog.write([&](db::Database &db) {
            for (BatchItem &entry : batch)
                entry.inserted = db.tryStep([&](db::Database &step) {
                    // The item goes first because the attachment row carries its id. Both belong
                    // to one step, so a failure of either marks the whole item as not inserted.
                    step.insert(entry.prepared->item);
                    step.insert(entry.prepared->attachment);
                });
        });
    } catch (const std::exception &error) {
        logError(LogCategory::zotero, QStringLiteral("Failed to commit items: ") + QString::fromUtf8(error.what()));
        // The steps may already have set inserted to true before the write as a whole failed, so
        // the flags are cleared again. run() then reports every item of the batch and drops its
        // staged folder.
        for (BatchItem &entry : batch)
            entry.inserted = false;
        return;
    }
    if (onStep)
        onStep(QStringLiteral("batchCommitted"));
    QStringList unplaced;
    for (BatchItem &entry : batch) {
        // Only entries whose rows were written are moved. Clearing inserted here also keeps the
        // entry out of the reference data and the page metadata below.
        if (entry.inserted && !entry.prepared->staged->moveIntoPlace()) {
            entry.inserted = false;
            unplaced << entry.prepared->item.id;
        }
    }
    if (!unplaced.isEmpty()) {
        try {
            catalog.write([&](db::Database &db) {
                for (const QString &id : std::as_const(unplaced))
                    db.execute(QStringLiteral("DELETE FROM items WHERE id = ?"), {id});
            });
        } catch (const std::exception &error) {
            // The rows stay; the next start moves the staged folders in.
            logError(LogCategory::zotero, QStringLiteral("Failed to undo items: ") + QString::fromUtf8(error.what()));
            // run() lets go of the staged folder of every entry that is not inserted. Here the
            // rows could not be deleted, so the folder has to be marked first or those rows would
            // lose their files.
            for (BatchItem &entry : batch)
                if (unplaced.contains(entry.prepared->item.id))
                    entry.prepared->staged->keepForNextStart();
        }
    }
    // The two lists grow together: saves[i] belongs to saved[i], and the outcomes are matched by
    // the same index. The pointers into batch stay valid because the vector is not resized in this
    // function.
    std::vector<ReferenceService::Save> saves;
    std::vector<BatchItem *> saved;
    for (BatchItem &entry : batch) {
        if (!entry.inserted)
            continue;
        saves.push_back({entry.prepared->csl.item, entry.prepared->item.id, entry.prepared->csl.extra});
        saved.push_back(&entry);
    }
    const std::vector<std::optional<QString>> outcomes = references.saveMetadataBatch(saves);
    // Stops at the shorter list, so entries without an outcome simply keep no citation error.
    for (size_t i = 0; i < saved.size() && i < outcomes.size(); ++i)
        saved[i]->citationError = outcomes[i];
    // Comes after the save because it fills only the gaps in the stored reference, and after the
    // move because the path is that of the final folder. Other kinds have no saved page to read.
    for (BatchItem *entry : saved) {
        if (entry->prepared->kind == AttachmentKind::webPage)
            enrichHTMLMetadata(CatalogDatabase::attachmentDirectory(entry->prepared->item.storageKey,
                                                                    entry->prepared->attachment.storageKey)
                                   + QLatin1Char('/') + entry->prepared->attachment.fileName,
                               entry->prepared->item.id, references);
    }
}

// A plain pair of ids used for two jobs: in writeSelectValues optionId is a tag option, while in
// writeMemberships it holds the collection's id.
struct ValueLink
{
    QString itemId;
    QString optionId;
};

// Blocks (a worker): the tag values as the store's setItemSelectValue
// writes them (a value an item has already is not added twice), a batch of
// them per commit; a failed one is logged and skipped.
void writeSelectValues(db::DatabaseQueue &catalog, const PropertyDefinition &property, const std::vector<ValueLink> &links)
{
    // The values are compared and stored as text, so the id is converted once and in the
    // catalogue's own form; another spelling of the same id would match nothing.
    const QString propertyId = CatalogDatabase::uuidText(property.id);
    // The values there already, in one read: a lookup per value would scan
    // the property's every value each time.
    QSet<QString> present;
    // Without this list the function could not tell which values exist already, so a failed read
    // ends it before anything is written.
    try {
        catalog.read([&](db::Database &db) {
            for (const db::Row &row : db.fetchAll(
                     QStringLiteral("SELECT item_id, option_id FROM item_property_values WHERE property_id = ? AND option_id IS NOT NULL"),
                     {propertyId}))
                present.insert(row.text(QStringLiteral("item_id")) + QLatin1Char('/') + row.text(QStringLiteral("option_id")));
        });
    } catch (const std::exception &error) {
        logError(LogCategory::zotero, QStringLiteral("Failed to read tags: ") + QString::fromUtf8(error.what()));
        return;
    }
    // Five times the item batch, 1000 links per commit, as one link is a single small row. With
    // 2300 links the ranges are 0 to 999, 1000 to 1999 and 2000 to 2299.
    for (size_t start = 0; start < links.size(); start += size_t(kBatchSize) * 5) {
        const size_t stop = std::min(links.size(), start + size_t(kBatchSize) * 5);
        try {
            catalog.write([&](db::Database &db) {
                for (size_t i = start; i < stop; ++i) {
                    const ValueLink &link = links[i];
                    const QString key = link.itemId + QLatin1Char('/') + link.optionId;
                    // Also catches a pair that occurs twice in links, because the set grows as
                    // rows are written. A single-select property skips this test, since its value
                    // is replaced rather than added.
                    if (property.type != PropertyType::singleSelect && present.contains(key))
                        continue;
                    const bool ok = db.tryStep([&](db::Database &step) {
                        // A single-select property holds one value per item, so the old one is
                        // removed in the same step that adds the new one. An item with several
                        // tags ends up with the last of them.
                        if (property.type == PropertyType::singleSelect)
                            step.execute(QStringLiteral("DELETE FROM item_property_values WHERE item_id = ? AND property_id = ?"),
                                         {link.itemId, propertyId});
                        ItemPropertyValueRecord record;
                        record.id = CatalogDatabase::newIdText();
                        record.itemId = link.itemId;
                        record.propertyId = propertyId;
                        record.optionId = link.optionId;
                        step.insert(record);
                    });
                    if (ok)
                        present.insert(key);
                    else
                        logError(LogCategory::zotero, QStringLiteral("Failed to tag item ") + link.itemId);
                }
            });
        } catch (const std::exception &error) {
            // The loop goes on with the next thousand, so one failed commit does not cost the
            // remaining tags.
            logError(LogCategory::zotero, QStringLiteral("Failed to write tags: ") + QString::fromUtf8(error.what()));
        }
    }
}

// Blocks (a worker): collection memberships as the store's addItem writes
// them, skipping one that exists, a batch per commit.
void writeMemberships(db::DatabaseQueue &catalog, const std::vector<ValueLink> &links)
{
    // Taken once, so all memberships written by this call carry the same creation time.
    const QString now = CatalogDatabase::nowText();
    for (size_t start = 0; start < links.size(); start += size_t(kBatchSize) * 5) {
        const size_t stop = std::min(links.size(), start + size_t(kBatchSize) * 5);
        try {
            catalog.write([&](db::Database &db) {
                for (size_t i = start; i < stop; ++i) {
                    const ValueLink &link = links[i];
                    const bool ok = db.tryStep([&](db::Database &step) {
                        // Looked up inside the same write, so it also sees rows added earlier in
                        // this batch, and a pair listed twice is stored once. The plain return
                        // ends the step without an insert and is not a failure.
                        const auto count = step.fetchScalar(
                            QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE item_id = ? AND collection_id = ?"),
                            {link.itemId, link.optionId});
                        if (count && count->toLongLong() > 0)
                            return;
                        CollectionItemRecord record;
                        record.itemId = link.itemId;
                        record.collectionId = link.optionId;
                        record.createdAt = now;
                        step.insert(record);
                    });
                    if (!ok)
                        logError(LogCategory::zotero, QStringLiteral("Failed to add item ") + link.itemId
                                                          + QStringLiteral(" to collection ") + link.optionId);
                }
            });
        } catch (const std::exception &error) {
            logError(LogCategory::zotero, QStringLiteral("Failed to write collection memberships: ")
                                              + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace

// The parameters are taken by value because a coroutine outlives the call that starts it: a
// reference to a caller's temporary would dangle after the first wait. The result is returned with
// the counts so far if the store goes away in the middle.
QCoro::Task<ZoteroMigrationResult> ZoteroMigrationService::run(QString dataDirectory, ProgressHandler onProgress)
{
    // Everything the run needs is taken now: the service may go before the
    // run does; the store is guarded.
    QPointer<LibraryStore> store(&m_store);
    // Held as a plain address, like notesCatalog below, so the cover service and the notes
    // catalogue have to outlive the run; only the store is guarded. The reference service is
    // copied.
    LibraryCoverService *covers = &m_coverService;
    const ReferenceService references = m_referenceService;
    CatalogDatabase *notesCatalog = &m_notes;
    const int busyTimeout = m_busyTimeoutMs;
    const std::function<void(const QString &)> onStep = m_onStep;

    ZoteroMigrationResult result;
    ZoteroMigrationProgress progress;
    // Leaving the title out keeps the one shown before, while an empty string clears it. The first
    // report of the item phase therefore still shows the last collection until the first item
    // replaces it.
    const auto report = [&](ZoteroMigrationPhase phase, qint64 current, qint64 total, std::optional<QString> title = {}) {
        progress.phase = phase;
        progress.current = current;
        progress.total = total;
        if (title)
            progress.currentItemTitle = *title;
        if (onProgress)
            onProgress(progress);
    };

    report(ZoteroMigrationPhase::reading, 0, 0, QString());
    const QString databasePath = QDir::cleanPath(dataDirectory) + QStringLiteral("/zotero.sqlite");
    // The worker gets its own copies of the path and the timeout and hands everything back in one
    // shared outcome, so the coroutine and the worker share nothing while the read is going on.
    QFuture<std::shared_ptr<ReadOutcome>> reading = QtConcurrent::run(workerPool(), [databasePath, busyTimeout] {
        auto outcome = std::make_shared<ReadOutcome>();
        outcome->reader = std::shared_ptr<ZoteroSQLiteReader>(
            ZoteroSQLiteReader::open(databasePath, &outcome->failure, &outcome->error, busyTimeout).release());
        if (outcome->reader)
            outcome->library = outcome->reader->readAll();
        return outcome;
    });
    const std::shared_ptr<ReadOutcome> read = co_await reading;
    if (!read->reader) {
        // A database that cannot be opened is named by its path; the other failures show the
        // reader's own message. Nothing has been written at this point, so the run can just end.
        result.errors.append(read->failure == ZoteroSQLiteReader::OpenFailure::cannotOpen
                                 ? QStringLiteral("Failed to open Zotero database at ") + databasePath
                                 : QStringLiteral("Failed to read Zotero database: ") + read->error);
        co_return result;
    }
    const ZoteroLibrary &library = read->library;
    // Errors while reading parts of the database are passed on but do not stop the run; whatever
    // was read is imported.
    result.errors.append(library.readErrors);
    logInfo(LogCategory::zotero, QStringLiteral("Read %1 items, %2 collections, %3 tags, %4 attachments, %5 notes")
                                     .arg(library.items.size())
                                     .arg(library.collections.size())
                                     .arg(library.tags.size())
                                     .arg(library.attachments.size())
                                     .arg(library.notes.size()));

    // Grouped once by item, so each item later needs a hash lookup instead of a search through all
    // the fields, creators or attachments.
    const auto fields = fieldsByItem(library.fields);
    const auto creators = creatorsByItem(library.creators);
    const auto attachments = attachmentsByParent(library.attachments);
    const auto tagNames = tagNamesByID(library.tags);
    const auto itemTags = tagsByItem(library.itemTags);

    // Keyed by Zotero's own numeric ids, which the notes, tags and memberships refer to. An item
    // or collection that failed is absent here, and that is how the later phases know to skip what
    // belongs to it.
    QHash<qint64, PDFCollection> collectionMap;
    QHash<qint64, QString> itemIdMap;
    QHash<qint64, LibraryItem> itemMap;
    // Items that were in the library before this run. Only these can already have notes, so only
    // their notes are compared with the stored ones.
    QSet<qint64> foundAgain;
    // Items written since the store was last told: it reads just these
    // rows again, not the whole library.
    QList<QUuid> touched;
    // The exchange empties the list while handing it over, so rows are not announced a second time
    // with the next chunk.
    const auto tellStore = [&] {
        if (store)
            store->invalidateItems(std::exchange(touched, {}));
    };

    // Called only when all phases have been passed; the returns taken when the store is gone do
    // not report done.
    const auto finish = [&] {
        progress.phase = ZoteroMigrationPhase::done;
        progress.currentItemTitle.clear();
        if (onProgress)
            onProgress(progress);
        tellStore();
        logInfo(LogCategory::zotero,
                QStringLiteral("Migration complete: %1 items, %2 PDFs, %3 web pages, %4 collections, %5 tags, %6 notes, %7 errors")
                    .arg(result.itemCount)
                    .arg(result.pdfCount)
                    .arg(result.htmlCount)
                    .arg(result.collectionCount)
                    .arg(result.tagCount)
                    .arg(result.noteCount)
                    .arg(result.errors.size()));
        read->reader->close();
    };

    // --- Collections
    const qint64 collectionTotal = library.collections.size();
    report(ZoteroMigrationPhase::collections, 0, collectionTotal);
    qint64 position = 0;
    QElapsedTimer slice;
    slice.start();
    // Parents have to come first, since a child looks up its parent in collectionMap, which is
    // filled as the loop goes.
    for (const ZoteroCollection &collection : orderCollectionsParentsFirst(library.collections)) {
        QCoro::Task<> turn = letEventsIn(slice);
        co_await turn;
        report(ZoteroMigrationPhase::collections, ++position, collectionTotal, collection.name);
        if (!store)
            co_return result;
        std::optional<PDFCollection> existing;
        // Matched by source and key instead of name, so a collection renamed in the library is
        // found again and one that merely has the same name is not taken over.
        for (const PDFCollection &c : store->collections()) {
            if (c.source == QStringLiteral("zotero") && c.sourceKey == collection.key) {
                existing = c;
                break;
            }
        }
        if (existing) {
            // Entered in the map so that its children and items can be attached, but not counted
            // as created.
            collectionMap.insert(collection.collectionID, *existing);
            continue;
        }
        // A collection whose parent is not in the map, for example because creating the parent
        // failed, is made at the top level instead of being lost.
        const auto parent = collection.parentCollectionID ? collectionMap.constFind(*collection.parentCollectionID)
                                                          : collectionMap.cend();
        const std::optional<PDFCollection> created =
            parent == collectionMap.cend()
                ? store->createCollection(collection.name, QStringLiteral("folder.fill"), QStringLiteral("zotero"),
                                          collection.key)
                : store->createSubcollection(collection.name, QStringLiteral("folder.fill"), *parent,
                                             QStringLiteral("zotero"), collection.key);
        if (!created) {
            result.errors.append(QStringLiteral("Collection creation failed: ") + displayed(collection.name));
            // Without an entry in the map, memberships of this collection are skipped later.
            continue;
        }
        collectionMap.insert(collection.collectionID, *created);
        ++result.collectionCount;
    }

    // --- Items
    const qint64 itemTotal = library.items.size();
    report(ZoteroMigrationPhase::items, 0, itemTotal);
    position = 0;
    std::vector<BatchItem> batch;
    batch.reserve(size_t(kBatchSize));
    // Steps through the items by 200: 450 items give the ranges 0 to 199, 200 to 399 and 400 to
    // 449.
    for (qsizetype chunk = 0; chunk < library.items.size(); chunk += kBatchSize) {
        // The chunk's items are reported in order, made ready on one worker
        // (no hop per item), then committed together.
        const qsizetype chunkEnd = std::min(library.items.size(), chunk + kBatchSize);
        // Everything prepareItem needs for one item, copied out of the lookups so the worker does
        // not read the coroutine's tables.
        struct Job
        {
            ZoteroItem zoteroItem;
            QString title;
            QList<ZoteroField> fields;
            QList<ZoteroCreator> creators;
            QList<ZoteroAttachment> attachments;
        };
        auto jobs = std::make_shared<std::vector<Job>>();
        for (qsizetype index = chunk; index < chunkEnd; ++index) {
            const ZoteroItem &zoteroItem = library.items.at(index);
            Job job{zoteroItem, QStringLiteral("Untitled"), fields.value(zoteroItem.itemID),
                    creators.value(zoteroItem.itemID), attachments.value(zoteroItem.itemID)};
            for (const ZoteroField &field : std::as_const(job.fields)) {
                // The first title field is taken as it is; Untitled remains only for items that
                // have no such field.
                if (field.fieldName == QLatin1String("title")) {
                    job.title = field.value;
                    break;
                }
            }
            report(ZoteroMigrationPhase::items, ++position, itemTotal, job.title);
            jobs->push_back(std::move(job));
        }
        QFuture<std::vector<std::shared_ptr<PreparedItem>>> preparing =
            QtConcurrent::run(workerPool(), [catalog = &references.catalog(), jobs, dataDirectory] {
                std::vector<std::shared_ptr<PreparedItem>> out;
                out.reserve(jobs->size());
                for (const Job &job : *jobs)
                    out.push_back(std::make_shared<PreparedItem>(prepareItem(
                        *catalog, job.zoteroItem, job.title, job.fields, job.creators, job.attachments, dataDirectory)));
                return out;
            });
        const std::vector<std::shared_ptr<PreparedItem>> preparedChunk = co_await preparing;
        if (!store)
            co_return result;
        // The results are in the order of the jobs, so the same index gives an item and its
        // preparation.
        for (size_t j = 0; j < preparedChunk.size(); ++j) {
            const ZoteroItem &zoteroItem = jobs->at(j).zoteroItem;
            const QString &title = jobs->at(j).title;
            const std::shared_ptr<PreparedItem> &prepared = preparedChunk[j];
            if (prepared->duplicate) {
                ++result.skippedDuplicates;
                // The store may not return a duplicate, for instance one in the Bin. It then
                // enters none of the maps, and its tags, notes and memberships are left out.
                if (const auto existing = store->itemBySource(QStringLiteral("zotero"), zoteroItem.key)) {
                    const QString existingId = CatalogDatabase::uuidText(existing->id);
                    itemIdMap.insert(zoteroItem.itemID, existingId);
                    itemMap.insert(zoteroItem.itemID, *existing);
                    foundAgain.insert(zoteroItem.itemID);
                    // Mends an item whose rows were committed by a run that ended before its
                    // reference data was saved.
                    if (prepared->referenceMissing) {
                        QFuture<void> mending =
                            QtConcurrent::run(workerPool(), [references, csl = prepared->csl.item, existingId] {
                            // An exception would otherwise travel through the future to the wait
                            // below and end the whole import. Swallowed here, it leaves the
                            // reference missing, and the next run finds it again.
                            try {
                                (void)references.saveMetadataIfMissing(csl, existingId);
                            } catch (const std::exception &) {
                            }
                        });
                        co_await mending;
                        if (!store)
                            co_return result;
                        touched.append(existing->id);
                    }
                }
                continue;
            }
            if (prepared->folderFailed) {
                logError(LogCategory::zotero, QStringLiteral("Failed to create directories for item '") + title
                                                  + QStringLiteral("': ") + prepared->folderError);
                result.errors.append(QStringLiteral("Directory creation failed: ") + displayed(title));
                continue;
            }
            if (prepared->copyError) {
                logError(LogCategory::zotero, QStringLiteral("Failed to copy attachment for '") + title
                                                  + QStringLiteral("': ") + *prepared->copyError);
                result.errors.append(QStringLiteral("File copy failed: ") + displayed(title));
            }
            batch.push_back({zoteroItem.itemID, title, prepared});
        }
        // A chunk made up of duplicates or failures has nothing to commit. Rows mended above stay
        // in touched until the store is next told.
        if (batch.empty())
            continue;

        // The worker changes batch in place through a reference. That holds because batch lives in
        // the coroutine's frame and is not used here until the wait is over.
        QFuture<void> committing =
            QtConcurrent::run(workerPool(), [&batch, references, onStep] {
                commitBatch(references.catalog(), references, batch, onStep);
            });
        co_await committing;
        if (!store)
            co_return result;
        for (const BatchItem &entry : batch) {
            if (entry.inserted)
                touched.append(QUuid::fromString(entry.prepared->item.id));
        }
        tellStore();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (BatchItem &entry : batch) {
            const PreparedItem &prepared = *entry.prepared;
            // Covers both rows that were not written and rows taken out again because their folder
            // could not be moved.
            if (!entry.inserted) {
                logError(LogCategory::zotero,
                         QStringLiteral("Failed to insert item '") + entry.title + QStringLiteral("' into database"));
                result.errors.append(QStringLiteral("DB insert failed: ") + displayed(entry.title));
                // Removed now: the finished read still holds the prepared
                // item, and would drop the folder whenever its thread gets to it.
                entry.prepared->staged.reset();
                continue;
            }
            // Logged but not listed as an error of the import: the item is there and counts. It
            // still has no reference data, so a later run treats it as missing and saves it.
            if (entry.citationError)
                logError(LogCategory::zotero, QStringLiteral("Failed to save citation for '") + entry.title
                                                  + QStringLiteral("': ") + *entry.citationError);
            const LibraryItem inserted =
                LibraryItem::fromRecord(prepared.item, {prepared.attachment}, {}, {}, std::nullopt, now);
            // The path in the library, not the staged one, because commitBatch has moved the
            // folder by now.
            const QString copiedFile =
                CatalogDatabase::attachmentDirectory(prepared.item.storageKey, prepared.attachment.storageKey)
                + QLatin1Char('/') + prepared.attachment.fileName;
            itemIdMap.insert(entry.zoteroItemID, prepared.item.id);
            itemMap.insert(entry.zoteroItemID, inserted);
            ++result.itemCount;
            if (prepared.kind == AttachmentKind::pdf) {
                ++result.pdfCount;
                // Not waited for, so slow covers do not hold up the import. The callback can come
                // after the run has ended, which is why it holds the guarded store and tests it;
                // no bytes means no cover is set.
                QFuture<std::optional<QByteArray>> cover = covers->generatePDFCover(copiedFile);
                whenFinished(cover, store.data(), [store, item = inserted](const std::optional<QByteArray> &bytes) {
                    if (store && bytes)
                        store->updateCover(item, *bytes);
                });
            } else if (prepared.kind == AttachmentKind::webPage) {
                ++result.htmlCount;
                covers->generateHTMLCover(copiedFile, store.data(),
                                          [store, item = inserted](const std::optional<QByteArray> &bytes) {
                                              if (store && bytes)
                                                  store->updateCover(item, *bytes);
                                          });
            }
            if (onStep)
                onStep(QStringLiteral("itemImported"));
        }
        // Has to be emptied before the next chunk, or its items would be committed a second time.
        batch.clear();
    }

    // --- Tags
    report(ZoteroMigrationPhase::tags, itemTotal, itemTotal);
    if (!store)
        co_return result;
    const std::optional<PropertyDefinition> tagsProperty = store->tagsProperty();
    if (!tagsProperty) {
        // Only the tags are lost: notes and memberships need no property.
        logError(LogCategory::zotero, QStringLiteral("Tags property not found"));
        result.errors.append(QStringLiteral("Tags property not found in Vesklore"));
    } else {
        // Gathers only tags that are on an item in itemMap, so tags unused in Zotero, or used only
        // by items that failed, do not become options.
        QSet<QString> collected;
        for (const ZoteroItem &zoteroItem : library.items) {
            if (!itemMap.contains(zoteroItem.itemID))
                continue;
            for (const ZoteroItemTag &link : itemTags.value(zoteroItem.itemID)) {
                const auto name = tagNames.constFind(link.tagID);
                if (name != tagNames.cend())
                    collected.insert(*name);
            }
        }
        QSet<QString> existingNames;
        QHash<QString, PropertyOption> optionByName;
        for (const PropertyOption &option : tagsProperty->options) {
            existingNames.insert(option.name);
            optionByName.insert(option.name, option);
        }
        // New colours continue after the options that exist. With 14 options the first new tag
        // gets 14 % 12 = 2, the third colour, and the next one the fourth.
        qint64 k = tagsProperty->options.size();
        QStringList newNames;
        for (const QString &name : collected) {
            if (!existingNames.contains(name))
                newNames.append(name);
        }
        // A QSet has no dependable order, so without the sort the same tags could get different
        // colours from one run to the next.
        std::sort(newNames.begin(), newNames.end());
        for (const QString &name : newNames) {
            QCoro::Task<> turn = letEventsIn(slice);
            co_await turn;
            if (!store)
                co_return result;
            const std::optional<PropertyOption> option =
                store->addPropertyOption(tagsProperty->id, name, zoteroTagColorPalette().at(int(k % 12)));
            // The tag is left without an option, so its links are skipped below; k does not move,
            // and the next new tag takes the colour instead.
            if (!option)
                continue;
            optionByName.insert(name, *option);
            ++result.tagCount;
            ++k;
        }
        if (!store)
            co_return result;
        // Read again because the definition fetched before the loop lacks the options just added.
        // If it is not found now, the earlier one still serves, with the new options known from
        // optionByName.
        std::optional<PropertyDefinition> refreshed = systemTagsProperty(store->properties());
        if (refreshed) {
            for (const PropertyOption &option : refreshed->options)
                optionByName.insert(option.name, option);
        }
        const PropertyDefinition &property = refreshed ? *refreshed : *tagsProperty;
        std::vector<ValueLink> links;
        for (const ZoteroItem &zoteroItem : library.items) {
            const auto item = itemMap.constFind(zoteroItem.itemID);
            if (item == itemMap.cend())
                continue;
            for (const ZoteroItemTag &link : itemTags.value(zoteroItem.itemID)) {
                const auto name = tagNames.constFind(link.tagID);
                if (name == tagNames.cend())
                    continue;
                const auto option = optionByName.constFind(*name);
                if (option == optionByName.cend())
                    continue;
                // Links that an earlier run wrote are included as well; writeSelectValues sorts
                // them out with a single read.
                links.push_back({CatalogDatabase::uuidText(item->id), CatalogDatabase::uuidText(option->id)});
            }
        }
        QFuture<void> tagging = QtConcurrent::run(workerPool(), [&links, references, property] {
            writeSelectValues(references.catalog(), property, links);
        });
        co_await tagging;
        if (!store)
            co_return result;
        // An item with three tags is listed three times, and items whose tags were already there
        // are listed too; the list says what to read again, not what changed.
        for (const ValueLink &link : links)
            touched.append(QUuid::fromString(link.itemId));
        tellStore();
    }

    // --- Notes
    const qint64 noteTotal = library.notes.size();
    report(ZoteroMigrationPhase::notes, 0, noteTotal);
    position = 0;
    // Markdown of the notes an item found again already has, read once.
    QHash<QString, QSet<QString>> knownNotes;
    // One note on its way through the batch. At the end it is created, skipped as already present,
    // or neither, in which case error holds the reason.
    struct PendingNote
    {
        qint64 position = 0;
        QString itemId;
        QString html;
        QUuid id;
        bool again = false;
        ConvertedNote converted;
        bool skipped = false;
        bool created = false;
        QString error;
    };
    std::vector<PendingNote> pending;
    // Runs one step past the last note so that a batch that is not full gets written. With 450
    // notes, 200 are written at index 199 and 200 at index 399 if all have a parent, and the
    // remaining 50 at index 450.
    for (qsizetype index = 0; index <= library.notes.size(); ++index) {
        if (index < library.notes.size()) {
            const ZoteroNote &note = library.notes.at(index);
            // Counted before the parent is checked, so progress shows the note's place in the
            // whole list and jumps over notes whose item was not imported.
            ++position;
            const auto parent = itemIdMap.constFind(note.parentItemID);
            if (parent == itemIdMap.cend())
                continue;
            PendingNote next;
            next.position = position;
            next.itemId = *parent;
            next.html = note.note;
            // An id a rerun finds again: a kill leaves no second copy.
            next.id = importedNoteId(*parent, note.key);
            // Without a derived id the note gets a random one. A rerun can then recognise it only
            // by comparing its Markdown with the notes the item has.
            if (next.id.isNull())
                next.id = QUuid::createUuid();
            next.again = foundAgain.contains(note.parentItemID);
            pending.push_back(std::move(next));
            if (qsizetype(pending.size()) < kBatchSize)
                continue;
        }
        if (pending.empty())
            continue;
        // Kept apart from the writing so that the titles, which come from the converted text, can
        // be reported between the two. The worker is the only user of pending until the wait ends.
        QFuture<void> converting = QtConcurrent::run(workerPool(), [&pending] {
            for (PendingNote &note : pending) {
                note.converted.markdown = noteHTMLToMarkdown(note.html);
                note.converted.title = noteTitle(note.converted.markdown);
            }
        });
        co_await converting;
        for (const PendingNote &note : pending)
            report(ZoteroMigrationPhase::notes, note.position, noteTotal, note.converted.title);
        // Each note whole in one step: its body, then its row with the
        // title; the rows of the batch in one commit.
        QFuture<void> writing = QtConcurrent::run(workerPool(), [&pending, &knownNotes, notesCatalog] {
            std::vector<ImportedNote> writes;
            std::vector<PendingNote *> written;
            for (PendingNote &note : pending) {
                try {
                    if (note.again) {
                        // The item's notes are read at its first note in the run and kept across
                        // batches, so an item with many notes costs one query.
                        if (!knownNotes.contains(note.itemId)) {
                            const QStringList contents = noteContentsOfItem(*notesCatalog, note.itemId);
                            knownNotes.insert(note.itemId, QSet<QString>(contents.cbegin(), contents.cend()));
                        }
                        if (knownNotes[note.itemId].contains(note.converted.markdown)) {
                            note.skipped = true;
                            continue;
                        }
                        // Remembered at once, so a second note with the same text on this item is
                        // skipped within the run too. Notes of newly imported items are not
                        // compared at all.
                        knownNotes[note.itemId].insert(note.converted.markdown);
                    }
                } catch (const std::exception &error) {
                    note.error = QString::fromUtf8(error.what());
                    continue;
                }
                writes.push_back({note.id, note.itemId, note.converted.title, note.converted.markdown});
                // Filled together with writes, so outcome i belongs to written[i]. Notes skipped
                // or failed above are in neither list.
                written.push_back(&note);
            }
            try {
                const std::vector<ImportedNoteOutcome> outcomes = createImportedNotes(*notesCatalog, writes);
                for (size_t i = 0; i < written.size(); ++i) {
                    written[i]->created = outcomes[i].created;
                    // Neither created nor an error means there was nothing left to do for this
                    // note, so it is not counted and not reported.
                    written[i]->skipped = !outcomes[i].created && outcomes[i].error.isEmpty();
                    written[i]->error = outcomes[i].error;
                }
            } catch (const std::exception &error) {
                for (PendingNote *note : written)
                    note->error = QString::fromUtf8(error.what());
            }
        });
        // The store is not tested after the waits of this phase because notes go straight to their
        // own catalogue; tellStore makes that test itself.
        co_await writing;
        // The totals and touched are changed here and not in the worker, so they need no lock.
        for (const PendingNote &note : pending) {
            if (note.created) {
                ++result.noteCount;
                touched.append(QUuid::fromString(note.itemId));
            } else if (!note.skipped) {
                logError(LogCategory::zotero, QStringLiteral("Failed to create note: ") + note.error);
                result.errors.append(QStringLiteral("Note import failed for item ") + note.itemId);
            }
        }
        pending.clear();
    }

    if (onStep)
        onStep(QStringLiteral("notesImported"));

    // --- Collection memberships
    const qint64 linkTotal = library.collectionItems.size();
    report(ZoteroMigrationPhase::collectionAssignments, 0, linkTotal);
    position = 0;
    std::vector<ValueLink> memberships;
    for (const ZoteroCollectionItem &link : library.collectionItems) {
        QCoro::Task<> turn = letEventsIn(slice);
        co_await turn;
        report(ZoteroMigrationPhase::collectionAssignments, ++position, linkTotal);
        if (!store)
            co_return result;
        const auto item = itemMap.constFind(link.itemID);
        const auto collection = collectionMap.constFind(link.collectionID);
        if (item == itemMap.cend() || collection == collectionMap.cend())
            continue;
        // Looks at the collections the item had when it was put in the map, which saves a query
        // for most links found again; writeMemberships checks the catalogue once more before it
        // inserts.
        const bool member = std::any_of(item->collections.cbegin(), item->collections.cend(),
                                        [&](const PDFCollection &c) { return c.id == collection->id; });
        if (!member)
            memberships.push_back({CatalogDatabase::uuidText(item->id), CatalogDatabase::uuidText(collection->id)});
    }
    QFuture<void> joining =
        QtConcurrent::run(workerPool(), [&memberships, references] {
            writeMemberships(references.catalog(), memberships);
        });
    co_await joining;
    if (!store)
        co_return result;
    // Only appended here; finish() tells the store about these items together with those that got
    // notes.
    for (const ValueLink &link : memberships)
        touched.append(QUuid::fromString(link.itemId));

    finish();
    co_return result;
}

} // namespace vesk
