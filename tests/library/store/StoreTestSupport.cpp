/*
 * Builds the environment the store tests run in: scratch files, a filter over Qt's log output, and
 * a fixture that owns a catalogue and the LibraryStore on top of it. SetUp opens the catalogue and
 * hooks a statement counter to its connection; the store is built at the first store() call, so a
 * test can insert rows before it exists. The add helpers write through exec straight into the
 * tables, past the store, which is why tests call invalidateCaches after such writes. TearDown
 * drops the store while the catalogue is still open, then unhooks the counter.
 */
#include "StoreTestSupport.h"

#include "platform/db/FaultInjector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace vesk::test {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a test that
// must tell them apart has to check that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// --- StoreLogCapture ------------------------------------------------------------

StoreLogCapture *StoreLogCapture::s_current = nullptr;

StoreLogCapture::StoreLogCapture()
{
    // Set before the handler is installed, because a message may arrive from another thread as
    // soon as the handler is active.
    s_current = this;
    m_previous = qInstallMessageHandler(&StoreLogCapture::handler);
}

StoreLogCapture::~StoreLogCapture()
{
    // The earlier handler goes back first, so that new messages stop coming here before the
    // pointer is cleared.
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void StoreLogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    StoreLogCapture *self = s_current;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    // The match is on the dotted ending: "app.store" is kept, plain "store" is not. Messages that
    // fail it are dropped, not passed on to the previous handler.
    if (!self || !(category.endsWith(".store") || category.endsWith(".migration")))
        return;
    // Whatever is not an info message is labelled "error", warnings and debug output included.
    const QString level = type == QtInfoMsg ? QStringLiteral("info") : QStringLiteral("error");
    std::lock_guard lock(self->m_mutex);
    self->m_lines << level + QStringLiteral(": ") + message;
}

QStringList StoreLogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList StoreLogCapture::linesStartingWith(const QString &prefix) const
{
    // Filters a copy taken by lines(), which does its own locking; m_mutex is not recursive, so
    // holding it here as well would deadlock. The level is part of the text matched, so a prefix
    // such as "error: " selects by level.
    QStringList out;
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

void StoreLogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

// --- StoreFixture -----------------------------------------------------------------

namespace {

int countStatement(unsigned, void *context, void *, void *)
{
    static_cast<std::atomic_int *>(context)->fetch_add(1);
    return 0;
}

} // namespace

void StoreFixture::SetUp()
{
    preferences = std::make_unique<Preferences>(home.path() + QStringLiteral("/prefs.conf"));
    catalog = std::make_unique<CatalogDatabase>();
    // SQLite is handed the raw pointer below and shares no ownership, so the counter must outlive
    // the hook. Statements run while the catalogue was being constructed come before the hook and
    // are not counted.
    auto counter = m_statements;
    catalog->dbQueue().inDatabase([counter](db::Database &db) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &countStatement, counter.get());
    });
}

void StoreFixture::TearDown()
{
    db::FaultInjector::clear();
    // The store was built on a reference to the catalogue, so it goes while the catalogue is still
    // alive.
    m_store.reset();
    catalog->dbQueue().inDatabase([](db::Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
}

void StoreFixture::makeStore()
{
    auto timer = std::make_unique<ManualDelay>();
    // Taken before the timer is moved into the options: the shared state lets the test reach the
    // pending callback once the timer has been handed over.
    delayState = timer->state;
    LibraryStore::Options options;
    options.searchDelay = std::move(timer);
    options.preferences = preferences.get();
    m_store = std::make_unique<LibraryStore>(*catalog, std::move(options));
}

LibraryStore &StoreFixture::store()
{
    if (!m_store)
        makeStore();
    return *m_store;
}

bool StoreFixture::fireDelay()
{
    if (!delayState || !delayState->pending)
        return false;
    // The callback is moved out and the slot emptied before the call, since the callback may start
    // the delay again; clearing afterwards would lose that new request.
    auto fire = std::move(delayState->pending);
    delayState->pending = {};
    fire();
    return true;
}

void StoreFixture::exec(const QString &sql, const QVariantList &args)
{
    catalog->dbQueue().write([&](db::Database &db) { db.execute(sql, args); });
}

void StoreFixture::execUnchecked(const QString &sql, const QVariantList &args)
{
    catalog->dbQueue().inDatabase([&](db::Database &db) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(sql, args);
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
}

std::optional<QVariant> StoreFixture::scalar(const QString &sql, const QVariantList &args)
{
    return catalog->dbQueue().read([&](db::Database &db) { return db.fetchScalar(sql, args); });
}

qint64 StoreFixture::count(const QString &sql, const QVariantList &args)
{
    const auto value = scalar(sql, args);
    // A query without a row counts as 0, so a caller that must tell the two apart uses scalar().
    return value ? value->toLongLong() : 0;
}

AddedItem StoreFixture::addItem(const NewItem &wanted)
{
    auto opt = [](const auto &v) { return v ? QVariant(*v) : QVariant(); };
    AddedItem added;
    added.id = wanted.id.value_or(CatalogDatabase::newIdText());
    // The first item gets n = "0000001" and so the default key "I0000001".
    const QString n = QString::number(++keyCounter).rightJustified(7, QLatin1Char('0'));
    added.storageKey = wanted.storageKey.value_or(QStringLiteral("I") + n);
    const QString now = QStringLiteral("2026-01-01T00:00:00.000Z");
    exec(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, last_opened_at, cite_key, source, "
                        "source_key, deleted_at, created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {added.id, added.storageKey, wanted.title, wanted.author, opt(wanted.lastOpenedAt), opt(wanted.citeKey),
          opt(wanted.source), opt(wanted.sourceKey), opt(wanted.deletedAt), wanted.createdAt, now});
    QDir().mkpath(CatalogDatabase::storageDirectory(added.storageKey));
    int index = 0;
    for (const NewAttachment &a : wanted.attachments) {
        const QString attId = a.id.value_or(CatalogDatabase::newIdText());
        // For item 12 the second attachment gets "A" + "000012" + "1", that is "A0000121". The
        // argument of value_or is evaluated even when a key was given, so index advances for such
        // attachments too.
        const QString attKey = a.storageKey.value_or(QStringLiteral("A") + n.right(6) + QString::number(index++));
        exec(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, source_url, "
                            "file_size, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {attId, added.id, attKey, a.fileName, a.contentType, opt(a.sourceURL), a.fileSize, a.isPrimary ? 1 : 0, now,
              now});
        const QString folder = CatalogDatabase::attachmentDirectory(added.storageKey, attKey);
        QDir().mkpath(folder);
        // Files are written just for the contents supplied; a default attachment has a row and an
        // empty folder, and its file_size is what the caller set, not measured.
        if (a.cover)
            writeFile(folder + QStringLiteral("/cover.webp"), *a.cover);
        if (a.content)
            writeFile(folder + QLatin1Char('/') + a.fileName, *a.content);
        // Both lists grow together, so one index names the same attachment in each.
        added.attachmentIds << attId;
        added.attachmentKeys << attKey;
    }
    if (wanted.cslJson) {
        exec(QStringLiteral("INSERT INTO citations (item_id, csl_json, created_at, updated_at) VALUES (?, ?, ?, ?)"),
             {added.id, *wanted.cslJson, now, now});
    }
    return added;
}

QString StoreFixture::addCollection(const QString &name, std::optional<QString> parentId, bool smart,
                                    std::optional<QString> rules, qint64 sortOrder)
{
    const QString id = CatalogDatabase::newIdText();
    exec(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, parent_id, is_smart, is_system, "
                        "filter_rules, created_at, updated_at) VALUES (?, 'local', ?, 'folder', ?, ?, ?, 0, ?, ?, ?)"),
         {id, name, sortOrder, parentId ? QVariant(*parentId) : QVariant(), smart ? 1 : 0,
          rules ? QVariant(*rules) : QVariant(), QStringLiteral("2026-01-01T00:00:00.000Z"),
          QStringLiteral("2026-01-01T00:00:00.000Z")});
    return id;
}

void StoreFixture::addMembership(const QString &itemId, const QString &collectionId, const QString &createdAt)
{
    exec(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
         {itemId, collectionId, createdAt});
}

QString StoreFixture::addOption(const QUuid &propertyId, const QString &name, qint64 position)
{
    const QString id = CatalogDatabase::newIdText();
    exec(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) VALUES (?, ?, ?, 'FF0000', ?)"),
         {id, CatalogDatabase::uuidText(propertyId), name, position});
    return id;
}

void StoreFixture::addValue(const QString &itemId, const QUuid &propertyId, const std::optional<QString> &optionId,
                            const std::optional<QString> &text)
{
    exec(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id, text_value) VALUES (?, ?, ?, ?, ?)"),
         {CatalogDatabase::newIdText(), itemId, CatalogDatabase::uuidText(propertyId),
          optionId ? QVariant(*optionId) : QVariant(), text ? QVariant(*text) : QVariant()});
}

QString StoreFixture::addQuizCard(const QString &itemId, bool suspended)
{
    const QString id = CatalogDatabase::newIdText();
    exec(QStringLiteral("INSERT INTO quiz_cards (id, item_id, type, content_json, state, due_at, is_suspended, created_at, "
                        "updated_at) VALUES (?, ?, 'basic', '{}', 'new', ?, ?, ?, ?)"),
         {id, itemId, QStringLiteral("2026-01-01T00:00:00.000Z"), suspended ? 1 : 0,
          QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("2026-01-01T00:00:00.000Z")});
    return id;
}

} // namespace vesk::test
