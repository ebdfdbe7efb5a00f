// A generated Zotero library imported into a fresh library, set against
// the bare work the import cannot avoid: the same file copies (PDFs, pages
// and their companion files) and the same rows written through the store,
// the reference service and the note writes, one after the other on the
// main thread (which is why the bare run has no main-thread figure). The
// run's covers are not awaited (nor are they by the run). A 5 ms timer on
// the main thread measures the longest any event waited.
//
// Full size: 5,000 items (3,000 with a 1 MB PDF, 1,000 saved pages with
// five companion files each, 1,000 with a link), 200 nested collections,
// 500 tags, 2,000 notes. VESK_BENCH_PROBE=1 prints each phase report and
// every wait of the main thread over 30 ms.
#include "BenchLibrary.h"
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "citations/ReferenceService.h"
#include "import/LibraryCoverService.h"
#include "import/zotero/NoteWriting.h"
#include "import/zotero/ZoteroMigrationService.h"
#include "import/zotero/ZoteroCSLMapping.h"
#include "import/zotero/ZoteroContentHelpers.h"
#include "import/zotero/ZoteroSQLiteReader.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace vesk;

namespace {

struct Sizes
{
    // The benchmarks fill these by position, so reordering them would silently change what is
    // generated.
    std::int64_t pdfs, pages, links, collections, tags, notes;
    std::int64_t plain = 0; // items with a title only: no file, no link
};

// Takes one statement or a whole script. The first failure ends the process, so callers check
// nothing.
void exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        qFatal("bench sql: %s", error ? error : "?");
    }
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // The parent folders are made first, so callers can name a file in a storage or note folder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A one-page PDF padded to about a megabyte by an unreferenced stream.
QByteArray onePagePDF(int index)
{
    // The index is drawn on the page, so files of different indexes differ in their bytes.
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (Paper " + QByteArray::number(index) + ") Tj ET";
    QByteArray out = "%PDF-1.7\n";
    QList<qint64> offsets;
    const auto object = [&](const QByteArray &body) {
        // The offset is taken before the object is appended, because the cross-reference table
        // needs the byte where "N 0 obj" begins. Numbers follow the order of the calls from 1, and
        // the bodies below name each other by those numbers: 2 is the page tree, 3 the page, 4 its
        // text, 5 the font.
        offsets << out.size();
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>");
    object("<</Length " + QByteArray::number(text.size()) + ">>\nstream\n" + text + "\nendstream");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    // 1 << 20 is 1,048,576 bytes. This becomes object 6, which no other object names.
    const QByteArray filler(1 << 20, 'x');
    object("<</Length " + QByteArray::number(filler.size()) + ">>\nstream\n" + filler + "\nendstream");
    const qint64 xref = out.size();
    // Six objects make a table of seven entries, as entry 0 is the head of the free list. A PDF
    // reader expects exactly 20 bytes per entry: ten digits, a space, five digits, a space, the
    // letter, a space and the newline.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(offsets.size() + 1) + "/Root 1 0 R>>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Writes the Zotero folder; returns every file an import copies.
QStringList writeZoteroLibrary(const QString &folder, const Sizes &sizes)
{
    // SQLite creates a missing database file but not its folder, so this comes before the open.
    QDir().mkpath(folder + QStringLiteral("/storage"));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(folder + QStringLiteral("/zotero.sqlite")).constData(), &db);
    // The schema's tables must exist before the inserts below, and the tables before the triggers
    // on them, so the scripts keep this order.
    for (const char *file : {"system.sql", "userdata.sql", "triggers.sql"})
        exec(db, readAll(QStringLiteral(VESK_ZOTERO_SCHEMA_DIR "/") + QString::fromLatin1(file)));
    exec(db, "PRAGMA synchronous = OFF; BEGIN");
    // The numbers given here are the ones item() and field() use below: types 1 to 4 for article,
    // page, attachment and note, and fields 1 and 2 for title and address.
    exec(db, "INSERT INTO libraries (libraryID, type, editable, filesEditable) VALUES (1, 'user', 1, 1);"
             "INSERT INTO itemTypes (itemTypeID, typeName) VALUES (1, 'journalArticle'), (2, 'webpage'), (3, 'attachment'), (4, 'note');"
             "INSERT INTO fields (fieldID, fieldName) VALUES (1, 'title'), (2, 'url'), (3, 'date');"
             "INSERT INTO creatorTypes (creatorTypeID, creatorType) VALUES (1, 'author');");
    QStringList copied;
    // The rows gather in this one string and run in the order they were appended, so an item's row
    // goes in before the rows that refer to it.
    QByteArray sql;
    qint64 itemID = 0;
    qint64 valueID = 0;
    QHash<QString, qint64> values;
    // Papers, attachments and notes all draw their number from the same counter, and the key is
    // made from it: item 12 gets K0000012. An empty title or address writes no data row.
    const auto item = [&](int type, const QString &title, const QString &url) {
        ++itemID;
        sql += "INSERT INTO items (itemID, itemTypeID, libraryID, key) VALUES (" + QByteArray::number(itemID) + ", "
               + QByteArray::number(type) + ", 1, 'K" + QByteArray::number(itemID).rightJustified(7, '0') + "');";
        const auto field = [&](int fieldID, const QString &value) {
            // Zotero keeps each value once, however many items hold it.
            qint64 id = values.value(value);
            // Value numbers start at 1, so 0 can stand for a value not seen yet.
            if (id == 0) {
                id = ++valueID;
                values.insert(value, id);
                sql += "INSERT INTO itemDataValues (valueID, value) VALUES (" + QByteArray::number(id) + ", '"
                       + value.toUtf8() + "');";
            }
            sql += "INSERT INTO itemData VALUES (" + QByteArray::number(itemID) + ", " + QByteArray::number(fieldID)
                   + ", " + QByteArray::number(id) + ");";
        };
        if (!title.isEmpty())
            field(1, title);
        if (!url.isEmpty())
            field(2, url);
        return itemID;
    };
    const auto attachment = [&](qint64 parent, const char *contentType, const QString &name) {
        // An attachment is an item of its own, and its folder carries its own key, not its
        // parent's. The first paper is item 1 and its attachment item 2, so the file lies in
        // storage/K0000002. The padding here must match the one in item().
        const qint64 id = item(3, QString(), QString());
        sql += "INSERT INTO itemAttachments (itemID, parentItemID, linkMode, contentType, path) VALUES ("
               + QByteArray::number(id) + ", " + QByteArray::number(parent) + ", 0, '" + contentType + "', 'storage:"
               + name.toUtf8() + "');";
        return folder + QStringLiteral("/storage/K") + QString::number(id).rightJustified(7, QLatin1Char('0'));
    };
    // Holds the top-level items only. Collections, tags and notes are tied to these, not to
    // attachments.
    QList<qint64> parents;
    for (std::int64_t i = 0; i < sizes.pdfs; ++i) {
        const qint64 id = item(1, QStringLiteral("Paper %1").arg(i), QString());
        parents << id;
        const QString storage = attachment(id, "application/pdf", QStringLiteral("paper.pdf"));
        writeAll(storage + QStringLiteral("/paper.pdf"), onePagePDF(int(i)));
        copied << storage + QStringLiteral("/paper.pdf");
    }
    for (std::int64_t i = 0; i < sizes.pages; ++i) {
        const qint64 id = item(2, QStringLiteral("Page %1").arg(i), QStringLiteral("https://example.org/%1").arg(i));
        parents << id;
        const QString storage = attachment(id, "text/html", QStringLiteral("index.html"));
        writeAll(storage + QStringLiteral("/index.html"), "<html><head><title>p</title></head><body>text</body></html>");
        copied << storage + QStringLiteral("/index.html");
        // Only index.html has a row in the database; the five companions exist just as files
        // beside it. All six go into the returned list, so a page costs the bare run six copies.
        for (int f = 0; f < 5; ++f) {
            writeAll(storage + QStringLiteral("/asset%1.css").arg(f), QByteArray(4096, 'c'));
            copied << storage + QStringLiteral("/asset%1.css").arg(f);
        }
    }
    for (std::int64_t i = 0; i < sizes.links; ++i)
        parents << item(1, QStringLiteral("Link %1").arg(i), QStringLiteral("https://example.org/link/%1").arg(i));
    // One in four is one of a journal's recurring pieces, which come without
    // author or date and so share their cite key's base ("editorial",
    // "editorial" + "a", …), as a large library's do.
    static const QStringList recurring{QStringLiteral("Editorial"),     QStringLiteral("Book Reviews"),
                                       QStringLiteral("Front Matter"),  QStringLiteral("Back Matter"),
                                       QStringLiteral("Correspondence"), QStringLiteral("Preface"),
                                       QStringLiteral("Index"),         QStringLiteral("Erratum")};
    // Item 3 is "Editorial", item 7 "Book Reviews", and so on to "Erratum" at item 31; item 35
    // starts again with "Editorial".
    for (std::int64_t i = 0; i < sizes.plain; ++i)
        parents << item(1, i % 4 == 3 ? recurring[(i / 4) % recurring.size()] : QStringLiteral("Article %1").arg(i),
                        QString());
    for (std::int64_t c = 1; c <= sizes.collections; ++c) {
        // Builds chains of four: 1 is at the top, 2 lies in 1, 3 in 2, 4 in 3, and 5 is at the top
        // again. A parent has the lower number and so is inserted before its child.
        const QByteArray parent = c > 1 && c % 4 != 1 ? QByteArray::number(c - 1) : QByteArray("NULL");
        sql += "INSERT INTO collections (collectionID, collectionName, parentCollectionID, libraryID, key) VALUES ("
               + QByteArray::number(c) + ", 'Collection " + QByteArray::number(c) + "', " + parent + ", 1, 'C"
               + QByteArray::number(c).rightJustified(7, '0') + "');";
    }
    for (std::int64_t t = 1; t <= sizes.tags; ++t)
        sql += "INSERT INTO tags (tagID, name) VALUES (" + QByteArray::number(t) + ", 'tag " + QByteArray::number(t) + "');";
    // Items are dealt out in turn, one collection and one tag each: with 200 collections, item
    // index 200 is back in collection 1. The tests against zero also keep the remainder from
    // dividing by zero.
    for (qsizetype i = 0; i < parents.size(); ++i) {
        if (sizes.collections > 0)
            sql += "INSERT INTO collectionItems (collectionID, itemID) VALUES ("
                   + QByteArray::number(1 + i % sizes.collections) + ", " + QByteArray::number(parents[i]) + ");";
        if (sizes.tags > 0)
            sql += "INSERT INTO itemTags (itemID, tagID, type) VALUES (" + QByteArray::number(parents[i]) + ", "
                   + QByteArray::number(1 + i % sizes.tags) + ", 0);";
    }
    // Notes go round the parents in turn, a second one to a parent only when there are more notes
    // than parents. An empty parent list ends the loop before the remainder is taken.
    for (std::int64_t n = 0; n < sizes.notes && !parents.isEmpty(); ++n) {
        const qint64 id = item(4, QString(), QString());
        sql += "INSERT INTO itemNotes (itemID, parentItemID, note, title) VALUES (" + QByteArray::number(id) + ", "
               + QByteArray::number(parents[n % parents.size()]) + ", '<h1>Note " + QByteArray::number(n)
               + "</h1><p>Some <b>bold</b> and <i>italic</i> text<br>over lines.</p>', '');";
    }
    exec(db, sql);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return copied;
}

// The store only: the migration brings its own services.
struct Library : bench::ImportLibrary
{
    explicit Library(const QString &home) : ImportLibrary(home, false) {}
};

void BM_ZoteroImportAgainstBareWork(benchmark::State &state)
{
    const Sizes sizes{bench::size(3000, 6), bench::size(1000, 3), bench::size(1000, 3), bench::size(200, 6),
                      bench::size(500, 5), bench::size(2000, 8)};
    QTemporaryDir root;
    const QString zotero = root.filePath(QStringLiteral("Zotero"));
    // Generated once, outside the timed loop; both sides of every pass work from this same folder.
    const QStringList files = writeZoteroLibrary(zotero, sizes);
    // Top-level items only. The run's itemCount is held against this number, so attachments and
    // notes must stay out of it.
    const std::int64_t items = sizes.pdfs + sizes.pages + sizes.links;
    double bareSeconds = 0;
    double runSeconds = 0;
    double longestGapMs = 0;
    int run = 0;
    for (auto _ : state) {
        // Bare: the copies, and one item with its attachment per Zotero item
        // through the store.
        {
            // Opening the library is left out of the time. The braces close it before the run's
            // own library is opened, and the number in the folder name gives each pass a fresh
            // home.
            Library library(root.filePath(QStringLiteral("bare-%1").arg(run)));
            QElapsedTimer bare;
            bare.start();
            for (qsizetype i = 0; i < files.size(); ++i) {
                // Each copy gets a folder of its own because many files share a name such as
                // paper.pdf, and QFile::copy does not overwrite an existing target.
                const QString target = CatalogDatabase::dataDirectory() + QStringLiteral("/storage/B%1/").arg(i)
                                       + QFileInfo(files[i]).fileName();
                QDir().mkpath(QFileInfo(target).absolutePath());
                QFile::copy(files[i], target);
            }
            LibraryStore &store = *library.store;
            QList<PDFCollection> collections;
            for (std::int64_t c = 1; c <= sizes.collections; ++c) {
                const QString name = QStringLiteral("Collection %1").arg(c);
                // The same chains of four as in the generated database; collections.last() is the
                // one made just before, c - 1.
                const std::optional<PDFCollection> made =
                    c > 1 && c % 4 != 1 ? store.createSubcollection(name, QStringLiteral("folder.fill"), collections.last(),
                                                                    QStringLiteral("zotero"), name)
                                        : store.createCollection(name, QStringLiteral("folder.fill"),
                                                                 QStringLiteral("zotero"), name);
                // A collection that could not be made leaves an empty entry, so list positions
                // still match the numbers.
                collections << made.value_or(PDFCollection{});
            }
            QList<LibraryItem> inserted;
            for (std::int64_t i = 0; i < items; ++i) {
                const QString now = CatalogDatabase::nowText();
                ItemRecord item;
                item.id = CatalogDatabase::newIdText();
                item.userId = QStringLiteral("local");
                item.storageKey = CatalogDatabase::generateStorageKey();
                item.title = QStringLiteral("Item %1").arg(i);
                item.syncStatus = QStringLiteral("local");
                item.createdAt = item.updatedAt = now;
                item.processingStatus = QStringLiteral("none");
                item.source = QStringLiteral("zotero");
                item.sourceKey = item.storageKey;
                AttachmentRecord attachment;
                attachment.id = CatalogDatabase::newIdText();
                attachment.itemId = item.id;
                attachment.storageKey = CatalogDatabase::generateStorageKey();
                attachment.fileName = QStringLiteral("paper.pdf");
                attachment.contentType = QStringLiteral("pdf");
                attachment.linkMode = QStringLiteral("importedFile");
                attachment.isPrimary = true;
                attachment.createdAt = attachment.updatedAt = now;
                // Only items the store accepted go on the list, and the later steps for tags,
                // notes and collections draw from that list. The metadata is saved under the
                // item's id, so it follows the insert.
                if (const auto added = store.insertItem(item, attachment)) {
                    inserted << *added;
                    CSLItem csl(QStringLiteral("article-journal"));
                    csl.setField(item.title, CSLFieldKey::title);
                    library.references->saveMetadata(csl, item.id);
                }
            }
            const PropertyDefinition tags = *store.tagsProperty();
            QList<PropertyOption> options;
            for (std::int64_t t = 1; t <= sizes.tags; ++t)
                options << store.addPropertyOption(tags.id, QStringLiteral("tag %1").arg(t), QStringLiteral("5FB236")).value();
            // Read again because the first copy was taken before the options were added; the calls
            // below pass a definition fetched after them.
            const PropertyDefinition refreshed = *store.tagsProperty();
            for (qsizetype i = 0; i < inserted.size(); ++i) {
                if (!options.isEmpty())
                    store.setItemSelectValue(inserted[i].id, refreshed, options[i % options.size()].id);
            }
            for (std::int64_t n = 0; n < sizes.notes && !inserted.isEmpty(); ++n) {
                const NoteService notes(*library.catalog);
                // A note takes two calls: one creates it for its item, the other fills in title
                // and text under the id just returned.
                const Note note = notes.createNote(CatalogDatabase::uuidText(inserted[n % inserted.size()].id));
                notes.saveNote(note.id, QStringLiteral("Note %1").arg(n),
                               QStringLiteral("# Note %1\nSome **bold** and *italic* text\nover lines.").arg(n));
            }
            for (qsizetype i = 0; i < inserted.size(); ++i) {
                if (!collections.isEmpty())
                    store.addItem(inserted[i], collections[i % collections.size()].id);
            }
            // Taken before the block ends, so closing the library is not counted.
            bareSeconds += bare.nsecsElapsed() / 1e9;
        }
        // Ours: the whole run into a fresh library.
        {
            Library library(root.filePath(QStringLiteral("home-%1").arg(run++)));
            LibraryCoverService covers;
            // The service is given the library's members and the cover service, so it is declared
            // after them and destroyed before them.
            ZoteroMigrationService service(*library.store, covers, *library.references, *library.catalog);
            // Runs from one timer event to the next. The timer can only fire when the main thread
            // returns to its event loop, so an idle thread shows gaps of about 5 ms and one
            // blocked for 40 ms shows at least 40.
            QElapsedTimer tick;
            tick.start();
            double longest = 0;
            // Declared after tick and longest, which its handler captures by reference, so the
            // timer goes first when the block ends.
            QTimer timer;
            timer.setInterval(5);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                const double gap = tick.nsecsElapsed() / 1e6;
                if (qEnvironmentVariableIsSet("VESK_BENCH_PROBE") && gap > 30)
                    qInfo("gap %.1f ms", gap);
                longest = std::max(longest, gap);
                tick.restart();
            });
            timer.start();
            QElapsedTimer ours;
            ours.start();
            // Stays empty without the probe variable, so an ordinary run does not pay for
            // printing.
            ZoteroMigrationService::ProgressHandler probe;
            if (qEnvironmentVariableIsSet("VESK_BENCH_PROBE")) {
                probe = [](const ZoteroMigrationProgress &p) {
                    qInfo("%s %lld/%lld", qPrintable(toRawValue(p.phase)), p.current, p.total);
                };
            }
            // waitFor spins an event loop on this thread until the coroutine ends, and that loop
            // is also what lets the 5 ms timer fire during the import.
            const ZoteroMigrationResult result = QCoro::waitFor(service.run(zotero, probe));
            runSeconds += ours.nsecsElapsed() / 1e9;
            timer.stop();
            // The worst gap over all passes is kept, while the two times below are averaged over
            // them.
            longestGapMs = std::max(longestGapMs, longest);
            if (result.itemCount != items)
                state.SkipWithError("not every item was imported");
        }
    }
    state.counters["items"] = double(items);
    state.counters["bare_s"] = bareSeconds / double(state.iterations());
    state.counters["run_s"] = runSeconds / double(state.iterations());
    state.counters["vs_bare"] = bareSeconds > 0 ? runSeconds / bareSeconds : 0.0;
    state.counters["longest_main_thread_wait_ms"] = longestGapMs;
}

} // namespace

BENCHMARK(BM_ZoteroImportAgainstBareWork)->Unit(benchmark::kSecond)->Iterations(1);

namespace {

using namespace vesk::zotero;

// The floor of an import at a size: the run's reads of the Zotero database,
// then the catalogue rows the run makes (items, attachments, tag values,
// memberships, note rows with their bodies) in one transaction and the
// reference data in one more, and the item folders made.
double bareReadsAndWrites(const QString &zotero, Library &library)
{
    QElapsedTimer t;
    t.start();
    const auto reader = ZoteroSQLiteReader::open(zotero + QStringLiteral("/zotero.sqlite"));
    const ZoteroLibrary read = reader->readAll();
    LibraryStore &store = *library.store;
    // Maps Zotero's numbers to the catalogue's ids for the membership rows further down.
    // Collections are made without their nesting here, and one that could not be made is left out
    // of the map.
    QHash<qint64, QString> collections;
    for (const ZoteroCollection &c : read.collections)
        if (const auto made = store.createCollection(c.name, QStringLiteral("folder.fill"), QStringLiteral("zotero"), c.key))
            collections.insert(c.collectionID, CatalogDatabase::uuidText(made->id));
    const PropertyDefinition tagsProperty = *store.tagsProperty();
    QHash<qint64, QString> options;
    for (const ZoteroTag &tag : read.tags)
        if (const auto option = store.addPropertyOption(tagsProperty.id, tag.name, QStringLiteral("5FB236")))
            options.insert(tag.tagID, CatalogDatabase::uuidText(option->id));
    // Grouped once up front, so building an item looks up its own fields and creators instead of
    // scanning all of them.
    const auto fields = fieldsByItem(read.fields);
    const auto creators = creatorsByItem(read.creators);
    QHash<qint64, QString> ids;
    std::vector<ReferenceService::Save> saves;
    const QString now = CatalogDatabase::nowText();
    library.catalog->dbQueue().write([&](db::Database &db) {
        // Items come first because this loop fills ids, which the loops for tags, notes and
        // memberships need to turn a Zotero number into a catalogue id.
        for (const ZoteroItem &z : read.items) {
            const BuiltCSLItem csl = buildCSLItem(z, fields.value(z.itemID), creators.value(z.itemID));
            ItemRecord item;
            item.id = CatalogDatabase::newIdText();
            item.userId = QStringLiteral("local");
            item.storageKey = CatalogDatabase::generateStorageKey();
            // An item whose fields give no title still gets a row, under a fixed name.
            item.title = csl.item.title().value_or(QStringLiteral("Untitled"));
            item.syncStatus = QStringLiteral("local");
            item.createdAt = item.updatedAt = now;
            item.processingStatus = QStringLiteral("none");
            item.source = QStringLiteral("zotero");
            item.sourceKey = z.key;
            AttachmentRecord attachment;
            attachment.id = CatalogDatabase::newIdText();
            attachment.itemId = item.id;
            attachment.storageKey = CatalogDatabase::generateStorageKey();
            attachment.fileName = QStringLiteral("document.pdf");
            attachment.contentType = QStringLiteral("pdf");
            attachment.linkMode = QStringLiteral("importedFile");
            attachment.isPrimary = true;
            attachment.createdAt = attachment.updatedAt = now;
            // Only the folder is made; no file is put into it, as the generated library for this
            // measurement has none.
            QDir().mkpath(CatalogDatabase::attachmentDirectory(item.storageKey, attachment.storageKey));
            db.insert(item);
            db.insert(attachment);
            ids.insert(z.itemID, item.id);
            // The reference data is only collected here and saved in one batch once this write has
            // ended, when the rows it belongs to are in place.
            saves.push_back({csl.item, item.id, csl.extra});
        }
        for (const ZoteroItemTag &link : read.itemTags) {
            // A link is dropped when its item or its tag has no counterpart in the catalogue, so
            // no row is written with an empty id.
            if (!ids.contains(link.itemID) || !options.contains(link.tagID))
                continue;
            ItemPropertyValueRecord value;
            value.id = CatalogDatabase::newIdText();
            value.itemId = ids.value(link.itemID);
            value.propertyId = CatalogDatabase::uuidText(tagsProperty.id);
            value.optionId = options.value(link.tagID);
            db.insert(value);
        }
        for (const ZoteroNote &note : read.notes) {
            // Passes over notes whose parent was not among the items read, which includes notes
            // without a parent.
            if (!ids.contains(note.parentItemID))
                continue;
            // The conversion from HTML belongs to the floor too. The title is taken from the
            // converted text, not from Zotero's title column.
            const QString markdown = noteHTMLToMarkdown(note.note);
            NoteRecord record;
            record.id = CatalogDatabase::newIdText();
            record.userId = QStringLiteral("local");
            record.itemId = ids.value(note.parentItemID);
            record.title = noteTitle(markdown);
            record.createdAt = record.updatedAt = now;
            // The body lives in a file named after the record's id, so the id has to be set before
            // this line; the row itself carries only the title and the links.
            writeAll(CatalogDatabase::noteFilePath(QUuid::fromString(record.id)), markdown.toUtf8());
            db.insert(record);
        }
        for (const ZoteroCollectionItem &link : read.collectionItems) {
            if (!ids.contains(link.itemID) || !collections.contains(link.collectionID))
                continue;
            CollectionItemRecord membership;
            membership.itemId = ids.value(link.itemID);
            membership.collectionId = collections.value(link.collectionID);
            membership.createdAt = now;
            db.insert(membership);
        }
    });
    (void)library.references->saveMetadataBatch(saves);
    return double(t.nsecsElapsed()) / 1e9;
}

// Items of the size given, each with a tag and a collection, one in five
// with a note, one in four with a title that recurs; no files, so the
// figure is the catalogue work.
void BM_ZoteroImportCostPerItem(benchmark::State &state)
{
    // The size comes from Arg() at the registrations below. 1,000 items bring 20 collections, 50
    // tags, 200 notes and 250 recurring titles.
    const std::int64_t items = state.range(0);
    const Sizes sizes{0, 0, 0, 20, 50, items / 5, items};
    QTemporaryDir root;
    const QString zotero = root.filePath(QStringLiteral("Zotero"));
    (void)writeZoteroLibrary(zotero, sizes);
    // One entry per pass. Both sides are timed back to back and divided within the pass, so a slow
    // spell of the machine tends to weigh on both.
    std::vector<double> ratios, runs, bares;
    int run = 0;
    for (auto _ : state) {
        double bare = 0;
        {
            Library library(root.filePath(QStringLiteral("bare-%1").arg(run)));
            bare = bareReadsAndWrites(zotero, library);
        }
        double ours = 0;
        {
            Library library(root.filePath(QStringLiteral("home-%1").arg(run++)));
            LibraryCoverService covers;
            ZoteroMigrationService service(*library.store, covers, *library.references, *library.catalog);
            QElapsedTimer t;
            // Started after the library and the services exist, as in bareReadsAndWrites(), which
            // gets its library already open. Neither side counts the opening.
            t.start();
            // VESK_BENCH_PROBE=1: the time each phase took.
            ZoteroMigrationService::ProgressHandler probe;
            // Empty until the first report, so nothing is printed for a phase before there is one.
            std::optional<ZoteroMigrationPhase> phase;
            qint64 phaseStart = 0;
            if (qEnvironmentVariableIsSet("VESK_BENCH_PROBE"))
                probe = [&](const ZoteroMigrationProgress &p) {
                    // Many reports arrive within one phase; only a change goes further. The time
                    // of a phase is thus printed when the next one begins.
                    if (phase == p.phase)
                        return;
                    if (phase)
                        qInfo("%s %.2f s", qPrintable(toRawValue(*phase)), double(t.nsecsElapsed() - phaseStart) / 1e9);
                    phase = p.phase;
                    phaseStart = t.nsecsElapsed();
                };
            const ZoteroMigrationResult result = QCoro::waitFor(service.run(zotero, probe));
            ours = double(t.nsecsElapsed()) / 1e9;
            // A run that skipped items would look faster than it is, so a wrong count marks the
            // benchmark as failed.
            if (result.itemCount != items)
                state.SkipWithError("not every item was imported");
        }
        runs.push_back(ours);
        bares.push_back(bare);
        ratios.push_back(bare > 0 ? ours / bare : 0);
    }
    // The median of the ratios, not the ratio of the medians. Runs of 2, 3 and 10 s against 1, 2
    // and 4 s give ratios of 2, 1.5 and 2.5, so 2, where the medians alone would give 3 / 2 = 1.5.
    const double ratio = bench::median(ratios);
    // Seconds to milliseconds, spread over the items: a median of 5 s for 10,000 items is 0.5 ms
    // each.
    const double perItemMs = bench::median(runs) * 1e3 / double(items);
    state.counters["items"] = double(items);
    state.counters["run_s"] = bench::median(runs);
    state.counters["bare_s"] = bench::median(bares);
    state.counters["vs_bare"] = ratio;
    state.counters["per_item_ms"] = perItemMs;
    std::printf("zotero import of %lld items (median of %zu pairs): %.2f s against the reads and writes in one "
                "transaction %.2f s; %.3f ms per item\n",
                static_cast<long long>(items), runs.size(), bench::median(runs), bench::median(bares), perItemMs);
    bench::Goals::shared().ratio("zotero import of " + std::to_string(items) + " items, median of pairs", ratio, 2.0);
    // Static, so it outlives this call: the first size to run sets the baseline and the later
    // sizes are held against it. Cost that grows faster than the number of items shows up here.
    static double firstPerItemMs = 0;
    if (firstPerItemMs == 0)
        firstPerItemMs = perItemMs;
    else
        bench::Goals::shared().compare("per-item cost at " + std::to_string(items) + " items, against the first size",
                                       perItemMs, firstPerItemMs, "ms", 1.2);
}

} // namespace

// More pairs where a run is short and a busy machine sways it most.
BENCHMARK(BM_ZoteroImportCostPerItem)->Unit(benchmark::kSecond)->Arg(bench::size(1000, 20))->Iterations(bench::size(5, 1));
// The sizes are registered from small to large, and that order matters because the first one to
// run becomes the baseline for the per-item cost.
BENCHMARK(BM_ZoteroImportCostPerItem)->Unit(benchmark::kSecond)->Arg(bench::size(10000, 60))->Iterations(bench::size(3, 1));
// With a single pass, the medians are simply that pass's own figures.
BENCHMARK(BM_ZoteroImportCostPerItem)->Unit(benchmark::kSecond)->Arg(bench::size(50000, 120))->Iterations(1);
