/*
 * Collects log lines, supplies pauses that end at once, and builds a catalogue and an index for
 * the full-text tests. SetUp creates the databases and hands the service the catalogue's queue and
 * the manual pause; addItem then writes rows and files for the service to index, and chunksOf
 * reads back what it stored. The log capture works through one static pointer, because Qt's
 * message handler is a plain function without an object of its own.
 */
#include "FulltextTestSupport.h"

#include "platform/db/FaultInjector.h"

#include <QLoggingCategory>

namespace vesk::test {

// --- LogCapture ----------------------------------------------------------------

LogCapture *LogCapture::s_current = nullptr;

// The pointer is set before the handler is installed, so the first message already finds its
// capture. One capture can be active at a time: the destructor resets the pointer to null, not to
// an earlier capture.
LogCapture::LogCapture()
{
    s_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

// Qt may call this from any thread that logs, hence the lock around the list. Messages from
// categories not ending in ".fts" are dropped and do not reach the previous handler.
void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = s_current;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (!self || !category.endsWith(".fts"))
        return;
    // Only info keeps its own name; every other level, debug and warning included, is recorded as
    // "error".
    const QString level = type == QtInfoMsg ? QStringLiteral("info") : QStringLiteral("error");
    std::lock_guard lock(self->m_mutex);
    self->m_lines << level + QStringLiteral(": ") + message;
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList out;
    // lines() returns a copy, so the lock is not held while filtering.
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

// --- ManualPause ---------------------------------------------------------------

namespace {

// The state is passed by value so that the coroutine frame holds its own share of it. The callback
// runs before the pause ends, with 1 for the first pause.
QCoro::Task<void> manualPause(std::shared_ptr<ManualPause::State> state)
{
    const int number = ++state->count;
    if (state->onPause)
        state->onPause(number);
    co_return;
}

} // namespace

// The returned function shares the state instead of pointing at this object, so an onPause set
// after the service was built still takes effect. The duration and the cancellation are ignored.
IndexPause ManualPause::pause() const
{
    auto shared = state;
    return [shared](std::chrono::milliseconds, IndexCancellation) { return manualPause(shared); };
}

// --- FulltextFixture -----------------------------------------------------------

void FulltextFixture::SetUp()
{
    // The catalogue has to exist before its queue can be given to the service.
    catalog = std::make_unique<CatalogDatabase>();
    fts = std::make_shared<FTSDatabase>();
    service = std::make_shared<FTSIndexService>(fts, catalog->dbQueue(), pauses.pause());
}

void FulltextFixture::TearDown()
{
    // The call is static and not tied to this fixture, so the faults are cleared here to keep them
    // out of the next test.
    db::FaultInjector::clear();
}

void FulltextFixture::exec(const QString &sql, const QVariantList &args)
{
    catalog->dbQueue().write([&](db::Database &db) { db.execute(sql, args); });
}

void FulltextFixture::addItem(const ItemRow &item)
{
    // The first item gets "0000001", so its default keys are "I0000001" and "A0000001". The
    // counter also moves on when the caller supplies the keys.
    const QString n = QString::number(++keyCounter).rightJustified(7, QLatin1Char('0'));
    const QString itemKey = item.itemKey.value_or(QStringLiteral("I") + n);
    const QString attKey = item.attachmentKey.value_or(QStringLiteral("A") + n);
    const QString now = QStringLiteral("2026-01-01T00:00:00.000Z");
    // An optional without a value becomes an invalid QVariant, which is different from an empty
    // text.
    auto opt = [](const auto &v) { return v ? QVariant(*v) : QVariant(); };

    exec(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, last_opened_at, cite_key, "
                        "deleted_at, created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?, ?, ?)"),
         {item.id, itemKey, item.title, item.author, opt(item.lastOpenedAt), opt(item.citeKey), opt(item.deletedAt),
          item.createdAt, now});
    // Without a content type there is no attachment row, but the folder below is still created and
    // filled.
    if (item.contentType) {
        exec(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, page_count, "
                            "is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {item.id + QStringLiteral("-att"), item.id, attKey, item.fileName, *item.contentType, item.pageCount,
              item.isPrimary ? 1 : 0, now, now});
    }
    // The citation fields of the item are used only when this flag is set; otherwise they are
    // ignored.
    if (item.citation) {
        exec(QStringLiteral("INSERT INTO citations (item_id, csl_json, doi, year, container_title, abstract, "
                            "created_at, updated_at) VALUES (?, '{}', ?, ?, ?, ?, ?, ?)"),
             {item.id, opt(item.doi), opt(item.year), opt(item.journal), opt(item.abstract), now, now});
    }
    // The path comes from the same two keys that went into the rows, so the rows and the files on
    // disk agree.
    const QString folder = CatalogDatabase::attachmentDirectory(itemKey, attKey);
    folders.insert(item.id, folder);
    QDir().mkpath(folder);
    for (const auto &[name, bytes] : item.files)
        writeFileBytes(folder + QLatin1Char('/') + name, bytes);
}

QString FulltextFixture::attachmentFolder(const QString &itemId) const
{
    // An id that was not added gives an empty string.
    return folders.value(itemId);
}

std::vector<FTSChunk> FulltextFixture::chunksOf(const QString &itemId)
{
    return fts->dbQueue().read([&](db::Database &db) {
        return db.fetchAll<FTSChunk>(QStringLiteral("SELECT * FROM chunks WHERE item_id = ? ORDER BY id"), {itemId});
    });
}

QStringList FulltextFixture::chunkTextsOf(const QString &itemId)
{
    QStringList out;
    for (const FTSChunk &c : chunksOf(itemId))
        out << c.chunkText;
    return out;
}

} // namespace vesk::test
