/*
 * Writes a Zotero data folder to disk, runs the migration over it and reads back what came of it:
 * log lines, folder snapshots, imported items and tag options. The builder's add methods turn
 * names into row ids, creating missing rows, and send their inserts through one connection that is
 * opened on demand. SQL errors are recorded as non-fatal test failures, so a helper still returns
 * and the test goes on. The run fixture closes that connection before each import; the next
 * builder call opens it again, so a test can alternate between adding rows and importing.
 */
#include "ZoteroTestSupport.h"

#include "../platform/pdf/TestPDFBuilder.h"

#include "library/support/LogCategory.h"
#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace vesk::test {

// --- Log ------------------------------------------------------------------------

ZoteroLogCapture *ZoteroLogCapture::s_current = nullptr;

// The Qt handler is a plain function pointer with no user data, so it reaches the object through
// `s_current`. That allows one live capture at a time. The pointer is set before the handler is
// installed, so the first message already finds its target.
ZoteroLogCapture::ZoteroLogCapture()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&ZoteroLogCapture::handler);
}

// Restores the previous handler first, and only then clears the pointer that our handler reads.
ZoteroLogCapture::~ZoteroLogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void ZoteroLogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    ZoteroLogCapture *self = s_current;
    if (!self)
        return;
    // The category pointer may be null. Such a message is not recorded but is still passed on
    // below.
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    // Matches by suffix, so a prefix before the dot is required: "app.zotero" is captured, a bare
    // "zotero" is not.
    if (category.endsWith(".zotero")) {
        std::lock_guard lock(self->m_mutex);
        // Only info messages get "info: "; debug, warning and critical ones are all recorded as
        // "error: ".
        self->m_lines << (type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("error: ")) + message;
    }
    // The lock's scope has ended here, so the earlier handler runs without `m_mutex` held.
    if (self->m_previous)
        self->m_previous(type, context, message);
}

QStringList ZoteroLogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

// Two snapshots compare equal when the same paths hold the same content. Files are represented by
// the hex SHA-256 of their bytes, so an empty file still differs from a folder, whose value is
// empty.
QMap<QString, QByteArray> snapshotFolder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    // Hidden and System bring in dot files, broken links and special files. Subdirectories without
    // FollowSymlinks lists a linked folder but does not descend into it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = root.relativeFilePath(path);
        // Links must be tested first, because isDir() and isFile() look through a link at its
        // target.
        if (info.isSymLink())
            out.insert(relative, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            out.insert(relative + QLatin1Char('/'), QByteArray());
        else if (info.isFile())
            out.insert(relative, QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
        else
            out.insert(relative, "special");
    }
    return out;
}

// --- Zotero database ------------------------------------------------------------

namespace {

QString schemaFile(const QString &name)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/zotero-schema/") + name;
}

// Accepts several statements in one string, which is how whole schema scripts are run. SQLite
// stops at the first one that fails, and the failure message quotes at most 200 bytes of the SQL.
void execOrFail(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "zotero sql failed: " << (error ? error : "?") << " in " << sql.left(200).constData();
        sqlite3_free(error);
    }
}

} // namespace

ZoteroLibraryBuilder::ZoteroLibraryBuilder(QString dataFolder, bool withDeletedItems)
    : m_dataFolder(std::move(dataFolder))
{
    // Creates the data folder along with "storage"; SQLite creates a missing database file but not
    // a missing folder.
    QDir().mkpath(m_dataFolder + QStringLiteral("/storage"));
    sqlite3 *handle = db();
    for (const char *file : {"system.sql", "userdata.sql", "triggers.sql"})
        execOrFail(handle, readFile(schemaFile(QString::fromLatin1(file))));
    // Items and collections are all inserted with libraryID 1, which is this row.
    execOrFail(handle, "INSERT INTO libraries (libraryID, type, editable, filesEditable) VALUES (1, 'user', 1, 1)");
    // On a builder made this way trashItem() records a failure, since its table is gone.
    if (!withDeletedItems)
        execOrFail(handle, "DROP TABLE deletedItems");
}

ZoteroLibraryBuilder::~ZoteroLibraryBuilder()
{
    close();
}

sqlite3 *ZoteroLibraryBuilder::db()
{
    if (!m_db) {
        const QByteArray path = QFile::encodeName(databasePath());
        if (sqlite3_open(path.constData(), &m_db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.constData();
        // A test's database need not survive a power cut.
        sqlite3_exec(m_db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    }
    return m_db;
}

// May be called repeatedly. sqlite3_close refuses while a statement is unfinalized, which is why
// insert() and keyOf() finalize theirs before returning.
void ZoteroLibraryBuilder::close()
{
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void ZoteroLibraryBuilder::exec(const QString &sql)
{
    execOrFail(db(), sql.toUtf8());
}

// Runs one statement, binding `args` in order with nullopt as NULL. Returns column 0 of the first
// row if there is one, otherwise the last inserted rowid, so lookups and inserts share it. Numbers
// are passed as text; columns with integer affinity store them as integers. A failed prepare gives
// -1.
qint64 ZoteroLibraryBuilder::insert(const QString &sql, const QList<std::optional<QString>> &args)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db(), text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare: " << sqlite3_errmsg(db()) << " in " << text.constData();
        return -1;
    }
    QList<QByteArray> keep;
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i]) {
            sqlite3_bind_null(statement, i + 1);
        } else {
            keep.append(args[i]->toUtf8());
            sqlite3_bind_text(statement, i + 1, keep.last().constData(), int(keep.last().size()), SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        ADD_FAILURE() << "step: " << sqlite3_errmsg(db()) << " in " << text.constData();
    qint64 result = sqlite3_last_insert_rowid(db());
    // For a lookup the rowid above is left over from some earlier insert, so the selected value
    // replaces it.
    if (rc == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return result;
}

// Finds the row with this name or adds it, so unknown types and fields need no setup. Table and
// column names are pasted into the SQL; only `name` is bound.
qint64 ZoteroLibraryBuilder::idFor(const QString &table, const QString &idColumn, const QString &nameColumn,
                                   const QString &name)
{
    // COALESCE guarantees one row even without a match. With no row, insert() would return a stale
    // rowid that looks like a hit.
    const qint64 found = insert(QStringLiteral("SELECT COALESCE((SELECT %1 FROM %2 WHERE %3 = ?), -1)")
                                    .arg(idColumn, table, nameColumn),
                                {name});
    if (found >= 0)
        return found;
    return insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, nameColumn), {name});
}

// Equal texts share one row. NULL skips the lookup, because `value = NULL` is never true in SQL,
// and so gets a new row each time.
qint64 ZoteroLibraryBuilder::valueId(const std::optional<QString> &value)
{
    if (value) {
        const qint64 found =
            insert(QStringLiteral("SELECT COALESCE((SELECT valueID FROM itemDataValues WHERE value = ?), -1)"), {value});
        if (found >= 0)
            return found;
    }
    return insert(QStringLiteral("INSERT INTO itemDataValues (value) VALUES (?)"), {value});
}

qint64 ZoteroLibraryBuilder::addItem(const QString &typeName, const Fields &fields, const QList<Creator> &creators,
                                     std::optional<QString> key)
{
    const qint64 type = idFor(QStringLiteral("itemTypes"), QStringLiteral("itemTypeID"), QStringLiteral("typeName"), typeName);
    // value_or evaluates its argument even when a key is given, so the counter advances for every
    // item. If the first item brings its own key, the next generated one is ITEM0002.
    const QString itemKey = key.value_or(QStringLiteral("ITEM%1").arg(++m_keys, 4, 10, QLatin1Char('0')));
    const qint64 id = insert(QStringLiteral("INSERT INTO items (itemTypeID, libraryID, key) VALUES (?, 1, ?)"),
                             {QString::number(type), itemKey});
    for (const auto &[name, value] : fields) {
        const qint64 field = idFor(QStringLiteral("fields"), QStringLiteral("fieldID"), QStringLiteral("fieldName"), name);
        insert(QStringLiteral("INSERT INTO itemData (itemID, fieldID, valueID) VALUES (?, ?, ?)"),
               {QString::number(id), QString::number(field), QString::number(valueId(value))});
    }
    for (const Creator &creator : creators) {
        const qint64 type = idFor(QStringLiteral("creatorTypes"), QStringLiteral("creatorTypeID"),
                                  QStringLiteral("creatorType"), creator.type);
        // The counter gives fieldMode a different value per item and order index, so the same name
        // on two items yields distinct creator rows. With the counter at 3 and order index 2 it is
        // 3002. Order indexes should stay below 1000 to keep the ranges apart.
        const qint64 person = insert(QStringLiteral("INSERT INTO creators (firstName, lastName, fieldMode) VALUES (?, ?, ?)"),
                                     {creator.firstName, creator.lastName, QString::number(m_keys * 1000 + creator.orderIndex)});
        insert(QStringLiteral("INSERT INTO itemCreators (itemID, creatorID, creatorTypeID, orderIndex) VALUES (?, ?, ?, ?)"),
               {QString::number(id), QString::number(person), QString::number(type), QString::number(creator.orderIndex)});
    }
    return id;
}

// Only adds a mark; the row in `items` stays.
void ZoteroLibraryBuilder::trashItem(qint64 itemID)
{
    exec(QStringLiteral("INSERT INTO deletedItems (itemID) VALUES (%1)").arg(itemID));
}

qint64 ZoteroLibraryBuilder::addCollection(const QString &name, std::optional<qint64> parent, std::optional<QString> key)
{
    // Shares its counter with items: one item followed by one collection gives ITEM0001 and
    // COLL0002.
    const QString collectionKey = key.value_or(QStringLiteral("COLL%1").arg(++m_keys, 4, 10, QLatin1Char('0')));
    return insert(QStringLiteral("INSERT INTO collections (collectionName, parentCollectionID, libraryID, key) VALUES (?, ?, 1, ?)"),
                  {name, parent ? std::optional<QString>(QString::number(*parent)) : std::nullopt, collectionKey});
}

void ZoteroLibraryBuilder::trashCollection(qint64 collectionID)
{
    exec(QStringLiteral("INSERT INTO deletedCollections (collectionID) VALUES (%1)").arg(collectionID));
}

void ZoteroLibraryBuilder::addToCollection(qint64 collectionID, qint64 itemID)
{
    insert(QStringLiteral("INSERT INTO collectionItems (collectionID, itemID) VALUES (?, ?)"),
           {QString::number(collectionID), QString::number(itemID)});
}

// Items given the same tag name share one tag row, whose id is returned.
qint64 ZoteroLibraryBuilder::addTag(qint64 itemID, const QString &name)
{
    const qint64 tag = idFor(QStringLiteral("tags"), QStringLiteral("tagID"), QStringLiteral("name"), name);
    insert(QStringLiteral("INSERT INTO itemTags (itemID, tagID, type) VALUES (?, ?, 0)"),
           {QString::number(itemID), QString::number(tag)});
    return tag;
}

// The note is an item first, because its itemNotes row needs that id.
qint64 ZoteroLibraryBuilder::addNote(qint64 parentItemID, const QString &html)
{
    const qint64 id = addItem(QStringLiteral("note"));
    insert(QStringLiteral("INSERT INTO itemNotes (itemID, parentItemID, note, title) VALUES (?, ?, ?, '')"),
           {QString::number(id), QString::number(parentItemID), html});
    return id;
}

qint64 ZoteroLibraryBuilder::addAttachment(qint64 parentItemID, const QString &contentType,
                                           const std::optional<QString> &path, const std::optional<QByteArray> &file,
                                           const QString &fileName, std::optional<QString> key)
{
    const qint64 id = addItem(QStringLiteral("attachment"), {}, {}, key);
    insert(QStringLiteral("INSERT INTO itemAttachments (itemID, parentItemID, linkMode, contentType, path) VALUES (?, ?, 0, ?, ?)"),
           {QString::number(id), QString::number(parentItemID), contentType, path});
    // The stored `path` and the file on disk are independent, so a test can describe an attachment
    // whose file is absent or named differently. keyOf() supplies the folder for given and
    // generated keys alike.
    if (file)
        writeFile(storageFolder(keyOf(id)) + QLatin1Char('/') + fileName, *file);
    return id;
}

// Returns an empty string when no item has this id.
QString ZoteroLibraryBuilder::keyOf(qint64 itemID)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db(), "SELECT key FROM items WHERE itemID = ?", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, itemID);
    QString key;
    if (sqlite3_step(statement) == SQLITE_ROW)
        key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return key;
}

// --- Run fixture ----------------------------------------------------------------

void ZoteroRunFixture::SetUp()
{
    // The base must come first, as `catalog` is dereferenced below. The Zotero folder is not built
    // here but by the first zotero() call.
    StoreFixture::SetUp();
    zoteroLog = std::make_unique<ZoteroLogCapture>();
    covers = std::make_unique<LibraryCoverService>();
    references = std::make_unique<ReferenceService>(catalog->dbQueue());
}

void ZoteroRunFixture::TearDown()
{
    // Closes the database connection before the base fixture is torn down.
    m_zotero.reset();
    covers.reset();
    zoteroLog.reset();
    StoreFixture::TearDown();
}

ZoteroLibraryBuilder &ZoteroRunFixture::zotero()
{
    if (!m_zotero)
        m_zotero = std::make_unique<ZoteroLibraryBuilder>(zoteroFolder());
    return *m_zotero;
}

ZoteroMigrationResult ZoteroRunFixture::runImport(int busyTimeoutMs)
{
    // Leaves no connection of the builder open on the database while the service works on it.
    if (m_zotero)
        m_zotero->close();
    // Keeps `reports` to the latest run when a test imports twice.
    reports.clear();
    ZoteroMigrationService service(store(), *covers, *references, *catalog);
    service.setBusyTimeoutMs(busyTimeoutMs);
    // Blocks until the task finishes while still running the event loop, so the local service and
    // the captured `this` outlive the run.
    return QCoro::waitFor(
        service.run(zoteroFolder(), [this](const ZoteroMigrationProgress &progress) { reports.append(progress); }));
}

std::optional<LibraryItem> ZoteroRunFixture::importedItem(const QString &zoteroKey)
{
    return store().itemBySource(QStringLiteral("zotero"), zoteroKey);
}

// A missing tags property and one without options both give an empty list.
QList<std::pair<QString, QString>> ZoteroRunFixture::tagOptions()
{
    QList<std::pair<QString, QString>> out;
    const auto tags = store().tagsProperty();
    if (!tags)
        return out;
    for (const PropertyOption &option : tags->options)
        out.append({option.name, option.colorHex});
    return out;
}

// Each page carries its own number as text, so smallPDF(2) has "Page 1" and "Page 2".
QByteArray smallPDF(int pages)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    return pdf::test::buildPDF(spec);
}

} // namespace vesk::test
